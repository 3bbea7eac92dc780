#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ffEncodeQueue.h"
#include "zErrors.h"

// The movie's encoder thread with jobs of the test's own: the first one
// stands for x264's slow start and runs only once the test opens its gate.

namespace {

constexpr auto kEncodeQueueDeadline = std::chrono::seconds(30);

// Closed until Open; a wait gives up at the deadline, so that a test fails
// rather than hangs.
class Gate {
public:
	void Open()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fOpen = true;
		fChanged.notify_all();
	}
	bool Wait()
	{
		std::unique_lock<std::mutex> hold(fLock);
		fWaiting = true;
		fChanged.notify_all();
		return fChanged.wait_for(hold, kEncodeQueueDeadline, [this] { return fOpen; });
	}
	// Whether a job came to the gate by the deadline.
	bool WaitForJob()
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, kEncodeQueueDeadline, [this] { return fWaiting; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fOpen = false;
	bool fWaiting = false;
};

// What the jobs did: the order they ran in, and how many were destroyed.
class Record {
public:
	void Ran(int job)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fOrder.push_back(job);
		fChanged.notify_all();
	}
	void Destroyed()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fDestroyed++;
		fChanged.notify_all();
	}
	std::vector<int> Order()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fOrder;
	}
	int RunCount()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return int(fOrder.size());
	}
	bool WaitUntil(const std::function<bool(int ran, int destroyed)>& done)
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, kEncodeQueueDeadline, [&] { return done(int(fOrder.size()), fDestroyed); });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<int> fOrder;
	int fDestroyed = 0;
};

class TestJob : public ffEncodeQueue::Job {
public:
	TestJob(Record& record, int number, Gate* gate) : fRecord(record), fNumber(number), fGate(gate) {}
	~TestJob() override { fRecord.Destroyed(); }
	void Run() override
	{
		if (fGate != nullptr) {
			EXPECT_TRUE(fGate->Wait()) << "the gate of job " << fNumber << " stayed closed";
		}
		fRecord.Ran(fNumber);
	}

private:
	Record& fRecord;
	const int fNumber;
	Gate* fGate;
};

constexpr ffEncodeQueue::Limit kRoomy{64, 1 << 20};

// Pushes on a thread of its own; false when it had not returned by the deadline.
template <typename Body>
bool returns(Body body)
{
	auto done = std::async(std::launch::async, body);
	return done.wait_for(kEncodeQueueDeadline) == std::future_status::ready;
}

}  // namespace

TEST(ffEncodeQueue, WritersGoOnWhileTheFirstJobIsSlowAndJobsRunInPushOrder)
{
	Record record;
	Gate slowStart;
	ffEncodeQueue queue;  // made last, gone first: its thread may be in a job
	const int32_t pictures = queue.AddLane(kRoomy);
	const int32_t sound = queue.AddLane(kRoomy);
	std::vector<int32_t> results;
	ASSERT_TRUE(returns([&] {
		for (int i = 0; i < 12; i++) {
			results.push_back(queue.Push(i % 3 == 2 ? sound : pictures,
				std::make_unique<TestJob>(record, i, i == 0 ? &slowStart : nullptr), 1000));
		}
	}));
	EXPECT_EQ(record.RunCount(), 0) << "a push waited for the encoder";
	EXPECT_EQ(results, std::vector<int32_t>(12, 0));
	slowStart.Open();
	queue.Drain();
	EXPECT_EQ(record.Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

struct LimitCase {
	const char* name;
	ffEncodeQueue::Limit limit;
	size_t bytes;    // of each job
	int queuedMost;  // what the lane may hold
};

const LimitCase kLimitCases[] = {
	{"by jobs", {2, 1 << 20}, 100, 2},
	{"by bytes", {10, 1000}, 400, 2},
	{"a job larger than the lane, alone", {10, 1000}, 5000, 1},
};

// A writer into a full lane waits for the encoder: its push n returns only
// once job n - queuedMost has run. A writer into another lane does not.
TEST(ffEncodeQueue, AFullLaneHoldsItsWriterUntilTheEncoderMakesRoom)
{
	constexpr int kJobs = 8;
	for (const LimitCase& c : kLimitCases) {
		SCOPED_TRACE(c.name);
		Record record;
		Record otherRecord;
		Gate slowStart;
		ffEncodeQueue queue;
		const int32_t lane = queue.AddLane(c.limit);
		const int32_t other = queue.AddLane(kRoomy);
		std::vector<int> ranAtReturn;
		std::atomic<int> returned{0};
		auto writer = std::async(std::launch::async, [&] {
			for (int i = 0; i < kJobs; i++) {
				EXPECT_EQ(queue.Push(lane, std::make_unique<TestJob>(record, i, i == 0 ? &slowStart : nullptr), c.bytes), 0);
				ranAtReturn.push_back(record.RunCount());
				returned++;
			}
		});
		const auto deadline = std::chrono::steady_clock::now() + kEncodeQueueDeadline;
		while (returned < c.queuedMost && std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
		ASSERT_EQ(returned.load(), c.queuedMost);
		EXPECT_TRUE(returns([&] { EXPECT_EQ(queue.Push(other, std::make_unique<TestJob>(otherRecord, 100, nullptr), 1), 0); }));
		slowStart.Open();
		ASSERT_EQ(writer.wait_for(kEncodeQueueDeadline), std::future_status::ready);
		for (int i = c.queuedMost; i < kJobs; i++)
			EXPECT_GE(ranAtReturn[size_t(i)], i - c.queuedMost + 1) << "push " << i;
	}
}

TEST(ffEncodeQueue, DrainReturnsOnceEveryJobPushedBeforeHasRun)
{
	Record record;
	Gate slowStart;
	ffEncodeQueue queue;
	const int32_t lane = queue.AddLane(kRoomy);
	for (int i = 0; i < 4; i++)
		ASSERT_EQ(queue.Push(lane, std::make_unique<TestJob>(record, i, i == 0 ? &slowStart : nullptr), 1), 0);
	auto drained = std::async(std::launch::async, [&] {
		queue.Drain();
		return record.RunCount();
	});
	slowStart.Open();
	ASSERT_EQ(drained.wait_for(kEncodeQueueDeadline), std::future_status::ready);
	EXPECT_EQ(drained.get(), 4);
	// Nothing queued: at once.
	EXPECT_TRUE(returns([&] { queue.Drain(); }));
}

struct StopCase {
	const char* name;
	bool destroy;  // the queue goes instead of being stopped
	ffQueueStop how;
	int ran;  // of the five queued, the first slow
};

const StopCase kStopCases[] = {
	{"drained", false, ffQueueStop::kDrain, 5},
	{"discarded", false, ffQueueStop::kDiscard, 1},
	{"destroyed", true, ffQueueStop::kDiscard, 1},
};

// A stop runs or drops what is queued (the job running finishes), frees
// every job, leaves no thread, and refuses writers from then on, also one
// that was waiting for room. (The movie's streams share the queue: none
// is destroyed under a writer.)
TEST(ffEncodeQueue, StoppingRunsOrDropsTheQueueAndRefusesWriters)
{
	for (const StopCase& c : kStopCases) {
		SCOPED_TRACE(c.name);
		Record record;
		Gate slowStart;
		auto queue = std::make_unique<ffEncodeQueue>();
		const int32_t lane = queue->AddLane(ffEncodeQueue::Limit{5, 1 << 20});
		for (int i = 0; i < 5; i++)
			ASSERT_EQ(queue->Push(lane, std::make_unique<TestJob>(record, i, i == 0 ? &slowStart : nullptr), 1), 0);
		ASSERT_TRUE(slowStart.WaitForJob());
		std::future<int32_t> waiting;
		if (!c.destroy)
			waiting = std::async(std::launch::async,
				[&] { return queue->Push(lane, std::make_unique<TestJob>(record, 5, nullptr), 1); });
		auto stopped = std::async(std::launch::async, [&] {
			if (c.destroy)
				queue.reset();
			else
				queue->Stop(c.how);
		});
		// What is dropped (and the waiting writer's job, refused) goes
		// while the job running still runs.
		const int gone = 5 - c.ran + (c.destroy ? 0 : 1);
		ASSERT_TRUE(record.WaitUntil([&](int, int destroyed) { return destroyed >= gone; }));
		slowStart.Open();
		ASSERT_EQ(stopped.wait_for(kEncodeQueueDeadline), std::future_status::ready);
		EXPECT_EQ(record.RunCount(), c.ran);
		EXPECT_TRUE(record.WaitUntil([&](int, int destroyed) { return destroyed == (c.destroy ? 5 : 6); }));
		if (c.destroy)
			continue;
		ASSERT_EQ(waiting.wait_for(kEncodeQueueDeadline), std::future_status::ready);
		EXPECT_EQ(waiting.get(), zerr_bad_state);
		EXPECT_EQ(queue->Push(lane, std::make_unique<TestJob>(record, 6, nullptr), 1), zerr_bad_state);
		EXPECT_TRUE(returns([&] { queue->Drain(); }));
	}
}
