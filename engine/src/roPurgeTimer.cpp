/*
 * Purges idle entries from renderer caches on a repeating timer of the main run loop, for each
 * registered pair of cache and theater. The first registration starts the timer, which then runs
 * on, even with an empty list, until the object is deleted. fLock guards the registrations and the
 * clock.
 */
#include "roPurgeTimer.h"

#include <algorithm>

#include "zTime.h"

namespace {

roPurgeTimer* gPurgeTimer = nullptr;  // main thread only

}  // namespace

roPurgeTimer* roPurgeTimer::Get()
{
	if (gPurgeTimer == nullptr)
		gPurgeTimer = new roPurgeTimer;
	return gPurgeTimer;
}

void roPurgeTimer::Destroy()
{
	delete gPurgeTimer;
	gPurgeTimer = nullptr;
}

roPurgeTimer::~roPurgeTimer()
{
	// The timer's callback holds this object's pointer, so the timer has to go first.
	if (fLoop != nullptr && fTimer != 0)
		fLoop->Remove(fTimer);
}

void roPurgeTimer::Register(roRendererCache* cache, zTable* theater)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto it = std::find_if(fRegistrations.begin(), fRegistrations.end(),
			[&](const Registration& r) { return r.cache == cache && r.theater == theater; });
		if (it != fRegistrations.end()) {
			// A pair registered twice is kept once with a count of 2, and needs two calls of
			// Unregister to go.
			it->useCount++;
			return;
		}
		fRegistrations.push_back(Registration{1, cache, theater});
	}
	if (fTimer != 0)
		return;
	// A failed start leaves fTimer at 0, so the next new pair tries again.
	fLoop = zRunLoop::Main();
	if (fLoop == nullptr || fLoop->AddTimer(kPeriodMicros, kPeriodMicros,
			[this](zRunLoopID) { fire(); }, &fTimer) != 0)
		fTimer = 0;
}

void roPurgeTimer::Unregister(roRendererCache* cache, zTable* theater)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto it = std::find_if(fRegistrations.begin(), fRegistrations.end(),
		[&](const Registration& r) { return r.cache == cache && r.theater == theater; });
	if (it != fRegistrations.end() && --it->useCount <= 0)
		fRegistrations.erase(it);
}

void roPurgeTimer::SetClock(roMicroClock clock)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Null brings back zTime::MicroNow.
	fClock = clock;
}

// Purging may wait for a render pass to end (the theater's write lock), so
// it runs on a copy of the registrations with no lock of ours held.
void roPurgeTimer::fire()
{
	std::vector<Registration> registrations;
	int64_t now;
	{
		std::lock_guard<std::mutex> lock(fLock);
		registrations = fRegistrations;
		now = fClock != nullptr ? fClock() : zTime::MicroNow();
	}
	for (const Registration& r : registrations)
		r.cache->PurgeOlderThan(now - kIdleMicros, r.theater);
}
