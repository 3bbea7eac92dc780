#include <gtest/gtest.h>

#include "moClockTestSupport.h"
#include "moCoreVideoClock.h"
#include "moErrors.h"

namespace {

constexpr int64_t kRefresh = 16667;  // R at 60 Hz in microseconds

// A master clock whose time the test sets; answers no time until set.
class SetClock : public moClock {
public:
	int32_t GetTime(mo_time_rec& time) const override
	{
		if (!fSet)
			return moClock::GetTime(time);
		time = fTime;
		return 0;
	}
	mo_time_rec fTime;
	bool fSet = false;
};

TEST(moCoreVideoClock, EachRefreshIsATickWithoutASlave)
{
	moClockHold<moCoreVideoClock> clock(new moCoreVideoClock);
	EXPECT_DOUBLE_EQ(clock->GetRate(), 60.0);
	clock->WarpTimeSkip(100.0);
	EXPECT_DOUBLE_EQ(clock->CurrentWarpSkipTime(), 100.0);
	clock->RenderDisplay(kRefresh, 1000000, 3 * kRefresh, 0);
	clock->RenderDisplay(kRefresh, 1000000, 4 * kRefresh, 0);
	mo_time_rec time;
	ASSERT_EQ(clock->GetTime(time), 0);
	EXPECT_EQ(time.media_time, 4 * kRefresh);
	EXPECT_EQ(time.tick_sequence, 4);
	EXPECT_DOUBLE_EQ(time.warped_time, 200.0);
	EXPECT_EQ(time.system_time, 0);
	EXPECT_EQ(time.kind, kMoTimeKindTick);

	clock->RewindWarpedTime(5.0);
	clock->RewindMediaTime(99);  // no effect on a display clock
	clock->RenderDisplay(kRefresh, 600, 600, 0);  // another time scale: one second
	ASSERT_EQ(clock->GetTime(time), 0);
	EXPECT_EQ(time.media_time, 1000000);
	EXPECT_DOUBLE_EQ(time.warped_time, 105.0);
	clock->RenderDisplay(0, 1000000, kRefresh, 0);  // a broken refresh is ignored
	clock->RenderDisplay(kRefresh, 0, kRefresh, 0);
	ASSERT_EQ(clock->GetTime(time), 0);
	EXPECT_EQ(time.media_time, 1000000);
}

TEST(moCoreVideoClock, FollowsItsSlaveTickingOnlyWhenItsMediaTimeMoves)
{
	moClockHold<moCoreVideoClock> clock(new moCoreVideoClock);
	moClockHold<SetClock> master(new SetClock);
	clock->SlaveMediaTimeFromClock(*master);
	moTestWatcher watcher;
	clock->AddWatcher(&watcher);
	ASSERT_NE(watcher.Start(0, nullptr, true), nullptr);

	mo_time_rec time;
	clock->RenderDisplay(kRefresh, 1000000, kRefresh, 0);  // the master has no time: skipped
	ASSERT_EQ(clock->GetTime(time), 0);
	EXPECT_EQ(time.tick_sequence, 0);

	master->fTime.media_time = 500000;
	master->fTime.tick_sequence = 7;
	master->fSet = true;
	clock->RenderDisplay(kRefresh, 1000000, 2 * kRefresh, 0);  // moved: a tick
	clock->RenderDisplay(kRefresh, 1000000, 3 * kRefresh, 0);  // still: advanced, no tick
	ASSERT_EQ(clock->GetTime(time), 0);
	EXPECT_EQ(time.media_time, 500000 + kRefresh);
	master->fTime.media_time = 600000;
	clock->RenderDisplay(kRefresh, 1000000, 5 * kRefresh, 0);  // moved: a tick

	ASSERT_TRUE(watcher.WaitForCount(2));
	const std::vector<mo_time_rec> ticks = watcher.Ticks();
	ASSERT_EQ(ticks.size(), 2u);
	EXPECT_EQ(ticks[0].media_time, 500000);
	EXPECT_EQ(ticks[0].tick_sequence, 2);
	EXPECT_EQ(ticks[1].media_time, 600000);
	EXPECT_EQ(ticks[1].tick_sequence, 5);
	EXPECT_EQ(ticks[1].kind, kMoTimeKindTick);
	clock->RemoveWatcher(&watcher);
}

TEST(moCoreVideoClock, RefreshThreadTicksAtTheRefreshRate)
{
	moClockHold<moCoreVideoClock> clock(new moCoreVideoClock);
	moTestWatcher watcher;
	clock->AddWatcher(&watcher);
	ASSERT_NE(watcher.Start(0, nullptr, false), nullptr);
	ASSERT_NE(clock->StartTicking(0, nullptr, 0), nullptr);
	ASSERT_TRUE(watcher.WaitFor([](const auto& ticks) {
		return !ticks.empty() && ticks.back().tick_sequence >= 3;
	}));
	clock->StopTicking();
	clock->RemoveWatcher(&watcher);
	for (const mo_time_rec& tick : watcher.Ticks())
		EXPECT_EQ(tick.media_time, tick.tick_sequence * kRefresh);
	EXPECT_TRUE(moClockFactory::SupportsRefreshRateClock());
}

}  // namespace
