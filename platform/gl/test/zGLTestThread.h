#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

constexpr std::chrono::seconds kTestDeadline(60);

// A one-way signal between two test threads. Wait gives up at the
// deadline and says so, so a stalled peer fails the test instead of
// hanging it.
class TestSignal {
public:
	void Raise()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fRaised = true;
		fChanged.notify_all();
	}

	bool Wait()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, kTestDeadline, [this] { return fRaised; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fRaised = false;  // guarded by fLock
};

// Runs body on a thread of its own and waits for it. A body that does not
// finish by the deadline ends the test program: the thread cannot be
// stopped, and a hung driver would hang every later test too.
inline void RunOnThread(const std::function<void()>& body)
{
	TestSignal finished;
	std::thread thread([&body, &finished] {
		body();
		finished.Raise();
	});
	if (!finished.Wait()) {
		ADD_FAILURE() << "the thread did not finish in time";
		std::abort();
	}
	thread.join();
}

// Runs body(i) on count threads at once and waits for them all, with the
// same deadline as RunOnThread.
inline void RunOnThreads(int count, const std::function<void(int)>& body)
{
	std::vector<std::unique_ptr<TestSignal>> finished;
	std::vector<std::thread> threads;
	for (int i = 0; i < count; i++) {
		finished.push_back(std::make_unique<TestSignal>());
		TestSignal* done = finished.back().get();
		threads.emplace_back([&body, done, i] {
			body(i);
			done->Raise();
		});
	}
	for (const std::unique_ptr<TestSignal>& done : finished) {
		if (!done->Wait()) {
			ADD_FAILURE() << "a thread did not finish in time";
			std::abort();
		}
	}
	for (std::thread& thread : threads)
		thread.join();
}
