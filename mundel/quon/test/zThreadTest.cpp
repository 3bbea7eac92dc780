/*
 * Runs the thread classes through their public calls and checks what a thread saw of itself: its
 * ID, its scheduling, its thread-local slots, and who deletes which object. Test bodies write what
 * they find into plain fields, which a test reads after WaitForExit or join, so no lock is needed.
 * Where a test must look while a thread still runs, zTestCounter and zTestGate hold the two sides
 * in step. Slot keys last as long as the process, so tests that use them reserve them once in
 * function statics. The signal thread tests take a worker through start, signal and stop and
 * compare its runs with the signals sent.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "zSignalThread.h"
#include "zTestSync.h"
#include "zThread.h"
#include "zTime.h"

namespace {

// Reads the name from procfs, so the caller needs no handle to the thread. If the thread has ended
// meanwhile, the file cannot be opened and the result is an empty string.
std::string thread_name(pid_t tid)
{
	std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
	std::string name;
	std::getline(comm, name);
	return name;
}

// Whether any thread of the process carries the name.
bool thread_named(const std::string& name)
{
	DIR* tasks = opendir("/proc/self/task");
	bool found = false;
	while (dirent* task = readdir(tasks)) {
		// Skips "." and ".."; the other entries are kernel thread IDs.
		if (task->d_name[0] != '.' && thread_name(std::atoi(task->d_name)) == name)
			found = true;
	}
	closedir(tasks);
	return found;
}

// A body that reports what its thread saw, optionally holding at a gate.
class Body : public zThreadMain {
public:
	// The counter and the gate are borrowed and must outlive the body. Null leaves out the count
	// or the pause.
	explicit Body(int32_t result, zTestCounter* deleted = nullptr, zTestGate* gate = nullptr)
		: fResult(result), fDeleted(deleted), fGate(gate) {}
	~Body() override
	{
		if (fDeleted != nullptr)
			fDeleted->Add();
	}

	int32_t Main(int32_t argc, const char** argv) override
	{
		fArgc = argc;
		fArgv = argv;
		fThreadID = zThread::CurrentThreadID();
		fManaged = zThread::TLS_IsManagedThread();
		// Linux keeps the nice level per thread, so the kernel thread ID gives this thread's own
		// level rather than the main thread's.
		fNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
		sched_param param{};
		pthread_getschedparam(pthread_self(), &fPolicy, &param);
		// Comes after the fields are filled, and keeps the thread alive and listed in /proc until
		// the gate opens.
		if (fGate != nullptr)
			fGate->Pass("the body");
		return fResult;
	}

	// Main writes the fields below without a lock, so read them only once the thread has ended.
	// The -1 in fArgc and fPolicy matches no expected value, so a body that did not run fails the
	// checks.
	int32_t fResult;
	zTestCounter* fDeleted;
	zTestGate* fGate;
	int32_t fArgc = -1;
	const char** fArgv = nullptr;
	int32_t fThreadID = 0;
	bool fManaged = false;
	int fNice = 0;
	int fPolicy = -1;
};

TEST(zThread, MainThreadIsOneAndEveryThreadKeepsItsID)
{
	EXPECT_EQ(zThread::CurrentThreadID(), 1);
	EXPECT_TRUE(zThread::IsCurrentThreadMain());
	EXPECT_FALSE(zThread::TLS_IsManagedThread());

	// The starting values are wrong answers on purpose: a lambda that left them alone would fail.
	int32_t first = 0, second = 0;
	bool main = true;
	std::thread foreign([&] {
		first = zThread::CurrentThreadID();
		second = zThread::CurrentThreadID();
		main = zThread::IsCurrentThreadMain();
	});
	foreign.join();
	EXPECT_GT(first, 1);
	EXPECT_EQ(first, second);
	EXPECT_FALSE(main);

	Body one(0), two(0);
	// If the foreign thread got 2, these get 3 and 4, although that thread has ended: its number
	// is not given out again. Flags 0 leave the bodies on this stack and both zThread objects to
	// the test.
	zThread* a = zThread::Factory("ids a", &one, 0, 4);
	zThread* b = zThread::Factory("ids b", &two, 0, 4);
	EXPECT_EQ(a->ThreadID(), first + 1) << "IDs are handed out in order, on the creating thread";
	EXPECT_EQ(b->ThreadID(), first + 2);
	a->WaitForExit();
	b->WaitForExit();
	EXPECT_EQ(one.fThreadID, a->ThreadID());
	EXPECT_EQ(two.fThreadID, b->ThreadID());
	EXPECT_TRUE(one.fManaged);
	EXPECT_EQ(one.fArgc, 0);
	EXPECT_EQ(one.fArgv, nullptr);
	delete a;
	delete b;
}

TEST(zThread, FlagsDecideWhoDeletesWhat)
{
	struct Case {
		const char* name;
		uint8_t flags;
		bool threadDeletesBody;
	};
	const Case kCases[] = {
		{"creator keeps both", 0, false},
		{"thread deletes the body", kThreadDeleteBody, true},
		{"wait for the start", kThreadWaitStarted, false},
		{"wait for the start, delete the body", kThreadWaitStarted | kThreadDeleteBody, true},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		zTestCounter deleted;
		// On the heap, since in some rows the thread deletes it. The result -7 shows that a
		// negative value comes through unchanged.
		auto* body = new Body(-7, &deleted);
		zThread* thread = zThread::Factory("flags", body, c.flags, 4);
		ASSERT_NE(thread, nullptr);
		EXPECT_EQ(thread->WaitForExit(), -7);
		EXPECT_EQ(thread->WaitForExit(), -7) << "a second wait answers again";
		// Read without waiting: a body that the thread deletes must be gone when WaitForExit
		// returns.
		EXPECT_EQ(deleted.Value(), c.threadDeletesBody ? 1 : 0);
		if (!c.threadDeletesBody)
			delete body;
		delete thread;
	}
}

// The thread deletes its body and its own object and leaves nothing to
// join: the leak and thread checkers see to the rest.
TEST(zThread, SelfDeletingThreadLeavesNothingBehind)
{
	for (uint8_t flags : {kThreadDeleteBody | kThreadDeleteSelf,
			 kThreadDeleteBody | kThreadDeleteSelf | kThreadWaitStarted}) {
		SCOPED_TRACE(flags);
		zTestCounter deleted;
		// The thread object may be gone before Factory returns, so the pointer is compared with
		// null and not used further.
		EXPECT_NE(zThread::Factory("self deleting", new Body(0, &deleted), flags, 4), nullptr);
		// With no object left to wait on, the counter marks the end. It also keeps the counter in
		// scope until the body's destructor has raised it.
		deleted.WaitFor(1, "the body's deletion");
	}
}

TEST(zThread, WaitingForTheStartMeansTheThreadIsNamedAndRunning)
{
	// Without the gate the thread could end before /proc is searched, and its name would be gone.
	zTestGate gate;
	Body body(0, nullptr, &gate);
	zThread* thread = zThread::Factory("a very long thread name", &body, kThreadWaitStarted, 4);
	EXPECT_TRUE(thread_named("a very long thr")) << "names are cut to 15 characters";
	gate.Open();
	thread->WaitForExit();
	delete thread;
}

TEST(zThread, PriorityClassesSetPolicyAndNiceLevel)
{
	// The table holds absolute levels, and a new Linux thread inherits the nice level of its
	// creator.
	if (getpriority(PRIO_PROCESS, 0) != 0)
		GTEST_SKIP() << "the test expects to start at nice level 0";
	setenv("Z_NO_REALTIME", "1", 1);
	struct Case {
		uint8_t priority;
		int nice;
		int privilegedNice;  // where lowering the nice level is allowed
	};
	// Class 3 asks for -5, which needs privileges; without them the thread stays at 0, so either
	// passes. 0 and 9 lie outside the classes 1 to 6 and end at level 0 like class 4.
	const Case kCases[] = {
		{1, 0, 0}, {2, 0, 0}, {3, 0, -5}, {4, 0, 0}, {5, 5, 5}, {6, 10, 10}, {0, 0, 0}, {9, 0, 0},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(static_cast<int>(c.priority));
		Body body(0);
		zThread* thread = zThread::Factory("priority", &body, 0, c.priority);
		thread->WaitForExit();
		delete thread;
		EXPECT_EQ(body.fPolicy, SCHED_OTHER) << "real-time scheduling is turned off";
		EXPECT_TRUE(body.fNice == c.nice || body.fNice == c.privilegedNice) << body.fNice;
	}
	EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0) << "the creating thread was changed";
}

TEST(zThread, SleepsLastAtLeastUntilTheirTime)
{
	// A time in the past and the present moment must return as well; the 20 ms case has to wait.
	// Only lower bounds are checked, because a busy machine may wake a thread late.
	const int64_t kOffsets[] = {-1000000, 0, 20000};
	for (int64_t offset : kOffsets) {
		SCOPED_TRACE(offset);
		const int64_t until = zTime::MicroNow() + offset;
		zThread::MicroSleepUntil(until);
		EXPECT_GE(zTime::MicroNow(), until);
	}
	const int64_t start = zTime::MicroNow();
	zThread::MicroSleep(15000);
	EXPECT_GE(zTime::MicroNow() - start, 15000);
}

TEST(zThread, Int32ArraysGrowToTwiceTheLengthAskedForAndKeepTheirEntries)
{
	// Static, so that a repeated run takes no further slot, and so that the lambda can use it
	// without a capture.
	static const int32_t key = zThread::TLS_ReserveInt32ArraySlot();
	ASSERT_GE(key, 0);
	// A new thread has no array under this key yet, so the lengths and zeros below do not depend
	// on other tests.
	std::thread fresh([] {
		int32_t* array = nullptr;
		int32_t length = 0;
		ASSERT_EQ(zThread::TLS_GetInt32Array(key, &array, &length, 5), 0);
		ASSERT_EQ(length, 10);
		for (int32_t i = 0; i < length; i++) {
			EXPECT_EQ(array[i], 0);
			array[i] = i + 100;
		}
		int32_t* same = nullptr;
		// Ten entries fit the present length, so the same array comes back unmoved.
		ASSERT_EQ(zThread::TLS_GetInt32Array(key, &same, &length, 10), 0);
		EXPECT_EQ(same, array);
		EXPECT_EQ(length, 10);

		// One more than fits: 11 gives 22 entries. Entries 0 to 9 still hold 100 to 109, and 10 to
		// 21 are zero.
		ASSERT_EQ(zThread::TLS_GetInt32Array(key, &array, &length, 11), 0);
		ASSERT_EQ(length, 22);
		for (int32_t i = 0; i < length; i++)
			EXPECT_EQ(array[i], i < 10 ? i + 100 : 0) << i;

		// Freeing makes the slot start over: asking for 1 gives 2 zeroed entries, not the 22 from
		// before.
		zThread::TLS_FreeInt32Array(key);
		ASSERT_EQ(zThread::TLS_GetInt32Array(key, &array, &length, 1), 0);
		EXPECT_EQ(length, 2);
		EXPECT_EQ(array[0], 0);

		// A bad key also clears both outputs, so the pointer from an earlier call does not linger.
		EXPECT_EQ(zThread::TLS_GetInt32Array(-1, &array, &length, 1), -1);
		EXPECT_EQ(array, nullptr);
		EXPECT_EQ(length, 0);
	});
	fresh.join();
}

class ThreadTracked : public zThreadTLS {
public:
	explicit ThreadTracked(zTestCounter* deleted) : fDeleted(deleted) {}
	~ThreadTracked() override { fDeleted->Add(); }

private:
	zTestCounter* fDeleted;
};

// Runs on the thread whose slots are tested. It leads to three deletions: the refused object at
// once, kept when this function returns, and the stored object when the thread ends.
void use_class_slot(int32_t classKey, int32_t arrayKey, zTestCounter* deleted)
{
	auto* object = new ThreadTracked(deleted);
	EXPECT_EQ(zThread::TLS_GetClass(classKey), nullptr);
	EXPECT_EQ(zThread::TLS_SetClass(classKey, object), 0);
	EXPECT_EQ(zThread::TLS_GetClass(classKey), object);

	EXPECT_EQ(zThread::TLS_SetClass(classKey, new ThreadTracked(deleted)), -1);
	EXPECT_EQ(deleted->Value(), 1) << "the refused object is deleted";
	EXPECT_EQ(zThread::TLS_GetClass(classKey), object);

	int32_t* array = nullptr;
	int32_t length = 0;
	EXPECT_EQ(zThread::TLS_GetInt32Array(classKey, &array, &length, 1), -1);
	ASSERT_EQ(zThread::TLS_GetInt32Array(arrayKey, &array, &length, 1), 0);
	// On the stack, where a delete by the callee would be an error: these two refusals must leave
	// the object alone.
	ThreadTracked kept(deleted);
	EXPECT_EQ(zThread::TLS_SetClass(arrayKey, &kept), -1) << "an array slot refuses objects";
	EXPECT_EQ(zThread::TLS_SetClass(-1, &kept), -1);
	EXPECT_EQ(deleted->Value(), 1) << "refused by kind, the object stays the caller's";
}

class SlotBody : public zThreadMain {
public:
	SlotBody(int32_t classKey, int32_t arrayKey, zTestCounter* deleted)
		: fClassKey(classKey), fArrayKey(arrayKey), fDeleted(deleted) {}
	int32_t Main(int32_t, const char**) override
	{
		use_class_slot(fClassKey, fArrayKey, fDeleted);
		return 0;
	}

private:
	int32_t fClassKey, fArrayKey;
	zTestCounter* fDeleted;
};

TEST(zThread, ClassSlotObjectsEndWithTheirThread)
{
	static const int32_t classKey = zThread::TLS_ReserveClassSlot();
	static const int32_t arrayKey = zThread::TLS_ReserveInt32ArraySlot();
	ASSERT_GE(classKey, 0);
	ASSERT_GE(arrayKey, 0);
	{
		SCOPED_TRACE("a foundation thread");
		zTestCounter deleted;
		SlotBody body(classKey, arrayKey, &deleted);
		zThread* thread = zThread::Factory("slots", &body, 0, 4);
		thread->WaitForExit();
		delete thread;
		EXPECT_EQ(deleted.Value(), 3);
	}
	{
		SCOPED_TRACE("a foreign thread");
		zTestCounter deleted;
		// The same count with no zThread involved, so the cleanup cannot depend on WaitForExit or
		// on deleting a thread object.
		std::thread foreign([&] { use_class_slot(classKey, arrayKey, &deleted); });
		foreign.join();
		EXPECT_EQ(deleted.Value(), 3);
	}
}

TEST(zThread, ForeignThreadsMayDeclareThemselvesManaged)
{
	bool before = true, after = false;
	std::thread foreign([&] {
		// The mark belongs to the calling thread, so it is read there, before and after the call.
		before = zThread::TLS_IsManagedThread();
		zThread::TLS_ThreadBegin();
		after = zThread::TLS_IsManagedThread();
	});
	foreign.join();
	EXPECT_FALSE(before);
	EXPECT_TRUE(after);
}

// Registered slots are never released, so running out of them happens in
// a child process.
TEST(zThreadDeathTest, RegisteredSlotsRunOutAt31)
{
	// This style starts the test program anew for the child instead of only forking, which suits a
	// process that may have other threads.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child takes class slots until one is refused, then tries both kinds again: they draw on
	// one supply, so both must fail. Exit code 0 needs 1 to 30 slots granted.
	EXPECT_EXIT(
		{
			int registered = 0;
			while (zThread::TLS_ReserveClassSlot() >= 0)
				registered++;
			const bool exhausted = zThread::TLS_ReserveInt32ArraySlot() < 0 &&
				zThread::TLS_ReserveClassSlot() < 0;
			std::exit(exhausted && registered > 0 && registered < 31 ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

class Worker : public zSignalThread {
public:
	explicit Worker(zTestGate* gate = nullptr) : zSignalThread(4), fGate(gate) {}
	// Stops the thread here, while fGate and the counters still exist. In the base destructor they
	// would already be destroyed, with the thread perhaps still at work.
	~Worker() override { SignalThread_Stop(); }

	void SignalThread_Work() override
	{
		if (fRuns.Value() == 0) {
			fName = thread_name(gettid());
			if (fGate != nullptr) {
				// Reports the run as begun before it blocks, so signals sent after this meet a
				// busy worker.
				fBusy.Add();
				fGate->Pass("the first work");
			}
		}
		// Comes last: the counter's mutex then hands fName over to a test that has seen the count.
		fRuns.Add();
	}

	zTestGate* fGate;
	zTestCounter fBusy;
	zTestCounter fRuns;
	std::string fName;  // the worker's until its first run is counted
};

TEST(zSignalThread, EverySignalGivesOneRunEvenWhileBusy)
{
	zTestGate gate;
	Worker worker(&gate);
	worker.SignalThread_Start();
	EXPECT_TRUE(worker.SignalThread_Running());
	worker.SignalThread_Signal();
	worker.fBusy.WaitFor(1, "the first run");
	// If waiting signals were merged into one, the total would be 2 runs instead of 4.
	worker.SignalThread_Signal();
	worker.SignalThread_Signal();
	worker.SignalThread_Signal();
	gate.Open();
	worker.fRuns.WaitFor(4, "three more runs");
	// The wait proved at least four runs. Only with the worker stopped does the count below also
	// rule out a fifth.
	worker.SignalThread_Stop();
	EXPECT_FALSE(worker.SignalThread_Running());
	EXPECT_EQ(worker.fRuns.Value(), 4);
	EXPECT_EQ(worker.fName, "rpc renderer");
}

TEST(zSignalThread, SignalsBeforeStartAreServedAfterIt)
{
	Worker worker;
	// No worker exists yet, so the signals must be kept: two sent, two runs later.
	worker.SignalThread_Signal();
	worker.SignalThread_Signal();
	EXPECT_FALSE(worker.SignalThread_Running());
	worker.SignalThread_Start();
	worker.fRuns.WaitFor(2, "the early signals");
	worker.SignalThread_Start();  // a restart replaces the worker
	worker.SignalThread_Signal();
	worker.fRuns.WaitFor(3, "a run after the restart");
	worker.SignalThread_Stop();
	// Two early signals and one after the restart make 3; the restart neither lost nor repeated
	// one.
	EXPECT_EQ(worker.fRuns.Value(), 3);
}

}  // namespace
