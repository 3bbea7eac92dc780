#include "wiAudioStream.h"

#include <vector>

#include "moMediaKeys.h"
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
constexpr uint8_t kCapturePriority = 2;

int64_t frames_to_micros(int64_t frames, int64_t rate)
{
	return frames / rate * kMicrosPerSecond + frames % rate * kMicrosPerSecond / rate;
}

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
	const wiPcmFormat format = fPCM->Format();
	const int32_t framesPerRead = std::max(format.rate / kReadsPerSecond, 1);
	std::vector<int16_t> samples(size_t(framesPerRead) * size_t(format.channels));
	int64_t origin = zTime::MicroNow();  // when frame 0 came in
	int64_t captured = 0;
	while (!fStopRequested.load()) {
		const int32_t got = fPCM->Read(samples.data(), framesPerRead, kWaitMillis);
		if (got < 0) {
			fFailed = true;
			zTrace::Default()->TraceNote("wiAudioStream: capture of \"%s\" ended\n", fPcmName.String());
			break;
		}
		if (got == 0)
			continue;
		// The frames are due once they could have been recorded: a device
		// that delivers at once waits here, one that fell far behind
		// moves the schedule.
		const int64_t due = origin + frames_to_micros(captured + got, format.rate);
		int64_t now = zTime::MicroNow();
		if (now < due) {
			zThread::MicroSleepUntil(due);
			now = zTime::MicroNow();
		} else if (now - due > kResyncMicros) {
			origin = now - frames_to_micros(captured + got, format.rate);
		}
		deliver(samples.data(), got, captured);
		captured += got;
	}
	return 0;
}

void wiAudioStream::deliver(const int16_t* samples, int32_t frames, int64_t position)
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
	sink->Tick(wiTickAction::kActionAudio, zTime::MicroNow(), samples, bytes, frames, 100,
		double(position), 0, fFormat);
}
