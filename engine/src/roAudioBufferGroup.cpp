/*
 * Plays ticks of 32-bit stereo audio through an auOutputDevice. WriteSamples places each tick of
 * the active source in a real-time buffer at its sample time, and the device's playback thread
 * takes it out a cycle at a time through render_proc. The two sides share the read position and
 * the bounds of the last written run under fLock, while the samples themselves are copied outside
 * that lock. Open must succeed before Start or WriteSamples, which return an error without it.
 */
#include "roAudioBufferGroup.h"

#include <algorithm>

#include "auOutputDevice.h"
#include "moMediaKeys.h"
#include "moRTBuffer.h"
#include "roAudioMixerVector.h"
#include "roAudioOutputBuffer.h"
#include "roErrors.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

constexpr int32_t kFramesPerCycle = 1024;
constexpr int32_t kBufferCycles = 80;  // of the real-time buffer: almost two seconds

} // namespace

roAudioBufferGroup::roAudioBufferGroup(const char* pcmName)
	: fPCMName(pcmName)
{
}

// The flag is read only in Open, so it has to be set before that call.
roAudioBufferGroup* roAudioBufferGroup::NewSilent()
{
	auto* group = new roAudioBufferGroup();
	group->fSilent = true;
	return group;
}

roAudioBufferGroup::~roAudioBufferGroup()
{
	fDevice.reset();  // stops the playback thread before the buffer goes
}

int32_t roAudioBufferGroup::Open()
{
	if (fDevice != nullptr)
		return zerr_audio_bad_state;
	// Both objects stay local until everything has succeeded, so a failed Open leaves the group
	// unopened and it can be tried again.
	auto buffer = std::make_unique<moRTBuffer>();
	auto device = std::make_unique<auOutputDevice>();
	auOutputParams params;
	params.pcmName = fPCMName;
	params.silent = fSilent;
	params.framesPerCycle = kFramesPerCycle;
	params.render = render_proc;
	// The device keeps a plain pointer to this group, so it must not outlive it; the destructor
	// sees to that.
	params.context = this;
	int32_t result = device->Open(params);
	if (result == zerr_audio_no_device)
		return roerr_audio_no_device;
	if (result != 0)
		return result;
	// Sized from the bytes the opened device reports, so this can only follow device->Open.
	result = buffer->Initalize(kBufferCycles * device->GetBufferBytes());
	if (result != 0)
		return result;
	fSampleRate = auOutputDevice::kSampleRate;
	fFramesPerTick = fSampleRate / kTicksPerSecond;
	// Counted in frames, like every time in this class.
	fLatency = int64_t(kLatencyTicks) * fFramesPerTick;
	// The buffer goes in first: the playback thread reads through fBuffer, and Start can run the
	// device only once fDevice is set.
	fBuffer = std::move(buffer);
	fDevice = std::move(device);
	return 0;
}

int32_t roAudioBufferGroup::CreateOutputDevice(void*, zRecord* format, int32_t, roMediaBuffer** outBuffer)
{
	if (outBuffer == nullptr)
		return zerr_bad_argument;
	*outBuffer = nullptr;
	if (fSampleRate != kSampleRate) {
		zTrace::Default()->TraceNote("roMacAudioBufferGroup::CreateOutputDevice() -- unknown sample rate %g\n",
			double(fSampleRate));
		return roerr_audio_unknown_rate;
	}
	roAudioMixer* mixer = __builtin_cpu_supports("sse2") ? new roAudioMixerVector : new roAudioMixer;
	auto* buffer = new roAudioOutputBuffer(this, fSampleRate, kBytesPerFrame, mixer);
	buffer->SetInt32(kMoType, int32_t(kMoTypeAudio));
	buffer->SetInt32(kMoSampleRate, fSampleRate);
	buffer->SetInt32(kMoChannels, 2);
	buffer->SetInt32(kMoBitsPerSample, 32);
	// The frame rate is the caller's, or 0 when there is no format or it names none.
	buffer->SetFloat(kMoFPS, format != nullptr ? format->AsFloat(kMoFPS, 0.0f) : 0.0f);
	*outBuffer = buffer;
	return 0;
}

// The caller holds fLock. The result is the earliest place for new samples: a read position of
// 10000 with a latency of 3200 gives 13200.
int64_t roAudioBufferGroup::device_time_locked() const
{
	return int64_t(fReadPosition) + fLatency;
}

int32_t roAudioBufferGroup::GetDeviceTime(int64_t* outTime)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (outTime != nullptr)
		*outTime = device_time_locked();
	return 0;
}

int64_t roAudioBufferGroup::GetLatency()
{
	return fLatency;
}

int32_t roAudioBufferGroup::WriteSamples(int32_t sourceID, int64_t time, const void* samples,
	int64_t* outNextTime, bool restart)
{
	if (fBuffer == nullptr)
		return roerr_audio_no_buffer;
	if (samples == nullptr || outNextTime == nullptr)
		return zerr_bad_argument;
	{
		std::lock_guard<std::mutex> hold(fLock);
		// An inactive source gets success, but nothing is written and *outNextTime is left as it
		// was.
		if (sourceID != fActiveSource)
			return 0;
		if ((fStartCount != 0 && restart) || time <= 0)
			time = device_time_locked();
		// The tick would overlap samples already written, so it is refused with a next time of 0.
		// Passed back as the time, that 0 selects the device time.
		if (fWrittenEnd > time) {
			*outNextTime = 0;
			return 0;
		}
		// With 1600 frames per tick, a write at 4800 makes the run 4800 to 6400 and one at 6400
		// extends it to 8000; a write at 9000 leaves a gap and starts a new run there.
		if (time != fWrittenEnd)
			fRunStart = time;
		fWrittenEnd = time + fFramesPerTick;
	}
	const int32_t result = fBuffer->WriteToBuffer(samples, fFramesPerTick * kBytesPerFrame, 0, 1,
		double(time), double(fFramesPerTick), kBytesPerFrame);
	*outNextTime = time + fFramesPerTick;
	return result;
}

int32_t roAudioBufferGroup::GetActiveSource()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fActiveSource;
}

void roAudioBufferGroup::SetActiveSource(int32_t sourceID)
{
	std::lock_guard<std::mutex> hold(fLock);
	fActiveSource = sourceID;
}

void roAudioBufferGroup::ClearActiveSource(int32_t sourceID)
{
	std::lock_guard<std::mutex> hold(fLock);
	// A source that has already been replaced must not silence its successor.
	if (fActiveSource == sourceID)
		fActiveSource = 0;
}

int32_t roAudioBufferGroup::Start()
{
	if (fDevice == nullptr)
		return zerr_audio_bad_state;
	{
		std::lock_guard<std::mutex> hold(fLock);
		// Only the first call goes on to start the device. The count also lets WriteSamples honour
		// restart.
		if (fStartCount++ != 0)
			return 0;
	}
	// Called without fLock, which the playback thread needs for each cycle.
	return fDevice->Start();
}

void roAudioBufferGroup::Stop()
{
}

// The playback thread: its sample time is the read position; what the
// real-time buffer lacks stays silent (the cycle comes zeroed).
void roAudioBufferGroup::render_proc(void* context, const auCycleTime& time, float* samples, int32_t frames)
{
	static_cast<roAudioBufferGroup*>(context)->read_cycle(samples, time.sampleTime, frames);
}

// The real-time buffer answers a read that reaches before the first
// written sample or past the last one with no data at all, so the cycle in
// which a run of ticks begins or ends would play silent and lose up to a
// cycle of the program. That part is read on its own.
void roAudioBufferGroup::read_cycle(float* samples, int64_t position, int32_t frames)
{
	int64_t runStart = 0;
	int64_t runEnd = 0;
	{
		std::lock_guard<std::mutex> hold(fLock);
		fReadPosition = double(position);
		// Copied out so that the buffer is read without holding up a writer.
		runStart = fRunStart;
		runEnd = fWrittenEnd;
	}
	if (fBuffer->ReadFromBuffer(samples, frames * kBytesPerFrame, 0, double(position), double(frames),
			kBytesPerFrame) == 0)
		return;
	// For a cycle at 1000 of 1024 frames and a run from 1500 to 3100, first is 1500 and last is
	// 2024: 524 frames go in at float 1000, two floats per frame.
	const int64_t first = std::max(position, runStart);
	const int64_t last = std::min(position + frames, runEnd);
	// Either nothing overlaps the run, or the whole cycle lies inside it and a second read would
	// only repeat the one that failed.
	if (last <= first || last - first == frames)
		return;
	fBuffer->ReadFromBuffer(samples + 2 * (first - position), int32_t(last - first) * kBytesPerFrame, 0,
		double(first), double(last - first), kBytesPerFrame);
}

namespace roPlatform {

int32_t CreateAudioBufferGroup(roBufferGroup** outGroup)
{
	if (outGroup == nullptr)
		return zerr_bad_argument;
	*outGroup = new roAudioBufferGroup;
	return 0;
}

}  // namespace roPlatform
