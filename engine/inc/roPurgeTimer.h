#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "roRendererCache.h"
#include "zRunLoop.h"

class zTable;

// The process-wide timer that ages the renderer caches: every 1.5 s, on
// the main thread's run loop, each registered cache releases the renderers
// nobody found for five seconds, under its theater's write lock.
//
// Get, Register, Unregister and Destroy belong to the main thread (the
// shot models register in their constructors and unregister in their
// destructors), and a cache is unregistered before it goes.
class roPurgeTimer {
public:
	static constexpr int64_t kPeriodMicros = 1500000;
	static constexpr int64_t kIdleMicros = 5000000;

	// The singleton, made on first use; it stays idle until the first
	// registration starts its timer.
	static roPurgeTimer* Get();
	// Deletes the singleton (module shutdown); its timer leaves the loop.
	static void Destroy();

	// A pair registered again counts one more use.
	void Register(roRendererCache* cache, zTable* theater);
	// One use less; the pair goes at zero. The timer keeps running.
	void Unregister(roRendererCache* cache, zTable* theater);
	void SetClock(roMicroClock clock);  // tests: the clock a firing reads

	~roPurgeTimer();
	roPurgeTimer(const roPurgeTimer&) = delete;
	roPurgeTimer& operator=(const roPurgeTimer&) = delete;

private:
	struct Registration {
		int32_t useCount;
		roRendererCache* cache;
		zTable* theater;
	};

	roPurgeTimer() = default;
	void fire();

	std::mutex fLock;
	std::vector<Registration> fRegistrations;  // guarded by fLock
	roMicroClock fClock = nullptr;              // guarded by fLock; null: zTime::MicroNow
	zRunLoop* fLoop = nullptr;                  // main thread only
	zRunLoopID fTimer = 0;                      // main thread only; 0 while not started
};
