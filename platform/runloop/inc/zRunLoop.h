#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <sys/types.h>

// Names a source or a timer of one loop; 0 is never a valid ID.
using zRunLoopID = uint32_t;

// A small per-thread event loop: descriptor sources, and one-shot and
// repeating timers on the monotonic clock.
//
// Every thread has its own loop, made on its first call to Current() and
// destroyed when the thread ends. The main loop belongs to the process's
// initial thread (the thread whose ID is the process ID); Main() makes it on
// first use from any thread, and it lives until the process ends, so static
// destructors may still remove their timers from it. Another thread may use
// a loop only while that loop's thread is alive.
//
// AddSource, SetSourceEvents, AddTimer, RearmTimer, DisarmTimer, Remove,
// Stop and Descriptor are safe from any thread; a change made from another
// thread wakes the loop, so a RunOnce in progress returns. RunOnce,
// DispatchReady and Run belong to the loop's own thread.
//
// Callbacks run only on the loop's thread, with no lock held. They may call
// any member, Remove of their own ID included, and may run the loop again
// (RunOnce inside a callback); a callback is never entered again while it
// runs. A source or timer stays registered until Remove: a one-shot timer
// that has fired is disarmed, not removed, and can be rearmed.
//
// Under the GUI, the main thread's loop is pumped from the GUI's own event
// loop: Descriptor() becomes readable whenever something is ready, and
// DispatchReady() then runs it without blocking.
class zRunLoop {
public:
	// Readiness of a descriptor source. kError (an error or hang-up on the
	// descriptor) is reported whatever was asked for, and keeps being
	// reported until the source is removed.
	static constexpr uint32_t kReadable = 1;
	static constexpr uint32_t kWritable = 2;
	static constexpr uint32_t kError = 4;

	static constexpr int64_t kForever = -1;  // RunOnce: wait without limit

	using SourceFunc = std::function<void(zRunLoopID id, uint32_t ready)>;
	using TimerFunc = std::function<void(zRunLoopID id)>;

	// The calling thread's loop, made on first use; null only when its
	// descriptors cannot be made (the next call tries again).
	static zRunLoop* Current();
	// The initial thread's loop, from any thread; null as Current().
	static zRunLoop* Main();

	// Watches fd (kReadable and/or kWritable; 0 watches for errors only).
	// The caller keeps the descriptor and must Remove the source before
	// closing it. One descriptor may be added once per loop.
	int32_t AddSource(int fd, uint32_t events, SourceFunc func, zRunLoopID* outID);
	int32_t SetSourceEvents(zRunLoopID id, uint32_t events);

	// Fires after delayMicros (0: as soon as the loop runs), then every
	// intervalMicros when that is above 0. A repeating timer keeps its
	// cadence from the first deadline; deadlines missed while the loop was
	// busy are skipped, not fired in a burst. Timers due together fire in
	// deadline order, ties in the order they were armed.
	int32_t AddTimer(int64_t delayMicros, int64_t intervalMicros, TimerFunc func,
		zRunLoopID* outID);
	// Next firing after delayMicros from now; a repeating timer keeps its
	// interval from there.
	int32_t RearmTimer(zRunLoopID id, int64_t delayMicros);
	// The timer stays registered but does not fire until rearmed.
	int32_t DisarmTimer(zRunLoopID id);

	// Unregisters a source or timer; its callback will not be started again.
	// From another thread, Remove also waits until a call of that callback
	// in progress has returned, so the callback's captures are gone when it
	// returns: the caller must not hold anything that callback waits for.
	int32_t Remove(zRunLoopID id);

	// Waits up to timeoutMicros (kForever or any negative: no limit) until
	// something is ready or the loop is woken, runs the callbacks of what is
	// ready, and returns 0, also when nothing came. zerr_wrong_thread off the
	// loop's thread; zerr_failed when the wait itself fails.
	int32_t RunOnce(int64_t timeoutMicros);
	// RunOnce without waiting.
	int32_t DispatchReady();
	// Runs the loop until Stop; 0 when stopped.
	int32_t Run();
	// Makes the innermost Run return, or the next one when none is running.
	// The loop's thread may end as soon as Run returns: Stop is safe as the
	// last call another thread makes on the loop.
	void Stop();

	// The loop's epoll descriptor, readable while something is ready.
	int Descriptor() const { return fEpoll; }

private:
	struct Entry;
	using EntryRef = std::shared_ptr<Entry>;
	using TimerQueue = std::multimap<int64_t, zRunLoopID>;  // deadline -> timer
	friend struct std::default_delete<zRunLoop>;

	explicit zRunLoop(pid_t ownerThread);
	~zRunLoop();
	static std::unique_ptr<zRunLoop> create(pid_t ownerThread);

	bool is_loop_thread() const;
	int32_t dispatch(int timeoutMillis);
	void fire_due_timers();
	void dispatch_source(zRunLoopID id, uint32_t ready);
	void finish_callback(zRunLoopID id, EntryRef entry);

	zRunLoopID next_id_locked();
	int32_t find_locked(zRunLoopID id, bool timer, Entry** outEntry);
	bool in_callback_locked(zRunLoopID id) const;
	void schedule_locked(zRunLoopID id, Entry& timer, int64_t deadline);
	void unschedule_locked(Entry& timer);
	void update_timer_fd_locked();
	void wake_if_foreign_locked();
	int32_t watch_locked(zRunLoopID id, const Entry& source, int op);

	const pid_t fOwnerThread;
	int fEpoll = -1;
	int fWakeFd = -1;   // eventfd: changes from other threads, Stop
	int fTimerFd = -1;  // timerfd, set to the earliest deadline

	std::mutex fLock;
	std::condition_variable fCallbackDone;
	std::unordered_map<zRunLoopID, EntryRef> fEntries;  // guarded by fLock
	TimerQueue fQueue;                                 // guarded by fLock: armed timers
	std::vector<zRunLoopID> fInCallback;  // guarded by fLock: callbacks running, nested
	zRunLoopID fLastID = 0;               // guarded by fLock
	uint64_t fArmSerial = 0;              // guarded by fLock: counts arm and disarm calls
	int64_t fTimerFdDeadline = 0;         // guarded by fLock: 0 disarmed, -1 unknown
	int fRemoveWaiters = 0;               // guarded by fLock
	bool fStopRequested = false;          // guarded by fLock
};
