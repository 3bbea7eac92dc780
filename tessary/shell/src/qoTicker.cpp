/*
 * Renders a program into a media buffer as its clock ticks, and times the frames for a consumer
 * that wants them. Clock ticks come in through Tick and extra renders through RenderNow; both end
 * in render_locked, and fLock keeps them apart from each other and from changes to the consumer,
 * the pause or the size. A paused ticker still takes ticks, but StartTarget leaves the target's
 * output off until the pause ends.
 */
#include "qoTicker.h"

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "roRenderProgram.h"
#include "roXIDisplay.h"
#include "xRef.h"
#include "zCritical.h"
#include "zErrors.h"

// Takes a reference of its own on the target and the clock; the program is a plain pointer and
// must outlive the ticker.
qoTicker::qoTicker(roRenderProgram* program, roMediaBuffer* target, moClock* clock, const char* name)
	: fProgram(program), fTarget(target), fClock(clock), fName(name), fLock(zCritical::Factory(1))
{
	fTarget->AddRef();
	fClock->AddRef();
	fClock->AddWatcher(this);
}

// The clock first, so no tick comes in while the thread stops; the
// target's use ends only once no render can run any more.
qoTicker::~qoTicker()
{
	fClock->RemoveWatcher(this);
	Stop();
	fClock->Release();
	if (fOpened)
		fTarget->RemoveOutputUser();
	fTarget->Release();
}

int32_t qoTicker::Main(int32_t argc, const char** argv)
{
	moPilt::BeginThreadUsage();
	const int32_t result = moClockWatcher::Main(argc, argv);
	moPilt::EndThreadUsage();
	return result;
}

zThread* qoTicker::Start(uint8_t priority, const char* name, bool multipleTicks)
{
	// The output is started before the thread, ahead of the first tick; while paused this does
	// nothing.
	StartTarget();
	return moClockWatcher::Start(priority, name != nullptr ? name : fName.String(), multipleTicks);
}

void qoTicker::Tick(const mo_time_rec& time)
{
	fProgram->SetRenderParams(time);
	{
		zCriticalLocker lock(fLock.get());
		render_locked(time, RenderFlags(), fTickContext.load(std::memory_order_relaxed));
	}
	fLastTick = qoTickRecord::From(time);
}

int32_t qoTicker::GetDesiredTickRate(int32_t* rate) const
{
	if (rate == nullptr)
		return zerr_bad_argument;
	*rate = kDesiredTickRate;
	return 0;
}

void qoTicker::RenderNow(const mo_time_rec& time)
{
	zCriticalLocker lock(fLock.get());
	// An extra render uses neither the ticker's render flags nor the tick context. time.kind still
	// decides whether it renders, presents or does both.
	render_locked(time, 0, 0);
}

void qoTicker::RunBetweenRenders(const std::function<void()>& fn)
{
	// No render runs while fn does, so a long fn holds up the next tick.
	zCriticalLocker lock(fLock.get());
	fn();
}

// A frame is timed for the consumer only when the tick renders, its
// warped time is not negative and it lies at or after the start time.
void qoTicker::render_locked(const mo_time_rec& time, int32_t flags, int32_t context)
{
	bool timed = (time.kind & kMoTickRender) != 0 && fConsumer != nullptr && time.warped_time >= 0.0;
	// Registered at the first render and remembered, so that the destructor removes the output
	// user only if it was added.
	if (!fOpened) {
		fTarget->AddOutputUser();
		fOpened = true;
	}
	int64_t offset = 0;
	if (timed) {
		// A start time of -1 stands for the first timed frame: if that comes at 5000 its offset is
		// 0, and a frame at 38000 has offset 33000. NeedsSample is asked before Build, because its
		// answer changes the build flags.
		if (fStartTime == -1)
			fStartTime = time.media_time;
		offset = time.media_time - fStartTime;
		if (offset < 0)
			timed = false;
		else if (fConsumer->NeedsSample(offset))
			flags |= kBuildWantedByConsumer;
	}
	// Execute runs only after a Build that returned 0. Presenting is a separate bit, so a tick may
	// render, present or do both, in this order.
	if ((time.kind & kMoTickRender) != 0 && fProgram->Build(flags, context) == 0)
		fProgram->Execute();
	if ((time.kind & kMoTickPresent) != 0)
		fTarget->Flush();
	if (timed)
		fConsumer->PushSample(offset, time);
}

void qoTicker::SetFlags(uint32_t set, uint32_t clear)
{
	if ((set & kSetFlagScaledVideo) != 0)
		fRenderFlags.fetch_or(kBuildScaledVideo, std::memory_order_relaxed);
	if ((clear & kSetFlagScaledVideo) != 0)
		fRenderFlags.fetch_and(~kBuildScaledVideo, std::memory_order_relaxed);
}

void qoTicker::SetStartTime(roMediaConsumer* consumer, int64_t mediaTime)
{
	zCriticalLocker lock(fLock.get());
	fConsumer = consumer;
	fStartTime = mediaTime;
}

int64_t qoTicker::GetStartTime() const
{
	zCriticalLocker lock(fLock.get());
	return fStartTime;
}

void qoTicker::StartTarget()
{
	zCriticalLocker lock(fLock.get());
	if (!fPaused)
		fTarget->StartOutput();
}

void qoTicker::StopTarget()
{
	zCriticalLocker lock(fLock.get());
	fTarget->StopOutput();
}

void qoTicker::SetPaused(bool paused)
{
	zCriticalLocker lock(fLock.get());
	// The flag is set first, since StartTarget does nothing while it says paused. Both calls take
	// fLock again, so the lock must let its owner enter twice.
	fPaused = paused;
	if (paused)
		StopTarget();
	else
		StartTarget();
}

bool qoTicker::IsPaused() const
{
	zCriticalLocker lock(fLock.get());
	return fPaused;
}

void qoTicker::SetTargetFlag(bool active)
{
	if (active)
		fTarget->SetFlags(kTargetFlagActive, 0);
	else
		fTarget->SetFlags(0, kTargetFlagActive);
}

// The target's size is read under the lock too: a render may be resizing it.
void qoTicker::SetVideoSize(int32_t width, int32_t height)
{
	zCriticalLocker lock(fLock.get());
	if (fTarget->AsInt32(kMoWidth, 0) == width && fTarget->AsInt32(kMoHeight, 0) == height)
		return;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	fTarget->SetVideoFormat(format);
}

int32_t qoTicker::SnapshotDisplay(const char* path)
{
	zCriticalLocker lock(fLock.get());
	roXIDisplaySnapshot* snapshot = nullptr;
	if (fTarget->QueryInterface(kroXIDisplaySnapshot, reinterpret_cast<void**>(&snapshot)) != 0
		|| snapshot == nullptr)
		return zerr_failed;
	xRef<roXIDisplaySnapshot> hold(snapshot);
	return snapshot->Snapshot(path);
}
