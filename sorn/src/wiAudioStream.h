#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "moMediaRecord.h"
#include "wiSinkHolder.h"
#include "zString.h"
#include "zThread.h"

class wiPcmInput;
class zRecord;

// One audio stream of a capture session: an ALSA capture PCM read by a
// capture thread of its own ("audio capture"), which delivers Tick to the
// stream's sink: monotonic microseconds, timescale 100, position = frames
// captured since the start. A device that hands out data at once (ALSA's
// null and file PCMs) is paced on the monotonic clock, so the ticks come
// in real time either way.
//
// The format (channels, 16 bits, rate) is fixed when the PCM opens; the
// capture thread only reads it, so every Tick carries a format that no
// thread is changing. Open, Close, StartCapture and StopCapture belong to
// the session's owner thread; the sink and the enabled flag may be set
// from any thread.
class wiAudioStream : public zThreadMain {
public:
	wiAudioStream(const zRecord& device, const char* pcmName);
	~wiAudioStream() override;

	// Opens the PCM by its name and fixes the format. 0 or -1.
	int32_t Open();
	void Close();  // stops capture first
	bool IsOpen() const { return fPCM != nullptr; }

	// Starts the PCM and the capture thread; 0, or -1 with nothing running.
	int32_t StartCapture();
	// Stops the thread (within one read's wait) and the PCM.
	void StopCapture();

	wiSinkHolder& Sink() { return fSink; }
	void SetEnabled(bool enabled) { fEnabled.store(enabled); }
	bool IsEnabled() const { return fEnabled.load(); }
	// The stream's format; stable while the PCM is open.
	const moMediaRecord& Format() const { return fFormat; }
	const zRecord& DeviceRecord() const { return *fDevice; }
	const char* PcmName() const { return fPcmName.String(); }
	// The capture thread stopped on a failed read.
	bool HasFailed() const { return fFailed.load(); }

	int32_t Main(int32_t argc, const char** argv) override;  // the capture thread

private:
	void deliver(const int16_t* samples, int32_t frames, int64_t position);

	std::unique_ptr<zRecord> fDevice;
	zString fPcmName;
	moMediaRecord fFormat;
	std::unique_ptr<wiPcmInput> fPCM;
	zThread* fThread = nullptr;
	wiSinkHolder fSink;
	std::atomic<bool> fEnabled{true};
	std::atomic<bool> fStopRequested{false};
	std::atomic<bool> fFailed{false};
	std::atomic<int32_t> fFlowing{0};  // 0 until the first data reached a sink
};
