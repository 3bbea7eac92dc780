/*
 * Checks the order in which a worker thread runs its jobs, which equal jobs it merges, and what
 * Stop does to those still waiting. Jobs write their names and thread into a Journal, and the
 * tests wait on it with a deadline, so a lost job fails a test instead of hanging it. Where a test
 * needs several jobs queued together, it first posts gate, waits until the worker is inside it,
 * posts the rest and then opens it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qoWorkerThread.h"

namespace {

constexpr auto kWorkerThreadDeadline = std::chrono::seconds(20);

// What the jobs did, in order, and on which thread; a gate holds the
// worker inside a job until the test opens it.
struct Journal {
	// Guards all the fields below; changed is notified after each change to them.
	std::mutex lock;
	std::condition_variable changed;
	std::vector<std::string> runs;
	std::vector<std::thread::id> threads;
	bool gateOpen = false;
	bool gateEntered = false;

	void add(const std::string& what)
	{
		std::lock_guard<std::mutex> hold(lock);
		runs.push_back(what);
		threads.push_back(std::this_thread::get_id());
		changed.notify_all();
	}
	// Waits for at least this many runs and returns false at the deadline.
	bool wait_runs(size_t count)
	{
		std::unique_lock<std::mutex> hold(lock);
		return changed.wait_for(hold, kWorkerThreadDeadline, [&] { return runs.size() >= count; });
	}
	bool wait_gate_entered()
	{
		std::unique_lock<std::mutex> hold(lock);
		return changed.wait_for(hold, kWorkerThreadDeadline, [&] { return gateEntered; });
	}
	void open_gate()
	{
		std::lock_guard<std::mutex> hold(lock);
		gateOpen = true;
		changed.notify_all();
	}
};

void record(void* object, const void* key)
{
	static_cast<Journal*>(object)->add(key != nullptr ? static_cast<const char*>(key) : "null");
}

void other_record(void* object, const void* key)
{
	static_cast<Journal*>(object)->add(std::string("other ") + static_cast<const char*>(key));
}

// Holds the worker until the gate opens (or the deadline passes).
void gate(void* object, const void*)
{
	// The wait gives up the lock while it sleeps, so open_gate can take it.
	auto* journal = static_cast<Journal*>(object);
	std::unique_lock<std::mutex> hold(journal->lock);
	journal->gateEntered = true;
	journal->changed.notify_all();
	journal->changed.wait_for(hold, kWorkerThreadDeadline, [&] { return journal->gateOpen; });
}

struct Chain {
	qoWorkerThread* worker;
	Journal* journal;
};

// Posts first and logs afterwards, so "poster" before "follower" shows that a posted job waits for
// the running one to finish.
void post_follower(void* object, const void*)
{
	auto* chain = static_cast<Chain*>(object);
	chain->worker->Post(record, chain->journal, "follower", false);
	chain->journal->add("poster");
}

}  // namespace

// Three equal "icon" jobs run once, but the three with a null key all run: 1 + 1 + 3 makes the 5
// runs waited for.
TEST(qoWorkerThread, EqualJobsWaitingRunOnce)
{
	Journal journal;
	qoWorkerThread worker;
	worker.Post(gate, &journal, nullptr, false);
	ASSERT_TRUE(journal.wait_gate_entered());
	for (int i = 0; i < 3; i++)
		worker.Post(record, &journal, "icon", false);
	worker.Post(other_record, &journal, "icon", false);  // another function: not equal
	for (int i = 0; i < 3; i++)
		worker.Post(record, &journal, nullptr, false);
	journal.open_gate();
	ASSERT_TRUE(journal.wait_runs(5));
	// Stopped before the runs are read without the lock.
	worker.Stop();
	EXPECT_EQ(journal.runs, (std::vector<std::string>{ "icon", "other icon", "null", "null", "null" }));
}

TEST(qoWorkerThread, FrontJobsRunFirst)
{
	Journal journal;
	qoWorkerThread worker;
	worker.Post(gate, &journal, nullptr, false);
	ASSERT_TRUE(journal.wait_gate_entered());
	worker.Post(record, &journal, "icon 1", false);
	worker.Post(record, &journal, "icon 2", false);
	worker.Post(record, &journal, "take", true);
	journal.open_gate();
	ASSERT_TRUE(journal.wait_runs(3));
	EXPECT_EQ(journal.runs, (std::vector<std::string>{ "take", "icon 1", "icon 2" }));
}

TEST(qoWorkerThread, JobPostedByAJobRunsNextOnTheSameThread)
{
	Journal journal;
	qoWorkerThread worker;
	Chain chain{ &worker, &journal };
	worker.Post(post_follower, &chain, "chain", false);
	ASSERT_TRUE(journal.wait_runs(2));
	EXPECT_EQ(journal.runs, (std::vector<std::string>{ "poster", "follower" }));
	EXPECT_EQ(journal.threads[0], journal.threads[1]);
	EXPECT_NE(journal.threads[0], std::this_thread::get_id());
}

TEST(qoWorkerThread, NothingRunsAfterStop)
{
	Journal journal;
	{
		qoWorkerThread worker;
		worker.Post(gate, &journal, nullptr, false);
		ASSERT_TRUE(journal.wait_gate_entered());
		worker.Post(record, &journal, "waiting", false);
		// The gate opens once Stop has taken effect, so the waiting job is
		// waiting when Stop comes.
		std::thread opener([&journal, &worker] {
			const auto until = std::chrono::steady_clock::now() + kWorkerThreadDeadline;
			while (worker.IsRunning() && std::chrono::steady_clock::now() < until)
				std::this_thread::yield();
			journal.open_gate();
		});
		worker.Stop();
		opener.join();
		EXPECT_FALSE(worker.IsRunning());
		// A job posted after Stop is taken without being run.
		worker.Post(record, &journal, "late", false);
	}  // frees both waiting jobs (LeakSanitizer checks)
	EXPECT_TRUE(journal.runs.empty());
}

// Eight threads post at once; every job with its own key runs once.
TEST(qoWorkerThread, PostsFromEightThreads)
{
	constexpr int kThreads = 8;
	constexpr int kPerThread = 500;
	// The elements' addresses serve as keys, and the contents are not read. Thread 2 with i = 3
	// uses element 1003, so no two of the 4000 jobs share a key.
	static char keys[kThreads * kPerThread];
	struct Counter {
		std::mutex lock;
		std::condition_variable changed;
		int runs = 0;
	} counter;
	auto count = [](void* object, const void*) {
		auto* c = static_cast<Counter*>(object);
		std::lock_guard<std::mutex> hold(c->lock);
		c->runs++;
		c->changed.notify_all();
	};
	qoWorkerThread worker;
	std::vector<std::thread> posters;
	for (int t = 0; t < kThreads; t++)
		posters.emplace_back([&worker, &counter, count, t] {
			// Every seventh job goes to the front, so both ends of the queue are used at once.
			for (int i = 0; i < kPerThread; i++)
				worker.Post(count, &counter, &keys[t * kPerThread + i], i % 7 == 0);
		});
	for (std::thread& poster : posters)
		poster.join();
	// Declared after the worker, so the lock is released before the worker is destroyed and a job
	// still running can finish.
	std::unique_lock<std::mutex> hold(counter.lock);
	EXPECT_TRUE(counter.changed.wait_for(hold, kWorkerThreadDeadline, [&] { return counter.runs == kThreads * kPerThread; }))
		<< counter.runs << " jobs ran";
}
