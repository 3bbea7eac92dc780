/*
 * Drives the frame pool through its calls on a hand-set clock, so that ages of several seconds
 * pass without sleeping. The tests mostly take frames between BeginPass and EndPass, give them
 * back in a later pass, and compare pointers to see which frame the pool chose to serve. Time
 * comes from the global gTestNowMicros, which test bodies move themselves. One test adds a second
 * thread to watch a release block while a pass is open.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "roBufferGroup.h"
#include "roErrors.h"
#include "roMediaFrame.h"
#include "roTestClock.h"
#include "roTestFormats.h"
#include "zErrors.h"

namespace {

using namespace std::chrono_literals;

// Makes seed_serial public so that the serial test can start next to the wrap point instead of
// counting up to it.
class TestGroup : public roBufferGroup {
public:
	using roBufferGroup::seed_serial;
};

constexpr int32_t kOwnerA = 101;
constexpr int32_t kOwnerB = 102;
constexpr int32_t kRequest = 55;

// A pool on the test clock, with one pass helper per phase of a render
// program: take frames, then give them back.
class roBufferGroupTest : public ::testing::Test {
protected:
	roBufferGroupTest()
	{
		// Set again for each test because the global outlives the fixture and some tests move it.
		gTestNowMicros = 1000000;
		fGroup->SetClock(test_now);
	}
	~roBufferGroupTest() override { fGroup->Release(); }

	// Opens no pass itself, so the caller decides whether the take falls inside one. A failed
	// expectation does not stop the test, and the pointer returned then is whatever GetFrame left,
	// null to begin with. Mind the order: the key comes before the count here, after it in
	// GetFrame.
	roMediaFrame* take(int32_t owner, int32_t frameKey = 0, int32_t count = 1,
		int32_t request = kRequest)
	{
		roMediaFrame* frame = nullptr;
		EXPECT_EQ(fGroup->GetFrame(fFormat, count, frameKey, owner, &frame, request), 0);
		return frame;
	}
	// Runs a whole pass of its own, so the tests end the taking pass first. With reusable true,
	// another owner with the same request key may get the frame.
	void give_back(roMediaFrame* frame, bool reusable = false)
	{
		fGroup->BeginPass();
		fGroup->ReleaseFrame(frame, reusable);
		fGroup->EndPass();
	}

	TestGroup* fGroup = new TestGroup;
	moMediaRecord fFormat = video_format(16, 16, 64);
};

TEST_F(roBufferGroupTest, OwnerGetsItsFramesBackNextPass)
{
	fGroup->BeginPass();
	roMediaFrame* first = take(kOwnerA);
	roMediaFrame* second = take(kOwnerA);
	fGroup->EndPass();
	ASSERT_NE(first, nullptr);
	EXPECT_NE(first, second);
	give_back(first);
	give_back(second);

	fGroup->BeginPass();
	// Both frames are free and fit equally well, so this also fixes the order: first taken, first
	// returned.
	EXPECT_EQ(take(kOwnerA), first);
	EXPECT_EQ(take(kOwnerA), second);
	fGroup->EndPass();
	EXPECT_EQ(fGroup->FrameCount(), 2);
}

TEST_F(roBufferGroupTest, ReusableFrameGoesToAnotherOwnerWithTheSameRequestKey)
{
	fGroup->BeginPass();
	roMediaFrame* frame = take(kOwnerA);
	// Gives the frame a time other than -1, so the check below shows that the handover cleared it.
	frame->SetTime(4000);
	fGroup->EndPass();
	give_back(frame, true);

	fGroup->BeginPass();
	// Asked before the matching request, while the frame is still free, so it is passed over for
	// its key and not for being in use.
	EXPECT_NE(take(kOwnerB, 0, 1, kRequest + 1), frame);  // another request key
	roMediaFrame* handed = take(kOwnerB);
	fGroup->EndPass();
	EXPECT_EQ(handed, frame);
	EXPECT_EQ(handed->GetTime(), -1);
	EXPECT_EQ(handed->GetOwnerKey(), kOwnerB);
}

TEST_F(roBufferGroupTest, FrameUnderKeyServesOnlyWhenLargeEnough)
{
	fGroup->BeginPass();
	roMediaFrame* small = take(kOwnerA, 77, 1);
	fGroup->EndPass();
	give_back(small);

	fGroup->BeginPass();
	EXPECT_EQ(take(kOwnerA, 77, 1), small);
	// Key 77 already names a frame, but that one was sized for a count of 1, so a count of 2 gets
	// a different frame with twice the bytes.
	roMediaFrame* large = take(kOwnerB, 77, 2);
	roMediaFrame* byKey = nullptr;
	// A count of 4 exceeds both frames taken under the key. The lookup reports a miss, where
	// GetFrame above supplied another frame.
	EXPECT_EQ(fGroup->GetFrameByKey(fFormat, 4, 77, 0, &byKey), roerr_no_frame_for_key);
	fGroup->EndPass();
	EXPECT_NE(large, small);
	EXPECT_EQ(large->DataSize(), 2 * small->DataSize());
	EXPECT_EQ(byKey, nullptr);
}

TEST_F(roBufferGroupTest, GetFrameByKeyRefusesOrFinds)
{
	fGroup->BeginPass();
	roMediaFrame* frame = take(kOwnerA, 9);
	// Starts non-null so that the null check after the refused call proves the output was cleared.
	roMediaFrame* out = frame;
	EXPECT_EQ(fGroup->GetFrameByKey(fFormat, 1, 0, 0, &out), zerr_bad_argument);
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(fGroup->GetFrameByKey(fFormat, 0, 9, 0, &out), zerr_bad_argument);
	EXPECT_EQ(fGroup->GetFrameByKey(fFormat, 1, 10, 0, &out), roerr_no_frame_for_key);
	EXPECT_EQ(fGroup->GetFrameByKey(fFormat, 1, 9, 0, &out), 0);
	EXPECT_EQ(out, frame);
	// One hold comes from take and one from the successful lookup, so each needs its own release.
	EXPECT_EQ(frame->GetHoldCount(), 2);
	fGroup->EndPass();
}

TEST_F(roBufferGroupTest, RefusesFormatsWithoutSize)
{
	const moMediaRecord kBad[] = {
		video_format(16, 0, 64),
		video_format(16, -16, 64),
		video_format(-16, 16, 0),
		audio_format(16, 0, 44100),
	};
	fGroup->BeginPass();
	for (const moMediaRecord& format : kBad) {
		roMediaFrame* out = nullptr;
		EXPECT_EQ(fGroup->GetFrame(format, 1, 0, kOwnerA, &out, kRequest), zerr_bad_argument);
		EXPECT_EQ(out, nullptr);
	}
	roMediaFrame* out = nullptr;
	EXPECT_EQ(fGroup->GetFrame(fFormat, -1, 0, kOwnerA, &out, kRequest), zerr_bad_argument);
	fGroup->EndPass();
	// The refused calls, the one with a count of -1 included, must not leave a frame behind in the
	// pool.
	EXPECT_EQ(fGroup->FrameCount(), 0);
}

TEST_F(roBufferGroupTest, PurgeMarksAtSixAndDropsAtTenSeconds)
{
	fGroup->BeginPass();
	roMediaFrame* idle = take(kOwnerA);
	roMediaFrame* held = take(kOwnerA);
	fGroup->EndPass();
	give_back(idle);

	// Both frames were last used at 1 s. At 7 s the idle one is 6 s old and unmarked, at 8 s it is
	// 7 s old and marked, and at 12 s it is 11 s old and dropped.
	gTestNowMicros += 6000000;  // exactly 6 s: not yet
	fGroup->Purge();
	EXPECT_EQ(idle->GetReusableMark(), 0);
	gTestNowMicros += 1000000;
	fGroup->Purge();
	EXPECT_EQ(idle->GetReusableMark(), 1);
	EXPECT_EQ(held->GetReusableMark(), 0);

	gTestNowMicros += 4000000;
	fGroup->Purge();
	// The idle frame has left the pool by now, so its pointer must not be used from here on.
	EXPECT_EQ(fGroup->FrameCount(), 1);
	EXPECT_EQ(fGroup->FindFrame(0), held);  // a held frame stays however old
	EXPECT_EQ(held->GetReusableMark(), 0);
}

TEST_F(roBufferGroupTest, CaptureFrameStaysWithItsOwner)
{
	roMediaFrame* frame = nullptr;
	ASSERT_EQ(fGroup->GetFrameForOwner(fFormat, 0, kOwnerA, &frame, kRequest), 0);
	EXPECT_TRUE(frame->GetKeepFlag());
	EXPECT_TRUE(frame->IsHeld());
	roMediaFrame* again = nullptr;
	// The frame is still held, yet asking by its ID returns it again, and the owner key changes to
	// the latest caller.
	ASSERT_EQ(fGroup->GetFrameForOwner(fFormat, frame->GetFrameID(), kOwnerB, &again, kRequest), 0);
	EXPECT_EQ(again, frame);
	EXPECT_EQ(frame->GetOwnerKey(), kOwnerB);
}

std::atomic<int32_t> gClockReads{0};

int64_t counted_now()
{
	gClockReads++;
	return test_now();
}

// A render pass stamps every frame it uses with one reading of the clock;
// outside a pass each use reads it.
TEST_F(roBufferGroupTest, FramesOfOnePassShareOneClockReading)
{
	fGroup->SetClock(counted_now);
	gClockReads = 0;
	fGroup->BeginPass();
	roMediaFrame* first = take(kOwnerA, 0);
	// Moved in mid-pass: a second reading would stamp the next frame 2000000 instead of 1000000.
	gTestNowMicros = 2000000;
	roMediaFrame* second = take(kOwnerB, 0);
	fGroup->EndPass();
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(gClockReads.load(), 1);
	EXPECT_EQ(first->GetLastUseTime(), 1000000);
	EXPECT_EQ(second->GetLastUseTime(), 1000000);
	give_back(first);
	give_back(second);

	fGroup->BeginPass();
	EXPECT_EQ(take(kOwnerA), first);
	fGroup->EndPass();
	// The two give_back passes added no reading, so the clock is read at the first take of a pass,
	// not by BeginPass or by a release.
	EXPECT_EQ(gClockReads.load(), 2);
	EXPECT_EQ(first->GetLastUseTime(), 2000000);
	give_back(first);

	gTestNowMicros = 3000000;
	EXPECT_EQ(take(kOwnerB), second);
	EXPECT_EQ(second->GetLastUseTime(), 3000000);
	give_back(second);
}

TEST_F(roBufferGroupTest, SerialsSkipZeroAndMinusOne)
{
	EXPECT_EQ(fGroup->NextSerial(), 1);
	EXPECT_EQ(fGroup->NextSerial(), 2);
	// As a signed number the seed is -3. The next serial is -2, then -1 and 0 are skipped and
	// counting resumes at 1.
	fGroup->seed_serial(0xFFFFFFFDu);
	EXPECT_EQ(fGroup->NextSerial(), -2);
	EXPECT_EQ(fGroup->NextSerial(), 1);
}

// A consumer releasing a frame while the renderer's pass runs waits for
// the pass to end.
TEST_F(roBufferGroupTest, ReleaseFromAnotherThreadWaitsForThePass)
{
	fGroup->BeginPass();
	roMediaFrame* frame = take(kOwnerA);
	fGroup->EndPass();

	fGroup->BeginPass();
	std::mutex lock;
	std::condition_variable changed;
	bool started = false;
	bool released = false;
	std::thread consumer([&] {
		{
			std::lock_guard<std::mutex> hold(lock);
			started = true;
		}
		changed.notify_all();
		// Called without holding the mutex. Otherwise the main thread could not return from its
		// wait to end the pass, and both threads would hang.
		fGroup->ReleaseFrame(frame, false);
		{
			std::lock_guard<std::mutex> hold(lock);
			released = true;
		}
		changed.notify_all();
	});
	{
		std::unique_lock<std::mutex> hold(lock);
		ASSERT_TRUE(changed.wait_for(hold, 5s, [&] { return started; }));
		// Running into the timeout is the expected result here, since the pass is still open.
		EXPECT_FALSE(changed.wait_for(hold, 200ms, [&] { return released; }));
	}
	EXPECT_TRUE(frame->IsHeld());
	fGroup->EndPass();
	{
		std::unique_lock<std::mutex> hold(lock);
		EXPECT_TRUE(changed.wait_for(hold, 5s, [&] { return released; }));
	}
	// The thread captures locals by reference, so it must finish before they go out of scope.
	consumer.join();
	fGroup->BeginPass();
	EXPECT_FALSE(frame->IsHeld());
	fGroup->EndPass();
}

}  // namespace
