/*
 * Checks what a ticker asks of its target, render program and consumer on a tick, and how a ticker
 * set creates, starts and ends its video and audio tickers. The recording classes append to the
 * fixture's one log, so comparing that log checks the calls and their order across objects. The
 * table test ticks the clock by hand on the test's own thread and needs no lock; the test with a
 * real ticker thread stops it before reading the log. The cue thread test counts the process's
 * threads through /proc instead, which ties this code to Linux.
 */
#include <dirent.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bShotModel.h"
#include "bDocumentFixture.h"
#include "moMediaKeys.h"
#include "qoDocument.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "roRenderProgram.h"
#include "xRef.h"

namespace {

using Log = std::vector<std::string>;

// A target that writes down what the ticker asks of it.
class RecordingTarget : public roMediaBuffer {
public:
	explicit RecordingTarget(Log* log) : fLog(log) {}
	void StartOutput() override { fLog->push_back("start"); }
	void StopOutput() override { fLog->push_back("stop"); }
	void Flush() override { fLog->push_back("flush"); }
	void AddOutputUser() override { fLog->push_back("prepare"); }
	void RemoveOutputUser() override { fLog->push_back("end"); }
	// Passed on to the base class after the entry is written, so the target's flags really change
	// and the caller gets the base's result.
	uint32_t SetFlags(uint32_t set, uint32_t clear) override
	{
		fLog->push_back("flags " + std::to_string(set) + " " + std::to_string(clear));
		return roMediaBuffer::SetFlags(set, clear);
	}
	int32_t SetVideoFormat(const zRecord& format) override
	{
		fLog->push_back("size " + std::to_string(format.AsInt32(kMoWidth, 0)) + "x"
			+ std::to_string(format.AsInt32(kMoHeight, 0)));
		// The size is stored under the same keys that the pause test fills in beforehand, so the
		// target reports its new size after a change.
		SetInt32(kMoWidth, format.AsInt32(kMoWidth, 0));
		SetInt32(kMoHeight, format.AsInt32(kMoHeight, 0));
		return 0;
	}

private:
	Log* fLog;
};

// A program that builds nothing and writes down each Build and Execute.
class RecordingProgram : public roRenderProgram {
public:
	RecordingProgram(roBufferGroup* group, roMediaBuffer* output, roTheater* theater, roRendererCache* renderers,
		Log* log)
		: roRenderProgram(group, output, theater, renderers, 0, 0), fLog(log)
	{
	}
	// The entry holds the flags first and the scene after them: "build 128 77" is flags 128 for
	// scene 77.
	int32_t Build(int32_t flags, int32_t sceneID) override
	{
		fLog->push_back("build " + std::to_string(flags) + " " + std::to_string(sceneID));
		return 0;
	}
	int32_t Execute() override
	{
		fLog->push_back("execute");
		return 0;
	}

private:
	Log* fLog;
};

class RecordingConsumer : public roMediaConsumer {
public:
	explicit RecordingConsumer(Log* log) : fLog(log) {}
	// The answer comes back in the flags of the Build that follows: 512 when fWants is true, 0
	// when it is false.
	bool NeedsSample(int64_t time) override
	{
		fLog->push_back("needs " + std::to_string(time));
		return fWants;
	}
	int32_t PushSample(int64_t time, const mo_time_rec&) override
	{
		fLog->push_back("push " + std::to_string(time));
		return 0;
	}
	bool fWants = true;

private:
	Log* fLog;
};

// Makes recording programs over the document's theater.
class RecordingModel : public bShotModel {
public:
	// The theater is kept here as well as in the base, because each new program needs it. Theater
	// and log are plain pointers that must outlive the model.
	RecordingModel(bAssetManager* assets, roTheater* theater, Log* log)
		: bShotModel(assets, nullptr, theater), fTheater(theater), fLog(log)
	{
	}
	// The two unnamed numbers are ignored, and the program's base gets zeros in their place. The
	// caller owns the new program; tests that call this directly keep it in a unique_ptr.
	roRenderProgram* CreateRenderProgram(roBufferGroup* group, roMediaBuffer* output, int32_t, int32_t) override
	{
		return new RecordingProgram(group, output, fTheater, RendererCache(), fLog);
	}

private:
	roTheater* fTheater;
	Log* fLog;
};

// A ticker that records how it is started instead of starting a thread.
class StartRecordingTicker : public qoTicker {
public:
	StartRecordingTicker(roRenderProgram* program, roMediaBuffer* target, moClock* clock, const char* name, Log* log)
		: qoTicker(program, target, clock, name), fLog(log)
	{
	}
	// Calls StartTarget itself, so the output still starts without a thread and "start" follows
	// the "thread" entry in the log. The caller gets null where a running ticker would give its
	// thread.
	zThread* Start(uint8_t priority, const char* name, bool multipleTicks) override
	{
		fLog->push_back(std::string("thread ") + name + " " + std::to_string(priority)
			+ (multipleTicks ? " multiple" : " single"));
		StartTarget();
		return nullptr;
	}

private:
	Log* fLog;
};

// A clock whose ticks the test hands over itself, on its own thread.
class HandClock : public moClock {
public:
	// Delivery on the caller's thread means the tick has been handled when this returns, so a test
	// may read the log at once.
	void Tick(int64_t media, double warped, int32_t kind)
	{
		mo_time_rec time;
		time.media_time = media;
		time.warped_time = warped;
		time.kind = kind;
		ProduceTime(time, moTickDelivery::kCallerThread);
	}
};

// Gives each test a fresh log, document and model. The objects under test hold plain pointers to
// the log, which is the first member and therefore destroyed after the others.
class qoTickerTest : public bDocumentFixture {
protected:
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		fDocument = NewDocument<qoDocument>();
		fModel = std::make_unique<RecordingModel>(fDocument->AssetManager(), fDocument->Theater(), &fLog);
	}
	void TearDown() override
	{
		// The model goes before the document, since it was built on the document's asset manager
		// and theater.
		fModel.reset();
		fDocument.reset();
		bDocumentFixture::TearDown();
	}

	Log fLog;
	std::unique_ptr<qoDocument> fDocument;
	std::unique_ptr<RecordingModel> fModel;
	xRef<HandClock> fClock{ new HandClock };
};

// In kind, 2 asks for a render and 4 for a present, so 6 asks for both in one tick.
struct TickStep {
	int64_t media;
	double warped;
	int32_t kind;
};

// One row: how the ticker is set up, the ticks it gets and what must be logged. startTime is
// handed over only when consumer is true; without a consumer the ticker keeps its own -1.
struct TickerCase {
	const char* name;
	bool consumer;
	bool wants;
	int64_t startTime;
	bool paused;
	uint32_t setMask;
	uint32_t clearMask;
	int32_t context;
	std::vector<TickStep> ticks;
	Log log;              // after the "prepare" of the first render
	int64_t startAfter;   // the ticker's start time at the end
};

// The consumer's times are distances from the start time. With a start of -1 the first offered
// tick becomes the start: 500 gives "needs 0", and 533 then gives "needs 33". With a start of
// 1000, the tick at 900 renders without the consumer and the one at 1000 is offered as 0. In
// Build's flags, 512 marks a frame the consumer wants and 128 comes from bit 4 of the set mask,
// unless the clear mask holds that bit too.
const TickerCase kTickerCases[] = {
	{ "no consumer: every tick renders and presents", false, true, -1, false, 0, 0, 0,
		{ { 100, 0, 6 }, { 133, 1, 6 } },
		{ "build 0 0", "execute", "flush", "build 0 0", "execute", "flush" }, -1 },
	{ "start -1 gives offset 0, then the distance", true, true, -1, false, 0, 0, 0,
		{ { 500, 0, 6 }, { 533, 1, 6 } },
		{ "needs 0", "build 512 0", "execute", "flush", "push 0", "needs 33", "build 512 0", "execute", "flush",
			"push 33" },
		500 },
	{ "a tick before the start time is not offered", true, true, 1000, false, 0, 0, 0,
		{ { 900, 0, 6 }, { 1000, 0, 6 } },
		{ "build 0 0", "execute", "flush", "needs 0", "build 512 0", "execute", "flush", "push 0" }, 1000 },
	{ "a negative warped time is not offered", true, true, -1, false, 0, 0, 0, { { 100, -1, 6 } },
		{ "build 0 0", "execute", "flush" }, -1 },
	{ "a declined frame is still handed over", true, false, -1, false, 0, 0, 0, { { 100, 0, 6 } },
		{ "needs 0", "build 0 0", "execute", "flush", "push 0" }, 100 },
	{ "render only, present only", true, true, -1, false, 0, 0, 0, { { 100, 0, 2 }, { 133, 0, 4 } },
		{ "needs 0", "build 512 0", "execute", "push 0", "flush" }, 100 },
	{ "scaled video and the tick context reach Build", false, true, -1, false, 4, 0, 77, { { 100, 0, 6 } },
		{ "build 128 77", "execute", "flush" }, -1 },
	{ "bit 4 in both masks: clear wins", false, true, -1, false, 4, 4, 0, { { 100, 0, 6 } },
		{ "build 0 0", "execute", "flush" }, -1 },
	{ "paused: no output, still rendering", false, true, -1, true, 0, 0, 0, { { 100, 0, 6 } },
		{ "build 0 0", "execute", "flush" }, -1 },
};

TEST_F(qoTickerTest, TicksRenderPresentAndFeedTheConsumer)
{
	for (const TickerCase& c : kTickerCases) {
		SCOPED_TRACE(c.name);
		fLog.clear();
		xRef<RecordingTarget> target(new RecordingTarget(&fLog));
		RecordingConsumer consumer(&fLog);
		consumer.fWants = c.wants;
		{
			// Program before ticker, so that the ticker is destroyed first, while the program and
			// target it points to still exist.
			std::unique_ptr<roRenderProgram> program(
				fModel->CreateRenderProgram(fGroup.Get(), target.Get(), 0, 0));
			qoTicker ticker(program.get(), target.Get(), fClock.Get(), "video ticker");
			if (c.consumer)
				ticker.SetStartTime(&consumer, c.startTime);
			ticker.SetPaused(c.paused);
			ticker.SetFlags(c.setMask, c.clearMask);
			ticker.SetTickContext(c.context);
			// Of the four setters above, only SetPaused reaches the target: true logs "stop",
			// false logs "start".
			EXPECT_EQ(fLog, Log{ c.paused ? "stop" : "start" });
			fLog.clear();
			for (const TickStep& step : c.ticks)
				fClock->Tick(step.media, step.warped, step.kind);
			EXPECT_EQ(ticker.GetStartTime(), c.startAfter);
			EXPECT_EQ(ticker.IsPaused(), c.paused);
			// Drops the "prepare" of the first render, which the rows leave out. A row therefore
			// needs at least one tick that renders, as erasing from an empty log is undefined.
			fLog.erase(fLog.begin());
		}
		Log expected = c.log;
		// The ticker's destructor logs "end" when the inner block closes, so the comparison has to
		// come after that block.
		expected.push_back("end");
		EXPECT_EQ(fLog, expected) << "prepared once, ended with the ticker";
	}
}

// The log is compared while the ticker still exists, so nothing from its destruction is in it.
TEST_F(qoTickerTest, PauseSizeAndTargetFlag)
{
	xRef<RecordingTarget> target(new RecordingTarget(&fLog));
	target->SetInt32(kMoWidth, 640);
	target->SetInt32(kMoHeight, 360);
	std::unique_ptr<roRenderProgram> program(fModel->CreateRenderProgram(fGroup.Get(), target.Get(), 0, 0));
	qoTicker ticker(program.get(), target.Get(), fClock.Get(), "video ticker");
	// Of these three calls only the middle one is logged. The first matches the size already on
	// the target, and the third repeats the size just set.
	ticker.SetVideoSize(640, 360);
	ticker.SetVideoSize(1280, 720);
	ticker.SetVideoSize(1280, 720);
	ticker.SetPaused(true);
	// Adds no entry: while the ticker is paused, StartTarget leaves the output stopped, and the
	// "start" in the log comes from the SetPaused(false) below.
	ticker.StartTarget();
	ticker.SetPaused(false);
	ticker.SetTargetFlag(true);
	ticker.SetTargetFlag(false);
	int32_t rate = 0;
	EXPECT_EQ(ticker.GetDesiredTickRate(&rate), 0);
	EXPECT_EQ(rate, 30);
	EXPECT_EQ(ticker.SnapshotDisplay("/nonexistent/x.png"), -1) << "the target takes no snapshots";
	EXPECT_EQ(fLog, (Log{ "size 1280x720", "stop", "start", "flags 2 0", "flags 0 2" }));
}

// The set over a recording model, its tickers recording their starts.
class qoTickerSetTest : public qoTickerTest {
protected:
	// The maker captures the fixture for its log, so a set using it must not outlive the test.
	qoTickerSet::TickerMaker Maker()
	{
		return [this](roRenderProgram* program, roMediaBuffer* target, moClock* clock, const char* name) {
			return new StartRecordingTicker(program, target, clock, name, &fLog);
		};
	}
};

// The set lives in an inner block, so the entries from its destruction and the targets' reference
// counts can be checked after it.
TEST_F(qoTickerSetTest, CreatesStartsAndStopsBothTickers)
{
	xRef<RecordingTarget> video(new RecordingTarget(&fLog));
	xRef<RecordingTarget> audio(new RecordingTarget(&fLog));
	xRef<roBufferGroup> audioGroup(new roBufferGroup);
	xRef<HandClock> audioClock(new HandClock);
	{
		qoTickerSet set(Maker());
		ASSERT_EQ(set.Create(fGroup.Get(), video.Get(), audioGroup.Get(), audio.Get(), fModel.get(), fClock.Get(),
					  audioClock.Get(), 0, qoTickerSet::kFlagTargetFollowsActivation),
			0);
		ASSERT_NE(set.GetVideoTicker(), nullptr);
		ASSERT_NE(set.GetAudioTicker(), nullptr);
		EXPECT_EQ(set.GetVideoTarget(), video.Get());
		EXPECT_EQ(set.GetAudioTicker()->GetClock(), audioClock.Get());

		xRef<RecordingTarget> other(new RecordingTarget(&fLog));
		qoTicker* before = set.GetAudioTicker();
		// A second audio ticker is refused, and the refusal must leave the first ticker and its
		// target in place.
		EXPECT_EQ(set.CreateAudioTicker(other.Get(), audioGroup.Get(), audioClock.Get()), -1);
		EXPECT_EQ(set.GetAudioTicker(), before);
		EXPECT_EQ(set.GetAudioTarget(), audio.Get());

		// The priority and name given here go to the video ticker. The audio ticker has its own:
		// "audio ticker", priority 2 and multiple ticks.
		set.Start(4, "master3d ticker", qoCueThread::kNone);
		EXPECT_EQ(fLog, (Log{ "thread master3d ticker 4 single", "start", "thread audio ticker 2 multiple",
							 "start" }));
		fLog.clear();
		// With bit 4 in both masks the set and its tickers differ: the set's Flags still report
		// it, while the video ticker's RenderFlags come out 0.
		set.SetFlags(4, 4);
		EXPECT_EQ(set.Flags(), 6u) << "the set keeps bit 4";
		EXPECT_EQ(set.GetVideoTicker()->RenderFlags(), 0) << "the tickers' clear wins";
		set.SetAudioPaused(true);
		EXPECT_TRUE(set.IsAudioPaused());
		set.Activate(false);
		set.Activate(true);
		EXPECT_EQ(fLog, (Log{ "stop", "flags 0 2", "flags 2 0" })) << "a paused audio target stays stopped";
		fLog.clear();
		set.SetVideoSize(320, 240);
		EXPECT_EQ(fLog, Log{ "size 320x240" });
		fLog.clear();
	}
	EXPECT_EQ(fLog, Log{ "stop" }) << "the video output stops; no render prepared either target";
	// AddRef returns the new count: one for the test's own xRef and one for this call make 2, and
	// a reference still held by the set would make 3. The Release below takes the extra one back.
	EXPECT_EQ(video->AddRef(), 2) << "the set let go of its targets";
	video->Release();
	EXPECT_EQ(audio->AddRef(), 2);
	audio->Release();
}

// A start time reaches a ticker only when the stream type names one that exists.
TEST_F(qoTickerSetTest, StartTimesGoByStreamType)
{
	xRef<RecordingTarget> video(new RecordingTarget(&fLog));
	qoTickerSet set(Maker());
	EXPECT_EQ(set.CreateAudioTicker(video.Get(), fGroup.Get(), fClock.Get()), -1) << "no shot model yet";
	ASSERT_EQ(set.Create(fGroup.Get(), video.Get(), nullptr, nullptr, fModel.get(), fClock.Get(), nullptr, 0, 0), 0);
	EXPECT_EQ(set.GetAudioTicker(), nullptr);
	EXPECT_FALSE(set.IsAudioPaused());
	RecordingConsumer consumer(&fLog);
	// Neither call may touch the video ticker: there is no audio ticker to take 'audo', and 'xxxx'
	// names no stream. The start time must still be -1.
	set.SetStartTime('audo', &consumer, 5);
	set.SetStartTime('xxxx', &consumer, 6);
	EXPECT_EQ(set.GetVideoTicker()->GetStartTime(), -1);
	set.SetStartTime('vido', &consumer, 7);
	EXPECT_EQ(set.GetVideoTicker()->GetStartTime(), 7);
	// The consumer is declared after the set and is destroyed first, so it is taken off the ticker
	// while it is still alive.
	set.SetStartTime('vido', nullptr, -1);
}

// The process's threads carrying the name, and all of them.
struct ThreadCount {
	int32_t named = 0;
	int32_t all = 0;
};

// Each thread has a numbered folder under /proc/self/task, and its comm file holds the name. Linux
// keeps at most 15 characters of a thread's name, so a longer one would not match. Both counts are
// zero if the folder cannot be opened.
ThreadCount count_threads(const std::string& name)
{
	ThreadCount count;
	DIR* tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return count;
	while (dirent* task = readdir(tasks)) {
		// Skips "." and "..", which are not threads.
		if (task->d_name[0] == '.')
			continue;
		count.all++;
		std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
		std::string seen;
		std::getline(comm, seen);
		count.named += seen == name ? 1 : 0;
	}
	closedir(tasks);
	return count;
}

// Waits up to 10 s for the number of threads with the name.
bool wait_for_threads(const std::string& name, int32_t named)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (count_threads(name).named != named) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	return true;
}

// The starting thread's processors, narrowed to one for a row and given
// back after it: the set counts the processors the thread may run on.
class AffinityScope {
public:
	// A process id of 0 means the calling thread, so the other threads keep their processors.
	explicit AffinityScope(bool single)
	{
		sched_getaffinity(0, sizeof fSaved, &fSaved);
		if (!single)
			return;
		cpu_set_t one;
		CPU_ZERO(&one);
		for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
			// Takes the first processor the thread was already allowed, since asking for one
			// outside that set could fail.
			if (CPU_ISSET(cpu, &fSaved)) {
				CPU_SET(cpu, &one);
				break;
			}
		}
		sched_setaffinity(0, sizeof one, &one);
	}
	// Has to run on the thread that made the scope, as 0 again means the caller.
	~AffinityScope() { sched_setaffinity(0, sizeof fSaved, &fSaved); }
	AffinityScope(const AffinityScope&) = delete;
	AffinityScope& operator=(const AffinityScope&) = delete;

private:
	cpu_set_t fSaved;
};

struct CueCase {
	const char* name;
	qoCueThread cue;
	bool singleProcessor;
	int32_t cueThreads;  // while the set runs
};

const CueCase kCueCases[] = {
	{ "asked for, several processors", qoCueThread::kOnMultiprocessor, false, 1 },
	{ "asked for, one processor", qoCueThread::kOnMultiprocessor, true, 0 },
	{ "not asked for", qoCueThread::kNone, false, 0 },
};

// The video program's cue thread starts with the set when it is asked for
// and the starting thread may run on more than one processor, before the
// ticker; it ends with the set. No other thread starts: the tickers here
// record their starts.
TEST_F(qoTickerSetTest, StartsTheCueThreadOnlyOnSeveralProcessors)
{
	const char* kCueName = "roCueThread";
	cpu_set_t allowed;
	ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
	// The first row needs a starting thread with a real choice of processors; on one processor no
	// cue thread would start.
	ASSERT_GT(CPU_COUNT(&allowed), 1) << "the machine must offer this test two processors";
	ASSERT_EQ(count_threads(kCueName).named, 0);
	// A thread sanitizer starts a thread of its own with the process's
	// first new thread: one started and ended here keeps it out of the
	// counts below.
	std::thread([] {}).join();
	for (const CueCase& c : kCueCases) {
		SCOPED_TRACE(c.name);
		fLog.clear();
		xRef<RecordingTarget> video(new RecordingTarget(&fLog));
		{
			qoTickerSet set(Maker());
			ASSERT_EQ(set.Create(fGroup.Get(), video.Get(), nullptr, nullptr, fModel.get(), fClock.Get(), nullptr, 0,
						  0),
				0);
			// Counted after Create and before Start, so the difference below is what Start alone
			// adds.
			const ThreadCount before = count_threads(kCueName);
			{
				// The narrowing covers just the call to Start, and the processors are given back
				// before the threads are counted.
				AffinityScope processors(c.singleProcessor);
				set.Start(4, "video ticker", c.cue);
			}
			// The total is compared at once, whereas the name is waited for, as a new thread may
			// exist before it carries its name.
			EXPECT_EQ(count_threads(kCueName).all, before.all + c.cueThreads) << "only the cue thread starts";
			EXPECT_TRUE(wait_for_threads(kCueName, c.cueThreads));
			EXPECT_EQ(fLog, (Log{ "thread video ticker 4 single", "start" }));
		}
		EXPECT_TRUE(wait_for_threads(kCueName, 0)) << "the cue thread ends with the set";
	}
}

// A target that counts its presents for a waiting test thread.
class CountingTarget : public roMediaBuffer {
public:
	void Flush() override
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fFlushes++;
		fFlushed.notify_all();
	}
	// The count is checked under the lock before sleeping, so a present that came before the call
	// is not missed. Returns false after 10 s, which turns a lost tick into a failure instead of a
	// hang.
	bool WaitForFlushes(int32_t count)
	{
		std::unique_lock<std::mutex> lock(fMutex);
		return fFlushed.wait_for(lock, std::chrono::seconds(10), [&] { return fFlushes >= count; });
	}

private:
	std::mutex fMutex;
	std::condition_variable fFlushed;
	int32_t fFlushes = 0;  // guarded by fMutex
};

// The real thread: a clock's ticks reach the program on the ticker's own
// thread; the log is read once the ticker has stopped.
TEST_F(qoTickerTest, RendersOnItsOwnThread)
{
	xRef<CountingTarget> target(new CountingTarget);
	std::unique_ptr<roRenderProgram> program(fModel->CreateRenderProgram(fGroup.Get(), target.Get(), 0, 0));
	{
		qoTicker ticker(program.get(), target.Get(), fClock.Get(), "video ticker");
		ASSERT_NE(ticker.Start(4, nullptr, false), nullptr);
		mo_time_rec time;
		time.kind = kMoTimeKindTick;
		time.media_time = 1234;
		time.warped_time = 2.5;
		fClock->ProduceTime(time, moTickDelivery::kWatcherThread);
		// The present comes after Build and Execute within a tick, so one flush means both have
		// been logged.
		EXPECT_TRUE(target->WaitForFlushes(1)) << "no tick reached the ticker";
		// The program writes to the log from the ticker's thread without a lock, so that thread
		// must have ended before the test reads it.
		ticker.Stop();
		const qoTickRecord last = ticker.LastTick();
		// Fields are copied out: the record is packed.
		const int32_t flags = last.flags;
		const int64_t media = last.media_time;
		const double warped = last.warped_time;
		EXPECT_EQ(flags, kMoTimeKindTick);
		EXPECT_EQ(media, 1234);
		EXPECT_EQ(warped, 2.5) << "kept whole";
	}
	EXPECT_EQ(fLog, (Log{ "build 0 0", "execute" }));
}

}  // namespace
