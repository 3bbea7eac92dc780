#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "roCueThread.h"

namespace {

using namespace std::chrono_literals;

// What the cues of one test write: the order they ran in, from the cue
// thread, read by the test after draining.
struct CueLog {
	std::mutex lock;
	std::vector<int32_t> order;
	std::atomic<int32_t> running{0};
	std::atomic<bool> overlapped{false};
};

struct CueArg {
	CueLog* log;
	int32_t tag;
};

int record_cue(void* argument)
{
	auto* arg = static_cast<CueArg*>(argument);
	if (arg->log->running.fetch_add(1) != 0)
		arg->log->overlapped = true;
	{
		std::lock_guard<std::mutex> hold(arg->log->lock);
		arg->log->order.push_back(arg->tag);
	}
	arg->log->running.fetch_sub(1);
	return 0;
}

// Runs fn on another thread and tells whether it returned in time. A
// wait that never ends aborts the program with a message: the test fails
// instead of hanging, and nothing is torn down under the stuck thread.
template <class Fn>
bool returns_within(Fn fn, std::chrono::milliseconds limit)
{
	auto done = std::make_shared<std::promise<void>>();
	std::future<void> finished = done->get_future();
	std::thread([fn, done] {
		fn();
		done->set_value();
	}).detach();
	if (finished.wait_for(limit) == std::future_status::ready)
		return true;
	std::fprintf(stderr, "a cue thread wait did not return in time\n");
	std::abort();
}

TEST(roCueThread, RunsQueuedCuesInOrderOneAtATimeAndDrains)
{
	roCueThread thread(0);
	CueLog log;
	CueArg args[] = {{&log, 10}, {&log, 20}, {&log, 30}};
	EXPECT_EQ(thread.Enqueue(record_cue, &args[0]), 1);
	EXPECT_EQ(thread.Enqueue(record_cue, &args[1]), 2);
	EXPECT_EQ(thread.Enqueue(record_cue, &args[2]), 3);
	ASSERT_TRUE(returns_within([&] { thread.WaitUntilDrained(); }, 10s));
	std::lock_guard<std::mutex> hold(log.lock);
	EXPECT_EQ(log.order, (std::vector<int32_t>{10, 20, 30}));
	EXPECT_FALSE(log.overlapped);
}

TEST(roCueThread, DrainingWithNothingQueuedReturnsAtOnce)
{
	roCueThread thread(0);
	EXPECT_TRUE(returns_within([&] { thread.WaitUntilDrained(); }, 5s));

	// And again after a drained round, when the count is back at 0.
	CueLog log;
	CueArg arg{&log, 1};
	EXPECT_EQ(thread.Enqueue(record_cue, &arg), 1);
	ASSERT_TRUE(returns_within([&] { thread.WaitUntilDrained(); }, 10s));
	EXPECT_TRUE(returns_within([&] { thread.WaitUntilDrained(); }, 5s));
}

TEST(roCueThread, RoundsOfCuesFromSeveralThreadsAllRun)
{
	roCueThread thread(0);
	CueLog log;
	std::vector<CueArg> args(40, CueArg{&log, 0});
	for (int32_t round = 0; round < 4; round++) {
		std::vector<std::thread> queuers;
		for (int32_t q = 0; q < 2; q++) {
			queuers.emplace_back([&, round, q] {
				for (int32_t i = 0; i < 5; i++) {
					CueArg* arg = &args[round * 10 + q * 5 + i];
					arg->tag = round;
					EXPECT_GT(thread.Enqueue(record_cue, arg), 0);
				}
			});
		}
		for (std::thread& queuer : queuers)
			queuer.join();
		ASSERT_TRUE(returns_within([&] { thread.WaitUntilDrained(); }, 10s));
		std::lock_guard<std::mutex> hold(log.lock);
		EXPECT_EQ(log.order.size(), size_t(round + 1) * 10);
	}
	EXPECT_FALSE(log.overlapped);
}

TEST(roCueThread, ANullCallbackIsRefused)
{
	roCueThread thread(0);
	EXPECT_EQ(thread.Enqueue(nullptr, nullptr), 0);
	EXPECT_TRUE(returns_within([&] { thread.WaitUntilDrained(); }, 5s));
}

TEST(roCueThread, DeletingAnIdleThreadEndsIt)
{
	EXPECT_TRUE(returns_within([] { roCueThread thread(0); }, 5s));
}

}  // namespace
