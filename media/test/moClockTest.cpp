#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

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
	clock->ProduceTime(tick(1), moTickDelivery::kCallerThread);  // handlers run here, running or not
	EXPECT_EQ(order, (std::vector<int>{1, 2}));

	clock->RemoveWatcher(&first);
	clock->ProduceTime(tick(2), moTickDelivery::kCallerThread);
	EXPECT_EQ(first.Sequences(), (std::vector<int64_t>{1}));
	EXPECT_EQ(second.Sequences(), (std::vector<int64_t>{1, 2}));
	clock->RemoveWatcher(&second);
}

constexpr auto kDeadline = std::chrono::seconds(20);

// The thread's scheduler state from /proc: 'S' while it sleeps in a wait.
char thread_state(pid_t tid)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	const size_t close = text.rfind(')');
	return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// A handler run on the clock's caller may use the clock: on its own thread
// (asking the time, adding a watcher, removing itself and a watcher after
// it) and through another thread it waits for. Changes made during a tick
// take effect from the next watcher on: the removed ones are not called,
// the added one only from the next tick.
TEST(moClock, HandlerMayCallBackIntoTheClock)
{
	moClockHold<moClock> clock(new moClock);
	moTestWatcher first, second, third, fourth;
	std::future<void> helper;
	bool helperInTime = false;
	first.OnTick([&](const mo_time_rec& time) {
		if (time.tick_sequence != 1)
			return;
		mo_time_rec now;
		EXPECT_EQ(clock->GetTime(now), moerr_clock_has_no_time);
		clock->AddWatcher(&third);
		clock->RemoveWatcher(&first);
		clock->RemoveWatcher(&second);
		helper = std::async(std::launch::async, [&] {
			clock->AddWatcher(&fourth);
			clock->RemoveWatcher(&fourth);
		});
		helperInTime = helper.wait_for(kDeadline) == std::future_status::ready;
	});
	clock->AddWatcher(&first);
	clock->AddWatcher(&second);
	clock->ProduceTime(tick(1), moTickDelivery::kCallerThread);
	helper.get();  // a helper late in the handler finishes once the clock is free
	EXPECT_TRUE(helperInTime);
	clock->ProduceTime(tick(2), moTickDelivery::kCallerThread);
	EXPECT_EQ(first.Sequences(), (std::vector<int64_t>{1}));
	EXPECT_TRUE(second.Sequences().empty());
	EXPECT_EQ(third.Sequences(), (std::vector<int64_t>{2}));
	EXPECT_TRUE(fourth.Sequences().empty());
	clock->RemoveWatcher(&third);
}

// While one thread's tick is stuck in a slow handler, other threads use
// the clock freely: they add and remove watchers and hand over ticks of
// their own. A watcher removed meanwhile is not called by the stuck
// tick; removing the slow watcher itself waits for its handler.
TEST(moClock, SlowHandlerHoldsUpNoOtherThread)
{
	moClockHold<moClock> clock(new moClock);
	moTestWatcher slow, after, joining;
	clock->AddWatcher(&slow);
	clock->AddWatcher(&after);
	slow.SetGate(false);
	std::thread stuck([&] { clock->ProduceTime(tick(1), moTickDelivery::kCallerThread); });
	ASSERT_TRUE(slow.WaitForCount(1));

	auto others = std::async(std::launch::async, [&] {
		clock->RemoveWatcher(&after);
		clock->AddWatcher(&joining);
		ASSERT_NE(joining.Start(0, nullptr, false), nullptr);
		clock->ProduceTime(tick(2), moTickDelivery::kWatcherThread);
		EXPECT_TRUE(joining.WaitForCount(1));
		clock->RemoveWatcher(&joining);
	});
	const bool inTime = others.wait_for(kDeadline) == std::future_status::ready;
	EXPECT_TRUE(inTime);

	std::atomic<pid_t> removerTid{0};
	std::atomic<bool> removed{false};
	std::thread remover([&] {
		removerTid = pid_t(syscall(SYS_gettid));
		clock->RemoveWatcher(&slow);
		removed = true;
	});
	// The remover returns, or it goes to sleep for the handler still running.
	const auto deadline = std::chrono::steady_clock::now() + kDeadline;
	while (!removed && (removerTid == 0 || thread_state(removerTid) != 'S')
		&& std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_FALSE(removed.load());
	slow.SetGate(true);
	remover.join();
	stuck.join();
	others.get();
	EXPECT_TRUE(removed.load());
	EXPECT_TRUE(after.Sequences().empty());
	EXPECT_EQ(joining.Sequences(), (std::vector<int64_t>{2}));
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
	clock->ProduceTime(tick(1), moTickDelivery::kWatcherThread);
	EXPECT_TRUE(watcher.WaitForCount(1));
	for (int64_t s = 2; s <= 5; s++)
		clock->ProduceTime(tick(s), moTickDelivery::kWatcherThread);
	watcher.SetGate(true);
	// Tick 6 comes last; once it is handled nothing older may follow.
	clock->ProduceTime(tick(6), moTickDelivery::kWatcherThread);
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
		watcher.SignalTime(tick(1), moTickDelivery::kWatcherThread);  // attached but not started
		ASSERT_NE(watcher.Start(0, nullptr, multipleTicks), nullptr);
		watcher.SignalTime(tick(2), moTickDelivery::kWatcherThread);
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
	watcher.SignalTime(tick(1), moTickDelivery::kWatcherThread);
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
