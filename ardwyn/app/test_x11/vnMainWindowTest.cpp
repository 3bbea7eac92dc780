/*
 * Drives the main window against a test X server with two 1024 by 768 displays and checks that
 * popups, text fields, focus and captured pixels agree. The fixture builds a fresh model and
 * window for each test, and the tests then call the window's handlers directly instead of sending
 * input events. A choice goes from a popup through its handler into the model's focus, and the
 * tests read it back both from the widgets and from the model. Code that touches the focus or the
 * snapshot source without going through the window takes the model's lock first.
 */
#include "x11TestServer.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "vnAppTestWorld.h"
#include "vnMainWindow.h"
#include "vnPresenterModel.h"
#include "vnSnapshotBuffer.h"
#include "xRef.h"

namespace {

// The window as start-up leaves it: the presets on the first display
// (RIGHT, away from the origin), "Full Screen" chosen.
class vnMainWindowTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The order matters: the displays must be in the model and one of them selected before the
		// window is built on it and its popups are filled.
		VN_REQUIRE_WORLD();
		fModel = std::make_unique<vnPresenterModel>(vnAppTestWorld::DisplayName());
		ASSERT_EQ(fModel->AddDisplays(), 0);
		fModel->SelectFirstDisplay();
		fWindow = std::make_unique<vnMainWindow>(*fModel);
		fWindow->FillDevicePopup();
		fWindow->UpdateSelectionPopup();
	}
	void choose_preset(const char* title)
	{
		// findText answers -1 for an unknown title. The fatal assertion then leaves only this
		// helper, so the calling test goes on with the preset it had.
		const int index = fWindow->SelectPopup()->findText(title);
		ASSERT_GE(index, 0) << title;
		fWindow->SelectPopup()->setCurrentIndex(index);
		fWindow->SelectChanged(index);
	}
	// The rectangle stored in the current preset, before the focus centres or limits it.
	// Focus().Rect() gives the resulting one.
	zRect current_rect() { return fModel->Focus().FocusRect()->Current().rect; }

	std::unique_ptr<vnPresenterModel> fModel;
	// Declared after the model it refers to, so it is destroyed first.
	std::unique_ptr<vnMainWindow> fWindow;
};

TEST_F(vnMainWindowTest, DisplaysAreListedWithUniqueNumbersAndTheirOwnScreens)
{
	ASSERT_EQ(fModel->DeviceCount(), 2);
	const zRecord& devices = fModel->Devices();
	EXPECT_STREQ(devices.Child(0)->AsCString("title", ""), "RIGHT");
	EXPECT_STREQ(devices.Child(1)->AsCString("title", ""), "LEFT");
	EXPECT_EQ(devices.Child(1)->AsInt32("device_index", -1), 1);
	EXPECT_NE(devices.Child(0)->AsInt32("NSScreenNumber", 0), devices.Child(1)->AsInt32("NSScreenNumber", 0));
	// 0 is also the fallback for a missing field, so this proves that the number is really there.
	EXPECT_NE(devices.Child(0)->AsInt32("NSScreenNumber", 0), 0);

	QStringList items;
	// The empty entry counts as an index too, which puts "Window" at 3. Other tests reach it as
	// count() - 1.
	for (int i = 0; i < fWindow->DevicePopup()->count(); ++i)
		items << fWindow->DevicePopup()->itemText(i);
	EXPECT_EQ(items, QStringList({ "RIGHT", "LEFT", "", "Window" }));
	EXPECT_EQ(fModel->CurrentScreen()->geometry(), QRect(1024, 0, 1024, 768));
	fWindow->DeviceChanged(1);
	EXPECT_EQ(fModel->CurrentScreen()->geometry(), QRect(0, 0, 1024, 768));
	EXPECT_EQ(fModel->Focus().FocusRect()->MaximumRect(), vnAppTestWorld::kLeft);
}

// Each row that appears or goes moves the bottom edge by one row.
TEST_F(vnMainWindowTest, ControlsShowAndHideWithTheFocusAndTheWindowFollows)
{
	const int base = fWindow->height();
	// isHidden reads the widget's own flag, whereas isVisible would also be false whenever a
	// parent is not shown.
	EXPECT_TRUE(fWindow->WidthField()->isHidden());
	EXPECT_TRUE(fWindow->RegionButton()->isHidden());
	EXPECT_TRUE(fWindow->WindowPopup()->isHidden());

	struct Step { const char* name; std::function<void()> act; bool sizes, region, windows; int rows; };
	// The steps build on each other. From "custom size" to "region" one row goes as another comes,
	// so the height stays at base plus one row.
	const Step kSteps[] = {
		{ "custom size", [&] { choose_preset("Custom, Centered"); }, true, false, false, 1 },
		{ "region", [&] { choose_preset("Select Screen Region"); }, false, true, false, 1 },
		{ "fixed size", [&] { choose_preset("800x600, Centered"); }, false, false, false, 0 },
		{ "a window", [&] { fWindow->DeviceChanged(fWindow->DevicePopup()->count() - 1); }, false, false, true, 1 },
		{ "back to a display", [&] { fWindow->DeviceChanged(0); }, false, false, false, 0 },
	};
	for (const Step& step : kSteps) {
		SCOPED_TRACE(step.name);
		step.act();
		EXPECT_EQ(!fWindow->WidthField()->isHidden(), step.sizes);
		EXPECT_EQ(!fWindow->RegionButton()->isHidden(), step.region);
		EXPECT_EQ(!fWindow->WindowPopup()->isHidden(), step.windows);
		// Measured from the starting height, not from the previous step, so an error left by one
		// step cannot pass as the new normal.
		EXPECT_EQ(fWindow->height(), base + step.rows * vnMainWindow::kRowHeight);
	}
}

TEST_F(vnMainWindowTest, ChoosingWindowFocusesTheFirstWindowOfTheFirstApplication)
{
	fWindow->DeviceChanged(fWindow->DevicePopup()->count() - 1);
	EXPECT_EQ(fModel->Focus().Focused(), vnFocusManager::kModeWindow);
	// -1 means no fixed device: the focus chooses it.
	EXPECT_EQ(fModel->Snapshot().CurrentDeviceIndex(), -1);
	EXPECT_EQ(fWindow->SelectPopup()->currentText(), "Viewer");
	EXPECT_EQ(fWindow->SelectLabel()->text(), "Application:");
	ASSERT_EQ(fWindow->WindowPopup()->count(), 2);
	EXPECT_EQ(fWindow->WindowPopup()->currentText(), "Notes");
	zRect rect;
	ASSERT_EQ(fModel->Focus().Rect(rect), 0);
	// The right and bottom edges are inclusive: 100 to 399 is 300 pixels wide.
	EXPECT_EQ(rect, zRect(100, 100, 399, 299));

	fWindow->WindowPopup()->setCurrentIndex(1);
	fWindow->WindowChanged(1);
	ASSERT_EQ(fModel->Focus().Rect(rect), 0);
	EXPECT_EQ(rect, zRect(1100, 200, 1499, 499));
}

// A window manager that starts after the presenter: the source popup got no
// "Window" item at start-up, and a window chosen elsewhere (the remote
// menus) brings it.
TEST_F(vnMainWindowTest, AWindowChosenElsewhereIsShownThoughStartUpOfferedNoWindows)
{
	fWindow->DevicePopup()->clear();
	fWindow->DevicePopup()->addItems({ "RIGHT", "LEFT" });
	{
		zCriticalLocker hold(fModel->Lock());
		zRecord applications;
		fModel->Focus().FocusWindow()->Applications(applications);
		ASSERT_EQ(applications.ChildCount(), 1);
		zRecord windows;
		ASSERT_EQ(fModel->Focus().FocusWindow()->WindowsForApplication(*applications.Child(0), windows), 0);
		// The second window is taken because choosing "Window" in the popup would focus the first,
		// and the two must be told apart.
		fModel->Focus().FocusWindow()->FocusOnWindow(*applications.Child(0), *windows.Child(1));
		fModel->Focus().SetFocus(vnFocusManager::kModeWindow);
	}
	fWindow->GuiFillFromFocusManager();
	EXPECT_EQ(fWindow->DevicePopup()->currentText(), "Window");
	EXPECT_EQ(fWindow->SelectPopup()->currentText(), "Viewer");
	EXPECT_EQ(fWindow->WindowPopup()->currentText(), "Chart");

	// The item now works as if start-up had made it.
	fWindow->DeviceChanged(0);
	EXPECT_EQ(fModel->Focus().Focused(), vnFocusManager::kModeRect);
	fWindow->DeviceChanged(fWindow->DevicePopup()->count() - 1);
	EXPECT_EQ(fModel->Focus().Focused(), vnFocusManager::kModeWindow);
	// Two displays, the empty entry and "Window": the item was added once and not again by the
	// later changes.
	EXPECT_EQ(fWindow->DevicePopup()->count(), 4);
}

TEST_F(vnMainWindowTest, CustomSizesAreCutToTheDisplay)
{
	choose_preset("Custom, Centered");
	struct SizeCase { const char* width; const char* height; int32_t expectedWidth; int32_t expectedHeight; };
	// Each side is judged by itself: a width of 0 becomes the display's 1024 while the height of
	// 100 stays. A side of 1 also counts as unset.
	const SizeCase kCases[] = {
		{ "0", "100", 1024, 100 },
		{ "1", "1", 1024, 768 },
		{ "5000", "9000", 1024, 768 },
		{ "300", "200", 300, 200 },
	};
	for (const SizeCase& c : kCases) {
		SCOPED_TRACE(c.width);
		fWindow->WidthField()->setText(c.width);
		fWindow->HeightField()->setText(c.height);
		fWindow->WidthOrHeightChanged();
		EXPECT_EQ(fWindow->WidthField()->text().toInt(), c.expectedWidth);
		EXPECT_EQ(fWindow->HeightField()->text().toInt(), c.expectedHeight);
		zRect focus;
		ASSERT_EQ(fModel->Focus().Rect(focus), 0);
		EXPECT_EQ(focus.Width(), c.expectedWidth);
		EXPECT_EQ(focus.Height(), c.expectedHeight);
		EXPECT_GE(focus.left, 1024) << "centred on RIGHT";
	}
}

// The selector measures from the bottom-left of its display; the focus is
// global. RIGHT lies 1024 pixels away from the origin.
TEST_F(vnMainWindowTest, RegionsTravelBetweenTheSelectorAndGlobalCoordinates)
{
	choose_preset("Select Screen Region");
	fWindow->SelectRegionPressed();
	// Used again after the second press below, so the window has to keep the same selector object.
	vnRegionSelector* selector = fWindow->RegionSelector();
	ASSERT_NE(selector, nullptr);
	EXPECT_EQ(selector->Screen()->geometry(), QRect(1024, 0, 1024, 768));
	// The whole display is offered as 800 × 600 in its middle.
	EXPECT_EQ(selector->Selection(), QRectF(112, 84, 800, 600));

	struct RegionCase { const char* name; QRectF drawn; zRect expected; };
	// Order matters, as the cancel must leave the third result in place. In the first case left is
	// 1024 + 600 = 1624, and the width of 301 becomes 302, so right is 1925. Bottom is 767 - 50 =
	// 717 and top is 717 - 199 = 518.
	const RegionCase kCases[] = {
		{ "an odd width grows to even", QRectF(600, 50, 301, 200), zRect(1624, 518, 1925, 717) },
		{ "an odd height stays", QRectF(0, 0, 300, 201), zRect(1024, 567, 1323, 767) },
		{ "fractions are cut", QRectF(10.7, 20.9, 100.5, 50.2), zRect(1034, 698, 1133, 747) },
		{ "a cancel changes nothing", QRectF(0, 0, 0, 0), zRect(1034, 698, 1133, 747) },
	};
	for (const RegionCase& c : kCases) {
		SCOPED_TRACE(c.name);
		fWindow->RegionSelectionComplete(selector, c.drawn);
		EXPECT_EQ(current_rect(), c.expected);
	}
	// The stored region is offered again where it was drawn.
	fWindow->SelectRegionPressed();
	EXPECT_EQ(selector->Selection(), QRectF(10, 20, 100, 50));
}

TEST_F(vnMainWindowTest, ARegionDrawnOnTheSecondMonitorIsCapturedThere)
{
	vnAppTestWorld::RepaintPattern();
	choose_preset("Select Screen Region");
	// No selector is passed, yet the region must still land on RIGHT, the current display.
	fWindow->RegionSelectionComplete(nullptr, QRectF(600, 50, 301, 200));
	xRef<vnSnapshotBuffer> frame;
	zRect read;
	{
		zCriticalLocker hold(fModel->Lock());
		// Four zero insets keep the whole focus rectangle.
		ASSERT_EQ(fModel->Snapshot().Grab(frame.Out(), zRect(0, 0, 0, 0), &read), 0);
	}
	ASSERT_TRUE(frame);
	EXPECT_EQ(read, zRect(1624, 518, 1925, 717));
	ASSERT_EQ(frame->Width(), 302);
	ASSERT_EQ(frame->Height(), 200);
	// Rows bottom-up: the first row is the region's bottom row.
	for (const auto& [x, row] : { std::pair{ 0, 0 }, std::pair{ 301, 0 }, std::pair{ 150, 199 } }) {
		// Rows are stepped by RowBytes, which need not equal the width times 4.
		const uint8_t* p = frame->Data() + size_t(row) * size_t(frame->RowBytes()) + size_t(x) * 4;
		// The bytes lie in the order blue, green, red; the fourth is ignored.
		const uint32_t got = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
		// Row 0 is y 717 and row 199 is y 518. Column 301 is the one added to make the width even.
		EXPECT_EQ(got, x11PatternPixel(1624 + x, 717 - row)) << x << "," << row;
	}
}

TEST_F(vnMainWindowTest, PauseTogglesTheCaptureAndItsTitle)
{
	EXPECT_EQ(fWindow->MuteButton()->text(), "Pause");
	// The title names what the next click will do, not the present state.
	fWindow->MuteClicked();
	EXPECT_TRUE(fModel->Snapshot().IsMuted());
	EXPECT_EQ(fWindow->MuteButton()->text(), "Resume");
	fWindow->MuteClicked();
	EXPECT_FALSE(fModel->Snapshot().IsMuted());
	EXPECT_EQ(fWindow->MuteButton()->text(), "Pause");
}

}  // namespace
