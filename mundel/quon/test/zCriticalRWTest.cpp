/*
 * Tests the read/write lock with scripted scenarios that fix who gets it next, a check of its
 * per-thread read counts, and a random stress run. In the scripted part the test thread posts one
 * lock call at a time to an Actor and waits until the call has returned or has gone to wait on a
 * WatchedSignal. Only then does it compare the lock's counts, so queueing happens in the same
 * order on each run. The stress part gives up that order and checks invariants of the guarded data
 * instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "zCriticalRW.h"
#include "zSignal.h"
#include "zTestSync.h"
#include "zThread.h"

namespace {

// A signal that reports each thread that goes to wait on it, so a test
// knows a lock call is queued without sleeping to find out.
class WatchedSignal : public zSignal {
public:
	explicit WatchedSignal(zTestCounter* waits) : fWaits(waits), fSignal(zSignal::Factory()) {}

	void Wait() override
	{
		// Counted before the real wait, because the count has to rise while the caller is still
		// blocked. Counted afterwards, a queued call would stay unseen until it was released.
		fWaits->Add();
		fSignal->Wait();
	}
	int32_t Wait(int64_t timeoutMicros) override
	{
		fWaits->Add();
		return fSignal->Wait(timeoutMicros);
	}
	void Signal() override { fSignal->Signal(); }

private:
	zTestCounter* fWaits;
	std::unique_ptr<zSignal> fSignal;
};

// A foundation thread that runs the lock calls it is given, one at a time.
class Actor : public zThreadMain {
public:
	// The thread is made in the constructor's body, when the mutex, queue and counter declared
	// after fThread already exist, so Main may start at once.
	Actor() { fThread = zThread::Factory("rw actor", this, 0, 4); }
	// Posts an empty last call so that Main leaves its loop after the calls before it. The thread
	// must be over before the members go, since Main uses them; a call still blocked in the lock
	// would keep it from ending.
	~Actor() override
	{
		Post([] { return 0; }, true);
		fThread->WaitForExit();
		delete fThread;
	}

	// Returns at once; the call's result arrives in Result().
	void Post(std::function<int32_t()> call, bool last = false)
	{
		std::lock_guard<std::mutex> hold(fMutex);
		fCalls.push_back({std::move(call), last});
		fPosted++;
		fChanged.notify_all();
	}
	// fPosted counts each call given so far, so this also waits for a call that blocked in an
	// earlier step.
	void WaitDone(const char* what) { fDone.WaitFor(fPosted, what); }
	int32_t Result()
	{
		std::lock_guard<std::mutex> hold(fMutex);
		return fResult;
	}

	int32_t Main(int32_t, const char**) override
	{
		for (;;) {
			Call call;
			{
				std::unique_lock<std::mutex> hold(fMutex);
				fChanged.wait(hold, [&] { return !fCalls.empty(); });
				call = std::move(fCalls.front());
				fCalls.pop_front();
			}
			// Run without fMutex: the call may block in the lock under test, and Post and Result
			// must still get the mutex meanwhile.
			const int32_t result = call.run();
			{
				std::lock_guard<std::mutex> hold(fMutex);
				fResult = result;
			}
			// Added after the result is stored, so a test thread released by WaitDone reads this
			// call's result and not the one before.
			fDone.Add();
			if (call.last)
				return 0;
		}
	}

private:
	struct Call {
		std::function<int32_t()> run;
		bool last = false;
	};

	zThread* fThread;
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::deque<Call> fCalls;   // guarded by fMutex
	int fPosted = 0;           // the test thread's only
	int32_t fResult = 0;       // guarded by fMutex
	zTestCounter fDone;
};

// kWakes posts no call. It marks the step at which an actor's earlier, blocked call is expected to
// return.
enum class Op { kRead, kUnread, kWrite, kUnwrite, kTryRead, kTryWrite, kWakes };
enum class Then { kReturns, kWaitsToRead, kWaitsToWrite };

struct Step {
	int actor;
	Op op;
	Then then;
	int32_t result;   // of a call that returns
	int32_t readers;  // the lock's counts once the step is over
	int32_t writers;
};

struct Scenario {
	const char* name;
	std::vector<Step> steps;
};

constexpr int A = 0, B = 1, C = 2, D = 3;
constexpr Then kReturns = Then::kReturns;

// The counts show who owns the lock, not who has woken. In the first scenario A's second kUnread
// already leaves 0 readers and 1 writer, because the release hands the lock to B; the kWakes step
// then confirms that B's call came back with 0. A thread that reads twice still counts as one
// reader.
const Scenario kScenarios[] = {
	{"a re-entered read passes a waiting writer", {
		{A, Op::kRead, kReturns, 0, 1, 0},
		{B, Op::kWrite, Then::kWaitsToWrite, 0, 1, 0},
		{A, Op::kRead, kReturns, 0, 1, 0},
		{A, Op::kUnread, kReturns, 0, 1, 0},
		{A, Op::kUnread, kReturns, 0, 0, 1},
		{B, Op::kWakes, kReturns, 0, 0, 1},
		{B, Op::kUnwrite, kReturns, 0, 0, 0},
	}},
	{"a first read queues behind a waiting writer", {
		{A, Op::kRead, kReturns, 0, 1, 0},
		{B, Op::kWrite, Then::kWaitsToWrite, 0, 1, 0},
		{C, Op::kRead, Then::kWaitsToRead, 0, 1, 0},
		{D, Op::kTryRead, kReturns, -1, 1, 0},
		{A, Op::kUnread, kReturns, 0, 0, 1},
		{B, Op::kWakes, kReturns, 0, 0, 1},
		{B, Op::kUnwrite, kReturns, 0, 1, 0},
		{C, Op::kWakes, kReturns, 0, 1, 0},
		{C, Op::kUnread, kReturns, 0, 0, 0},
	}},
	{"the writer reads and nests, released by its last unlock", {
		{A, Op::kWrite, kReturns, 0, 0, 1},
		{A, Op::kRead, kReturns, 0, 0, 1},
		{B, Op::kTryRead, kReturns, -1, 0, 1},
		{A, Op::kUnread, kReturns, 0, 0, 1},
		{B, Op::kTryWrite, kReturns, -1, 0, 1},
		{A, Op::kWrite, kReturns, 0, 0, 1},
		{A, Op::kUnwrite, kReturns, 0, 0, 1},
		{B, Op::kTryRead, kReturns, -1, 0, 1},
		{A, Op::kUnwrite, kReturns, 0, 0, 0},
		{B, Op::kTryRead, kReturns, 0, 1, 0},
		{B, Op::kUnread, kReturns, 0, 0, 0},
	}},
	{"a try write beside readers fails and changes nothing", {
		{A, Op::kRead, kReturns, 0, 1, 0},
		{B, Op::kRead, kReturns, 0, 2, 0},
		{C, Op::kTryWrite, kReturns, -1, 2, 0},
		{A, Op::kUnread, kReturns, 0, 1, 0},
		{B, Op::kUnread, kReturns, 0, 0, 0},
		{C, Op::kTryWrite, kReturns, 0, 0, 1},
		{C, Op::kUnwrite, kReturns, 0, 0, 0},
	}},
	{"a write release admits every waiting reader before the next writer", {
		{A, Op::kWrite, kReturns, 0, 0, 1},
		{B, Op::kRead, Then::kWaitsToRead, 0, 0, 1},
		{C, Op::kRead, Then::kWaitsToRead, 0, 0, 1},
		{D, Op::kWrite, Then::kWaitsToWrite, 0, 0, 1},
		{A, Op::kUnwrite, kReturns, 0, 2, 0},
		{B, Op::kWakes, kReturns, 0, 2, 0},
		{C, Op::kWakes, kReturns, 0, 2, 0},
		{B, Op::kUnread, kReturns, 0, 1, 0},
		{C, Op::kUnread, kReturns, 0, 0, 1},
		{D, Op::kWakes, kReturns, 0, 0, 1},
		{D, Op::kUnwrite, kReturns, 0, 0, 0},
	}},
	{"a write release with only writers waiting passes the lock on", {
		{A, Op::kWrite, kReturns, 0, 0, 1},
		{B, Op::kWrite, Then::kWaitsToWrite, 0, 0, 1},
		{A, Op::kUnwrite, kReturns, 0, 0, 1},
		{B, Op::kWakes, kReturns, 0, 0, 1},
		{A, Op::kTryWrite, kReturns, -1, 0, 1},
		{C, Op::kRead, Then::kWaitsToRead, 0, 0, 1},
		{B, Op::kUnwrite, kReturns, 0, 1, 0},
		{C, Op::kWakes, kReturns, 0, 1, 0},
		{C, Op::kUnread, kReturns, 0, 0, 0},
	}},
};

std::function<int32_t()> call_for(Op op, zCriticalRW* lock)
{
	// An argument of false asks for a call that may wait, true for a try, which the scenarios
	// expect to answer -1 when refused. The unlock calls supply their own 0 to fit the same result
	// column.
	switch (op) {
	case Op::kRead: return [lock] { return lock->LockRead(false); };
	case Op::kUnread: return [lock] { lock->UnlockRead(); return 0; };
	case Op::kWrite: return [lock] { return lock->LockWrite(false); };
	case Op::kUnwrite: return [lock] { lock->UnlockWrite(); return 0; };
	case Op::kTryRead: return [lock] { return lock->LockRead(true); };
	case Op::kTryWrite: return [lock] { return lock->LockWrite(true); };
	case Op::kWakes: break;
	}
	return nullptr;
}

TEST(zCriticalRW, FollowsItsQueueingPolicy)
{
	for (const Scenario& scenario : kScenarios) {
		SCOPED_TRACE(scenario.name);
		// The order of these declarations matters. Destruction runs backwards, so the actors'
		// threads end before the lock they call goes away, and the lock goes before the counters
		// its signals point to.
		zTestCounter writerWaits;
		zTestCounter readerWaits;
		zCriticalRW lock(new WatchedSignal(&writerWaits), new WatchedSignal(&readerWaits));
		Actor actors[4];
		for (size_t i = 0; i < scenario.steps.size(); i++) {
			const Step& step = scenario.steps[i];
			SCOPED_TRACE(i);
			Actor& actor = actors[step.actor];
			if (step.op != Op::kWakes) {
				// Read before the call is posted, because the actor may reach its wait at once. A
				// later reading could already include that wait, and the test would then wait for
				// one more that never comes.
				const int writersBefore = writerWaits.Value();
				const int readersBefore = readerWaits.Value();
				actor.Post(call_for(step.op, &lock));
				if (step.then == Then::kWaitsToWrite)
					writerWaits.WaitFor(writersBefore + 1, "a writer to queue");
				else if (step.then == Then::kWaitsToRead)
					readerWaits.WaitFor(readersBefore + 1, "a reader to queue");
			}
			// Also reached by kWakes steps, where WaitDone waits for the call posted in an earlier
			// step.
			if (step.then == Then::kReturns) {
				actor.WaitDone("a lock call");
				EXPECT_EQ(actor.Result(), step.result);
			}
			EXPECT_EQ(lock.ReaderCount(), step.readers);
			EXPECT_EQ(lock.WriterCount(), step.writers);
		}
	}
}

// Re-entered reads are counted per thread and per lock: many locks
// alive at once each keep their own count.
TEST(zCriticalRW, ReadCountsArePerThreadAndPerLock)
{
	std::vector<std::unique_ptr<zCriticalRW>> locks;
	for (int i = 0; i < 300; i++)
		locks.push_back(std::make_unique<zCriticalRW>());
	for (size_t i = 0; i < locks.size(); i++) {
		// Takes i % 3 + 1 nested reads, so neighbouring locks hold 1, 2, 3, 1 and so on, and a
		// count kept under the wrong lock shows.
		for (size_t n = 0; n <= i % 3; n++)
			ASSERT_EQ(locks[i]->LockRead(), 0);
	}
	// This thread has read nothing, so it must see 0 for each lock while the test thread still
	// holds them all.
	std::thread other([&] {
		for (const auto& lock : locks)
			EXPECT_EQ(lock->TLS_ReadCount(), 0);
	});
	other.join();
	for (size_t i = 0; i < locks.size(); i++) {
		EXPECT_EQ(locks[i]->TLS_ReadCount(), static_cast<int32_t>(i % 3 + 1));
		EXPECT_EQ(locks[i]->ReaderCount(), 1) << "a re-entry was counted as another reader";
		for (size_t n = 0; n <= i % 3; n++)
			locks[i]->UnlockRead();
		EXPECT_EQ(locks[i]->ReaderCount(), 0);
	}
}

// Threads read (re-entering), write (taking nested reads and writes) and
// try, at random, on a few shared locks. Each lock guards plain data that
// writers change and readers check; any lapse of exclusion shows as a
// broken invariant or a data race.
struct Guarded {
	zCriticalRW lock;
	int64_t first = 0;   // guarded by lock; always equal to second
	int64_t second = 0;
	// Both counters follow outermost holds only, so nesting leaves them alone. They are atomic so
	// that they can be checked even when exclusion has failed.
	std::atomic<int> writers{0};
	std::atomic<int> readers{0};
};

void read_guarded(Guarded& g, std::mt19937& random, int depth)
{
	EXPECT_EQ(g.lock.LockRead(), 0);
	if (depth == 0)
		g.readers++;
	EXPECT_EQ(g.writers.load(), 0);
	EXPECT_EQ(g.first, g.second);
	// Recursion stops at depth 2, so one thread nests at most three reads.
	if (depth < 2 && random() % 3 == 0)
		read_guarded(g, random, depth + 1);
	if (depth == 0)
		g.readers--;
	g.lock.UnlockRead();
}

void write_guarded(Guarded& g, std::mt19937& random, int depth)
{
	EXPECT_EQ(g.lock.LockWrite(), 0);
	if (depth == 0) {
		EXPECT_EQ(g.writers.fetch_add(1), 0);
		EXPECT_EQ(g.readers.load(), 0);
	}
	// first goes up here and second only near the end, so the two differ while nested locks are
	// taken, and a reader let in too early sees it. With one nested write, both have gone up by 2
	// at the outermost unlock.
	g.first++;
	switch (random() % 4) {
	case 0:
		EXPECT_EQ(g.lock.LockRead(), 0);
		// The writer's own nested read must not make it count as a reader.
		EXPECT_EQ(g.lock.ReaderCount(), 0);
		g.lock.UnlockRead();
		break;
	case 1:
		if (depth < 2)
			write_guarded(g, random, depth + 1);
		break;
	default:
		break;
	}
	g.second++;
	if (depth == 0)
		g.writers--;
	g.lock.UnlockWrite();
}

void stress(std::vector<Guarded>& guarded, uint32_t seed, int rounds)
{
	// Each thread has its own generator, so its choices repeat from run to run although the
	// interleaving does not.
	std::mt19937 random(seed);
	for (int i = 0; i < rounds; i++) {
		Guarded& g = guarded[random() % guarded.size()];
		// Of eight equal draws, two write, one tries to read, one tries to write and four read.
		switch (random() % 8) {
		case 0:
		case 1:
			write_guarded(g, random, 0);
			break;
		case 2:
			// Only a try that got the lock may touch the data and unlock.
			if (g.lock.LockRead(true) == 0) {
				EXPECT_EQ(g.first, g.second);
				g.lock.UnlockRead();
			}
			break;
		case 3:
			if (g.lock.LockWrite(true) == 0) {
				g.first++;
				g.second++;
				g.lock.UnlockWrite();
			}
			break;
		default:
			read_guarded(g, random, 0);
			break;
		}
	}
}

class StressBody : public zThreadMain {
public:
	StressBody(std::vector<Guarded>* guarded, uint32_t seed, int rounds)
		: fGuarded(guarded), fSeed(seed), fRounds(rounds) {}
	int32_t Main(int32_t, const char**) override
	{
		stress(*fGuarded, fSeed, fRounds);
		return 0;
	}

private:
	std::vector<Guarded>* fGuarded;
	uint32_t fSeed;
	int fRounds;
};

TEST(zCriticalRW, RandomReadersAndWritersKeepExclusion)
{
	constexpr int kManaged = 4;
	constexpr int kForeign = 2;
	constexpr int kRounds = 15000;
	// Sized once and never grown: Guarded holds atomics, which cannot be moved, and the threads
	// keep using these elements by address.
	std::vector<Guarded> guarded(3);

	std::vector<zThread*> managed;
	for (int i = 0; i < kManaged; i++) {
		managed.push_back(zThread::Factory("rw stress", new StressBody(&guarded, 100 + i, kRounds),
			kThreadDeleteBody, 4));
	}
	// The same work also runs on plain std::thread threads, so the lock is tested with threads
	// that zThread did not start.
	std::vector<std::thread> foreign;
	for (int i = 0; i < kForeign; i++)
		foreign.emplace_back([&guarded, i] { stress(guarded, 200 + i, kRounds); });

	for (zThread* thread : managed) {
		thread->WaitForExit();
		delete thread;
	}
	for (std::thread& thread : foreign)
		thread.join();
	// The plain fields can be read without the lock here, because each thread has been joined.
	for (Guarded& g : guarded) {
		EXPECT_EQ(g.first, g.second);
		EXPECT_EQ(g.lock.ReaderCount(), 0);
		EXPECT_EQ(g.lock.WriterCount(), 0);
	}
}

}  // namespace
