#include "moClock.h"

#include <algorithm>

#include "moErrors.h"
#include "zCritical.h"
#include "zIDGenerator.h"
#include "zSignal.h"

moClock::moClock() : fLock(zCritical::Factory(1)), fClockID(zIDGenerator::Generate('x'))
{
}

moClock::~moClock() = default;

void moClock::AddWatcher(moClockWatcher* watcher)
{
	zCriticalLocker lock(fLock.get());
	if (std::find(fWatchers.begin(), fWatchers.end(), watcher) == fWatchers.end())
		fWatchers.push_back(watcher);
}

void moClock::RemoveWatcher(moClockWatcher* watcher)
{
	zCriticalLocker lock(fLock.get());
	auto found = std::find(fWatchers.begin(), fWatchers.end(), watcher);
	if (found != fWatchers.end())
		fWatchers.erase(found);
}

void moClock::ProduceTime(const mo_time_rec& time, bool synchronous)
{
	zCriticalLocker lock(fLock.get());
	for (moClockWatcher* watcher : fWatchers)
		watcher->SignalTime(time, synchronous);
}

int32_t moClock::GetTime(mo_time_rec& time) const
{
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
	Stop();
}

zThread* moClockWatcher::Start(uint8_t priority, const char* name, bool multipleTicks)
{
	if (fThread != nullptr)
		return fThread;
	{
		zCriticalLocker lock(fLock.get());
		fSlotSequence[0] = -1;
		fSlotSequence[1] = -1;
		fMultipleTicks = multipleTicks;
	}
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
	fSignal->Signal();
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
}

int32_t moClockWatcher::GetDesiredTickRate(int32_t*) const
{
	return moerr_no_desired_tick_rate;
}

void moClockWatcher::SignalTime(const mo_time_rec& time, bool synchronous)
{
	const mo_time_rec copy = time;
	if (!synchronous) {
		Tick(copy);
		return;
	}
	{
		zCriticalLocker lock(fLock.get());
		// Two-slot mode overwrites the older tick (slot 1 on a tie), so
		// the slots always hold the two newest.
		int32_t slot = 0;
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
