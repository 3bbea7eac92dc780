#include <gtest/gtest.h>

#include <thread>

#include "moClock.h"
#include "moClockTestSupport.h"
#include "moErrors.h"

namespace {

mo_time_rec tick(int64_t sequence)
{
	mo_time_rec time;
	time.tick_sequence = sequence;
	time.media_time = sequence * 1000;
	time.kind = kMoTimeKindTick;
	return time;
}

TEST(moClock, BaseClockHasNoTimeAndFansOutInOrder)
{
	moClockHold<moClock> clock(new moClock);
	EXPECT_NE(clock->ClockID(), 0u);
	mo_time_rec time;
	time.system_time = 7;
	time.kind = 3;
	EXPECT_EQ(clock->GetTime(time), moerr_clock_has_no_time);
	EXPECT_EQ(time.system_time, 0);
	EXPECT_EQ(time.clock_id, clock->ClockID());
	EXPECT_EQ(time.kind, 3);
	EXPECT_EQ(clock->GetTickRate(), 0);

	moClockHold<moClock> other(new moClock);
	EXPECT_NE(other->ClockID(), clock->ClockID());

	moTestWatcher first;
	moTestWatcher second;
	int32_t rate = 5;
	EXPECT_EQ(first.GetDesiredTickRate(&rate), moerr_no_desired_tick_rate);
	EXPECT_EQ(rate, 5);
	std::vector<int> order;
	first.OnTick([&order](const mo_time_rec&) { order.push_back(1); });
	second.OnTick([&order](const mo_time_rec&) { order.push_back(2); });
	clock->AddWatcher(&first);
	clock->AddWatcher(&second);
	clock->AddWatcher(&first);     // once only
	clock->RemoveWatcher(nullptr);  // not attached: nothing
	clock->ProduceTime(tick(1), false);  // handlers run here, running or not
	EXPECT_EQ(order, (std::vector<int>{1, 2}));

	clock->RemoveWatcher(&first);
	clock->ProduceTime(tick(2), false);
	EXPECT_EQ(first.Sequences(), (std::vector<int64_t>{1}));
	EXPECT_EQ(second.Sequences(), (std::vector<int64_t>{1, 2}));
	clock->RemoveWatcher(&second);
}

// The handler is held in tick 1 while ticks 2 to 5 arrive; then released.
std::vector<int64_t> handled_after_a_stall(bool multipleTicks)
{
	moClockHold<moClock> clock(new moClock);
	moTestWatcher watcher;
	clock->AddWatcher(&watcher);
	EXPECT_NE(watcher.Start(0, "test watcher", multipleTicks), nullptr);
	EXPECT_TRUE(watcher.IsRunning());

	watcher.SetGate(false);
	clock->ProduceTime(tick(1), true);
	EXPECT_TRUE(watcher.WaitForCount(1));
	for (int64_t s = 2; s <= 5; s++)
		clock->ProduceTime(tick(s), true);
	watcher.SetGate(true);
	// Tick 6 comes last; once it is handled nothing older may follow.
	clock->ProduceTime(tick(6), true);
	EXPECT_TRUE(watcher.WaitFor([](const auto& ticks) {
		return !ticks.empty() && ticks.back().tick_sequence == 6;
	}));
	clock->RemoveWatcher(&watcher);
	watcher.Stop();
	EXPECT_FALSE(watcher.IsRunning());
	return watcher.Sequences();
}

TEST(moClockWatcher, OneSlotHandlesOnlyTheNewestTickAfterAStall)
{
	const std::vector<int64_t> handled = handled_after_a_stall(false);
	// Tick 6 may arrive before the loop looked at tick 5.
	EXPECT_TRUE(handled == (std::vector<int64_t>{1, 5, 6}) || handled == (std::vector<int64_t>{1, 6}))
		<< testing::PrintToString(handled);
}

TEST(moClockWatcher, TwoSlotsCatchUpOnTheTwoNewestInOrder)
{
	const std::vector<int64_t> handled = handled_after_a_stall(true);
	// The slots hold 4 and 5 when the handler comes back; 6 may replace 4.
	EXPECT_TRUE(handled == (std::vector<int64_t>{1, 4, 5, 6}) ||
		handled == (std::vector<int64_t>{1, 5, 6}))
		<< testing::PrintToString(handled);
}

TEST(moClockWatcher, TickStoredBeforeStartIsNeverHandled)
{
	for (bool multipleTicks : {false, true}) {
		SCOPED_TRACE(multipleTicks);
		moTestWatcher watcher;
		watcher.SignalTime(tick(1), true);  // attached but not started
		ASSERT_NE(watcher.Start(0, nullptr, multipleTicks), nullptr);
		watcher.SignalTime(tick(2), true);
		EXPECT_TRUE(watcher.WaitForCount(1));
		watcher.Stop();
		EXPECT_EQ(watcher.Sequences(), (std::vector<int64_t>{2}));
	}
}

TEST(moClockWatcher, StopWaitsForTheHandlerInProgress)
{
	moTestWatcher watcher;
	ASSERT_NE(watcher.Start(0, nullptr, false), nullptr);
	watcher.SetGate(false);
	watcher.SignalTime(tick(1), true);
	ASSERT_TRUE(watcher.WaitForCount(1));

	std::atomic<bool> stopped{false};
	std::thread stopper([&] {
		watcher.Stop();
		stopped = true;
	});
	EXPECT_FALSE(stopped.load());  // the handler still holds the thread
	watcher.SetGate(true);
	stopper.join();
	EXPECT_TRUE(stopped.load());
	EXPECT_FALSE(watcher.IsRunning());
	watcher.Stop();  // stopped already: nothing
}

}  // namespace
