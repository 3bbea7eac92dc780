#pragma once
#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "zErrors.h"

struct SwrContext;
typedef struct _snd_pcm snd_pcm_t;
typedef struct _snd_config snd_config_t;

// When one output cycle is due. hostNanos is the CLOCK_MONOTONIC time at
// which the cycle's first frame is due at the device; it advances by
// exactly one cycle's length from cycle to cycle, and jumps forward only
// when the device or the machine fell behind by several cycles. sampleTime
// counts the frames handed out since Start.
struct auCycleTime {
	int64_t hostNanos;
	int64_t sampleTime;
};

// The I/O callback: fills `frames` interleaved stereo float frames at 44,100
// Hz into `samples` (16-byte aligned, zeroed beforehand, so a callback that
// writes nothing plays silence). It runs on the playback thread, at
// real-time priority where the process may have it: it must neither
// allocate nor block.
typedef void (*auRenderProc)(void* context, const auCycleTime& time, float* samples, int32_t frames);

struct auOutputParams {
	const char* pcmName = nullptr;  // an ALSA PCM name; null plays on "default"
	// Plays on ALSA's null plugin from a configuration of our own instead
	// of pcmName: it opens whatever the machine's configuration holds, an
	// empty one included, and paces itself as the null device does.
	bool silent = false;
	int32_t framesPerCycle = 1024;  // frames per callback, at 44,100 Hz
	auRenderProc render = nullptr;
	void* context = nullptr;        // handed to render unchanged
};

// The program's audio output: opens an ALSA playback device, runs a
// playback thread of its own that pulls one cycle at a time through the
// callback, and writes the cycles to the device.
//
// The callback always sees 44,100 Hz stereo float. A device that cannot
// take that gets the stream converted (libswresample: sample format,
// channel count and rate), so nothing ever plays at the wrong speed; Open
// fails with zerr_audio_unsupported_format when no conversion fits.
//
// Pacing: a device that queues what it is given (a sound card) paces the
// thread by making it wait for room. Some devices, such as ALSA's null and
// file PCMs, take data at once; the thread then paces itself on the
// monotonic clock, one cycle per cycle length, so the callback still runs
// in real time.
//
// Real-time scheduling (SCHED_RR) is asked for where the process may have
// it, unless the environment variable Z_NO_REALTIME is set.
//
// Open, Start, Stop and the destructor belong to one owner thread; the
// getters may be called from any thread once Open has returned.
class auOutputDevice {
public:
	static constexpr int32_t kSampleRate = 44100;
	static constexpr int32_t kChannels = 2;
	static constexpr int32_t kBytesPerFrame = kChannels * int32_t(sizeof(float));

	auOutputDevice();
	~auOutputDevice();  // stops the thread and closes the device
	auOutputDevice(const auOutputDevice&) = delete;
	auOutputDevice& operator=(const auOutputDevice&) = delete;

	// zerr_audio_no_device, zerr_audio_unsupported_format, zerr_bad_argument
	// (no callback, a cycle outside 16 ... 16384 frames), zerr_audio_bad_state
	// (already open). A failure leaves the object closed.
	int32_t Open(const auOutputParams& params);
	// Starts the playback thread; a second Start while playing does nothing.
	// zerr_audio_bad_state before Open, zerr_audio_no_thread,
	// zerr_audio_device_failed when the device cannot be readied.
	int32_t Start();
	// Stops the thread within about one cycle and drops what the device had
	// queued. Answers zerr_audio_device_failed when the device had failed
	// while playing (the thread then ended by itself), else 0.
	int32_t Stop();

	bool IsRunning() const;
	int32_t GetFramesPerCycle() const { return fFramesPerCycle; }
	int32_t GetBufferBytes() const { return fFramesPerCycle * kBytesPerFrame; }
	// The device's own rate; differs from kSampleRate when resampling.
	int32_t GetDeviceRate() const { return fDeviceRate; }
	bool IsResampling() const { return fResampler != nullptr; }
	// How far ahead of the listener a cycle may be written: the device's
	// buffer, in frames at 44,100 Hz. 0 before Open.
	int64_t GetLatencyFrames() const { return fLatencyFrames; }

private:
	static void* thread_entry(void* self);
	void run_playback();
	int32_t configure_hardware(int32_t requestedFrames);
	int32_t configure_software();
	int32_t make_resampler();
	int32_t reset_resampler();
	void set_realtime_priority();
	int32_t write_cycle();
	int32_t write_frames(const uint8_t* data, int32_t frames);
	int64_t queued_nanos();
	bool device_queues_data();
	int32_t open_silent();
	void close_device();

	snd_pcm_t* fPCM = nullptr;
	snd_config_t* fSilentConfig = nullptr;  // the silent device's configuration, kept while it is open
	SwrContext* fResampler = nullptr;  // null when the device takes the stream as it is
	auRenderProc fRender = nullptr;
	void* fContext = nullptr;
	int32_t fFramesPerCycle = 0;
	int32_t fDeviceRate = 0;
	int32_t fDeviceChannels = 0;
	int32_t fDeviceSampleBytes = 0;
	int64_t fDeviceBufferFrames = 0;
	int64_t fLatencyFrames = 0;
	float* fCycle = nullptr;            // one cycle as the callback fills it
	uint8_t* fConverted = nullptr;      // the cycle in the device's format
	int32_t fConvertedCapacity = 0;     // frames fConverted holds

	pthread_t fThread{};
	bool fThreadStarted = false;        // owner thread only
	bool fRealtime = false;             // read from the environment at Start
	std::atomic<bool> fStopRequested{ false };
	std::atomic<bool> fRunning{ false };
	std::atomic<int32_t> fFailure{ 0 }; // set by the thread when the device fails
};
