#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "wiSession.h"

class wiAudioStream;

// The capture session for audio inputs on ALSA. A device record with
// "format" "audio" opens one stream: the device found by its "guid" (then
// its name) in the device list, or else the url taken as an ALSA PCM name.
// Each stream captures on a thread of its own (wiAudioStream).
//
// Streams are numbered in the order they were opened and live as long as
// the session; closing them closes their PCMs. Every operation belongs to
// the owner thread, except that SetAction, SetEnable, IsEnabled,
// GetConnectionFormat, IsRunning and StreamCount may come from any thread
// (a sink may call them from its delivery).
class wiSession_alsa : public wiSession {
public:
	wiSession_alsa();

	int32_t InitializeSession(zRecord* device, const char* url, xCUnknown* owner,
		int32_t* outStreamIndex) override;
	int32_t UpdateDeviceSettings(zRecord* device) override;  // 0: no settings
	int32_t SetAction(wiTickAction* sink, int32_t streamIndex, int32_t streamNumber) override;
	// Starts every stream. A stream that cannot start stops the others
	// again and leaves the session not running: -1.
	int32_t Start() override;
	int32_t Stop() override;
	int32_t CloseStreams() override;
	int32_t ReopenStreams() override;
	int32_t ReconfigureDeviceOutput(int32_t streamPosition, zRecord* settings,
		const moMediaRecord* wanted) override;
	int32_t SetEnable(int32_t streamIndex, int32_t streamNumber, bool enable) override;
	bool IsEnabled(int32_t streamIndex, int32_t streamNumber) override;
	int32_t GetConnectionFormat(int32_t streamIndex, moMediaRecord* outFormat,
		int32_t streamNumber) override;
	int32_t GetDescription(zRecord* outDescription) override;
	bool IsRunning() override;
	int32_t StreamCount(int32_t streamIndex) const override;

	// The stream failed mid-read and its thread ended (tests, diagnostics).
	bool HasFailedStream();

protected:
	~wiSession_alsa() override;

private:
	int32_t open_audio_device(const zRecord& device, const char* url, int32_t* outStreamIndex);
	wiAudioStream* stream(int32_t streamNumber) const;
	std::vector<wiAudioStream*> streams() const;  // the list as it stands

	mutable std::mutex fLock;
	// Appended by the owner thread; a stream stays until the destructor.
	std::vector<std::unique_ptr<wiAudioStream>> fStreams;  // guarded by fLock
	bool fRunning = false;                                 // guarded by fLock
};
