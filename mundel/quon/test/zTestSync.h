#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// Waiting for threads in tests. Every wait has a deadline; one that
// passes ends the program, since threads stuck in a lock would otherwise
// hang it.
constexpr auto kTestDeadline = std::chrono::seconds(30);

// A count that threads raise and tests wait on.
class zTestCounter {
public:
	// Notifies under the mutex: a waiter may destroy the counter as soon
	// as it sees the new value.
	void Add(int amount = 1)
	{
		std::lock_guard<std::mutex> hold(fMutex);
		fValue += amount;
		fChanged.notify_all();
	}

	int Value()
	{
		std::lock_guard<std::mutex> hold(fMutex);
		return fValue;
	}

	void WaitFor(int atLeast, const char* what)
	{
		std::unique_lock<std::mutex> hold(fMutex);
		if (!fChanged.wait_for(hold, kTestDeadline, [&] { return fValue >= atLeast; })) {
			std::fprintf(stderr, "timed out waiting for %s (%d of %d)\n", what, fValue, atLeast);
			std::abort();
		}
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	int fValue = 0;
};

// A gate that threads wait at until the test opens it.
class zTestGate {
public:
	void Open()
	{
		std::lock_guard<std::mutex> hold(fMutex);
		fOpen = true;
		fChanged.notify_all();
	}

	void Pass(const char* what)
	{
		std::unique_lock<std::mutex> hold(fMutex);
		if (!fChanged.wait_for(hold, kTestDeadline, [&] { return fOpen; })) {
			std::fprintf(stderr, "timed out waiting at gate %s\n", what);
			std::abort();
		}
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	bool fOpen = false;
};
