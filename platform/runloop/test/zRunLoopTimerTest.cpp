#include "RunLoopFixture.h"

#include <memory>
#include <string>

namespace {

// Bounds are generous on the late side (a loaded machine under a sanitizer
// may be slow) and exact on the early side: a timer must never fire early.
constexpr int64_t kLateMicros = 3'000'000;

struct Firing {
	std::string name;
	int64_t atMicros;
};

}  // namespace

class zRunLoopTimer : public RunLoopTest {};

TEST_F(zRunLoopTimer, OneShotsFireOnceInDeadlineOrder)
{
	struct Case { const char* name; int64_t delayMicros; };
	const Case kCases[] = {
		{ "c", 60'000 },
		{ "a", 0 },
		{ "d", 60'000 },  // same deadline as c, armed later
		{ "b", 20'000 },
		{ "e", 120'000 },
	};
	std::vector<Firing> fired;
	std::vector<int64_t> armedAt;
	for (const Case& c : kCases) {
		armedAt.push_back(now_micros());
		AddTimer(c.delayMicros, 0, [&fired, name = c.name](zRunLoopID) {
			fired.push_back({ name, now_micros() });
		});
	}
	ASSERT_TRUE(PumpPast(250'000));

	ASSERT_EQ(fired.size(), 5u);
	const char* kOrder[] = { "a", "b", "c", "d", "e" };
	for (size_t i = 0; i < fired.size(); i++)
		EXPECT_EQ(fired[i].name, kOrder[i]) << "position " << i;
	for (size_t i = 0; i < std::size(kCases); i++) {
		SCOPED_TRACE(kCases[i].name);
		for (const Firing& f : fired) {
			if (f.name != kCases[i].name)
				continue;
			EXPECT_GE(f.atMicros, armedAt[i] + kCases[i].delayMicros);
			EXPECT_LT(f.atMicros, armedAt[i] + kCases[i].delayMicros + kLateMicros);
		}
	}
}

TEST_F(zRunLoopTimer, RepeatingKeepsItsCadenceUntilRemovedFromItsCallback)
{
	constexpr int64_t kDelay = 10'000;
	constexpr int64_t kInterval = 30'000;
	std::vector<int64_t> fired;
	const int64_t start = now_micros();
	AddTimer(kDelay, kInterval, [&](zRunLoopID id) {
		fired.push_back(now_micros());
		if (fired.size() == 5) {
			EXPECT_EQ(fLoop->Remove(id), 0);
		}
	});
	ASSERT_TRUE(PumpUntil([&] { return fired.size() >= 5; }));
	ASSERT_TRUE(PumpPast(2 * kInterval));

	ASSERT_EQ(fired.size(), 5u);
	for (size_t k = 0; k < fired.size(); k++) {
		SCOPED_TRACE(k);
		// Measured from the first deadline, so lateness does not add up.
		EXPECT_GE(fired[k], start + kDelay + int64_t(k) * kInterval);
		EXPECT_LT(fired[k], start + kDelay + int64_t(k) * kInterval + kLateMicros);
	}
}

TEST_F(zRunLoopTimer, MissedDeadlinesAreSkippedNotFiredInABurst)
{
	constexpr int64_t kInterval = 50'000;
	std::vector<int64_t> fired;
	int64_t busyUntil = 0;
	// Keeps the loop busy for five intervals before the repeating timer's
	// first deadline can be served.
	AddTimer(0, 0, [&](zRunLoopID) {
		const int64_t end = now_micros() + 5 * kInterval;
		while (now_micros() < end) {
		}
		busyUntil = now_micros();
	});
	AddTimer(kInterval / 2, kInterval, [&](zRunLoopID) { fired.push_back(now_micros()); });
	ASSERT_TRUE(PumpUntil([&] { return fired.size() >= 3; }));

	ASSERT_GT(busyUntil, 0);
	// Each firing after the first needs a deadline later than the one
	// before: within one interval there is room for two at most.
	int inFirstInterval = 0;
	for (int64_t at : fired) {
		if (at < busyUntil + kInterval)
			inFirstInterval++;
	}
	EXPECT_LE(inFirstInterval, 2);
}

TEST_F(zRunLoopTimer, RearmAndDisarm)
{
	// Fired one-shot: still registered, rearmed, fires again.
	int oneShot = 0;
	zRunLoopID once = AddTimer(0, 0, [&](zRunLoopID) { oneShot++; });
	ASSERT_TRUE(PumpUntil([&] { return oneShot == 1; }));
	EXPECT_EQ(fLoop->RearmTimer(once, 10'000), 0);
	ASSERT_TRUE(PumpUntil([&] { return oneShot == 2; }));

	// Disarmed: does not fire, until rearmed.
	int disarmed = 0;
	zRunLoopID quiet = AddTimer(20'000, 20'000, [&](zRunLoopID) { disarmed++; });
	EXPECT_EQ(fLoop->DisarmTimer(quiet), 0);
	ASSERT_TRUE(PumpPast(100'000));
	EXPECT_EQ(disarmed, 0);
	EXPECT_EQ(fLoop->RearmTimer(quiet, 0), 0);
	ASSERT_TRUE(PumpUntil([&] { return disarmed >= 2; }));

	// Rearmed later before it was due: postponed.
	int64_t postponedAt = 0;
	zRunLoopID later = AddTimer(20'000, 0, [&](zRunLoopID) { postponedAt = now_micros(); });
	const int64_t rearmedAt = now_micros();
	EXPECT_EQ(fLoop->RearmTimer(later, 200'000), 0);
	ASSERT_TRUE(PumpPast(100'000));
	EXPECT_EQ(postponedAt, 0);
	ASSERT_TRUE(PumpUntil([&] { return postponedAt != 0; }));
	EXPECT_GE(postponedAt, rearmedAt + 200'000);
}

TEST_F(zRunLoopTimer, RearmedWithNoDelayInsideItsCallbackFiresOncePerPass)
{
	int count = 0;
	AddTimer(0, 0, [&](zRunLoopID id) {
		count++;
		EXPECT_EQ(fLoop->RearmTimer(id, 0), 0);
	});
	ASSERT_TRUE(PumpUntil([&] { return count == 1; }));
	for (int pass = 2; pass <= 4; pass++) {
		EXPECT_EQ(fLoop->DispatchReady(), 0);
		EXPECT_EQ(count, pass);
	}
}

TEST_F(zRunLoopTimer, CallbackIsNotReenteredByANestedRun)
{
	int depth = 0;
	int maxDepth = 0;
	int outerCalls = 0;
	bool nestedFired = false;
	AddTimer(0, 0, [&](zRunLoopID id) {
		maxDepth = std::max(maxDepth, ++depth);
		if (++outerCalls == 1) {
			// Comes due at once, but is held until this call returns.
			EXPECT_EQ(fLoop->RearmTimer(id, 0), 0);
			AddTimer(5'000, 0, [&](zRunLoopID) { nestedFired = true; });
			EXPECT_TRUE(PumpUntil([&] { return nestedFired; }));
		}
		depth--;
	});
	ASSERT_TRUE(PumpUntil([&] { return outerCalls == 2; }));
	EXPECT_TRUE(nestedFired);
	EXPECT_EQ(maxDepth, 1);
}

TEST_F(zRunLoopTimer, RemovingReleasesTheCallbackAndStopsOthersDueInTheSamePass)
{
	auto token = std::make_shared<int>(0);
	bool secondFired = false;
	zRunLoopID second = 0;
	// Both due in one pass; the first removes the second, then itself.
	AddTimer(0, 0, [&, token](zRunLoopID id) {
		EXPECT_EQ(fLoop->Remove(second), 0);
		EXPECT_EQ(fLoop->Remove(id), 0);
		EXPECT_EQ(fLoop->Remove(id), zerr_not_found);
	});
	second = AddTimer(0, 0, [&, token](zRunLoopID) { secondFired = true; });
	EXPECT_EQ(token.use_count(), 3);
	ASSERT_TRUE(PumpPast(20'000));
	EXPECT_FALSE(secondFired);
	EXPECT_EQ(token.use_count(), 1);
}
