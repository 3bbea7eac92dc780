/*
 * Checks how a queued source passes frames from a producer to a consumer, recycles them and tells
 * listeners of changes. The producer side writes a mark into the first byte of a free entry and
 * queues it; the consumer side takes a ready entry and reads the mark back, so the marks show
 * which frames survived and in what order. The fixture keeps the consumer's entry between takes,
 * because the next take trades it for a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roQueuedSourceRenderer.h"
#include "roTestFormats.h"

namespace {

struct Notice {
	char kind;  // 'f' flow, 'a' aspect
	int32_t mask;
	int32_t state;
	float ratio;
};

class RecordingListener : public roDataFlowListener {
public:
	RecordingListener(int32_t id, std::vector<Notice>* log) : roDataFlowListener(id), fLog(log) {}
	void DataFlowChanged(int32_t mask, int32_t state) override { fLog->push_back({ 'f', mask, state, 0 }); }
	void AspectRatioChanged(float ratio) override { fLog->push_back({ 'a', 0, 0, ratio }); }

private:
	// Borrowed from the test, so the log must outlive the last notice sent to this listener.
	std::vector<Notice>* fLog;
};

class TestSource : public roQueuedSourceRenderer {
public:
	explicit TestSource(roBufferGroup* group) : roQueuedSourceRenderer(3, group, 3) {}
	uint32_t Type() override { return 'Tqsr'; }
};

// A source on its own group, with a helper that fills one frame with a mark
// the consumer can recognise.
class roQueuedSourceRendererTest : public ::testing::Test {
protected:
	~roQueuedSourceRendererTest() override
	{
		// Goes first, while the source that handed the entry out still exists. In a test that took
		// no frame, fCurrent is null here.
		fSource->ReleaseCurrentFrame(fCurrent);
		fSource->Release();
		fGroup->Release();
	}

	bool fill(const moMediaRecord& format, uint8_t mark)
	{
		roQueuedSourceRenderer::Entry* entry = nullptr;
		if (!fSource->AcquireFreeFrame(format, entry))
			return false;
		auto* pixels = static_cast<uint8_t*>(entry->frame->LockPixels());
		pixels[0] = mark;
		entry->frame->UnlockPixels();
		fSource->QueueFrame(entry, true);
		EXPECT_EQ(entry, nullptr);
		return true;
	}
	// Returns the mark, 0 to 255, or -1 when no ready frame has this format. fCurrent goes in as
	// the old entry and comes out as the new one.
	int take(const moMediaRecord& format)
	{
		if (!fSource->TakeReadyFrame(format, fCurrent, true))
			return -1;
		auto* pixels = static_cast<uint8_t*>(fCurrent->frame->LockPixelsForRead());
		const int mark = pixels[0];
		fCurrent->frame->UnlockPixelsForRead();
		return mark;
	}

	roBufferGroup* fGroup = new roBufferGroup;
	TestSource* fSource = new TestSource(fGroup);
	roQueuedSourceRenderer::Entry* fCurrent = nullptr;
	moMediaRecord fSmall = video_format(8, 8, 32);
	moMediaRecord fLarge = video_format(16, 8, 64);
};

TEST_F(roQueuedSourceRendererTest, PoolWithoutConsumerOverwritesTheNewestReadyFrame)
{
	for (uint8_t mark = 1; mark <= 5; mark++)
		ASSERT_TRUE(fill(fSmall, mark));
	// Frames 1 and 2 kept their places; 3 was overwritten by 4, then by 5.
	EXPECT_EQ(take(fSmall), 1);
	EXPECT_EQ(take(fSmall), 2);
	EXPECT_EQ(take(fSmall), 5);
	EXPECT_EQ(take(fSmall), -1);
	EXPECT_EQ(fGroup->FrameCount(), 3);
}

TEST_F(roQueuedSourceRendererTest, ShownFramesComeBackFreeAfterRecycling)
{
	ASSERT_TRUE(fill(fSmall, 1));
	ASSERT_TRUE(fill(fSmall, 2));
	EXPECT_EQ(take(fSmall), 1);
	EXPECT_EQ(take(fSmall), 2);  // frame 1 is pending now
	fSource->RecyclePending();
	// Frame 2 is still the consumer's, so two places are free: 3 and 4 fill them, then 5 and 6
	// each overwrite the newest. That leaves 3 as the oldest.
	for (uint8_t mark = 3; mark <= 6; mark++)
		ASSERT_TRUE(fill(fSmall, mark));
	EXPECT_EQ(fGroup->FrameCount(), 3);  // the recycled frame was reused
	EXPECT_EQ(take(fSmall), 3);
}

TEST_F(roQueuedSourceRendererTest, SizeChangeFlushesTheOldFrames)
{
	ASSERT_TRUE(fill(fSmall, 1));
	ASSERT_TRUE(fill(fSmall, 2));
	EXPECT_EQ(take(fSmall), 1);
	ASSERT_TRUE(fill(fLarge, 7));
	EXPECT_EQ(take(fSmall), -1);
	EXPECT_EQ(take(fLarge), 7);
	// The consumer's old small frame was released, not parked as pending.
	fSource->RecyclePending();
	// The consumer holds 7, which leaves two places: 8 keeps the first, while 9 to 12 share the
	// second.
	for (uint8_t mark = 8; mark <= 12; mark++)
		ASSERT_TRUE(fill(fLarge, mark));
	EXPECT_EQ(take(fLarge), 8);
}

TEST_F(roQueuedSourceRendererTest, NoGroupNoFrames)
{
	roQueuedSourceRenderer::Entry* entry = nullptr;
	auto* orphan = new TestSource(nullptr);
	EXPECT_FALSE(orphan->AcquireFreeFrame(fSmall, entry));
	EXPECT_FALSE(orphan->TakeReadyFrame(fSmall, entry, true));
	EXPECT_EQ(entry, nullptr);
	orphan->Release();
}

TEST_F(roQueuedSourceRendererTest, ListenersHearStateAndAspectChanges)
{
	std::vector<Notice> log;
	fSource->SetDataFlowState(2);
	fSource->AddListener(new RecordingListener(11, &log));
	ASSERT_EQ(log.size(), 1u);  // told at once, before AddListener returned
	EXPECT_EQ(log[0].kind, 'f');
	EXPECT_EQ(log[0].mask, 3);
	EXPECT_EQ(log[0].state, 2);

	fSource->SetDataFlowState(2);
	fSource->SetAspectRatio(1.5f);
	fSource->SetAspectRatio(1.5f);
	fSource->SetDataFlowState(0);
	fSource->SetAspectRatio(NAN);
	fSource->SetAspectRatio(NAN);
	// One notice on joining, one for 1.5, one for state 0 and two for NAN: a repeated value is
	// silent, but NAN never equals itself, so setting it again counts as a change.
	ASSERT_EQ(log.size(), 5u);
	EXPECT_EQ(log[1].kind, 'a');
	EXPECT_EQ(log[1].ratio, 1.5f);
	EXPECT_EQ(log[2].state, 0);
	EXPECT_TRUE(std::isnan(log[3].ratio));
	EXPECT_TRUE(std::isnan(log[4].ratio));
}

TEST_F(roQueuedSourceRendererTest, RemoveListenerByID)
{
	std::vector<Notice> log;
	fSource->AddListener(new RecordingListener(11, &log));
	fSource->AddListener(new RecordingListener(12, &log));
	// An unknown ID gives null; a known one hands the listener back to the caller, who must delete
	// it.
	EXPECT_EQ(fSource->RemoveListener(99), nullptr);
	roDataFlowListener* removed = fSource->RemoveListener(11);
	ASSERT_NE(removed, nullptr);
	EXPECT_EQ(removed->ListenerID(), 11);
	delete removed;
	log.clear();
	fSource->SetDataFlowState(1);
	EXPECT_EQ(log.size(), 1u);  // only listener 12 is left; it is deleted with the source
}

TEST_F(roQueuedSourceRendererTest, InterfaceForwardsToTheRenderer)
{
	roXIDataFlowNotification* notification = nullptr;
	ASSERT_EQ(fSource->QueryInterface(kroXIDataFlowNotification, reinterpret_cast<void**>(&notification)), 0);
	std::vector<Notice> log;
	notification->AddListener(new RecordingListener(5, &log));
	EXPECT_EQ(log.size(), 1u);
	delete notification->RemoveListener(5);
	notification->Release();
	roRenderer* shared = fSource->Acquire();
	// Sharing here means another reference to the same object, given back by the Release() below;
	// the PDF renderer's Acquire() returns a separate object instead.
	EXPECT_EQ(shared, fSource);
	shared->Release();
}

}  // namespace
