/*
 * Tests the re-entrant lock, the signal that remembers, the reference count and the pool of
 * reusable numbers. Each test builds its own objects, and the threaded ones join their threads
 * before checking final totals. Where a race is possible, the checks are written to hold for each
 * order in which the threads may run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "zCritical.h"
#include "zPackedUniqueID.h"
#include "zRefCount.h"
#include "zSignal.h"
#include "zTestSync.h"

namespace {

TEST(zCritical, OwnerReentersWhileOthersWaitForTheLastEnd)
{
	// Both modes the factory is given here must keep the same rules.
	for (uint8_t mode : {0, 1}) {
		SCOPED_TRACE(mode);
		std::unique_ptr<zCritical> lock(zCritical::Factory(mode));
		zTestCounter arriving;
		std::atomic<bool> inside{false};

		lock->Begin();
		lock->Begin();
		std::thread other([&] {
			arriving.Add();
			lock->Begin();
			inside = true;
			lock->End();
		});
		// arriving goes up before Begin, so this shows that the contender is running, not that it
		// is blocked yet. The check after the first End holds either way, since inside is set only
		// by a thread that owns the lock.
		arriving.WaitFor(1, "the contender");
		lock->End();
		EXPECT_FALSE(inside.load()) << "one End of two released the lock";
		lock->End();
		other.join();
		EXPECT_TRUE(inside.load());
	}
}

TEST(zCritical, NestedHoldsExcludeEveryOtherThread)
{
	constexpr int kThreads = 6;
	constexpr int kRounds = 20000;
	for (uint8_t mode : {0, 1}) {
		SCOPED_TRACE(mode);
		std::unique_ptr<zCritical> lock(zCritical::Factory(mode));
		int64_t total = 0;  // guarded by lock; a lapse is a data race
		std::vector<std::thread> threads;
		for (int t = 0; t < kThreads; t++) {
			threads.emplace_back([&] {
				for (int i = 0; i < kRounds; i++) {
					zCriticalLocker outer(lock.get());
					// Read under the outer hold and written back under the inner one. A thread let
					// in between would read the same value, and one addition would be lost; 6
					// threads of 20000 rounds must reach 120000.
					const int64_t seen = total;
					{
						zCriticalLocker inner(lock.get());
						total = seen + 1;
					}
				}
			});
		}
		for (std::thread& t : threads)
			t.join();
		EXPECT_EQ(total, int64_t{kThreads} * kRounds);
	}
}

TEST(zSignal, RemembersSignalsGivenWhileNobodyWaits)
{
	std::unique_ptr<zSignal> signal(zSignal::Factory());
	signal->Signal();
	signal->Signal();
	signal->Wait();
	signal->Wait();
	EXPECT_EQ(signal->Wait(0), -1) << "a third wait found a signal";

	zTestCounter released;
	std::thread waiter([&] {
		signal->Wait();
		released.Add();
	});
	// This may come before or after the waiter falls asleep. Either way it must release that one
	// wait and leave nothing for the Wait(0) below.
	signal->Signal();
	released.WaitFor(1, "the sleeping waiter");
	waiter.join();
	EXPECT_EQ(signal->Wait(0), -1) << "the hand-over was also remembered";
}

TEST(zSignal, TimedWaitConsumesOneRememberedSignalOrTimesOut)
{
	struct Case {
		const char* name;
		int remembered;
		int64_t timeoutMicros;
		int32_t result;
		int32_t leftOver;  // what a further Wait(0) answers
	};
	// A remembered signal wins over a time that has run out, so -5 still answers 0. With two
	// remembered, the timed wait takes one and the further Wait(0) takes the other.
	const Case kCases[] = {
		{"remembered, no time", 1, 0, 0, -1},
		{"remembered, negative time", 1, -5, 0, -1},
		{"two remembered", 2, 1000, 0, 0},
		{"none, no time", 0, 0, -1, -1},
		{"none, negative time", 0, -1000000, -1, -1},
		{"none, short time", 0, 2000, -1, -1},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<zSignal> signal(zSignal::Factory());
		for (int i = 0; i < c.remembered; i++)
			signal->Signal();
		EXPECT_EQ(signal->Wait(c.timeoutMicros), c.result);
		EXPECT_EQ(signal->Wait(0), c.leftOver);
	}
}

TEST(zSignal, SignalAfterATimeOutIsKeptForTheNextWait)
{
	std::unique_ptr<zSignal> signal(zSignal::Factory());
	// The clock is read before the wait begins, so a wait that gives up before its 50 milliseconds
	// fails the check.
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(signal->Wait(50000), -1);
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(50000));
	signal->Signal();
	EXPECT_EQ(signal->Wait(0), 0);
}

// Waiters time out all the time while signals arrive: every signal must
// release exactly one wait, whether it lands before, during or after a
// time-out.
TEST(zSignal, SignalsRacingTimeOutsAreNeitherLostNorDoubled)
{
	constexpr int kProducers = 2;
	constexpr int kSignalsEach = 3000;
	constexpr int kConsumers = 3;
	std::unique_ptr<zSignal> signal(zSignal::Factory());
	std::atomic<int> consumed{0};

	// Lets the consumers stop if a signal is lost. Without it consumed would stay below 6000 and
	// the joins would never return.
	const auto deadline = std::chrono::steady_clock::now() + kTestDeadline;
	std::vector<std::thread> threads;
	for (int i = 0; i < kConsumers; i++) {
		threads.emplace_back([&] {
			while (consumed.load() < kProducers * kSignalsEach &&
				std::chrono::steady_clock::now() < deadline) {
				if (signal->Wait(50) == 0)
					consumed++;
			}
		});
	}
	std::vector<std::thread> producers;
	for (int i = 0; i < kProducers; i++) {
		producers.emplace_back([&] {
			for (int s = 0; s < kSignalsEach; s++)
				signal->Signal();
		});
	}
	for (std::thread& t : producers)
		t.join();
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(consumed.load(), kProducers * kSignalsEach);
	EXPECT_EQ(signal->Wait(0), -1) << "a signal was counted twice";
}

class Tracked : public zRefCount {
public:
	explicit Tracked(std::atomic<int>* deletions) : fDeletions(deletions) {}
	~Tracked() override { (*fDeletions)++; }

private:
	std::atomic<int>* fDeletions;
};

TEST(zRefCount, LastReleaseDeletesOnce)
{
	std::atomic<int> deletions{0};
	// A new object already holds one reference, so a single Release brings it to 0 and deletes it.
	EXPECT_EQ((new Tracked(&deletions))->Release(), 0);
	EXPECT_EQ(deletions.load(), 1);

	// The test keeps this first reference while the threads run, so their paired calls cannot
	// bring the count to 0. The later AddRef must then give 2, which shows that no step was lost.
	auto* shared = new Tracked(&deletions);
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([shared] {
			for (int i = 0; i < 10000; i++) {
				shared->AddRef();
				shared->Release();
			}
		});
	}
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(shared->AddRef(), 2);
	EXPECT_EQ(shared->Release(), 1);
	EXPECT_EQ(deletions.load(), 1);
	EXPECT_EQ(shared->Release(), 0);
	EXPECT_EQ(deletions.load(), 2);
}

TEST(zPackedUniqueID, HandsOutTheLowestFreeNumberAndGrowsByItsStep)
{
	zPackedUniqueID pool(256);
	for (int32_t i = 0; i < 256; i++)
		ASSERT_EQ(pool.BorrowID(), i);
	EXPECT_EQ(pool.BorrowID(), 256) << "the first number of the grown pool";
	for (int32_t i = 257; i < 512; i++)
		ASSERT_EQ(pool.BorrowID(), i);
	// find_and_use reports a full pool with -1 and does not grow it; BorrowID is the call that
	// grows.
	EXPECT_EQ(pool.find_and_use(), -1) << "512 numbers should fill a pool grown once";
	EXPECT_EQ(pool.CurrentCount(), 512);

	// Four returns, one change: the second 3 is already free, and -1 and 4096 lie outside the
	// pool, so the count goes from 512 to 511. The next borrow takes 3 again, and the one after
	// has to grow the pool to give 512.
	pool.ReturnID(3);
	pool.ReturnID(3);
	pool.ReturnID(-1);
	pool.ReturnID(4096);
	EXPECT_EQ(pool.CurrentCount(), 511);
	EXPECT_EQ(pool.BorrowID(), 3);
	EXPECT_EQ(pool.BorrowID(), 512);
}

TEST(zPackedUniqueID, StepBelowOneGrowsOneAtATime)
{
	zPackedUniqueID pool(0);
	EXPECT_EQ(pool.BorrowID(), 0);
	// The pool is full after one number, so a step of 0 has worked as a step of 1.
	EXPECT_EQ(pool.find_and_use(), -1);
	EXPECT_EQ(pool.BorrowID(), 1);
	EXPECT_EQ(pool.BorrowID(), 2);
	EXPECT_EQ(pool.CurrentCount(), 3);
}

}  // namespace
