#include "auOutputDevice.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sched.h>

extern "C" {
#include <libswresample/swresample.h>
}

// The playback thread. Each cycle: wait until the cycle is due (on the
// monotonic clock, for a device that takes data at once) or until the
// device has room (for one that queues), fill the cycle through the
// callback, convert it when the device needs that, and write it.

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int kRealtimePriority = 70;
// How long one wait for room in the device lasts before the stop request is
// looked at again.
constexpr int kWaitMillis = 20;
// A cycle more than this many cycle lengths off its schedule moves the
// schedule instead of being caught up with: after a stall, time stamps
// follow the clock rather than rushing a burst of late cycles.
constexpr int64_t kResyncCycles = 4;

int64_t now_nanos()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64_t(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

void sleep_until(int64_t nanos)
{
	timespec due;
	due.tv_sec = time_t(nanos / kNanosPerSecond);
	due.tv_nsec = long(nanos % kNanosPerSecond);
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
	}
}

// Split so that days of frames cannot overflow.
int64_t frames_to_nanos(int64_t frames, int64_t rate)
{
	return frames / rate * kNanosPerSecond + frames % rate * kNanosPerSecond / rate;
}

}  // namespace

void* auOutputDevice::thread_entry(void* self)
{
	static_cast<auOutputDevice*>(self)->run_playback();
	return nullptr;
}

// Refused without the right to it: the thread then keeps the default policy.
void auOutputDevice::set_realtime_priority()
{
	pthread_setname_np(pthread_self(), "audio output");
	if (!fRealtime)
		return;
	sched_param param{};
	param.sched_priority = std::min(kRealtimePriority, sched_get_priority_max(SCHED_RR));
	pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

void auOutputDevice::run_playback()
{
	set_realtime_priority();
	const int64_t cycleNanos = frames_to_nanos(fFramesPerCycle, kSampleRate);
	int64_t origin = now_nanos();  // when frame 0 was due
	int64_t sampleTime = 0;
	bool devicePaces = false;

	while (!fStopRequested.load(std::memory_order_acquire)) {
		int64_t due = origin + frames_to_nanos(sampleTime, kSampleRate);
		if (!devicePaces)
			sleep_until(due);
		const int64_t heard = now_nanos() + (devicePaces ? queued_nanos() : 0);
		if (heard - due > kResyncCycles * cycleNanos || due - heard > kResyncCycles * cycleNanos) {
			origin += heard - due;
			due = heard;
		}

		std::memset(fCycle, 0, size_t(fFramesPerCycle) * kBytesPerFrame);
		fRender(fContext, auCycleTime{ due, sampleTime }, fCycle, fFramesPerCycle);
		if (int32_t err = write_cycle(); err < 0) {
			fFailure.store(err);
			break;
		}
		if (sampleTime == 0)
			devicePaces = device_queues_data();
		sampleTime += fFramesPerCycle;
	}
	fRunning.store(false);
}

int32_t auOutputDevice::write_cycle()
{
	if (fResampler == nullptr)
		return write_frames(reinterpret_cast<const uint8_t*>(fCycle), fFramesPerCycle);

	const uint8_t* in[1] = { reinterpret_cast<const uint8_t*>(fCycle) };
	uint8_t* out[1] = { fConverted };
	const int converted = swr_convert(fResampler, out, fConvertedCapacity, in, fFramesPerCycle);
	if (converted < 0)
		return zerr_audio_device_failed;
	return write_frames(fConverted, converted);
}

// Writes every frame unless a stop is asked for meanwhile. An underrun or a
// suspend is recovered from and the write goes on; any other error ends
// playback.
int32_t auOutputDevice::write_frames(const uint8_t* data, int32_t frames)
{
	const size_t frameBytes = size_t(fDeviceChannels) * fDeviceSampleBytes;
	while (frames > 0 && !fStopRequested.load(std::memory_order_acquire)) {
		const snd_pcm_sframes_t written = snd_pcm_writei(fPCM, data, snd_pcm_uframes_t(frames));
		if (written == -EAGAIN) {
			snd_pcm_wait(fPCM, kWaitMillis);
		} else if (written < 0) {
			if (snd_pcm_recover(fPCM, int(written), 1) < 0)
				return zerr_audio_device_failed;
		} else {
			data += size_t(written) * frameBytes;
			frames -= int32_t(written);
		}
	}
	return 0;
}

// Time until what the device holds has been heard.
int64_t auOutputDevice::queued_nanos()
{
	snd_pcm_sframes_t delay = 0;
	if (snd_pcm_delay(fPCM, &delay) < 0 || delay < 0)
		return 0;
	return frames_to_nanos(delay, fDeviceRate);
}

// A device that paces keeps the first cycle queued; one that takes data at
// once (null, file) reports nothing queued.
bool auOutputDevice::device_queues_data()
{
	snd_pcm_sframes_t delay = 0;
	return snd_pcm_delay(fPCM, &delay) == 0 && delay > 0;
}
