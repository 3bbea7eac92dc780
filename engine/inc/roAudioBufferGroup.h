#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "roAudioOutputDevice.h"
#include "roBufferGroup.h"

class auOutputDevice;
class moRTBuffer;
struct auCycleTime;

// The engine's audio output: opens the ALSA playback device at 44,100 Hz
// stereo float, makes an audio output buffer for every program that asks
// for one, and plays the ticks of the active one.
//
// Sources write one tick at a time into a real-time buffer at a position in
// device frames; the playback thread reads each cycle from that buffer at
// its own sample time. The two threads meet only through this group's
// lock (positions, active source, start count) and the real-time buffer,
// which locks itself; WriteSamples copies outside the group's lock.
class roAudioBufferGroup : public roBufferGroup, public roAudioOutputDevice {
public:
	static constexpr int32_t kSampleRate = 44100;
	static constexpr int32_t kTicksPerSecond = 30;
	static constexpr int32_t kLatencyTicks = 3;
	static constexpr int32_t kBytesPerFrame = 8;

	// pcmName: an ALSA PCM name; null plays on "default".
	explicit roAudioBufferGroup(const char* pcmName = nullptr);
	// A group that plays into ALSA's null plugin whatever the machine's
	// ALSA configuration holds, none included: the sound runs on our own
	// clock and reaches only the outputs. The caller opens and releases it.
	static roAudioBufferGroup* NewSilent();

	// roerr_audio_no_device when the PCM cannot be opened; a device that
	// cannot be fed 44,100 Hz, even resampled, fails with
	// zerr_audio_unsupported_format; the device's other errors pass up.
	int32_t Open() override;
	// An output buffer for a program; the format's 'mfps' is copied.
	// roerr_audio_unknown_rate before a successful Open.
	int32_t CreateOutputDevice(void* host, zRecord* format, int32_t value,
		roMediaBuffer** outBuffer) override;

	int32_t GetDeviceTime(int64_t* outTime) override;
	int64_t GetLatency() override;
	int32_t WriteSamples(int32_t sourceID, int64_t time, const void* samples,
		int64_t* outNextTime, bool restart) override;
	int32_t GetActiveSource() override;
	void SetActiveSource(int32_t sourceID) override;
	void ClearActiveSource(int32_t sourceID) override;
	int32_t Start() override;  // the first call starts the device; it then runs until the group goes
	void Stop() override;      // nothing

protected:
	~roAudioBufferGroup() override;

private:
	static void render_proc(void* context, const auCycleTime& time, float* samples, int32_t frames);
	void read_cycle(float* samples, int64_t position, int32_t frames);
	int64_t device_time_locked() const;

	const char* fPCMName;
	bool fSilent = false;
	std::unique_ptr<moRTBuffer> fBuffer;  // null until Open
	std::unique_ptr<auOutputDevice> fDevice;
	std::mutex fLock;
	double fReadPosition = 0.0;  // guarded by fLock
	int64_t fRunStart = 0;       // guarded by fLock; where the ticks written without a break begin
	int64_t fWrittenEnd = 0;     // guarded by fLock
	int32_t fStartCount = 0;     // guarded by fLock
	int32_t fActiveSource = 0;   // guarded by fLock
	int32_t fSampleRate = 0;     // set by Open, before any other thread
	int32_t fFramesPerTick = 0;
	int64_t fLatency = 0;
};

namespace roPlatform {

// A new, unopened audio group for the caller, who opens and releases it.
int32_t CreateAudioBufferGroup(roBufferGroup** outGroup);

}  // namespace roPlatform
