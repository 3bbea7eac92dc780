/*
 * Checks the renderer cache's bookkeeping, from adding and finding to purging by age and stopping.
 * The renderers are fakes that write their wakes, sleeps, stops and deletion into a log the
 * fixture owns, so their fate can be read after they are gone. Time comes from a clock set by
 * hand; the last test wraps it to widen a race between two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "roErrors.h"
#include "roRendererCache.h"
#include "roTestClock.h"
#include "roTestRenderers.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

class roRendererCacheTest : public ::testing::Test {
protected:
	roRendererCacheTest() { fCache.SetClock(test_now); }
	~roRendererCacheTest() override { fCache.Clear(); }

	// The cache takes over the new renderer's reference, so the returned pointer is good only
	// while something still holds one. The owner is derived from the source: 7 gives 907.
	roFakeRenderer* add(roRendererLog* log, int32_t sourceID, bool active = true)
	{
		auto* renderer = new roFakeRenderer(log);
		EXPECT_EQ(fCache.Add(renderer, sourceID, 900 + sourceID, active), 0);
		return renderer;
	}

	// The logs outlive the renderers the fixture's Clear releases.
	roRendererLog fLogs[3];
	roRendererCache fCache;
};

TEST_F(roRendererCacheTest, AddFindRemove)
{
	roRendererLog& log = fLogs[0];
	roFakeRenderer* renderer = add(&log, 7);
	EXPECT_EQ(log.wakes, 1);

	roRenderer* found = nullptr;
	EXPECT_TRUE(fCache.Find(7, &found));
	EXPECT_EQ(found, renderer);
	// A miss clears the result, so the hit from the lookup above cannot linger in it.
	EXPECT_FALSE(fCache.Find(8, &found));
	EXPECT_EQ(found, nullptr);

	int32_t sourceID = 0;
	int32_t ownerID = 0;
	EXPECT_TRUE(fCache.GetEntry(0, &found, &sourceID, &ownerID));
	EXPECT_EQ(sourceID, 7);
	EXPECT_EQ(ownerID, 907);
	EXPECT_FALSE(fCache.GetEntry(1, &found, nullptr, nullptr));
	const std::vector<roRendererCache::Listed> listed = fCache.List();
	ASSERT_EQ(listed.size(), 1u);
	EXPECT_EQ(listed[0].renderer, renderer);
	EXPECT_EQ(listed[0].sourceID, 7);
	EXPECT_EQ(listed[0].ownerID, 907);

	EXPECT_EQ(fCache.Remove(8), nullptr);
	roRenderer* removed = fCache.Remove(7);
	ASSERT_EQ(removed, renderer);
	EXPECT_EQ(log.sleeps, 1);
	EXPECT_FALSE(log.deleted);  // the caller's reference
	removed->Release();
	EXPECT_TRUE(log.deleted);
	EXPECT_EQ(fCache.Count(), 0);
}

TEST_F(roRendererCacheTest, AddUnderCachedIDReleasesTheNewcomerUnwoken)
{
	roRendererLog& first = fLogs[0];
	roRendererLog& second = fLogs[1];
	roFakeRenderer* kept = add(&first, 7);
	// Add consumes the reference even when it refuses, so the test must not release the newcomer
	// itself.
	EXPECT_EQ(fCache.Add(new roFakeRenderer(&second), 7, 1, true), roerr_already_cached);
	EXPECT_EQ(second.wakes, 0);
	EXPECT_TRUE(second.deleted);

	roRenderer* found = nullptr;
	EXPECT_TRUE(fCache.Find(7, &found));
	EXPECT_EQ(found, kept);
	EXPECT_FALSE(first.deleted);
}

TEST_F(roRendererCacheTest, RefusesNullRendererAndSourceZero)
{
	roRendererLog& log = fLogs[0];
	EXPECT_EQ(fCache.Add(nullptr, 3, 0, true), zerr_bad_argument);
	EXPECT_EQ(fCache.Add(new roFakeRenderer(&log), 0, 0, true), zerr_bad_argument);
	EXPECT_TRUE(log.deleted);
	EXPECT_EQ(log.wakes, 0);
	EXPECT_EQ(fCache.Count(), 0);
}

TEST_F(roRendererCacheTest, PurgeKeepsWhatWasFoundWithinTheCutoff)
{
	roRendererLog& recent = fLogs[0];
	roRendererLog& stale = fLogs[1];
	roRendererLog& inactive = fLogs[2];
	gTestNowMicros = 10000000;
	add(&recent, 1);
	add(&stale, 2);
	add(&inactive, 3, false);
	gTestNowMicros = 10000001;
	EXPECT_TRUE(fCache.Find(1, nullptr));

	const int64_t cutoff = 10000001;  // "found exactly at the cutoff" stays
	// Renderer 1 was found at 10000001, which is not older than the cutoff; the other two date
	// from 10000000 and go, giving 2.
	EXPECT_EQ(fCache.PurgeOlderThan(cutoff, nullptr), 2);
	EXPECT_FALSE(recent.deleted);
	EXPECT_TRUE(stale.deleted);
	EXPECT_EQ(stale.sleeps, 1);
	EXPECT_TRUE(inactive.deleted);
	EXPECT_EQ(inactive.sleeps, 0);  // never woken, never put to sleep
	EXPECT_EQ(fCache.Count(), 1);
}

// A render pass hands in the one time it read for all its lookups.
TEST_F(roRendererCacheTest, FindStampsTheTimeItIsGiven)
{
	gTestNowMicros = 10000000;
	add(&fLogs[0], 1);
	EXPECT_TRUE(fCache.Find(1, nullptr, 20000000));
	// The stamp is the 20000000 passed in; with the clock's 10000000 the entry would already go
	// here.
	EXPECT_EQ(fCache.PurgeOlderThan(20000000, nullptr), 0);
	EXPECT_EQ(fCache.PurgeOlderThan(20000001, nullptr), 1);
	EXPECT_TRUE(fLogs[0].deleted);
}

TEST_F(roRendererCacheTest, AttachBufferGroupCollectsFailures)
{
	roRendererLog& ok = fLogs[0];
	roRendererLog& failing = fLogs[1];
	fCache.Add(new roFakeRenderer(&ok), 1, 0, false);
	auto* bad = new roFakeRenderer(&failing, -9);
	fCache.Add(bad, 2, 0, false);

	zRecord result;
	fCache.AttachBufferGroup(nullptr, &result);
	// Only the failed attach leaves a child record, and its id is the renderer's own, not source
	// ID 2.
	ASSERT_EQ(result.ChildCount(), 1);
	EXPECT_EQ(result.Child(0)->AsInt32("error", 0), -9);
	EXPECT_EQ(result.Child(0)->AsInt32("id", 0), bad->GetID());

	fCache.StopAll();
	EXPECT_EQ(ok.stops, 1);
	EXPECT_EQ(failing.stops, 1);
}

// A clock that gives other threads a chance to run while Find reads it.
int64_t yielding_now()
{
	for (int i = 0; i < 20; i++)
		std::this_thread::yield();
	return test_now();
}

// Readers find and list the renderer while another thread removes and
// re-adds it: the time of last use must never be written into a freed
// entry, nor a listing read from one.
TEST_F(roRendererCacheTest, ReadersRaceRemoveSafely)
{
	roRendererLog& log = fLogs[0];
	fCache.SetClock(yielding_now);
	add(&log, 5, false);
	std::atomic<bool> stop{false};
	std::thread finder([&] {
		while (!stop) {
			roRenderer* found = nullptr;
			// Find adds no reference, so the result is not dereferenced here. A miss is no
			// failure: the other thread may have the entry out at that moment.
			fCache.Find(5, &found);
			for (const roRendererCache::Listed& entry : fCache.List())
				EXPECT_EQ(entry.sourceID, 5);
		}
	});
	for (int i = 0; i < 2000; i++) {
		// Remove hands over the cache's reference and Add takes it back, so one renderer lives
		// through all 2000 rounds.
		if (roRenderer* removed = fCache.Remove(5)) {
			EXPECT_EQ(fCache.Add(removed, 5, 0, false), 0);
		}
		// With a cutoff of 0 nothing is old enough to go; the call only adds purging to the race.
		fCache.PurgeOlderThan(0, nullptr);
	}
	stop = true;
	finder.join();
	EXPECT_FALSE(log.deleted);
}

}  // namespace
