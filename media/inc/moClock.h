#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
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

constexpr int32_t kMoTimeKindTick = 6;

// A source of ticks handed to its watchers. Reference counted (the count
// starts at 1; the last Release deletes it). Watchers are attached in
// order and signalled in that order; the clock does not own them.
//
// Lock order: the clock's lock, then a watcher's. AddWatcher and
// RemoveWatcher take the clock's lock, so a watcher is never signalled
// after RemoveWatcher returned. Every call is safe from any thread.
class moClock : public xCUnknown {
public:
	moClock();

	uint32_t ClockID() const { return fClockID; }  // unique in the process, never 0
	void AddWatcher(moClockWatcher* watcher);      // once; a second add does nothing
	void RemoveWatcher(moClockWatcher* watcher);   // not attached: nothing

	// Under the clock's lock: SignalTime(time, synchronous) on every watcher.
	virtual void ProduceTime(const mo_time_rec& time, bool synchronous);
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
	std::vector<moClockWatcher*> fWatchers;  // guarded by fLock; not owned
	std::unique_ptr<zCritical> fLock;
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
	// caller's thread for a SignalTime that is not synchronous).
	virtual void Tick(const mo_time_rec& time) = 0;
	// The tick rate the watcher wants: moerr_no_desired_tick_rate, rate
	// untouched, when it states none.
	virtual int32_t GetDesiredTickRate(int32_t* rate) const;

	// Hands a tick over. With synchronous false, Tick runs at once on the
	// calling thread instead, even when the watcher is not running.
	void SignalTime(const mo_time_rec& time, bool synchronous);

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
