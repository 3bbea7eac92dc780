#include "wiAudioStream.h"

#include <algorithm>
#include <vector>

#include "moMediaKeys.h"
#include "wiDriftResampler.h"
#include "wiPcmInput.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

constexpr int32_t kReadsPerSecond = 100;   // 10 ms a read
constexpr int32_t kWaitMillis = 50;        // between looks at the stop request
constexpr int64_t kMicrosPerSecond = 1000000;
// Frames more than this late move the schedule instead of being caught up
// with: after a stall, time stamps follow the clock.
constexpr int64_t kResyncMicros = 200000;
// A device further ahead of the clock than its ring could ever hold hands
// out data without pacing it.
constexpr int64_t kNotPacingMicros = 1000000;
constexpr uint8_t kCapturePriority = 2;
// Drift compensation corrects at most this part of the rate (1 %), which
// is far beyond the clocks of real cards (50 to 500 ppm).
constexpr int32_t kMaxCompensationDivisor = 100;

int64_t frames_to_micros(int64_t frames, int64_t rate)
{
	return frames / rate * kMicrosPerSecond + frames % rate * kMicrosPerSecond / rate;
}

int64_t micros_to_frames(int64_t micros, int64_t rate)
{
	return micros / kMicrosPerSecond * rate + micros % kMicrosPerSecond * rate / kMicrosPerSecond;
}

class MonotonicClock : public wiCaptureClock {
public:
	int64_t MicroNow() override { return zTime::MicroNow(); }
	void SleepUntil(int64_t micros) override { zThread::MicroSleepUntil(micros); }
};

}  // namespace

wiAudioStream::wiAudioStream(const zRecord& device, const char* pcmName)
	: fDevice(std::make_unique<zRecord>(device)), fPcmName(pcmName), fFormat(kMoTypeAudio)
{
}

wiAudioStream::~wiAudioStream()
{
	Close();
}

int32_t wiAudioStream::Open()
{
	Close();
	std::unique_ptr<wiPcmInput> pcm;
	if (int32_t err = wiPcmInput::Open(fPcmName.String(), &pcm); err < 0)
		return zerr_failed;
	const wiPcmFormat format = pcm->Format();
	if (format.channels <= 0 || format.rate <= 0)
		return zerr_failed;
	fFormat.SetInt32(kMoType, int32_t(kMoTypeAudio));
	fFormat.SetInt32(kMoChannels, format.channels);
	fFormat.SetInt32(kMoBitsPerSample, format.bits);
	fFormat.SetInt32(kMoSampleRate, format.rate);
	fPCM = std::move(pcm);
	return 0;
}

void wiAudioStream::Close()
{
	StopCapture();
	fPCM.reset();
}

int32_t wiAudioStream::StartCapture()
{
	if (fPCM == nullptr)
		return zerr_failed;
	if (fThread != nullptr)
		return 0;
	if (fPCM->Start() < 0)
		return zerr_failed;
	fStopRequested = false;
	fFailed = false;
	fThread = zThread::Factory("audio capture", this, 0, kCapturePriority);
	if (fThread == nullptr) {
		fPCM->Stop();
		return zerr_failed;
	}
	return 0;
}

void wiAudioStream::StopCapture()
{
	if (fThread == nullptr)
		return;
	fStopRequested = true;
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
	fPCM->Stop();
}

int32_t wiAudioStream::Main(int32_t, const char**)
{
	MonotonicClock monotonic;
	wiCaptureClock& clock = fClock != nullptr ? *fClock : monotonic;
	if (fPCM->PacesItself())
		run_paced_by_device(clock);
	else
		run_paced_by_clock(clock, 0);
	return 0;
}

int32_t wiAudioStream::read(int16_t* samples, int32_t frames)
{
	if (fStopRequested.load())
		return -1;
	const int32_t got = fPCM->Read(samples, frames, kWaitMillis);
	fOverruns.store(fPCM->Overruns());
	if (got < 0) {
		fFailed = true;
		zTrace::Default()->TraceNote("wiAudioStream: capture of \"%s\" ended\n", fPcmName.String());
	}
	return got;
}

void wiAudioStream::run_paced_by_clock(wiCaptureClock& clock, int64_t position)
{
	const wiPcmFormat format = fPCM->Format();
	const int32_t framesPerRead = std::max(format.rate / kReadsPerSecond, 1);
	std::vector<int16_t> samples(size_t(framesPerRead) * size_t(format.channels));
	int64_t origin = clock.MicroNow();  // when frame 0 came in
	int64_t captured = 0;
	for (int32_t got = 0; (got = read(samples.data(), framesPerRead)) >= 0;) {
		if (got == 0)
			continue;
		// The frames are due once they could have been recorded: a device
		// that delivers at once waits here, one that fell far behind
		// moves the schedule.
		const int64_t due = origin + frames_to_micros(captured + got, format.rate);
		int64_t now = clock.MicroNow();
		if (now < due) {
			clock.SleepUntil(due);
			now = clock.MicroNow();
		} else if (now - due > kResyncMicros) {
			origin = now - frames_to_micros(captured + got, format.rate);
			fResyncs.fetch_add(1);
		}
		deliver(samples.data(), got, position + captured, now);
		captured += got;
	}
}

// The frames delivered follow the clock's schedule: after each read the
// compensation is set to bring what was delivered (and what the resampler
// holds) back to the schedule within a second. A device whose clock is
// off by e settles e x rate frames from it (5 ms at 0.5 %).
void wiAudioStream::run_paced_by_device(wiCaptureClock& clock)
{
	const wiPcmFormat format = fPCM->Format();
	wiDriftResampler resampler;
	if (resampler.Init(format.channels, format.rate) < 0) {
		zTrace::Default()->TraceNote("wiAudioStream: no drift compensation for \"%s\"\n", fPcmName.String());
		run_paced_by_clock(clock, 0);
		return;
	}
	const int32_t framesPerRead = std::max(format.rate / kReadsPerSecond, 1);
	const int32_t limit = std::max(format.rate / kMaxCompensationDivisor, 1);
	const int64_t resyncFrames = micros_to_frames(kResyncMicros, format.rate);
	const int64_t notPacingFrames = micros_to_frames(kNotPacingMicros, format.rate);
	std::vector<int16_t> samples(size_t(framesPerRead) * size_t(format.channels));
	std::vector<int16_t> out;
	int64_t origin = -1;  // when frame 0 of the schedule was recorded
	int64_t read = 0;
	int64_t delivered = 0;
	for (int32_t got = 0; (got = this->read(samples.data(), framesPerRead)) >= 0;) {
		if (got == 0)
			continue;
		const int64_t now = clock.MicroNow();
		if (origin < 0)
			origin = now - frames_to_micros(got, format.rate);
		if (resampler.Process(samples.data(), got, &out) < 0) {
			fFailed = true;
			zTrace::Default()->TraceNote("wiAudioStream: resampling \"%s\" failed\n", fPcmName.String());
			return;
		}
		read += got;
		const int32_t made = int32_t(out.size() / size_t(format.channels));
		deliver(out.data(), made, delivered, now);
		delivered += made;
		const int64_t held = resampler.Delay();
		const int64_t net = delivered + held - read;
		fInserted.store(std::max<int64_t>(net, 0));
		fDropped.store(std::max<int64_t>(-net, 0));

		const int64_t ahead = delivered + held - micros_to_frames(now - origin, format.rate);
		if (ahead > notPacingFrames) {
			// Far more than the clock allows: the device does not pace.
			zTrace::Default()->TraceNote("wiAudioStream: \"%s\" runs ahead of the clock; pacing it\n",
				fPcmName.String());
			run_paced_by_clock(clock, delivered);
			return;
		}
		if (ahead < -resyncFrames) {
			// After a stall the schedule starts again from here.
			origin = now - frames_to_micros(delivered + held, format.rate);
			fResyncs.fetch_add(1);
			resampler.Compensate(0, format.rate);
			continue;
		}
		resampler.Compensate(int32_t(std::clamp<int64_t>(-ahead, -limit, limit)), format.rate);
	}
}

wiAudioStatistics wiAudioStream::Statistics() const
{
	wiAudioStatistics statistics;
	statistics.overruns = fOverruns.load();
	statistics.insertedFrames = fInserted.load();
	statistics.droppedFrames = fDropped.load();
	statistics.resyncs = fResyncs.load();
	return statistics;
}

void wiAudioStream::deliver(const int16_t* samples, int32_t frames, int64_t position, int64_t time)
{
	wiSinkHolder::Delivery delivery(fSink);
	wiTickAction* sink = delivery.Sink();
	if (sink == nullptr)
		return;
	int32_t expected = 0;
	if (fFlowing.compare_exchange_strong(expected, 1))
		sink->DataFlowChanged(wiTickAction::kFlowStarted);
	if (!fEnabled.load())
		return;
	const int32_t bytes = frames * fPCM->Format().FrameBytes();
	sink->Tick(wiTickAction::kActionAudio, time, samples, bytes, frames, 100,
		double(position), 0, fFormat);
}
