#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "zString.h"
#include "zStringID.h"
#include "zThread.h"

class zObserver;
class zRecord;
class zSignal;

// Queues notification records for the observers added to it and delivers
// them, oldest first, either on its own thread (Run) or on whichever
// thread pumps it with ObserveOneMessage (one thread at a time).
//
// A process-wide lookup maps observer IDs to their handler; it lives
// between Startup and Shutdown, run by the foundation module.
// PostNotification, AddObserver and RemoveObserver are safe from any
// thread. No lock is held while an observer's HandleMessage runs.
//
// Delete a handler only after its observers were removed; observers still
// registered then are dropped from the lookup, so later posts to them fail
// instead of reaching a deleted handler.
class zObserverHandler : public zThreadMain {
public:
	explicit zObserverHandler(const char* name);  // not running a thread yet
	~zObserverHandler() override;
	zObserverHandler(const zObserverHandler&) = delete;
	zObserverHandler& operator=(const zObserverHandler&) = delete;

	const char* Name() const { return fName.String(); }

	// Starts the own thread under threadName and returns once it runs.
	// zerr_bad_state when a thread runs already; zerr_failed when none
	// could be made.
	int32_t Run(const char* threadName);
	// Ends the own thread, waiting for a delivery in progress. Records
	// still queued stay queued. Not from the own thread.
	void Stop();

	// Makes this handler the observer's owner and its address reachable.
	// zerr_bad_state when the observer has an owner already.
	int32_t AddObserver(zObserver* observer);
	// Deletes the records queued for the observer, makes its ID
	// unreachable and clears its owner. When another thread is delivering
	// to it, waits until that delivery returns, so the observer is never
	// used once this returns; the caller must hold nothing that the
	// observer's HandleMessage waits for. From inside the observer's own
	// HandleMessage it returns at once (the call in progress finishes).
	void RemoveObserver(int32_t observerID);

	// Queues note for the observer. Takes note in every case: deleted when
	// it cannot be queued. With a coalescing variable (0: none), the newest
	// queued record is replaced when it is addressed to the same observer
	// and both records hold that variable with equal values.
	// 0 when queued; -1 (zerr_failed) when no handler knows the observer,
	// as every sender expects: the record is gone, nothing to clean up.
	static int32_t PostNotification(int32_t observerID, zRecord* note, zVarID coalesceID = 0);

	// Takes the oldest queued record and delivers it (or deletes it unread
	// when its observer is stopped or gone). 0 when a record was taken;
	// -1 (zerr_failed) when the queue was empty, which is no error: a
	// pumping loop drains by calling this until it answers -1. Never
	// blocks on an empty queue.
	int32_t ObserveOneMessage();

	// Wakes the deliverer after a record was queued; never called with a
	// lock of the handler held. The base signals the own thread.
	virtual void SignalQueue();

	int32_t Main(int32_t argc, const char** argv) override;

	static void Startup();
	static void Shutdown();

private:
	int32_t enqueue(int32_t observerID, zRecord* note, zVarID coalesceID);
	bool is_delivering_to_locked(const zObserver* observer) const;

	const zString fName;
	zSignal* fSignal;                     // one per queued record, for the own thread
	zThread* fThread = nullptr;           // the own thread after Run
	std::atomic<bool> fRunning{true};     // the own thread goes on while set

	std::mutex fLock;
	std::condition_variable fDeliveryDone;
	std::deque<zRecord*> fQueue;                        // guarded by fLock: oldest first, owned
	std::unordered_map<int32_t, zObserver*> fObservers;  // guarded by fLock: not owned
	std::vector<zObserver*> fDelivering;  // guarded by fLock: being delivered to, nested calls stacked
	std::thread::id fDeliveringThread;    // guarded by fLock: who delivers while fDelivering is not empty
};
