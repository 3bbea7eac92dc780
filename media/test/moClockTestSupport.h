#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "moClock.h"

// A watcher that keeps every tick it handles. A test may close its gate
// so that the handler blocks (after recording the tick) until opened.
class moTestWatcher : public moClockWatcher {
public:
	~moTestWatcher() override { Stop(); }

	void Tick(const mo_time_rec& time) override
	{
		std::unique_lock<std::mutex> lock(fMutex);
		fTicks.push_back(time);
		if (fOnTick)
			fOnTick(time);
		fChanged.notify_all();
		fChanged.wait(lock, [this] { return fGateOpen; });
	}

	// Waits up to 20 s for the condition on the handled ticks.
	bool WaitFor(const std::function<bool(const std::vector<mo_time_rec>&)>& done)
	{
		std::unique_lock<std::mutex> lock(fMutex);
		return fChanged.wait_for(lock, std::chrono::seconds(20), [&] { return done(fTicks); });
	}
	bool WaitForCount(size_t count)
	{
		return WaitFor([count](const auto& ticks) { return ticks.size() >= count; });
	}

	std::vector<int64_t> Sequences()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		std::vector<int64_t> sequences;
		for (const mo_time_rec& t : fTicks)
			sequences.push_back(t.tick_sequence);
		return sequences;
	}
	std::vector<mo_time_rec> Ticks()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		return fTicks;
	}
	void SetGate(bool open)
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fGateOpen = open;
		fChanged.notify_all();
	}
	// Runs on the handler's thread, under the watcher's test mutex.
	void OnTick(std::function<void(const mo_time_rec&)> onTick)
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fOnTick = std::move(onTick);
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<mo_time_rec> fTicks;
	std::function<void(const mo_time_rec&)> fOnTick;
	bool fGateOpen = true;
};

// A clock reference released at the end of the scope.
template <typename Clock>
struct moClockHold {
	explicit moClockHold(Clock* clock) : fClock(clock) {}
	~moClockHold() { fClock->Release(); }
	Clock* operator->() const { return fClock; }
	Clock& operator*() const { return *fClock; }
	Clock* fClock;
};
