#include "RunLoopFixture.h"

#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

class zRunLoopSource : public RunLoopTest {};

TEST_F(zRunLoopSource, ReportsWhatIsReady)
{
	struct Case {
		const char* name;
		bool writeEnd;       // watch the pipe's write end, else its read end
		uint32_t events;
		bool putByte;
		bool closeWriter;
		uint32_t ready;      // what the first callback must see
	};
	const Case kCases[] = {
		{ "data waiting", false, zRunLoop::kReadable, true, false, zRunLoop::kReadable },
		{ "room to write", true, zRunLoop::kWritable, false, false, zRunLoop::kWritable },
		{ "readable or writable, room to write", true,
			zRunLoop::kReadable | zRunLoop::kWritable, false, false, zRunLoop::kWritable },
		{ "writer gone", false, zRunLoop::kReadable, false, true, zRunLoop::kError },
		{ "errors only, writer gone", false, 0, false, true, zRunLoop::kError },
		{ "data, then writer gone", false, zRunLoop::kReadable, true, true,
			zRunLoop::kReadable | zRunLoop::kError },
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		Pipe& pipe = MakePipe();
		if (c.putByte) {
			ASSERT_TRUE(pipe.Put());
		}
		if (c.closeWriter)
			pipe.CloseWriter();
		uint32_t seen = 0;
		AddSource(c.writeEnd ? pipe.writeFd : pipe.readFd, c.events, [&](zRunLoopID id, uint32_t ready) {
			seen = ready;
			EXPECT_EQ(fLoop->Remove(id), 0);
		});
		ASSERT_TRUE(PumpUntil([&] { return seen != 0; }));
		EXPECT_EQ(seen, c.ready);
	}
}

TEST_F(zRunLoopSource, DataFromAnotherThreadWakesABlockedLoop)
{
	Pipe& pipe = MakePipe();
	char got = 0;
	AddSource(pipe.readFd, zRunLoop::kReadable, [&](zRunLoopID, uint32_t) {
		EXPECT_EQ(read(pipe.readFd, &got, 1), 1);
	});
	std::thread writer([&] { EXPECT_TRUE(pipe.Put()); });
	// A wake left by an earlier change may end the first wait; a loop the
	// data failed to wake would sit out the whole 30 s.
	const int64_t start = now_micros();
	while (got == 0 && now_micros() - start < 10'000'000)
		EXPECT_EQ(fLoop->RunOnce(30'000'000), 0);
	writer.join();
	EXPECT_EQ(got, 'x');
	EXPECT_LT(now_micros() - start, 10'000'000);
}

TEST_F(zRunLoopSource, InterestChangesFromInsideTheCallback)
{
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
	std::vector<uint32_t> seen;
	// Reads the request, then waits for room to answer: the way a protocol
	// client switches between reading and writing.
	zRunLoopID id = AddSource(fds[0], zRunLoop::kReadable, [&](zRunLoopID self, uint32_t ready) {
		seen.push_back(ready);
		if (ready & zRunLoop::kReadable) {
			char byte;
			EXPECT_EQ(read(fds[0], &byte, 1), 1);
			EXPECT_EQ(fLoop->SetSourceEvents(self, zRunLoop::kWritable), 0);
		} else {
			EXPECT_EQ(fLoop->SetSourceEvents(self, 0), 0);
		}
	});
	ASSERT_TRUE(PumpPast(20'000));
	EXPECT_TRUE(seen.empty());
	ASSERT_EQ(write(fds[1], "?", 1), 1);
	ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 2; }));
	ASSERT_TRUE(PumpPast(20'000));
	EXPECT_EQ(seen, (std::vector<uint32_t>{ zRunLoop::kReadable, zRunLoop::kWritable }));
	EXPECT_EQ(fLoop->Remove(id), 0);
	close(fds[0]);
	close(fds[1]);
}

TEST_F(zRunLoopSource, RemovedInsideACallbackIsNeverCalledAgain)
{
	// Still readable when it removes itself: a level-triggered watch left
	// behind would call it again.
	auto token = std::make_shared<int>(0);
	Pipe& self = MakePipe();
	ASSERT_TRUE(self.Put());
	int selfCalls = 0;
	AddSource(self.readFd, zRunLoop::kReadable, [&, token](zRunLoopID id, uint32_t) {
		selfCalls++;
		EXPECT_EQ(fLoop->Remove(id), 0);
	});

	// Two sources ready in the same pass: whichever runs first removes
	// the other.
	Pipe& one = MakePipe();
	Pipe& two = MakePipe();
	ASSERT_TRUE(one.Put());
	ASSERT_TRUE(two.Put());
	zRunLoopID ids[2] = {};
	int pairCalls = 0;
	ids[0] = AddSource(one.readFd, zRunLoop::kReadable, [&, token](zRunLoopID id, uint32_t) {
		pairCalls++;
		EXPECT_EQ(fLoop->Remove(ids[1]), 0);
		EXPECT_EQ(fLoop->Remove(id), 0);
	});
	ids[1] = AddSource(two.readFd, zRunLoop::kReadable, [&, token](zRunLoopID id, uint32_t) {
		pairCalls++;
		EXPECT_EQ(fLoop->Remove(ids[0]), 0);
		EXPECT_EQ(fLoop->Remove(id), 0);
	});

	ASSERT_TRUE(PumpPast(50'000));
	EXPECT_EQ(selfCalls, 1);
	EXPECT_EQ(pairCalls, 1);
	EXPECT_EQ(token.use_count(), 1);
}

TEST_F(zRunLoopSource, CallbackIsNotReenteredByANestedRun)
{
	Pipe& pipe = MakePipe();
	ASSERT_TRUE(pipe.Put());
	int depth = 0;
	int maxDepth = 0;
	int calls = 0;
	AddSource(pipe.readFd, zRunLoop::kReadable, [&](zRunLoopID id, uint32_t) {
		maxDepth = std::max(maxDepth, ++depth);
		if (++calls == 1) {
			for (int i = 0; i < 5; i++)
				EXPECT_EQ(fLoop->DispatchReady(), 0);
		} else {
			EXPECT_EQ(fLoop->Remove(id), 0);
		}
		depth--;
	});
	ASSERT_TRUE(PumpUntil([&] { return calls == 2; }));
	EXPECT_EQ(maxDepth, 1);
}

// The GUI pumps the loop from its own event loop: the loop's descriptor
// must become readable when something is ready, and quiet again once
// dispatched, or the GUI would spin.
TEST_F(zRunLoopSource, DescriptorSignalsWorkForAnOutsidePoller)
{
	auto descriptor_ready = [&](int timeoutMillis) {
		pollfd p = { fLoop->Descriptor(), POLLIN, 0 };
		return poll(&p, 1, timeoutMillis) == 1 && (p.revents & POLLIN) != 0;
	};
	ASSERT_TRUE(PumpPast(0));
	EXPECT_FALSE(descriptor_ready(0));

	bool timerFired = false;
	AddTimer(10'000, 0, [&](zRunLoopID) { timerFired = true; });
	ASSERT_TRUE(descriptor_ready(10'000));
	EXPECT_EQ(fLoop->DispatchReady(), 0);
	EXPECT_TRUE(timerFired);
	EXPECT_FALSE(descriptor_ready(0));

	Pipe& pipe = MakePipe();
	int reads = 0;
	AddSource(pipe.readFd, zRunLoop::kReadable, [&](zRunLoopID, uint32_t) {
		char byte;
		if (read(pipe.readFd, &byte, 1) == 1)
			reads++;
	});
	EXPECT_FALSE(descriptor_ready(0));
	ASSERT_TRUE(pipe.Put());
	ASSERT_TRUE(descriptor_ready(10'000));
	EXPECT_EQ(fLoop->DispatchReady(), 0);
	EXPECT_EQ(reads, 1);
	EXPECT_FALSE(descriptor_ready(0));
}
