#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

#include "zErrors.h"
#include "zRunLoop.h"

// The same clock the loop uses.
inline int64_t now_micros()
{
	using namespace std::chrono;
	return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits with a deadline for a condition another thread makes true.
inline bool wait_for(const std::function<bool()>& done, int64_t limitMicros = 10'000'000)
{
	const int64_t end = now_micros() + limitMicros;
	while (!done()) {
		if (now_micros() >= end)
			return false;
		usleep(200);
	}
	return true;
}

struct Pipe {
	int readFd = -1;
	int writeFd = -1;

	Pipe()
	{
		int fds[2];
		if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
			readFd = fds[0];
			writeFd = fds[1];
		}
	}
	~Pipe()
	{
		CloseWriter();
		if (readFd >= 0)
			close(readFd);
	}
	void CloseWriter()
	{
		if (writeFd >= 0)
			close(writeFd);
		writeFd = -1;
	}
	bool Put() const { return write(writeFd, "x", 1) == 1; }
	Pipe(const Pipe&) = delete;
	Pipe& operator=(const Pipe&) = delete;
};

// Runs on the calling thread's loop and removes whatever the test left
// registered, before the descriptors it watched are closed.
class RunLoopTest : public ::testing::Test {
protected:
	void TearDown() override
	{
		for (zRunLoopID id : fIDs)
			fLoop->Remove(id);
	}

	zRunLoopID AddTimer(int64_t delayMicros, int64_t intervalMicros, zRunLoop::TimerFunc func)
	{
		zRunLoopID id = 0;
		EXPECT_EQ(fLoop->AddTimer(delayMicros, intervalMicros, std::move(func), &id), 0);
		fIDs.push_back(id);
		return id;
	}

	zRunLoopID AddSource(int fd, uint32_t events, zRunLoop::SourceFunc func)
	{
		zRunLoopID id = 0;
		EXPECT_EQ(fLoop->AddSource(fd, events, std::move(func), &id), 0);
		fIDs.push_back(id);
		return id;
	}

	Pipe& MakePipe() { return fPipes.emplace_back(); }

	// Runs the loop until done() holds; false after 10 s.
	bool PumpUntil(const std::function<bool()>& done)
	{
		const int64_t end = now_micros() + 10'000'000;
		while (!done()) {
			if (now_micros() >= end)
				return false;
			EXPECT_EQ(fLoop->RunOnce(50'000), 0);
		}
		return true;
	}

	// Runs the loop until a timer added now has fired after delayMicros:
	// whatever was due before it has had its chance to run.
	bool PumpPast(int64_t delayMicros)
	{
		bool fired = false;
		zRunLoopID sentinel = AddTimer(delayMicros, 0, [&](zRunLoopID) { fired = true; });
		const bool ok = PumpUntil([&] { return fired; });
		fLoop->Remove(sentinel);
		return ok;
	}

	std::deque<Pipe> fPipes;
	zRunLoop* fLoop = zRunLoop::Current();
	std::vector<zRunLoopID> fIDs;
};
