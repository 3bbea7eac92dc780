#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "roErrors.h"
#include "roFieldIDs.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "roTestFormats.h"
#include "roProgramFixture.h"
#include "roTheater.h"
#include "zErrors.h"
#include "zTable.h"

namespace {

using namespace std::chrono_literals;

int channel(uint32_t argb, int shift)
{
	return int((argb >> shift) & 0xFF);
}

// Shot A (red, with green over its right half) gives way to shot B (blue)
// through a one-second transition, frame by frame at 30 frames a second;
// the layer is a group under the main scene, as documents keep them.
TEST_F(roRenderProgramTest, TwoShotsThroughAOneSecondTransition)
{
	paint(101, "A", kRed);
	paint(102, "A2", kGreen, 0.5f, 1.0f);
	paint(103, "B", kBlue);
	add(301, new roPaintEffect("T", &fLog));
	const int64_t from = kSecond / 2, to = from + kSecond;
	const int32_t shotA = event(roTheater::kTypeShot, fTheater.GetListRootID());
	event(roTheater::kTypeSource, shotA, 101);
	event(roTheater::kTypeSource, shotA, 102);
	const int32_t shotB = event(roTheater::kTypeShot, fTheater.GetListRootID());
	event(roTheater::kTypeSource, shotB, 103);
	const int32_t layer = event(roTheater::kTypeGroup, fScene);
	const int32_t transition = event(roTheater::kTypeTransition, layer, 301, from, to);
	link(layer, shotA, 0, to);
	link(layer, shotB, from, 100 * kSecond);
	fTheater.LockWrite();
	fTheater.SetEventAction(transition, from, kSecond, 0);
	const int32_t inputs[] = {shotA, shotB};
	fTheater.AddIndexEntries(transition, inputs, 2);
	fTheater.UnlockWrite();

	const Lines opsDuring = {"clear>out", "draw A>#1", "draw A2>#2", "draw B>#3", "compose scene (#1,#2,#3)>#4,#5",
		"compose T (#4,#5)>out"};
	const Lines opsAfter = {"clear>out", "draw B>#1", "compose scene (#1)>out"};
	program();
	int32_t ticks[3] = {0, 0, 0};
	for (int64_t frame = 0; frame <= 60; frame++) {
		const int64_t time = frame * kSecond / 30;
		SCOPED_TRACE(time);
		at(time);
		auto [ops, log] = pass();
		const uint32_t left = fDisplay->Pixel(10, 60), right = fDisplay->Pixel(170, 60);
		if (time < from) {
			ticks[0]++;
			EXPECT_EQ(ops, Lines({"clear>out", "draw A>#1", "draw A2>#2", "compose scene (#1,#2)>out"}));
			EXPECT_EQ(log, Lines({"draw A", "draw A2", "compose scene 2", "scene pass finished"}));
			EXPECT_EQ(left, kRed);
			EXPECT_EQ(right, kGreen);
		} else if (time < to) {
			ticks[1]++;
			const float progress = float(double(time - from) / double(kSecond));
			char text[16];
			std::snprintf(text, sizeof text, "%.2f", double(progress));
			EXPECT_EQ(ops, opsDuring);
			EXPECT_EQ(log, Lines({"draw A", "draw A2", "draw B", "compose scene 3>2", std::string("transition T ") + text,
				"scene pass finished"}));
			EXPECT_NEAR(channel(left, 16), 255 * (1 - progress), 1.0);
			EXPECT_NEAR(channel(left, 0), 255 * progress, 1.0);
			EXPECT_NEAR(channel(right, 8), 255 * (1 - progress), 1.0);
		} else {
			ticks[2]++;
			EXPECT_EQ(ops, opsAfter);
			EXPECT_EQ(log, Lines({"draw B", "compose scene 1", "scene pass finished"}));
			EXPECT_EQ(left, kBlue);
			EXPECT_EQ(right, kBlue);
		}
	}
	EXPECT_EQ(ticks[0], 15);
	EXPECT_EQ(ticks[1], 30);
	EXPECT_EQ(ticks[2], 16);
	// Frames go back to the pool after every pass and come out again.
	EXPECT_LE(fGroup->FrameCount(), 5);
	EXPECT_EQ(fProgram->Operations(), nullptr);
}

TEST_F(roRenderProgramTest, TopLevelDrawsRepeatedSourcesAndBuildFlags)
{
	paint(101, "A", kRed);
	paint(102, "B", kBlue, 0.5f, 1.0f);
	event(roTheater::kTypeSource, fScene, 101);
	event(roTheater::kTypeSource, fScene, 102);
	event(roTheater::kTypeSource, fScene, 101);
	struct Case {
		int32_t flags;
		Lines ops;
		Lines log;
	};
	const Case kCases[] = {
		{0,
			{"clear>out", "draw A>#1", "compose program (#1)>out", "draw B>#2", "compose program (#2)>out", "skip A>#1",
				"compose program (#1)>out"},
			{"draw A", "draw B", "compose program 1", "compose program 1", "compose program 1", "scene pass finished"}},
		{roRenderProgram::kBuildDrawNothing,
			{"clear>out", "skip A>#1", "compose program (#1)>out", "skip B>#2", "compose program (#2)>out", "skip A>#1",
				"compose program (#1)>out"},
			{"compose program 1", "compose program 1", "compose program 1", "scene pass finished"}},
		{roRenderProgram::kBuildSourcesOnly,
			{"clear>out", "draw A>#1", "compose program (#1)>out", "draw B>#2", "compose program (#2)>out", "skip A>#1",
				"compose program (#1)>out"},
			{"draw A", "draw B", "scene pass finished"}},
	};
	program();
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.flags);
		auto [ops, log] = pass(c.flags);
		EXPECT_EQ(ops, c.ops);
		EXPECT_EQ(log, c.log);
	}
	pass();
	EXPECT_EQ(fDisplay->Pixel(10, 10), kRed);
	EXPECT_EQ(fDisplay->Pixel(170, 10), kRed);  // A again over B
}

TEST_F(roRenderProgramTest, ExecuteOnlyAfterABuildThatSucceeded)
{
	program();
	EXPECT_EQ(fProgram->Execute(), zerr_bad_state);
	EXPECT_EQ(fProgram->Build(0, 999999), roerr_no_scene_record);
	EXPECT_EQ(fProgram->Execute(), zerr_bad_state);
	ASSERT_EQ(fProgram->Build(0, 0), 0);
	EXPECT_EQ(fProgram->Build(0, 0), zerr_bad_state);
	EXPECT_EQ(fProgram->Execute(), 0);
	// Every path left the theater free for a writer.
	fTheater.LockWrite();
	fTheater.UnlockWrite();
	fProgram.reset();
	EXPECT_EQ(fDisplay->Target()->Stops(), 1);
}

// A program that goes between Build and Execute (its ticker stopped
// mid-tick) ends the pass it built: the theater is free for a writer on
// another thread, and the scene target hears that the pass is over.
TEST_F(roRenderProgramTest, ProgramDestroyedAfterBuildReleasesTheTheater)
{
	paint(101, "A", kRed);
	event(roTheater::kTypeSource, fScene, 101);
	program();
	ASSERT_EQ(fProgram->Build(0, 0), 0);
	ASSERT_TRUE(fTheater.Table()->IsReadLocked());
	fLog.Take();
	fProgram.reset();
	ASSERT_FALSE(fTheater.Table()->IsReadLocked());
	EXPECT_EQ(fLog.Take(), Lines({"scene pass finished"}));
	EXPECT_EQ(fDisplay->Target()->Stops(), 1);

	std::atomic<bool> wrote{false};
	std::thread writer([&] {
		fTheater.LockWrite();
		wrote = true;
		fTheater.UnlockWrite();
	});
	writer.join();
	EXPECT_TRUE(wrote.load());
}

// A list that fills the entry buffer grows until the walk ends with room
// to spare, also when the scene needs exactly the room there was; a scene
// beyond every sane size is refused and leaves the theater unlocked.
TEST_F(roRenderProgramTest, RenderListGrowsUntilEverythingFits)
{
	paint(101, "A", kRed, 0.0f, 0.0f);
	program();
	int32_t added = 0;
	for (int32_t wanted : {49, 50, 51, 120}) {
		SCOPED_TRACE(wanted);
		for (; added < wanted; added++)
			event(roTheater::kTypeSource, fScene, 101);
		ASSERT_EQ(fProgram->Build(roRenderProgram::kBuildDrawNothing, 0), 0);
		int32_t draws = 0;
		for (const roRenderOp* op = fProgram->Operations(); op != nullptr; op = op->next)
			draws += op->renderer != nullptr && op->renderer->Type() == 'Rpnt';
		EXPECT_EQ(draws, wanted);
		EXPECT_GT(fProgram->EntryCapacity(), wanted);
		EXPECT_EQ(fProgram->Execute(), 0);
	}
	fTheater.LockWrite();
	for (; added < roRenderProgram::kMaxEntries; added++)
		fTheater.AddEvent(roTheater::kTypeSource, fScene, nullptr, 101, 0, 0);
	fTheater.UnlockWrite();
	EXPECT_EQ(fProgram->Build(0, 0), roerr_render_overflow);
	EXPECT_EQ(fProgram->Operations(), nullptr);
	fTheater.LockWrite();
	fTheater.UnlockWrite();
}

// A writer of the theater gets in between passes only: it never finds a
// pass begun and not yet composed.
TEST_F(roRenderProgramTest, TheaterWriterWaitsForEachPass)
{
	paint(101, "A", kRed);
	paint(102, "B", kBlue);
	const int32_t layer = event(roTheater::kTypeGroup, fScene);
	const int32_t a = event(roTheater::kTypeSource, layer, 101);
	event(roTheater::kTypeSource, layer, 102);
	program();
	fProgram->StartCueThread(0);
	std::atomic<bool> ticking{true};
	std::atomic<int32_t> writes{0};
	std::atomic<int32_t> halfPasses{0};
	std::thread writer([&] {
		while (ticking) {
			fTheater.LockWrite();
			if (fDisplay->InPass())
				halfPasses++;
			fTheater.SetEventInt32(a, kRoFieldTimestamp, writes + 1);
			writes++;
			fTheater.UnlockWrite();
		}
	});
	const auto deadline = std::chrono::steady_clock::now() + 10s;
	int32_t passes = 0;
	while ((passes < 100 || writes < 20) && std::chrono::steady_clock::now() < deadline) {
		at(passes * kSecond / 30);
		ASSERT_EQ(fProgram->Build(0, 0), 0);
		EXPECT_EQ(fProgram->Execute(), 0);
		passes++;
	}
	ticking = false;
	writer.join();
	EXPECT_GE(passes, 100);
	EXPECT_GE(writes, 20);
	EXPECT_EQ(halfPasses, 0);
}

// The thread's scheduler state from /proc: 'S' while it sleeps in a wait.
char thread_state(pid_t tid)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	const size_t close = text.rfind(')');
	return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// With a cue thread, sources 1 and 3 draw there and source 2 on the
// ticker, and composing waits for both. A cue-thread source runs while a
// writer waits for the theater: the pass must still finish, because
// nothing on the cue thread takes the theater's lock (the ticker holds it
// for the pass).
TEST_F(roRenderProgramTest, CueThreadDrawsEverySecondSourceWhileAWriterWaits)
{
	roPaintSource* first = paint(101, "A", kRed);
	paint(102, "B", kGreen, 0.3f, 1.0f);
	paint(103, "C", kBlue, 0.6f, 1.0f);
	const int32_t a = event(roTheater::kTypeSource, fScene, 101);
	event(roTheater::kTypeSource, fScene, 102);
	event(roTheater::kTypeSource, fScene, 103);
	std::atomic<pid_t> writerTid{0};
	std::atomic<bool> wrote{false};
	std::atomic<bool> writerWasWaiting{false};
	std::atomic<int32_t> seenByDraw{-1};
	first->onRender = [&](roRenderContext* context) {
		const auto deadline = std::chrono::steady_clock::now() + 5s;
		while ((writerTid == 0 || thread_state(writerTid) != 'S') && std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
		writerWasWaiting = writerTid != 0 && !wrote;
		// Read under the ticker's read lock, without locking.
		EXPECT_EQ(context->theater, fTheater.Table());
		seenByDraw = fTheater.GetRecord(a)->AsInt32(kRoFieldTimestamp, 0);
	};
	program();
	fProgram->StartCueThread(0);
	at(0);

	std::mutex lock;
	std::condition_variable changed;
	bool done = false;
	Lines log;
	std::map<std::string, std::thread::id> drawThreads;
	std::thread::id tickerThread;
	std::thread writer;
	std::thread ticker([&] {
		fLog.Take();
		tickerThread = std::this_thread::get_id();
		EXPECT_EQ(fProgram->Build(0, 0), 0);
		writer = std::thread([&] {
			writerTid = pid_t(syscall(SYS_gettid));
			fTheater.LockWrite();
			fTheater.SetEventInt32(a, kRoFieldTimestamp, 1);
			wrote = true;
			fTheater.UnlockWrite();
		});
		EXPECT_EQ(fProgram->Execute(), 0);
		std::lock_guard<std::mutex> hold(lock);
		drawThreads = fLog.DrawThreads();
		log = fLog.Take();
		done = true;
		changed.notify_all();
	});
	{
		std::unique_lock<std::mutex> hold(lock);
		if (!changed.wait_for(hold, 20s, [&] { return done; })) {
			std::fprintf(stderr, "the pass did not finish while a writer waited: deadlock\n");
			std::_Exit(1);
		}
	}
	ticker.join();
	writer.join();
	EXPECT_TRUE(writerWasWaiting);
	EXPECT_TRUE(wrote);
	EXPECT_EQ(seenByDraw, 0);
	EXPECT_EQ(drawThreads["B"], tickerThread);
	EXPECT_EQ(drawThreads["A"], drawThreads["C"]);
	EXPECT_NE(drawThreads["A"], tickerThread);
	ASSERT_EQ(log.size(), 7u);
	for (size_t i = 0; i < 3; i++)
		EXPECT_EQ(log[i].rfind("draw ", 0), 0u) << log[i];
	EXPECT_EQ(log[3], "compose program 1");
	EXPECT_EQ(fDisplay->Pixel(10, 10), kRed);
	EXPECT_EQ(fDisplay->Pixel(80, 10), kGreen);
	EXPECT_EQ(fDisplay->Pixel(170, 10), kBlue);
}

}  // namespace
