/*
 * Checks how run loops behave across threads: who owns which loop, which changes wake a blocked
 * wait, how Remove and Stop act from outside, and what becomes of a loop's descriptors. Most tests
 * set the fixture's loop on the main thread against a std::thread; one runs a worker's loop and
 * steers it from here. Atomics and wait_for order the two sides while both run. Plain variables
 * filled by a worker are read only after join.
 */
#include "RunLoopFixture.h"

#include <atomic>
#include <dirent.h>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace {

// Lists the process's descriptors from /proc/self/fd, so that two snapshots can be compared.
// Returns an empty set when the directory cannot be opened.
std::set<int> open_descriptors()
{
	std::set<int> fds;
	DIR* dir = opendir("/proc/self/fd");
	if (dir == nullptr)
		return fds;
	while (dirent* entry = readdir(dir)) {
		// Skips "." and "..", which atoi would turn into descriptor 0.
		if (entry->d_name[0] != '.')
			fds.insert(atoi(entry->d_name));
	}
	// The listing contains the descriptor opendir itself uses. It must be taken out while the
	// directory is still open, since dirfd needs a live stream.
	fds.erase(dirfd(dir));
	closedir(dir);
	return fds;
}

}  // namespace

class zRunLoopThreads : public RunLoopTest {};

TEST_F(zRunLoopThreads, EachThreadHasItsOwnLoopAndTheMainLoopIsShared)
{
	ASSERT_NE(fLoop, nullptr);
	EXPECT_EQ(fLoop, zRunLoop::Main());
	EXPECT_EQ(fLoop, zRunLoop::Current());

	zRunLoop* workerLoops[2] = {};
	zRunLoop* mainSeenFromWorker = nullptr;
	std::thread first([&] {
		workerLoops[0] = zRunLoop::Current();
		EXPECT_EQ(workerLoops[0], zRunLoop::Current());
		mainSeenFromWorker = zRunLoop::Main();
		// The loop's own calls refuse another thread.
		EXPECT_EQ(mainSeenFromWorker->RunOnce(0), zerr_wrong_thread);
		EXPECT_EQ(mainSeenFromWorker->DispatchReady(), zerr_wrong_thread);
		EXPECT_EQ(mainSeenFromWorker->Run(), zerr_wrong_thread);
	});
	first.join();
	// Starts after the first worker has ended, so its loop may get the same address as the first
	// one's. That is why the two are not compared below.
	std::thread second([&] { workerLoops[1] = zRunLoop::Current(); });
	second.join();

	ASSERT_NE(workerLoops[0], nullptr);
	EXPECT_NE(workerLoops[0], fLoop);
	EXPECT_EQ(mainSeenFromWorker, fLoop);
	EXPECT_NE(workerLoops[1], nullptr);
}

// Each change made from another thread must end a RunOnce blocked on the
// main thread; those that add work must have it run there.
TEST_F(zRunLoopThreads, ChangesFromAnotherThreadWakeTheLoop)
{
	struct Case {
		const char* name;
		bool expectCallback;
		// Runs on the other thread. `far` is the case's 60 s timer; `callback` records the thread
		// it is called on.
		std::function<void(zRunLoop* loop, std::function<void()> callback, zRunLoopID far)> act;
	};
	const Case kCases[] = {
		{ "add timer", true, [](zRunLoop* loop, std::function<void()> callback, zRunLoopID) {
			zRunLoopID id = 0;
			// A one-shot stays registered after firing, so it removes itself.
			EXPECT_EQ(loop->AddTimer(0, 0, [loop, callback](zRunLoopID self) {
				callback();
				loop->Remove(self);
			}, &id), 0);
		} },
		{ "add source", true, [](zRunLoop* loop, std::function<void()> callback, zRunLoopID) {
			// A descriptor that is writable at once.
			auto pipe = std::make_shared<Pipe>();
			zRunLoopID id = 0;
			// The callback's copy of `pipe` keeps the descriptor open until the source is removed;
			// act itself returns long before that.
			EXPECT_EQ(loop->AddSource(pipe->writeFd, zRunLoop::kWritable,
				[loop, callback, pipe](zRunLoopID self, uint32_t) {
					callback();
					loop->Remove(self);
				}, &id), 0);
		} },
		{ "rearm timer", false, [](zRunLoop* loop, std::function<void()>, zRunLoopID far) {
			// 50 s is still beyond the 30 s wait, so only the wake can end it, not the new
			// deadline.
			EXPECT_EQ(loop->RearmTimer(far, 50'000'000), 0);
		} },
		{ "disarm timer", false, [](zRunLoop* loop, std::function<void()>, zRunLoopID far) {
			EXPECT_EQ(loop->DisarmTimer(far), 0);
		} },
		{ "remove timer", false, [](zRunLoop* loop, std::function<void()>, zRunLoopID far) {
			EXPECT_EQ(loop->Remove(far), 0);
		} },
		{ "stop", false, [](zRunLoop* loop, std::function<void()>, zRunLoopID) { loop->Stop(); } },
	};
	const pid_t mainThread = gettid();
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		// Uses up wakes left by the case before, which could end this case's wait early.
		ASSERT_TRUE(PumpPast(0));
		zRunLoopID far = AddTimer(60'000'000, 0, [](zRunLoopID) {});
		std::atomic<pid_t> calledOn{ 0 };
		std::atomic<bool> waiting{ false };
		std::thread other([&] {
			// Holds the change back until the main thread is about to wait. It may still land just
			// before RunOnce blocks, and must end the wait then too.
			EXPECT_TRUE(wait_for([&] { return waiting.load(); }));
			c.act(fLoop, [&] { calledOn = gettid(); }, far);
		});
		const int64_t start = now_micros();
		waiting = true;
		EXPECT_EQ(fLoop->RunOnce(30'000'000), 0);
		const int64_t waited = now_micros() - start;
		other.join();
		// RunOnce may return on the wake before the callback has run, so keep pumping until it
		// has.
		if (c.expectCallback && calledOn == 0) {
			ASSERT_TRUE(PumpUntil([&] { return calledOn != 0; }));
		}
		// Tells a wake from a timeout: an unwoken loop would have waited 30 s.
		EXPECT_LT(waited, 10'000'000);
		EXPECT_EQ(calledOn, c.expectCallback ? mainThread : 0);
		// The result is ignored because the "remove timer" case has already removed it.
		fLoop->Remove(far);
	}
	// The stop request is kept for the next Run.
	EXPECT_EQ(fLoop->Run(), 0);
}

// After Remove returns on another thread the callback has finished and
// its captures are gone: a caller may then free what the callback used.
TEST_F(zRunLoopThreads, RemoveFromAnotherThreadWaitsForTheRunningCallback)
{
	std::mutex logLock;
	std::vector<std::string> log;
	auto note = [&](const char* what) {
		std::lock_guard lock(logLock);
		log.push_back(what);
	};
	// Logs when its last owner lets go. After the reset below that is the loop's callback, so the
	// entry marks the moment the captures are destroyed.
	struct Capture {
		std::function<void(const char*)> note;
		~Capture() { note("captures released"); }
	};
	auto capture = std::make_shared<Capture>();
	capture->note = note;

	std::atomic<bool> started{ false };
	std::atomic<bool> removing{ false };
	std::atomic<bool> removed{ false };
	zRunLoopID id = 0;
	ASSERT_EQ(fLoop->AddTimer(0, 0, [&, capture](zRunLoopID) {
		started = true;
		// Stays inside the callback until the other thread is about to call Remove, so that the
		// removal meets a running callback.
		EXPECT_TRUE(wait_for([&] { return removing.load(); }));
		// Gives an early return from Remove the time to show.
		wait_for([&] { return removed.load(); }, 100'000);
		note("callback returned");
	}, &id), 0);
	capture.reset();

	std::thread other([&] {
		EXPECT_TRUE(wait_for([&] { return started.load(); }));
		removing = true;
		EXPECT_EQ(fLoop->Remove(id), 0);
		removed = true;
		note("remove returned");
	});
	ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
	other.join();

	EXPECT_EQ(log, (std::vector<std::string>{ "callback returned", "captures released", "remove returned" }));
}

TEST_F(zRunLoopThreads, AWorkerLoopRunsUntilStoppedFromAnotherThread)
{
	std::promise<zRunLoop*> published;
	std::atomic<int> firedOnWorker{ 0 };
	// Starts at 1 so that the 0 expected below can only come from Run.
	std::atomic<int32_t> runResult{ 1 };
	std::thread worker([&] {
		zRunLoop* own = zRunLoop::Current();
		published.set_value(own);
		runResult = own->Run();
	});
	// A worker's loop is reached through Current on that worker, so the pointer is handed over.
	// Run may not have started yet when it arrives.
	zRunLoop* workerLoop = published.get_future().get();
	ASSERT_NE(workerLoop, nullptr);

	// Added from here, runs there, repeatedly, until removed from here.
	const std::thread::id workerID = worker.get_id();
	zRunLoopID id = 0;
	ASSERT_EQ(workerLoop->AddTimer(0, 1'000, [&](zRunLoopID) {
		if (std::this_thread::get_id() == workerID)
			firedOnWorker++;
	}, &id), 0);
	EXPECT_TRUE(wait_for([&] { return firedOnWorker >= 3; }));
	EXPECT_EQ(workerLoop->Remove(id), 0);
	// No callback is running or can start once Remove has returned, so this count must be final.
	const int afterRemove = firedOnWorker;

	workerLoop->Stop();
	worker.join();
	EXPECT_EQ(runResult, 0);
	EXPECT_EQ(firedOnWorker, afterRemove);
}

TEST_F(zRunLoopThreads, LoopDescriptorsAreCloseOnExecAndGoWithTheirThread)
{
	int flags = fcntl(fLoop->Descriptor(), F_GETFD);
	EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);

	const std::set<int> before = open_descriptors();
	std::set<int> during;
	std::thread worker([&] {
		ASSERT_NE(zRunLoop::Current(), nullptr);
		during = open_descriptors();
	});
	worker.join();

	int added = 0;
	for (int fd : during) {
		if (before.count(fd) != 0)
			continue;
		added++;
		SCOPED_TRACE(fd);
		flags = fcntl(fd, F_GETFD);
		// fcntl fails on a descriptor that was closed along with the thread, which passes; one
		// still open must carry the flag.
		EXPECT_TRUE(flags < 0 || (flags & FD_CLOEXEC) != 0);
	}
	EXPECT_GT(added, 0);
	EXPECT_EQ(open_descriptors(), before);
}
