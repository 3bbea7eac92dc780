#include "x11TestServer.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "moClockTestSupport.h"
#include "moCoreVideoClock.h"
#include "moErrors.h"

namespace {

constexpr int64_t kRefresh = 16667;  // R at 60 Hz in microseconds

// Points $DISPLAY at a server, or nowhere, for the scope: a display clock
// reads the rate as it is made.
class DisplayVariable {
public:
	explicit DisplayVariable(const char* name)
	{
		if (const char* old = std::getenv("DISPLAY")) {
			fOld = old;
			fHadOne = true;
		}
		if (name != nullptr)
			setenv("DISPLAY", name, 1);
		else
			unsetenv("DISPLAY");
	}
	~DisplayVariable()
	{
		if (fHadOne)
			setenv("DISPLAY", fOld.c_str(), 1);
		else
			unsetenv("DISPLAY");
	}

private:
	std::string fOld;
	bool fHadOne = false;
};

// The refresh thread's ticks, as many as it takes to see tick 3.
std::vector<mo_time_rec> first_ticks(moCoreVideoClock& clock)
{
	moTestWatcher watcher;
	clock.AddWatcher(&watcher);
	EXPECT_NE(watcher.Start(0, nullptr, false), nullptr);
	EXPECT_NE(clock.StartTicking(0, nullptr, 0), nullptr);
	EXPECT_TRUE(watcher.WaitFor([](const auto& ticks) {
		return !ticks.empty() && ticks.back().tick_sequence >= 3;
	}));
	clock.StopTicking();
	clock.RemoveWatcher(&watcher);
	watcher.Stop();
	return watcher.Ticks();
}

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
	DisplayVariable noDisplay(nullptr);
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
	DisplayVariable noDisplay(nullptr);
	moClockHold<moCoreVideoClock> clock(new moCoreVideoClock);
	for (const mo_time_rec& tick : first_ticks(*clock))
		EXPECT_EQ(tick.media_time, tick.tick_sequence * kRefresh);
	EXPECT_TRUE(moClockFactory::SupportsRefreshRateClock());
}

// Under an X display the clock ticks at the rate of the mode the primary
// monitor shows; a mode without timings, or with a rate no display has,
// leaves it at 60 Hz.
TEST(moCoreVideoClock, TicksAtThePrimaryMonitorsRate)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(640, 480));
	x11TestDisplay control = x11OpenTestDisplay(server);
	ASSERT_TRUE(control);
	DisplayVariable display(server.Name());

	struct ModeCase {
		const char* name;  // null: the server's own mode, without timings
		unsigned long dotClock;
		unsigned int hTotal;
		unsigned int vTotal;
		double rate;
	};
	const ModeCase kCases[] = {
		{nullptr, 0, 0, 0, 60.0},
		{"75 Hz", 60000000, 1000, 800, 75.0},
		{"50 Hz", 40000000, 1000, 800, 50.0},
		{"2000 Hz, a misreading", 1600000000, 1000, 800, 60.0},
	};
	for (const ModeCase& c : kCases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "no timings");
		if (c.name != nullptr)
			x11ShowTestMode(control.get(), c.name, c.dotClock, c.hTotal, c.vTotal, 0);
		moClockHold<moCoreVideoClock> clock(new moCoreVideoClock);
		EXPECT_DOUBLE_EQ(clock->GetRate(), c.rate);
		EXPECT_DOUBLE_EQ(clock->CurrentWarpSkipTime(), 1000000.0 / c.rate);
		const int64_t period = std::llround(1000000.0 / c.rate);
		for (const mo_time_rec& tick : first_ticks(*clock))
			EXPECT_EQ(tick.media_time, tick.tick_sequence * period);
	}
}

}  // namespace
