#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "roPurgeTimer.h"
#include "roRendererCache.h"
#include "roTestClock.h"
#include "roTestRenderers.h"
#include "zTable.h"
#include "zRunLoop.h"

namespace {

using namespace std::chrono_literals;

// Pumps the main run loop until done() holds or the deadline passes.
template <class Done>
bool pump_main_loop_until(Done done, std::chrono::milliseconds limit)
{
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while (!done()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		zRunLoop::Main()->RunOnce(50000);
	}
	return true;
}

template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit)
{
	const auto deadline = std::chrono::steady_clock::now() + limit;
	while (!done()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	return true;
}

// A render pass on another thread holds the theater's read lock; the
// timer's purge takes the idle renderer out of the cache but releases it
// only once the pass has let go of the theater.
TEST(roPurgeTimer, PurgesIdleRendererAfterTheTheaterIsReleased)
{
	roRendererCache cache;
	cache.SetClock(test_now);
	zTable theater("theater", 0);
	std::atomic<bool> passEnded{false};
	roRendererLog log;
	log.gate = &passEnded;

	gTestNowMicros = 50000000;
	ASSERT_EQ(cache.Add(new roFakeRenderer(&log), 11, 0, true), 0);

	std::atomic<bool> holding{false};
	std::atomic<bool> sawRemoval{false};
	std::thread pass([&] {
		theater.LockRead();
		holding = true;
		// The purge takes the entry out of the cache, then waits for us.
		sawRemoval = wait_until([&] { return cache.Count() == 0; }, 20000ms);
		EXPECT_FALSE(log.deleted);
		passEnded = true;
		theater.UnlockRead();
	});
	ASSERT_TRUE(wait_until([&] { return holding.load(); }, 5000ms));

	roPurgeTimer* timer = roPurgeTimer::Get();
	timer->SetClock(test_now);
	timer->Register(&cache, &theater);
	gTestNowMicros += roPurgeTimer::kIdleMicros + 1;

	EXPECT_TRUE(pump_main_loop_until([&] { return log.deleted.load(); }, 20000ms));
	pass.join();
	timer->Unregister(&cache, &theater);
	timer->SetClock(nullptr);

	EXPECT_TRUE(sawRemoval);
	EXPECT_TRUE(log.deletedAfterGate);
	EXPECT_EQ(log.sleeps, 1);
	cache.Clear();
}

// A cache registered twice and unregistered once is still aged.
TEST(roPurgeTimer, RegistrationsCountTheirUses)
{
	roRendererCache cache;
	cache.SetClock(test_now);
	roRendererLog log;
	gTestNowMicros = 90000000;
	ASSERT_EQ(cache.Add(new roFakeRenderer(&log), 3, 0, false), 0);

	roPurgeTimer* timer = roPurgeTimer::Get();
	timer->SetClock(test_now);
	timer->Register(&cache, nullptr);
	timer->Register(&cache, nullptr);
	timer->Unregister(&cache, nullptr);
	gTestNowMicros += roPurgeTimer::kIdleMicros + 1;

	EXPECT_TRUE(pump_main_loop_until([&] { return log.deleted.load(); }, 20000ms));
	timer->Unregister(&cache, nullptr);
	timer->SetClock(nullptr);
	cache.Clear();
}

}  // namespace
