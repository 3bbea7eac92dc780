#pragma once
#include <atomic>
#include <cstdint>

#include "zList.h"
#include "zThread.h"

class zCritical;
class zSignal;

// A second drawing thread of a render program: runs queued cues (a
// callback and its argument) one at a time, oldest first, and lets the
// queuing thread wait until every queued cue has run. Callbacks run
// without any of the thread's locks held; their results are ignored.
//
// Enqueue is safe from any thread. WaitUntilDrained belongs to one
// queuing thread at a time (the program's own).
class roCueThread final : public zThreadMain {
public:
	using Callback = int (*)(void* argument);

	// Starts the thread "roCueThread" at the priority (6 when 0 is given).
	explicit roCueThread(uint8_t priority);
	// Ends the thread without running the cues still queued.
	~roCueThread() override;
	roCueThread(const roCueThread&) = delete;
	roCueThread& operator=(const roCueThread&) = delete;

	// Queues a cue: its serial ID (1 for the first), or 0 for a null
	// callback or when the thread could not be made.
	int32_t Enqueue(Callback callback, void* argument);
	// Returns once every cue queued so far has finished; at once when
	// nothing is pending.
	void WaitUntilDrained();

	int32_t Main(int32_t argc, const char** argv) override;

private:
	struct Cue {
		Callback callback;
		void* argument;
		int32_t serial;
		bool inUse;
	};

	Cue* take_free_cue();
	void return_cue(Cue* cue);
	void spin_until_done_signalled();

	std::atomic<bool> fRunning{true};
	zList<Cue*> fPool;          // every cue made; guarded by fPoolLock
	zCritical* fPoolLock;
	zList<Cue*> fQueue;         // waiting cues, oldest first; guarded by fLock
	zCritical* fLock;
	int32_t fNextSerial = 1;    // guarded by fLock
	zSignal* fWake;             // one per queued cue
	zSignal* fDone;             // one per finished cue
	std::atomic<int32_t> fPending{0};  // queued and not yet waited for
	// Cues finished (counted just before fDone is signalled), and how
	// many of them the queuing thread has waited for.
	std::atomic<uint32_t> fFinished{0};
	uint32_t fFinishedSeen = 0;  // the queuing thread's
	int32_t fCurrentSerial = 0;  // guarded by fLock; 0 when idle
	Cue* fCurrent = nullptr;     // guarded by fLock
	zThread* fThread = nullptr;
};
