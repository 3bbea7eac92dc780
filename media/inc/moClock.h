#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "xCUnknown.h"
#include "zThread.h"

class zCritical;
class zSignal;
class moClockWatcher;

// The time of one clock tick, copied by value from a clock to its watchers
// and on to whatever they drive. Times are microseconds.
struct mo_time_rec {
	int64_t system_time = 0;     // the zTime::MicroNow time this tick stands for
	int64_t media_time = 0;
	int64_t tick_sequence = 0;   // 1 for the first tick after the clock started
	int64_t scheduled_time = 0;  // zTime::MicroNow time the clock was due to wake
	uint32_t clock_id = 0;
	double warped_time = 0.0;    // advances by the clock's warp skip per tick
	int32_t kind = 0;            // 6 in every record a clock produces
};

constexpr int32_t kMoTickRender = 2;   // bit of kind: the tick asks for a render
constexpr int32_t kMoTickPresent = 4;  // bit of kind: and for presenting it
constexpr int32_t kMoTimeKindTick = kMoTickRender | kMoTickPresent;

// Where a watcher's handler runs for a tick handed to it.
enum class moTickDelivery {
	kWatcherThread,  // the tick is stored and the watcher's thread woken
	kCallerThread,   // Tick runs at once on the thread that hands the tick over
};

// A source of ticks handed to its watchers. Reference counted (the count
// starts at 1; the last Release deletes it). Watchers are attached in
// order and signalled in that order; the clock does not own them.
//
// The clock's lock guards only its watcher list: no watcher is called
// while it is held, so a watcher may call back into the clock (even add
// or remove watchers) from its handler, and a slow handler holds up no
// other thread's use of the clock. The one wait is RemoveWatcher's, for a
// call to that very watcher in progress on another thread: a watcher is
// never called after RemoveWatcher returned, except by the call that is
// itself removing it. Every call is safe from any thread.
class moClock : public xCUnknown {
public:
	moClock();

	uint32_t ClockID() const { return fClockID; }  // unique in the process, never 0
	void AddWatcher(moClockWatcher* watcher);      // once; a second add does nothing
	void RemoveWatcher(moClockWatcher* watcher);   // not attached: nothing

	// SignalTime(time, delivery) on every watcher attached when it began,
	// in order, with no lock of the clock held; a watcher removed meanwhile
	// is skipped, one added meanwhile waits for the next tick.
	virtual void ProduceTime(const mo_time_rec& time, moTickDelivery delivery);
	// The clock's current time. The base clock has none: clears
	// system_time, media_time and tick_sequence, sets clock_id and answers
	// moerr_clock_has_no_time.
	virtual int32_t GetTime(mo_time_rec& time) const;
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();
	virtual int32_t GetTickRate() const;  // 0

protected:
	~moClock() override;

private:
	// One ProduceTime in progress, on its caller's stack: the index of the
	// next watcher to call and the end of those it calls, both kept in step
	// when RemoveWatcher shortens the list, and the watcher it is calling.
	struct FanOut {
		size_t next = 0;
		size_t end = 0;
		moClockWatcher* calling = nullptr;
		std::thread::id thread;
		FanOut* outer = nullptr;
	};

	bool is_called_elsewhere_locked(const moClockWatcher* watcher) const;

	std::mutex fLock;
	std::condition_variable fCallEnded;      // a fan-out finished a call RemoveWatcher waits for
	std::vector<moClockWatcher*> fWatchers;  // guarded by fLock; not owned
	FanOut* fFanOuts = nullptr;              // guarded by fLock; those in progress
	int32_t fRemovalsWaiting = 0;            // guarded by fLock
	const uint32_t fClockID;
};

// Runs a tick handler on a thread of its own, so that a slow watcher
// never holds up its clock or the other watchers. The clock's thread only
// copies the tick into a slot and raises a signal; the watcher's thread
// takes the tick out and calls Tick with no lock held.
//
// One-slot mode keeps only the newest tick: ticks that arrive while the
// handler runs are dropped (the handler sees gaps in tick_sequence). Two-
// slot mode keeps the two newest, so a watcher one tick behind catches
// up, oldest first. No tick is ever handled twice or out of order.
//
// Start and Stop belong to the owner's thread; SignalTime is safe from
// any thread. Remove the watcher from its clock before destroying it, and
// Stop it in the subclass's own destructor: the base destructor runs after
// the subclass's Tick is gone, while the thread might still call it.
class moClockWatcher : public zThreadMain {
public:
	moClockWatcher();
	~moClockWatcher() override;  // stops the thread
	moClockWatcher(const moClockWatcher&) = delete;
	moClockWatcher& operator=(const moClockWatcher&) = delete;

	int32_t Main(int32_t argc, const char** argv) override;

	// Starts the thread (priority 0 becomes 4, a null name "clock
	// watcher"); returns it once it runs, or null when it could not be
	// made. Only on a stopped watcher: a running one answers its thread.
	virtual zThread* Start(uint8_t priority, const char* name, bool multipleTicks);
	// Waits for a handler in progress to return, then for the thread.
	virtual void Stop();
	virtual bool IsRunning() const { return fRunning.load(); }
	// The handler: on the watcher's thread, no lock held (or on the
	// caller's thread, with no lock of the clock held, for a tick
	// delivered there).
	virtual void Tick(const mo_time_rec& time) = 0;
	// The tick rate the watcher wants: moerr_no_desired_tick_rate, rate
	// untouched, when it states none.
	virtual int32_t GetDesiredTickRate(int32_t* rate) const;

	// Hands a tick over: stored for the watcher's thread, or, delivered on
	// the caller's thread, Tick runs there at once, even when the watcher
	// is not running.
	void SignalTime(const mo_time_rec& time, moTickDelivery delivery);

private:
	int32_t single_tick_receiver_run_loop();
	int32_t multiple_tick_receiver_run_loop();

	std::atomic<bool> fRunning{false};  // read by the thread without the lock
	zThread* fThread = nullptr;         // owner's thread only
	std::unique_ptr<zSignal> fSignal;   // raised once per tick handed over
	std::unique_ptr<zCritical> fLock;   // guards the slots and the counter
	bool fMultipleTicks = false;        // guarded by fLock; the thread reads it once
	mo_time_rec fSlots[2];              // guarded by fLock; one-slot mode uses the first
	int64_t fSlotSequence[2] = {-1, -1};  // guarded by fLock
	int64_t fHandOverCounter = 0;         // guarded by fLock; never reset
};
