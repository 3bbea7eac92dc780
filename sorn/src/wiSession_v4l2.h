#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wiSession.h"

class wiAudioStream;
class wiVideoCapture;

// What a session's streams lost or mended since they opened.
struct wiCaptureStatistics {
	int64_t overruns = 0;        // sound: a device's ring overflowed
	int64_t insertedFrames = 0;  // sound: added by drift compensation (net)
	int64_t droppedFrames = 0;   // sound: taken out by drift compensation (net)
	int64_t resyncs = 0;         // sound: the schedule moved after a stall
	int64_t droppedBuffers = 0;  // video: buffers handed out unreadable
};

// The capture session for every device but FireWire camcorders: cameras
// and video grabbers on V4L2, sound inputs on ALSA. A device record with
// "format" "video" opens the camera its "guid" names (else its url, the
// card's name, on the input its "name" names) and, when the camera has a
// sound card of its own, that card's capture PCM as a second stream;
// "audio" opens a sound input: the device its "guid" (then its url, as a
// listed name or PCM name) names in the device list. An address no list
// shows opens nothing and answers wierr_no_such_device.
//
// Video is streamed through the shared idler, so on the main thread;
// audio on a capture thread per stream. Streams are numbered in the order
// they were opened and live as long as the session. Every operation
// belongs to the owner thread, which must be the main thread, except
// SetAction, SetEnable, IsEnabled, GetConnectionFormat, IsRunning and
// StreamCount, which may come from any thread (a sink may call them from
// its delivery).
class wiSession_v4l2 : public wiSession {
public:
	wiSession_v4l2();

	int32_t InitializeSession(zRecord* device, const char* url, xCUnknown* owner,
		int32_t* outStreamIndex) override;
	// Applies the record's "device_settings" to each video stream and
	// negotiates its size again. 0 without them; else the last result.
	int32_t UpdateDeviceSettings(zRecord* device) override;
	int32_t SetAction(wiTickAction* sink, int32_t streamIndex, int32_t streamNumber) override;
	// Starts every stream and loads the capture hook (once per process). A
	// stream that cannot start stops the others again and leaves the
	// session not running: -1.
	int32_t Start() override;
	int32_t Stop() override;
	int32_t CloseStreams() override;
	// Opens every stream again (applying a saved "device_settings") and
	// starts; -1, with the streams closed, when one does not open.
	int32_t ReopenStreams() override;
	// Negotiates a video stream again with the settings' 'wiQU' and 'wiDE'
	// (1 when missing), keeping the settings; an audio stream keeps them.
	int32_t ReconfigureDeviceOutput(int32_t streamPosition, zRecord* settings,
		const moMediaRecord* wanted) override;
	int32_t SetEnable(int32_t streamIndex, int32_t streamNumber, bool enable) override;
	bool IsEnabled(int32_t streamIndex, int32_t streamNumber) override;
	int32_t GetConnectionFormat(int32_t streamIndex, moMediaRecord* outFormat,
		int32_t streamNumber) override;
	// A camera that shows its inputs as devices of their own has one.
	int32_t GetDeviceInputCount(int32_t streamPosition, int32_t* outCount,
		int32_t* outCurrent) override;
	int32_t GetDeviceInputName(int32_t streamPosition, int32_t input, zString* outName) override;
	// Stops, selects the input and starts again (the session runs
	// afterwards in any case); with a sound stream, the card's capture
	// source of the same index becomes current. 0, or -1 when either fails.
	int32_t SetDeviceInput(int32_t streamPosition, int32_t input) override;
	int32_t GetDescription(zRecord* outDescription) override;
	bool IsRunning() override;
	int32_t StreamCount(int32_t streamIndex) const override;
	// True with a video stream and a registered settings dialog.
	bool HasCustomWindowInterface() const override;
	// The dialog over the first video stream's controls; the values
	// confirmed become its "device_settings". 1 confirmed, 0 otherwise.
	int32_t ShowCustomWindowInterface() override;

	// A sound stream failed mid-read and its thread ended (tests,
	// diagnostics).
	bool HasFailedStream();
	// The streams' counts summed. Owner thread.
	wiCaptureStatistics Statistics();

protected:
	~wiSession_v4l2() override;

private:
	struct Stream;

	int32_t open_video_device(const zRecord& device, const char* url, int32_t* outStreamIndex);
	int32_t open_audio_device(const zRecord& device, const char* url, int32_t* outStreamIndex);
	// A capture PCM by a name the device lists gave (never outside text).
	int32_t open_pcm(const zRecord& device, const char* name, const char* pcmName,
		int32_t* outStreamIndex);
	int32_t reopen(Stream& stream);
	Stream* stream(int32_t streamNumber) const;
	Stream* first_video() const;
	Stream* first_audio() const;
	std::vector<Stream*> streams() const;  // the list as it stands

	mutable std::mutex fLock;
	// Appended by the owner thread; a stream stays until the destructor.
	std::vector<std::unique_ptr<Stream>> fStreams;  // guarded by fLock
	bool fRunning = false;                          // guarded by fLock
};
