// The motion panel inside the shot editor window: the popup table, what
// the switches store, apply-to-all with undo, and the dirty document.
#include <gtest/gtest.h>

#include "bShotAccessors.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoseMotionGlass.h"
#include "qoseWindowGlass.h"
#include "qoseWindowKit.h"
#include "roObjectAccessor.h"
#include "roPlatform.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

// Checks how the motion panel turns its switches and position pop-ups into one rectangle stored on
// a channel. Left and top hold the edge masks for the in and out positions, right and bottom the
// option bits for in and out. The fixture opens the window on a text shot and finds the panel; the
// tests then act through the window's views and read the rectangle back from the channel. A
// channel whose four values are all defaults holds no rectangle, so the tests check its presence
// as well as its numbers.
constexpr zVarID kVarBuild = 'soBl';

TEST(qoseMotionTables, PopupIndexesAndEdgeMasksMapBothWays)
{
	// The position in the array is the pop-up index. Index 4 is the default, and its mask combines
	// the four single ones: 16 + 256 + 64 + 4 = 340. The last four each combine two, such as 272 =
	// 256 + 16.
	const int32_t kMasks[] = {16, 256, 64, 4, 340, 272, 320, 20, 68};
	for (int32_t index = 0; index < 9; index++) {
		EXPECT_EQ(qosePanelGlass::EdgeMaskFromIndex(index), kMasks[index]);
		EXPECT_EQ(qosePanelGlass::IndexFromEdgeMask(kMasks[index]), index);
	}
	const struct {
		int32_t index;
		int32_t mask;
	} kOutside[] = {{-1, 340}, {9, 340}, {1000, 340}};
	for (const auto& c : kOutside)
		EXPECT_EQ(qosePanelGlass::EdgeMaskFromIndex(c.index), c.mask) << c.index;
	// A mask must match a table entry exactly: 341 contains all the bits of 340 but still falls
	// back to index 4.
	for (int32_t mask : {0, 5, 341, -1})
		EXPECT_EQ(qosePanelGlass::IndexFromEdgeMask(mask), 4) << mask;
}

class qoseMotionGlassTest : public qoseWindowFixture {
protected:
	// A fatal failure here keeps the test body from running, so the tests can use the panel
	// pointer without checking it.
	void SetUp() override
	{
		Open(roPlatform::kVideoGroupMemory, false, 'text');
		ASSERT_EQ(fGlass->SelectedTab(), 1);
		fMotion = dynamic_cast<qoseMotionGlass*>(fGlass->Panel(qosePanel::kMotion));
		ASSERT_NE(fMotion, nullptr);
	}
	// The build rectangle of the channel's record, and whether it holds one.
	bool Build(bChannelAccessor* channel, zRect* out)
	{
		// Presence is read from the raw record and the rectangle through the accessor, which is
		// asked even when nothing is stored. The channel's lock is released before the theater's
		// is taken, so the two are not nested here.
		roObjectBuildAccessor object;
		zRecord* record = channel->LockRead();
		const bool has = record != nullptr && record->ExistsID(kVarBuild);
		channel->UnlockRead();
		channel->GetObjectBuildAccessor(&object);
		fSession->Document()->Theater()->LockRead();
		*out = object.GetBuildRect();
		fSession->Document()->Theater()->UnlockRead();
		return has;
	}
	// Passes false throughout, so it finds the existing text layer and channel and fails if they
	// are absent. A failed ASSERT leaves just this helper, not the calling test.
	void TextChannel(bChannelAccessor* channel)
	{
		bShotAccessor shot;
		AttachShot(&shot, fShotEvent);
		bLayerAccessor layer;
		ASSERT_EQ(shot.find_layer(&layer, kLayerText, false), 0);
		ASSERT_EQ(layer.FindChannelA(channel, false), 0);
	}

	qoseMotionGlass* fMotion = nullptr;  // the sash's
};

TEST_F(qoseMotionGlassTest, AllSwitchesOffInPlaceStoresZeroOptionsAndFadeBackIsTheDefault)
{
	bChannelAccessor channel;
	TextChannel(&channel);
	zRect build;
	EXPECT_FALSE(Build(&channel, &build));
	// The fallback is the opposite of the expected value, so a view with no value fails instead of
	// passing by accident.
	EXPECT_TRUE(fWindow->View("motion_fade_in")->AsBool(kRukValue, false)) << "fading is the default";
	EXPECT_EQ(fWindow->View("motion_position_in")->AsInt32(kRukSelected, -1), 4);

	fWindow->UserSetsInt32("motion_fade_in", kRukValue, 0);
	fWindow->UserSetsInt32("motion_fade_out", kRukValue, 0);
	// Zero options differ from the default fade, so the rectangle has to be stored although both
	// positions are still 340.
	ASSERT_TRUE(Build(&channel, &build));
	EXPECT_EQ(build.left, 340);
	EXPECT_EQ(build.top, 340);
	EXPECT_EQ(build.right, 0);
	EXPECT_EQ(build.bottom, 0);
	EXPECT_TRUE(fSession->Document()->IsDirty()) << "an edit marks the document";

	fWindow->UserSetsInt32("motion_position_out", kRukSelected, 5);
	fWindow->UserSetsInt32("motion_spin_in", kRukValue, 1);
	ASSERT_TRUE(Build(&channel, &build));
	EXPECT_EQ(build.top, 272);
	// Fade in is still off, so the in options equal the spin bit alone.
	EXPECT_EQ(build.right, int32_t(qoseMotionGlass::kSpin));

	// The rectangle disappears after the last of these steps, when both positions are back at 340
	// and both option sets hold just fade.
	fWindow->UserSetsInt32("motion_position_out", kRukSelected, 4);
	fWindow->UserSetsInt32("motion_spin_in", kRukValue, 0);
	fWindow->UserSetsInt32("motion_fade_in", kRukValue, 1);
	fWindow->UserSetsInt32("motion_fade_out", kRukValue, 1);
	EXPECT_FALSE(Build(&channel, &build)) << "the default is stored as no value";
}

// Apply-to-all reaches every channel of every layer and joins the undo
// step of the change before it.
TEST_F(qoseMotionGlassTest, ApplyToAllWritesEveryChannelAndUndoesWithTheChangeBefore)
{
	bShotAccessor shot;
	AttachShot(&shot, fShotEvent);
	bLayerAccessor main;
	bLayerAccessor text;
	bChannelAccessor channel;
	ASSERT_EQ(shot.find_layer(&main, kLayerOverlay, true), 0);
	for (int32_t number = 1; number <= 3; number++)
		ASSERT_EQ(main.find_channel(&channel, number, true), 0);
	ASSERT_EQ(shot.find_layer(&text, kLayerText, false), 0) << "the text tab made it";
	ASSERT_EQ(text.FindChannelA(&channel, false), 0);
	bShotAccessor layersSeen;
	AttachShot(&layersSeen, fShotEvent);

	// This edits the text channel alone, giving it fade and scale as out options; the command then
	// copies that to the three overlay channels.
	fWindow->UserSetsInt32("motion_scale_out", kRukValue, 1);
	EXPECT_TRUE(fMotion->HandleCommand("cmd_apply_to_all"));
	fWindow->Pump();

	int32_t written = 0;
	bLayerAccessor layer;
	// Both loops end at the first index the accessor refuses, so no layer or channel count is
	// needed.
	for (int32_t i = 0; layersSeen.LayerAt(&layer, i) == 0; i++)
		for (int32_t j = 0; layer.ChannelAt(&channel, j) == 0; j++) {
			zRect build;
			if (Build(&channel, &build) && build.bottom == int32_t(qoseMotionGlass::kFade | qoseMotionGlass::kScale))
				written++;
		}
	EXPECT_EQ(written, 4) << "three main channels and the text channel";

	EXPECT_TRUE(fGlass->HandleCommand("cmd_undo"));
	fWindow->Pump();
	// One undo must clear the text channel too, whose change came before the command; a separate
	// step would leave its rectangle behind.
	for (int32_t i = 0; layersSeen.LayerAt(&layer, i) == 0; i++)
		for (int32_t j = 0; layer.ChannelAt(&channel, j) == 0; j++) {
			zRect build;
			EXPECT_FALSE(Build(&channel, &build)) << "layer " << i << " channel " << j;
		}
	EXPECT_FALSE(fWindow->View("motion_scale_out")->AsBool(kRukValue, true));
}

}  // namespace
