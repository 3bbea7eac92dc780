#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "roSceneTestSupport.h"
#include "soSceneTypes.h"

namespace {

std::atomic<int64_t> gNow{0};
int64_t TestClock()
{
	return gNow.load();
}

constexpr int64_t kSceneCacheSecond = 1000000;

TEST(roSceneCache, UsesAreCountedAndReleasesOfUnknownIdsRefused)
{
	roTestSceneCache cache(3, nullptr, nullptr, TestClock);
	soScene* first = nullptr;
	soScene* again = nullptr;
	ASSERT_EQ(cache.GetScene(7, &first), 0);
	ASSERT_EQ(cache.GetScene(7, &again), 0);
	EXPECT_EQ(first, again);
	EXPECT_EQ(cache.Loads(), 1);
	EXPECT_EQ(cache.UseCount(7), 2);
	EXPECT_EQ(cache.ReleaseScene(7), 0);
	EXPECT_EQ(cache.UseCount(7), 1);
	EXPECT_EQ(cache.ReleaseScene(8), roSceneCache::kErrNotCached);

	cache.fFailWith = -43;
	soScene* missing = reinterpret_cast<soScene*>(0x1);
	EXPECT_EQ(cache.GetScene(9, &missing), -43);
	EXPECT_EQ(missing, nullptr);
	EXPECT_EQ(cache.UseCount(9), -1);
	soObjectTransform where;
	EXPECT_EQ(cache.FindObject(9, 0, &where), -43);
	soScene* copy = reinterpret_cast<soScene*>(0x1);
	EXPECT_EQ(cache.CopyScene(9, &copy), -43);
	EXPECT_EQ(copy, reinterpret_cast<soScene*>(0x1));

	cache.fFailWith = 0;
	// A scene without objects has none with the index; the use is given back.
	EXPECT_EQ(cache.FindObject(7, 0, &where), roSceneCache::kErrNoObject);
	EXPECT_EQ(cache.UseCount(7), 1);
	ASSERT_EQ(cache.CopyScene(7, &copy), 0);
	EXPECT_NE(copy, first);
	EXPECT_EQ(cache.UseCount(7), 1);
	delete copy;
}

// Four entries loaded at 0 and all released; a fifth scene at the time of
// the case. Only an entry unused for more than ten seconds gives way, and
// only the first such one in list order.
TEST(roSceneCache, ReusesTheFirstIdleEntryOnceAtTheThreshold)
{
	struct Case {
		const char* name;
		int64_t now;
		int32_t heldId;  // kept in use; 0: none
		int32_t entries;
		int32_t reusedId;  // gone after the fifth load; 0: none
	};
	const Case kCases[] = {
		{ "all idle for 11 s: the first gives way", 11 * kSceneCacheSecond, 0, 4, 1 },
		{ "the first still in use: the second gives way", 11 * kSceneCacheSecond, 1, 4, 2 },
		{ "used 9 s ago: a new entry", 9 * kSceneCacheSecond, 0, 5, 0 },
		{ "exactly 10 s: a new entry", 10 * kSceneCacheSecond, 0, 5, 0 },
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		gNow = 0;
		roTestSceneCache cache(3, nullptr, nullptr, TestClock);
		for (int32_t id = 1; id <= 4; id++) {
			soScene* scene = nullptr;
			ASSERT_EQ(cache.GetScene(id, &scene), 0);
			if (id != c.heldId)
				cache.ReleaseScene(id);
		}
		gNow = c.now;
		soScene* scene = nullptr;
		ASSERT_EQ(cache.GetScene(5, &scene), 0);
		EXPECT_EQ(cache.EntryCount(), c.entries);
		EXPECT_EQ(cache.UseCount(5), 1);
		for (int32_t id = 1; id <= 4; id++)
			EXPECT_EQ(cache.UseCount(id) < 0, id == c.reusedId) << id;
	}
}

// Two tickers and the main thread share one cache, as the live and the
// preview program and the editors do.
TEST(roSceneCache, TickersAndTheMainThreadShareOneCache)
{
	roTestSceneCache cache(3, nullptr, nullptr);
	std::atomic<int32_t> failures{0};
	auto ticker = [&](int32_t base) {
		for (int32_t i = 0; i < 300; i++) {
			const int32_t id = base + i % 4;
			soScene* scene = nullptr;
			if (cache.GetScene(id, &scene) != 0 || scene == nullptr || scene->ObjectCount() != 0)
				failures++;
			if (cache.ReleaseScene(id) != 0)
				failures++;
		}
	};
	std::thread live(ticker, 10);
	std::thread preview(ticker, 12);
	for (int32_t i = 0; i < 300; i++) {
		soScene* copy = nullptr;
		if (cache.CopyScene(11 + i % 3, &copy) != 0)
			failures++;
		delete copy;
		soObjectTransform where;
		if (cache.FindObject(10, 0, &where) != roSceneCache::kErrNoObject)
			failures++;
	}
	live.join();
	preview.join();
	EXPECT_EQ(failures.load(), 0);
	for (int32_t id = 10; id <= 15; id++)
		EXPECT_LE(cache.UseCount(id), 0);
}

// A cache whose load of one scene waits, once started, until the test lets
// it finish: a large scene file on a slow disk.
class ParkedLoadCache : public roTestSceneCache {
public:
	static constexpr int32_t kParkedID = 40;
	ParkedLoadCache() : roTestSceneCache(3, nullptr, nullptr) {}

	// Waits up to the deadline for the parked load to start: false when
	// it did not.
	bool WaitUntilParked()
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, std::chrono::seconds(20), [this] { return fParked; });
	}
	void Finish()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fFinish = true;
		fChanged.notify_all();
	}
	int32_t ParkedLoads()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fParkedLoads;
	}

protected:
	int32_t LoadScene(int32_t assetId, soScene** out) override
	{
		if (assetId == kParkedID) {
			std::unique_lock<std::mutex> hold(fLock);
			fParkedLoads++;
			fParked = true;
			fChanged.notify_all();
			// Bounded, so that a test whose ticker stays blocked fails
			// rather than hangs.
			fChanged.wait_for(hold, std::chrono::seconds(30), [this] { return fFinish; });
		}
		return roTestSceneCache::LoadScene(assetId, out);
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fParked = false;      // guarded by fLock
	bool fFinish = false;      // guarded by fLock
	int32_t fParkedLoads = 0;  // guarded by fLock
};

// While one thread reads a scene file, a ticker whose scene is cached
// gets and releases it freely; a second thread that wants the scene being
// loaded shares that load.
TEST(roSceneCache, ATickerGoesOnWhileASceneLoads)
{
	ParkedLoadCache cache;
	soScene* cached = nullptr;
	ASSERT_EQ(cache.GetScene(2, &cached), 0);
	ASSERT_EQ(cache.ReleaseScene(2), 0);

	soScene* first = nullptr;
	soScene* second = nullptr;
	std::thread loader([&] { cache.GetScene(ParkedLoadCache::kParkedID, &first); });
	EXPECT_TRUE(cache.WaitUntilParked());
	std::thread sharer([&] { cache.GetScene(ParkedLoadCache::kParkedID, &second); });

	std::mutex lock;
	std::condition_variable ticked;
	int32_t ticks = 0;     // guarded by lock
	int32_t failures = 0;  // guarded by lock
	std::thread ticker([&] {
		for (int32_t i = 0; i < 100; i++) {
			soScene* scene = nullptr;
			const bool ok = cache.GetScene(2, &scene) == 0 && scene == cached && cache.ReleaseScene(2) == 0;
			std::lock_guard<std::mutex> hold(lock);
			ticks++;
			failures += ok ? 0 : 1;
		}
		ticked.notify_all();
	});
	{
		std::unique_lock<std::mutex> hold(lock);
		EXPECT_TRUE(ticked.wait_for(hold, std::chrono::seconds(20), [&] { return ticks == 100; }))
			<< "the ticker was held by the load";
		EXPECT_EQ(failures, 0);
	}

	cache.Finish();
	loader.join();
	sharer.join();
	ticker.join();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first, second);
	EXPECT_EQ(cache.ParkedLoads(), 1);
	EXPECT_EQ(cache.UseCount(ParkedLoadCache::kParkedID), 2);
	EXPECT_EQ(cache.EntryCount(), 2);
}

}  // namespace
