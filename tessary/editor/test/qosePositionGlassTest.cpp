// The position panel: alignment presets, the crop fields and sliders, the
// opacity label, drags in the preview, borders and the dirty document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bFakeApp.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "eKeyBoard.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "eSashTestKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qosePositionGlass.h"
#include "qoseWindowGlass.h"
#include "qoseWindowKit.h"
#include "roObjectAccessor.h"
#include "roPlatform.h"
#include "roTheater.h"
#include "zRecord.h"
#include "zUndo.h"

namespace {

// Checks the position panel at three depths. The table tests call its static conversions with
// plain numbers and need no window. The fixture tests open an editor window on an in-memory
// theater, keep an accessor to channel A, and compare the object's position, rotation, scale and
// opacity after a preset, drag or command. The last test sends a drag through the preview view
// itself, so that it passes through notifications, the panel and the undo stack. Scene values are
// read and written under the theater's locks, which the fixture helpers take and release.
constexpr zVarID kTitle = 'titl';

// The limit for one side is the size less the opposite crop less one. For a width of 720 cropped
// by 700 that is 720 - 700 - 1 = 19, so 30 becomes 19, while 19 itself is left as it is. The
// slider works in fractions with the same limit: 0.6 of 100 takes 60 pixels, which leaves 100 - 60
// - 1 = 39 for a slider at 0.5 that would otherwise give 50.
TEST(qosePositionTables, CropFieldsAndSlidersStayOnePixelApart)
{
	// A typed crop that meets the opposite side keeps one pixel.
	EXPECT_EQ(qosePositionGlass::ClampTypedCrop(30, 700, 720), 19);
	EXPECT_EQ(qosePositionGlass::ClampTypedCrop(19, 700, 720), 19);
	EXPECT_EQ(qosePositionGlass::ClampTypedCrop(10, 0, 720), 10);
	// A slider against the opposite one.
	EXPECT_EQ(qosePositionGlass::CropOfSlider(0.5f, 0.6f, 100), 39);
	EXPECT_EQ(qosePositionGlass::CropOfSlider(0.25f, 0.5f, 100), 25);
	// A field shown on a slider.
	EXPECT_FLOAT_EQ(qosePositionGlass::SliderOfCrop(30, 700, 720), 19.0f / 720.0f);
	// Going back to the slider divides the clamped crop by the size, so 360 of 720 is 0.5.
	EXPECT_FLOAT_EQ(qosePositionGlass::SliderOfCrop(360, 0, 720), 0.5f);
	// A size of 0 must give 0 and not a division by zero.
	EXPECT_EQ(qosePositionGlass::SliderOfCrop(5, 0, 0), 0.0f) << "a picture of no size";
}

TEST(qosePositionTables, OpacityLabelTruncatesInSinglePrecision)
{
	const struct {
		float opacity;
		const char* label;
	} kCases[] = {{0.999f, "99%"}, {0.5f, "50%"}, {1.0f, "100%"}, {0.0f, "0%"}, {0.014f, "1%"}};
	for (const auto& c : kCases)
		EXPECT_STREQ(qosePositionGlass::PercentLabel(c.opacity).String(), c.label) << c.opacity;
}

// The first letter sets the vertical bits and the second the horizontal ones: T is 0x100, B is
// 0x004, L is 0x010, R is 0x040, and a centred axis has both bits of its pair. TL is thus 0x100 +
// 0x010 = 0x110. An unknown or absent letter counts as centred on its axis, so xL gives 0x104 +
// 0x010 = 0x114, and an empty or null string gives 0x154.
TEST(qosePositionTables, PresetLettersGiveTheEngineAlignment)
{
	const struct {
		const char* letters;
		uint32_t alignment;
	} kCases[] = {{"TL", 0x110}, {"TR", 0x140}, {"TC", 0x150}, {"BL", 0x014}, {"BR", 0x044}, {"CC", 0x154},
		{"xL", 0x114}, {"", 0x154}, {nullptr, 0x154}};
	for (const auto& c : kCases)
		EXPECT_EQ(qosePositionGlass::AlignmentOfLetters(c.letters), c.alignment)
			<< (c.letters != nullptr ? c.letters : "null");
}

class qosePositionGlassTest : public qoseWindowFixture {
protected:
	void SetUp() override
	{
		Open(roPlatform::kVideoGroupMemory);
		fPosition = dynamic_cast<qosePositionGlass*>(fGlass->Panel(qosePanel::kPosition));
		ASSERT_NE(fPosition, nullptr);
		bShotAccessor shot;
		AttachShot(&shot, fShotEvent);
		bLayerAccessor layer;
		ASSERT_EQ(shot.find_layer(&layer, kLayerOverlay, true), 0);
		ASSERT_EQ(layer.FindChannelA(&fChannel, true), 0);
	}
	roTheater* Theater() { return fSession->Document()->Theater(); }
	// Runs fn on channel A's object under the theater's write lock.
	template <class F>
	void WithObject(F fn)
	{
		// The accessor is fetched before the lock is taken, because a failed ASSERT returns from
		// this helper at once and would otherwise leave the theater locked. That return ends the
		// helper and not the test, so the caller goes on without fn having run.
		roObjectAccessor object;
		ASSERT_EQ(fChannel.GetObjectAccessor(&object), 0);
		Theater()->LockWrite();
		fn(object);
		Theater()->UnlockWrite();
	}

	qosePositionGlass* fPosition = nullptr;  // the sash's
	bChannelAccessor fChannel;
};

TEST_F(qosePositionGlassTest, PresetsAlignTheCroppedPictureWithTheFrameEdges)
{
	// 720 x 480: one pixel is 0.01 scene units at user scale 1.
	const struct {
		const char* letters;
		float scale;
		zRect crop;
		float offsetX, offsetY;
		float x, y;
	} kCases[] = {
		{"TL", 1.0f, zRect(0, 0, 0, 0), 0, 0, 0.0f, 0.0f},
		{"TL", 0.5f, zRect(0, 0, 0, 0), 0, 0, -1.8f, 1.2f},
		// Crop (20, 10, 40, 30) and the scene's object at (0.5, -0.25).
		{"TL", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.7f, 0.35f},
		{"TC", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.4f, 0.35f},
		{"TR", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.1f, 0.35f},
		{"CL", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.7f, 0.15f},
		{"CC", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.4f, 0.15f},
		{"CR", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.1f, 0.15f},
		{"BL", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.7f, -0.05f},
		{"BC", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.4f, -0.05f},
		{"BR", 1.0f, zRect(20, 10, 40, 30), 0.5f, -0.25f, -0.1f, -0.05f},
	};
	for (const auto& c : kCases) {
		// The frame is 7.2 by 4.8 units. At scale 0.5 the picture is 3.6 wide, so its centre sits
		// at -3.6 + 1.8 = -1.8 for a left alignment. With the crop, TL shifts the picture left by
		// the 20 cropped pixels (-0.2) and then subtracts the placement's 0.5, giving -0.7. TC
		// takes the mean of both sides, (-0.2 + 0.4) / 2 - 0.5 = -0.4. Vertically up is positive:
		// 0.1 + 0.25 = 0.35 at the top and -0.3 + 0.25 = -0.05 at the bottom.
		qoseGeometryInputs inputs;
		inputs.width = 720;
		inputs.height = 480;
		inputs.aspect = 1.5f;
		inputs.placement.positionX = c.offsetX;
		inputs.placement.positionY = c.offsetY;
		WithObject([&](roObjectAccessor& object) {
			object.SetUserScale(zFloatPoint(c.scale, c.scale));
			object.SetCropRect(c.crop);
			// This ASSERT returns from the lambda only, so WithObject still releases the lock and
			// the loop goes on with the next case.
			ASSERT_EQ(qosePositionGlass::ApplyPreset(&object,
						  qosePositionGlass::AlignmentOfLetters(c.letters), inputs),
				0);
			const zFloatPoint position = object.GetPosition();
			EXPECT_NEAR(position.x, c.x, 1e-5) << c.letters << " at " << c.scale;
			EXPECT_NEAR(position.y, c.y, 1e-5) << c.letters << " at " << c.scale;
		});
	}
}

TEST_F(qosePositionGlassTest, DragsMoveTurnOrScaleByTheirModifiers)
{
	const zRect view(0, 0, 719, 479);  // 100 pixels are one scene unit across
	// Each drag starts at (100, 100). Moving to (200, 110) is 100 pixels right and 10 down, hence
	// x + 1.0 and y - 0.1, since scene y grows upwards. The turn covers 90 pixels sideways and
	// gives -0.9 about y; shift drops the 3 pixels of vertical travel. Scaling by (50, 48) adds
	// 0.5 to x and 0.48 to y when the axes are free, whereas the kept ratio derives x from y as 2
	// * 1.48 = 2.96.
	const struct {
		const char* what;
		int32_t mods;
		zPoint to;
		zFloatPoint position, rotation, scale;
	} kCases[] = {
		// Mostly sideways with shift: y stays on the centre line.
		{"shift move", eKeyBoard::kShift, zPoint(200, 110), {1.0f, 0.0f}, {0, 0}, {2.0f, 1.0f}},
		{"plain move", 0, zPoint(200, 110), {1.0f, -0.1f}, {0, 0}, {2.0f, 1.0f}},
		// Sideways with option: a turn about the y axis only.
		{"option turn", eKeyBoard::kOption | eKeyBoard::kShift, zPoint(190, 103), {0, 0}, {0.0f, -0.9f},
			{2.0f, 1.0f}},
		// Command without shift keeps the 2 : 1 ratio of the start.
		{"command scale", eKeyBoard::kCommand, zPoint(150, 148), {0, 0}, {0, 0}, {2.96f, 1.48f}},
		{"command shift", eKeyBoard::kCommand | eKeyBoard::kShift, zPoint(150, 148), {0, 0}, {0, 0},
			{2.5f, 1.48f}},
	};
	for (const auto& c : kCases) {
		// The cases share one channel object, so each begins from a known state. The unequal scale
		// of 2 and 1 is what tells a kept ratio from a free one.
		WithObject([&](roObjectAccessor& object) {
			object.SetPosition(zFloatPoint(0, 0));
			object.SetRotation(zFloatPoint(0, 0));
			object.SetUserScale(zFloatPoint(2.0f, 1.0f));
		});
		// The drag state links the two calls: the begin record stores the start and the move is
		// measured against it. A fresh one per case keeps an earlier start out. The modifiers
		// travel with the move record, not with the begin record.
		qoseDragState drag;
		zRecord begin;
		begin.SetPoint(kRukTrackBegin, zPoint(100, 100));
		Theater()->LockWrite();
		qosePositionGlass::DragLayerObject(view, fSession->EditorModel(), nullptr, nullptr, &fChannel,
			&begin, &drag);
		zRecord move;
		move.SetPoint(kRukTrackPoint, c.to);
		move.SetInt32(kRukModifiers, c.mods);
		qosePositionGlass::DragLayerObject(view, fSession->EditorModel(), nullptr, nullptr, &fChannel,
			&move, &drag);
		Theater()->UnlockWrite();
		WithObject([&](roObjectAccessor& object) {
			EXPECT_NEAR(object.GetPosition().x, c.position.x, 1e-4) << c.what;
			EXPECT_NEAR(object.GetPosition().y, c.position.y, 1e-4) << c.what;
			EXPECT_NEAR(object.GetRotation().x, c.rotation.x, 1e-4) << c.what;
			EXPECT_NEAR(object.GetRotation().y, c.rotation.y, 1e-4) << c.what;
			EXPECT_NEAR(object.GetUserScale().x, c.scale.x, 1e-4) << c.what;
			EXPECT_NEAR(object.GetUserScale().y, c.scale.y, 1e-4) << c.what;
		});
	}
}

}  // namespace

namespace {

class qosePositionBorderTest : public qosePositionGlassTest {
protected:
	int32_t Border()
	{
		Theater()->LockRead();
		const int32_t border = fChannel.BorderAsset();
		Theater()->UnlockRead();
		return border;
	}
	void SetBorder(int32_t id)
	{
		Theater()->LockWrite();
		fChannel.SetBorderAsset(id);
		Theater()->UnlockWrite();
	}
	int32_t Starts() const
	{
		int32_t starts = 0;
		// Searching backwards from position 0 can match only at the start of the line, so this is
		// a prefix test.
		for (const std::string& line : fDialogLog)
			starts += line.rfind("start ", 0) == 0 ? 1 : 0;
		return starts;
	}

	bFakeApp fApp;
	// The log comes before fPlatform because members are constructed in this order and fPlatform
	// is built from it.
	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fPlatform{fDialogLog};
};

TEST_F(qosePositionBorderTest, NoneRemovesTheBorderAndMattesOffInPrefsOnlyAlert)
{
	const zRecord& menu = fPosition->BorderMenu();
	ASSERT_GE(menu.ChildCount(), 2);
	EXPECT_STREQ(menu.Child(0)->AsCString(kTitle, ""), "matte_none");
	EXPECT_STREQ(menu.Child(1)->AsCString(kTitle, ""), "---");

	// A border that differs from the ones picked below makes the change to 7 visible. The asset
	// number is the tail of the command's name.
	SetBorder(42);
	EXPECT_TRUE(fPosition->HandleCommand("cmd_qose_border_popup_7"));
	EXPECT_EQ(Border(), 7) << "multitexturing is on by default";
	EXPECT_EQ(Starts(), 0);

	bPrefsSection advanced;
	bPrefs(fApp.fPrefs).Advanced(advanced);
	// The panel consults the preference when a command arrives, so switching it off affects the
	// open window. The refused command still counts as handled and returns true.
	advanced.SetMultitexturing(false);
	EXPECT_TRUE(fPosition->HandleCommand("cmd_qose_border_popup_9"));
	EXPECT_EQ(Border(), 7) << "the border stays";
	EXPECT_EQ(Starts(), 1) << "an alert was shown";

	// Removing a border must work while multitexturing is still off.
	EXPECT_TRUE(fPosition->HandleCommand("cmd_qose_border_none"));
	EXPECT_EQ(Border(), 0);
	// No border is stored as a missing entry in the channel's record, not as an entry holding 0.
	zRecord* record = fChannel.LockRead();
	EXPECT_FALSE(record->ExistsID('soBD'));
	fChannel.UnlockRead();
}

TEST_F(qosePositionGlassTest, EveryKindOfEditMarksTheDocumentDirty)
{
	const struct {
		const char* what;
		std::function<void()> edit;
	} kEdits[] = {
		// A keyboard step on the slider: no track end follows.
		{"opacity", [&] { fWindow->UserSets("position_transparency", kRukValue, 0.25); }},
		{"tile", [&] { fWindow->UserSetsInt32("position_tile", kRukValue, 1); }},
		{"crop text", [&] { fWindow->UserSetsInt32("crop_text_left", kRukText, 0); }},
		{"crop slider", [&] { fWindow->UserSets("crop_slider_top", kRukValue, 0.1); }},
		{"flip", [&] { fPosition->HandleCommand("cmd_flip_x"); }},
		{"preset", [&] { fPosition->HandleCommand("cmd_pos_TL"); }},
		{"border", [&] { fPosition->HandleCommand("cmd_qose_border_none"); }},
	};
	for (const auto& e : kEdits) {
		// The flag is cleared before each edit, so that an earlier one cannot hide an edit that
		// fails to set it. The edits themselves add up on the same object and are checked together
		// after the loop.
		fSession->Document()->SetDirty(false);
		e.edit();
		EXPECT_TRUE(fSession->Document()->IsDirty()) << e.what;
	}
	WithObject([](roObjectAccessor& object) {
		EXPECT_FLOAT_EQ(object.GetOpacity(), 0.25f);
		EXPECT_EQ(object.GetDrawMode(), 2);
		EXPECT_NEAR(object.GetRotation().y, 3.1415927f, 1e-6) << "flipped about y";
	});
	EXPECT_STREQ(fWindow->View("position_trans_text")->AsCString(kTitle, ""), "25%");
}

}  // namespace

namespace {

// A drag in the preview as the view reports it: the start with its point
// and modifiers, then each move's point written silently and announced
// by its modifiers.
TEST_F(qosePositionGlassTest, ADragInThePreviewMovesChannelAWithOneUndoMark)
{
	eView* view = fWindow->View("preview_video_view");
	ASSERT_NE(view, nullptr);
	const zRect frame = view->Frame();
	const float width = float(frame.right - frame.left + 1);
	ASSERT_GT(width, 1.0f);
	// Opening the window may have left entries on the stack, and the count below must cover the
	// drag alone.
	fGlass->Undo()->MakeUndoEmpty();
	eSash* sash = fWindow->Sash();
	auto report = [&](bool begin, int32_t x, int32_t y) {
		sash->LockWrite();
		view->SuspendNotifications();
		if (begin)
			view->SetPoint(kRukTrackBegin, zPoint(x, y), kNotifyAlways);
		view->SetPoint(kRukTrackPoint, zPoint(x, y), begin ? kNotifyAlways : kNotifyNever);
		// The modifiers are 0 in each report, so the write asks for a notification explicitly
		// instead of relying on a changed value. Pump runs after the sash is unlocked and delivers
		// what was queued.
		view->SetUInt32(kRukModifiers, 0, kNotifyAlways);
		view->ResumeNotifications();
		sash->UnlockWrite();
		fWindow->Pump();
	};
	report(true, 40, 30);
	report(false, 60, 30);
	report(false, 80, 30);
	WithObject([&](roObjectAccessor& object) {
		// The view's width spans 7.2 scene units, and the drag runs from x = 40 to x = 80. In a
		// view 360 pixels wide that would be 40 * 7.2 / 360 = 0.8 units.
		EXPECT_NEAR(object.GetPosition().x, 40.0f * 7.2f / width, 0.05f) << "moved right by 40 pixels";
		EXPECT_NEAR(object.GetPosition().y, 0.0f, 1e-5f);
	});
	// The stack holds other entries between the marks, so its length says nothing here. One mark
	// for two moves means that a single undo takes back the whole drag.
	int32_t marks = 0;
	zList<zRecord*>& stack = fGlass->Undo()->UndoStack();
	for (uint32_t i = 0; i < stack.Count(); i++)
		marks += zUndo::IsMarkEntry(stack.ItemAt(i)) ? 1 : 0;
	EXPECT_EQ(marks, 1);
	EXPECT_TRUE(fSession->Document()->IsDirty());
}

}  // namespace
