/*
 * Owns a video and an audio ticker together with their render programs, and passes start, stop,
 * pause, size and timing calls on to them. Create sets up whichever side has its group, target and
 * clock; calls for a side that was not set up do nothing. Buffer groups and targets are kept by
 * reference, programs and tickers are deleted here, and the model is a plain pointer that must
 * outlive the set.
 */
#include "qoTickerSet.h"

#include "bShotModel.h"
#include "moMediaKeys.h"
#include "qoTicker.h"
#include "roBufferGroup.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "zOS.h"

namespace {

template <class T>
T* retained(T* object)
{
	object->AddRef();
	return object;
}

// Accepts null and clears the pointer, so the destructor needs no test for a side that was not set
// up.
template <class T>
void release(T*& object)
{
	if (object != nullptr)
		object->Release();
	object = nullptr;
}

qoTicker* new_ticker(roRenderProgram* program, roMediaBuffer* target, moClock* clock, const char* name)
{
	return new qoTicker(program, target, clock, name);
}

}  // namespace

// An empty maker falls back to new_ticker. The set deletes the tickers it gets, so a maker has to
// create them with new.
qoTickerSet::qoTickerSet(TickerMaker maker) : fMakeTicker(maker ? std::move(maker) : TickerMaker(new_ticker))
{
}

qoTickerSet::~qoTickerSet()
{
	// The order counts: the threads stop first, the renderer cache is notified while the video
	// target still exists, the tickers go before the programs they point to, and the references
	// are dropped last.
	Stop();
	if (fModel != nullptr && fVideoTarget != nullptr)
		fModel->RendererCache()->ForEachNotify(fVideoTarget);
	delete fVideoTicker;
	delete fAudioTicker;
	delete fVideoProgram;
	delete fAudioProgram;
	release(fVideoTarget);
	release(fAudioTarget);
	release(fVideoGroup);
	release(fAudioGroup);
}

int32_t qoTickerSet::Create(roBufferGroup* videoGroup, roMediaBuffer* videoTarget, roBufferGroup* audioGroup,
	roMediaBuffer* audioTarget, bShotModel* model, moClock* videoClock, moClock* audioClock, int32_t programValue,
	uint32_t flags)
{
	// Stored before the tickers are made, because CreateAudioTicker refuses to work without a
	// model.
	fModel = model;
	fFlags.store(flags, std::memory_order_relaxed);
	// A video ticker that exists already is kept. A side with an argument missing is left out, and
	// the method still answers 0.
	if (videoGroup != nullptr && videoTarget != nullptr && videoClock != nullptr && model != nullptr
		&& fVideoTicker == nullptr) {
		fVideoGroup = retained(videoGroup);
		fVideoTarget = retained(videoTarget);
		fVideoProgram = model->CreateRenderProgram(videoGroup, videoTarget, programValue, 0);
		fVideoTicker = fMakeTicker(fVideoProgram, videoTarget, videoClock, kVideoTickerName);
	}
	if (audioGroup != nullptr && audioTarget != nullptr && audioClock != nullptr)
		CreateAudioTicker(audioTarget, audioGroup, audioClock);
	return 0;
}

int32_t qoTickerSet::CreateAudioTicker(roMediaBuffer* target, roBufferGroup* group, moClock* clock)
{
	// Refused before a reference is taken, so nothing has to be undone.
	if (fModel == nullptr || fAudioTicker != nullptr || target == nullptr || group == nullptr || clock == nullptr)
		return -1;
	fAudioGroup = retained(group);
	fAudioTarget = retained(target);
	fAudioProgram = fModel->CreateRenderProgram(group, target, 0, 0);
	fAudioTicker = fMakeTicker(fAudioProgram, target, clock, kAudioTickerName);
	return 0;
}

void qoTickerSet::Start(uint8_t priority, const char* name, qoCueThread cue)
{
	if (fVideoTicker != nullptr) {
		// The cue thread is started ahead of the ticker, and only when the caller asks for it and
		// there is more than one CPU.
		if (fVideoProgram != nullptr && cue == qoCueThread::kOnMultiprocessor && zOS::GetCPUCount() > 1)
			fVideoProgram->StartCueThread(priority);
		fVideoTicker->Start(priority, name, false);  // starts the target's output first
	}
	if (fAudioTicker != nullptr)
		fAudioTicker->Start(kAudioPriority, kAudioTickerName, true);
}

void qoTickerSet::Stop()
{
	if (fVideoTicker != nullptr) {
		// StopTarget takes the ticker's lock, so it waits for a render under way before it stops
		// the output.
		fVideoTicker->StopTarget();
		fVideoTicker->Stop();
	}
	if (fAudioTicker != nullptr)
		fAudioTicker->Stop();
}

void qoTickerSet::Activate(bool active)
{
	// Activation starts the audio output, unless it is paused; deactivation leaves it alone. The
	// video target follows in both directions, but only when the flag asks for it.
	if (active && fAudioTicker != nullptr && fAudioTarget != nullptr)
		fAudioTicker->StartTarget();
	if ((Flags() & kFlagTargetFollowsActivation) != 0 && fVideoTicker != nullptr && fVideoTarget != nullptr)
		fVideoTicker->SetTargetFlag(active);
}

void qoTickerSet::SetFlags(uint32_t set, uint32_t clear)
{
	uint32_t flags = Flags();
	// A failed exchange loads the current value into flags, so the empty loop tries again from
	// that. With flags 5, set 2 and clear 1 the result is 2 | 4 = 6.
	while (!fFlags.compare_exchange_weak(flags, set | (flags & ~clear), std::memory_order_relaxed)) {
	}
	if (fVideoTicker != nullptr)
		fVideoTicker->SetFlags(set, clear);
	if (fAudioTicker != nullptr)
		fAudioTicker->SetFlags(set, clear);
}

void qoTickerSet::SetAudioPaused(bool paused)
{
	if (fAudioTicker != nullptr && fAudioTarget != nullptr)
		fAudioTicker->SetPaused(paused);
}

bool qoTickerSet::IsAudioPaused() const
{
	return fAudioTicker != nullptr && fAudioTarget != nullptr && fAudioTicker->IsPaused();
}

void qoTickerSet::SetVideoSize(int32_t width, int32_t height)
{
	if (fVideoTicker != nullptr)
		fVideoTicker->SetVideoSize(width, height);
}

void qoTickerSet::SetStartTime(uint32_t streamType, roMediaConsumer* consumer, int64_t mediaTime)
{
	qoTicker* ticker = nullptr;
	if (streamType == kMoTypeVideo)
		ticker = fVideoTicker;
	else if (streamType == kMoTypeAudio)
		ticker = fAudioTicker;
	if (ticker != nullptr)
		ticker->SetStartTime(consumer, mediaTime);
}

void qoTickerSet::SetTickContext(int32_t sceneID)
{
	if (fVideoTicker != nullptr)
		fVideoTicker->SetTickContext(sceneID);
	if (fAudioTicker != nullptr)
		fAudioTicker->SetTickContext(sceneID);
}

void qoTickerSet::GetClockTimes(mo_time_rec* outVideo, mo_time_rec* outAudio) const
{
	// A time whose ticker is missing stays as the caller set it.
	if (outVideo != nullptr && fVideoTicker != nullptr)
		fVideoTicker->GetClock()->GetTime(*outVideo);
	if (outAudio != nullptr && fAudioTicker != nullptr)
		fAudioTicker->GetClock()->GetTime(*outAudio);
}
