/*
 * Carries ticks from a clock to its watchers. ProduceTime calls SignalTime on the listed watchers,
 * which either runs Tick on the calling thread or stores the time in a slot and signals the
 * watcher's own thread, where Main's loop picks it up. Walks in progress are linked through
 * fFanOuts under the clock's lock, so RemoveWatcher can correct their positions and wait for a
 * call on another thread to end.
 */
#include "moClock.h"

#include <algorithm>

#include "moErrors.h"
#include "zCritical.h"
#include "zIDGenerator.h"
#include "zSignal.h"

moClock::moClock() : fClockID(zIDGenerator::Generate('x'))
{
}

moClock::~moClock() = default;

void moClock::AddWatcher(moClockWatcher* watcher)
{
	std::lock_guard<std::mutex> lock(fLock);
	// A second add of the same watcher does nothing. One added during a walk lies past that walk's
	// end and is first called by a later one.
	if (std::find(fWatchers.begin(), fWatchers.end(), watcher) == fWatchers.end())
		fWatchers.push_back(watcher);
}

// The caller holds fLock, which guards the chain of walks and their calling fields.
bool moClock::is_called_elsewhere_locked(const moClockWatcher* watcher) const
{
	const std::thread::id self = std::this_thread::get_id();
	for (const FanOut* fanOut = fFanOuts; fanOut != nullptr; fanOut = fanOut->outer) {
		if (fanOut->calling == watcher && fanOut->thread != self)
			return true;
	}
	return false;
}

void moClock::RemoveWatcher(moClockWatcher* watcher)
{
	std::unique_lock<std::mutex> lock(fLock);
	auto found = std::find(fWatchers.begin(), fWatchers.end(), watcher);
	if (found == fWatchers.end())
		return;
	const size_t index = size_t(found - fWatchers.begin());
	fWatchers.erase(found);
	for (FanOut* fanOut = fFanOuts; fanOut != nullptr; fanOut = fanOut->outer) {
		// Keeps running walks in step with the shortened list. With next 2 and end 4, removing
		// index 1 gives next 1 and end 3, so the watcher that slid from index 2 to 1 is still
		// called.
		if (index < fanOut->next)
			fanOut->next--;
		if (index < fanOut->end)
			fanOut->end--;
	}
	// A call on this thread is the caller's own (a handler removing its
	// watcher): waiting for it would never end.
	fRemovalsWaiting++;
	// The wait releases fLock, which the other thread needs to clear its calling field.
	fCallEnded.wait(lock, [&] { return !is_called_elsewhere_locked(watcher); });
	fRemovalsWaiting--;
}

// Walks the list by index under the lock and calls each watcher with the
// lock released; allocates nothing, as it runs on real-time clock threads.
void moClock::ProduceTime(const mo_time_rec& time, moTickDelivery delivery)
{
	std::unique_lock<std::mutex> lock(fLock);
	FanOut fanOut;
	fanOut.end = fWatchers.size();
	fanOut.thread = std::this_thread::get_id();
	fanOut.outer = fFanOuts;
	// The chain now points into this stack frame, so the walk must be unlinked before returning.
	fFanOuts = &fanOut;
	while (fanOut.next < fanOut.end) {
		// next moves on before the call, so a watcher that removes itself in its handler shifts
		// the walk back by one and no other is skipped.
		moClockWatcher* watcher = fWatchers[fanOut.next++];
		fanOut.calling = watcher;
		lock.unlock();
		watcher->SignalTime(time, delivery);
		lock.lock();
		fanOut.calling = nullptr;
		if (fRemovalsWaiting > 0)
			fCallEnded.notify_all();
	}
	// Fan-outs end in any order on different threads.
	FanOut** link = &fFanOuts;
	while (*link != &fanOut)
		link = &(*link)->outer;
	*link = fanOut.outer;
}

int32_t moClock::GetTime(mo_time_rec& time) const
{
	// The record is filled in even though the call fails, so a caller that wants to keep its old
	// time must pass a copy.
	time.system_time = 0;
	time.media_time = 0;
	time.tick_sequence = 0;
	time.clock_id = fClockID;
	return moerr_clock_has_no_time;
}

int32_t moClock::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t moClock::AddRef()
{
	return Concrete_AddRef();
}

int32_t moClock::Release()
{
	return Concrete_Release();
}

int32_t moClock::GetTickRate() const
{
	return 0;
}

moClockWatcher::moClockWatcher() : fSignal(zSignal::Factory()), fLock(zCritical::Factory(1))
{
}

moClockWatcher::~moClockWatcher()
{
	// Derived parts are already destroyed here, so a subclass whose Tick uses its own members has
	// to call Stop in its own destructor.
	Stop();
}

zThread* moClockWatcher::Start(uint8_t priority, const char* name, bool multipleTicks)
{
	if (fThread != nullptr)
		return fThread;
	{
		zCriticalLocker lock(fLock.get());
		// -1 marks an empty slot. The loops also start from -1 and handle greater numbers only, so
		// a wake-up without a tick calls nothing.
		fSlotSequence[0] = -1;
		fSlotSequence[1] = -1;
		fMultipleTicks = multipleTicks;
	}
	// Set before the thread exists, because its loop ends as soon as it reads false.
	fRunning.store(true);
	fThread = zThread::Factory(name != nullptr ? name : "clock watcher", this, kThreadWaitStarted,
		priority != 0 ? priority : 4);
	if (fThread == nullptr)
		fRunning.store(false);
	return fThread;
}

void moClockWatcher::Stop()
{
	if (fThread == nullptr || !fRunning.load())
		return;
	fRunning.store(false);
	// Wakes a thread blocked in Wait; the flag must already be false or the thread would go back
	// to waiting.
	fSignal->Signal();
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
}

int32_t moClockWatcher::GetDesiredTickRate(int32_t*) const
{
	return moerr_no_desired_tick_rate;
}

void moClockWatcher::SignalTime(const mo_time_rec& time, moTickDelivery delivery)
{
	const mo_time_rec copy = time;
	if (delivery == moTickDelivery::kCallerThread) {
		Tick(copy);
		return;
	}
	{
		zCriticalLocker lock(fLock.get());
		// Two-slot mode overwrites the older tick (slot 1 on a tie), so
		// the slots always hold the two newest.
		int32_t slot = 0;
		// With 5 in slot 0 and 4 in slot 1, hand-over 6 goes to slot 1 and 7 to slot 0. Single
		// mode stays on slot 0 and overwrites an unhandled tick.
		if (fMultipleTicks && fSlotSequence[0] >= fSlotSequence[1])
			slot = 1;
		fSlots[slot] = copy;
		fSlotSequence[slot] = fHandOverCounter++;
	}
	fSignal->Signal();
}

int32_t moClockWatcher::Main(int32_t, const char**)
{
	bool multipleTicks = false;
	{
		zCriticalLocker lock(fLock.get());
		multipleTicks = fMultipleTicks;
	}
	return multipleTicks ? multiple_tick_receiver_run_loop() : single_tick_receiver_run_loop();
}

int32_t moClockWatcher::single_tick_receiver_run_loop()
{
	int64_t lastHandled = -1;
	while (fRunning.load()) {
		fSignal->Wait();
		if (!fRunning.load())
			break;
		mo_time_rec time;
		int64_t sequence = 0;
		{
			zCriticalLocker lock(fLock.get());
			time = fSlots[0];
			sequence = fSlotSequence[0];
		}
		if (sequence > lastHandled) {
			// Runs with the lock released, so a slow Tick does not hold up the clock's thread in
			// SignalTime.
			Tick(time);
			lastHandled = sequence;
		}
	}
	return 0;
}

int32_t moClockWatcher::multiple_tick_receiver_run_loop()
{
	int64_t lastHandled = -1;
	while (fRunning.load()) {
		fSignal->Wait();
		if (!fRunning.load())
			break;
		mo_time_rec time;
		int64_t sequence = 0;
		{
			zCriticalLocker lock(fLock.get());
			int32_t slot = fSlotSequence[0] >= fSlotSequence[1] ? 1 : 0;  // the older tick
			// Moves to the newer tick when the older was handled. With 5 and 4 in the slots and 4
			// handled last, 5 is taken; with 6 and 5, 5 comes first and 6 waits for a later
			// wake-up.
			if (fSlotSequence[slot] == lastHandled)
				slot = 1 - slot;
			time = fSlots[slot];
			sequence = fSlotSequence[slot];
		}
		if (sequence > lastHandled) {
			Tick(time);
			lastHandled = sequence;
		}
	}
	return 0;
}
