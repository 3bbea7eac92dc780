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

// The time a capture thread paces by: the monotonic clock, or in tests a
// simulated one. Called on the capture thread only.
class wiCaptureClock {
public:
	virtual ~wiCaptureClock() = default;
	virtual int64_t MicroNow() = 0;
	virtual void SleepUntil(int64_t micros) = 0;
};

// What a sound stream lost or mended since it opened.
struct wiAudioStatistics {
	int64_t overruns = 0;        // the device's ring overflowed (frames lost)
	int64_t insertedFrames = 0;  // added by drift compensation, net
	int64_t droppedFrames = 0;   // taken out by drift compensation, net
	int64_t resyncs = 0;         // the schedule moved after a stall
};

// One audio stream of a capture session: an ALSA capture PCM read by a
// capture thread of its own ("audio capture"), which delivers Tick to the
// stream's sink: monotonic microseconds, timescale 100, position = frames
// delivered since the start, at the PCM's nominal rate.
//
// A device that paces its reads is read as fast as it delivers, so its
// ring never overflows; the difference between its clock and the
// monotonic clock is absorbed by resampling with drift compensation, so
// that the frames delivered follow the monotonic clock. A device that
// hands out data at once (ALSA's null and file PCMs) is paced on the
// monotonic clock, so the ticks come in real time either way.
//
// The format (channels, 16 bits, rate) is fixed when the PCM opens; the
// capture thread only reads it, so every Tick carries a format that no
// thread is changing. Open, Close, StartCapture, StopCapture and SetClock
// belong to the session's owner thread; the sink, the enabled flag and
// the statistics may be used from any thread.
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
	wiAudioStatistics Statistics() const;
	// Paces by this clock from the next StartCapture on (null: the
	// monotonic clock); it must outlive the capture. For tests.
	void SetClock(wiCaptureClock* clock) { fClock = clock; }

	int32_t Main(int32_t argc, const char** argv) override;  // the capture thread

private:
	void run_paced_by_clock(wiCaptureClock& clock, int64_t position);
	void run_paced_by_device(wiCaptureClock& clock);
	int32_t read(int16_t* samples, int32_t frames);  // the frames, 0, or -1 (stop)
	void deliver(const int16_t* samples, int32_t frames, int64_t position, int64_t time);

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
	wiCaptureClock* fClock = nullptr;  // null: the monotonic clock
	std::atomic<int64_t> fOverruns{0};
	std::atomic<int64_t> fInserted{0};
	std::atomic<int64_t> fDropped{0};
	std::atomic<int64_t> fResyncs{0};
};
