/*
 * Drives a region selector with synthetic mouse and key events and checks the rectangles, cursors,
 * overlay windows and pixels that result. The fixture shows a fresh selector for each test, and a
 * recording delegate keeps what the selector reports. Tests write their points in view
 * coordinates, y upwards, which widget_point turns into the widget's. Rectangles and cursors are
 * checked right after the events, while fades need vnWaitFor, which runs the event loop meanwhile.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <vector>

#include "vnRegionSelector.h"
#include "vnRegionSelectorView.h"
#include "vnTestApplication.h"

namespace {

// Keeps the arguments of each call in order, so a test can count the reports as well as read them.
struct RecordingDelegate : vnRegionSelectorDelegate {
	void RegionSelectionComplete(vnRegionSelector* selector, const QRectF& selection) override
	{
		selectors.push_back(selector);
		selections.push_back(selection);
	}
	std::vector<vnRegionSelector*> selectors;
	std::vector<QRectF> selections;
};

// A selector shown on the display that is not at the origin, 800 x 600,
// with the selection (100, 100, 200, 100): knobs at x 100, 200, 300 and
// y 100, 150, 200 in view coordinates.
class vnRegionSelectorTest : public ::testing::Test {
protected:
	static constexpr QRectF kStart = QRectF(100, 100, 200, 100);

	void SetUp() override
	{
		// A fatal failure in SetUp keeps the test body from running, so the tests may use the
		// screen and the overlay unchecked.
		fScreen = vnTestScreen("side");
		ASSERT_NE(fScreen, nullptr);
		// The screen has to be set before Show, which makes no overlay without one.
		fSelector.SetScreen(fScreen);
		fSelector.SetDelegate(&fDelegate);
		fSelector.SetSelection(kStart);
		fSelector.Show();
		ASSERT_NE(fSelector.OverlayWindow(), nullptr);
		fView = fSelector.View();
	}

	// View coordinates (y upwards) to the widget's (y downwards).
	QPoint widget_point(QPointF viewPoint) const
	{
		// With a height of 600, view (100, 150) becomes widget (100, 450).
		return QPoint(int(viewPoint.x()), fView->height() - int(viewPoint.y()));
	}
	void drag(QPointF from, QPointF to)
	{
		QTest::mousePress(fView, Qt::LeftButton, Qt::NoModifier, widget_point(from));
		QTest::mouseMove(fView, widget_point((from + to) / 2));
		QTest::mouseMove(fView, widget_point(to));
		QTest::mouseRelease(fView, Qt::LeftButton, Qt::NoModifier, widget_point(to));
	}
	// A move with no button held: QTest would move the system cursor instead.
	void hover(QPointF at)
	{
		const QPointF local = widget_point(at);
		QMouseEvent event(QEvent::MouseMove, local, fView->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
			Qt::NoModifier);
		// sendEvent returns after the widget has handled the event, so the caller can check cursor
		// and knob at once.
		QCoreApplication::sendEvent(fView, &event);
	}
	bool fade_in_done() const
	{
		return fSelector.OverlayWindow() != nullptr && fSelector.OverlayWindow()->windowOpacity() > 0.99;
	}

	QScreen* fScreen = nullptr;
	// Declared before the selector and so destroyed after it: the pointer given to SetDelegate
	// stays good for the selector's whole life.
	RecordingDelegate fDelegate;
	vnRegionSelector fSelector;
	// Fetched once in SetUp; the tests rely on the selector keeping this same view when Show makes
	// a new overlay.
	vnRegionSelectorView* fView = nullptr;
};

TEST_F(vnRegionSelectorTest, CoversItsDisplayAwayFromTheOrigin)
{
	QWidget* window = fSelector.OverlayWindow();
	// In desktop coordinates the window starts at (1024, 200); the view inside it still starts at
	// (0, 0).
	EXPECT_EQ(window->geometry(), fScreen->geometry());
	EXPECT_EQ(window->screen(), fScreen);
	EXPECT_EQ(fView->geometry(), QRect(QPoint(0, 0), fScreen->size()));
	EXPECT_TRUE(window->windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
	EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
	EXPECT_TRUE(vnWaitFor([&] { return fade_in_done(); }));
}

struct DragCase {
	const char* name;
	QPointF from;
	QPointF to;
	QRectF result;
};
// Resizing keeps at least 24 x 24, moving keeps the size, and both stay within 800 x 600. So the
// left knob dragged to x 1000 stops at 800 - 24 = 776, and a move towards x 1200 stops at 800 -
// 200 = 600. In the last case the mouse goes from 105 to 95 and the left edge moves by the same
// -10, from 100 to 90, instead of jumping to the mouse.
const DragCase kDrags[] = {
	// The minimum rectangle keeps the old left edge; its bottom follows the mouse.
	{ "bottom-right knob past the top-left corner", { 300, 100 }, { 50, 250 }, { 100, 250, 24, 24 } },
	{ "left knob past the right edge", { 100, 150 }, { 400, 150 }, { 400, 100, 24, 100 } },
	{ "left knob past the display's right border", { 100, 150 }, { 1000, 150 }, { 776, 100, 24, 100 } },
	{ "top-right knob outwards", { 300, 200 }, { 350, 260 }, { 100, 100, 250, 160 } },
	{ "bottom-left knob to the display's corner", { 100, 100 }, { -40, -40 }, { 0, 0, 300, 200 } },
	{ "top knob onto a display above stops at the border", { 200, 200 }, { 200, 900 }, { 100, 100, 200, 500 } },
	{ "right knob onto a display beside stops at the border", { 300, 150 }, { 1200, 150 }, { 100, 100, 700, 100 } },
	{ "move", { 200, 150 }, { 230, 110 }, { 130, 60, 200, 100 } },
	{ "move beyond the right edge", { 200, 150 }, { 1200, 150 }, { 600, 100, 200, 100 } },
	{ "move beyond the bottom-left", { 200, 150 }, { -300, -300 }, { 0, 0, 200, 100 } },
	{ "click outside does nothing", { 600, 400 }, { 500, 300 }, { 100, 100, 200, 100 } },
	// Inside the selection, but on the left knob's square: resizes, not moves.
	{ "knob inside the selection wins", { 105, 150 }, { 95, 150 }, { 90, 100, 210, 100 } },
};

TEST_F(vnRegionSelectorTest, DragsGiveTheirRectangles)
{
	for (const DragCase& c : kDrags) {
		SCOPED_TRACE(c.name);
		// A drag leaves its result behind, so each case starts again from the same rectangle.
		fSelector.SetSelection(kStart);
		drag(c.from, c.to);
		EXPECT_EQ(fSelector.Selection(), c.result);
	}
}

TEST_F(vnRegionSelectorTest, EveryStepIsMeasuredFromTheClick)
{
	// Through the minimum and back: the left edge lands where the mouse
	// ends, as though the detour never happened.
	QTest::mousePress(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 100, 150 }));
	// At x 400 the selection is 24 wide from 400, its right edge at 424. Working on from that
	// rectangle would lose the old right edge, 300; measured from the click, the end at 60 gives
	// the width 300 - 60 = 240.
	for (double x : { 250.0, 400.0, 700.0, 350.0, 60.0 })
		QTest::mouseMove(fView, widget_point({ x, 150 }));
	QTest::mouseRelease(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 60, 150 }));
	EXPECT_EQ(fSelector.Selection(), QRectF(60, 100, 240, 100));
}

struct CursorCase {
	QPointF at;
	// 1 to 8 for a knob, 0 where there is none, be it inside or outside the selection.
	int knob;
	Qt::CursorShape shape;
};
// Sides first (left, right, top, bottom), then corners (top-left, top-right, bottom-left,
// bottom-right). Since y grows upwards, y 200 is the top edge.
const CursorCase kCursors[] = {
	{ { 100, 150 }, 1, Qt::SizeHorCursor },  { { 300, 150 }, 2, Qt::SizeHorCursor },
	{ { 200, 200 }, 3, Qt::SizeVerCursor },  { { 200, 100 }, 4, Qt::SizeVerCursor },
	{ { 100, 200 }, 5, Qt::SizeFDiagCursor }, { { 300, 200 }, 6, Qt::SizeBDiagCursor },
	{ { 100, 100 }, 7, Qt::SizeBDiagCursor }, { { 300, 100 }, 8, Qt::SizeFDiagCursor },
	{ { 150, 170 }, 0, Qt::OpenHandCursor },  { { 500, 400 }, 0, Qt::ArrowCursor },
};

TEST_F(vnRegionSelectorTest, HoverMarksTheKnobAndChoosesTheCursor)
{
	for (const CursorCase& c : kCursors) {
		SCOPED_TRACE(c.knob);
		hover(c.at);
		EXPECT_EQ(fView->SelectedCorner(), c.knob);
		EXPECT_EQ(fView->cursor().shape(), c.shape);
	}
}

TEST_F(vnRegionSelectorTest, MovingShowsTheClosedHandThenTheOpenHand)
{
	hover({ 150, 150 });
	// (150, 150) is inside the selection and 50 points from the nearest knobs, so the press starts
	// a move, not a resize.
	QTest::mousePress(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 150, 150 }));
	QTest::mouseMove(fView, widget_point({ 170, 150 }));
	EXPECT_EQ(fView->cursor().shape(), Qt::ClosedHandCursor);
	QTest::mouseRelease(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 170, 150 }));
	EXPECT_EQ(fView->cursor().shape(), Qt::OpenHandCursor);

	// Outside the selection a press takes nothing and the arrow stays.
	hover({ 500, 400 });
	// The move has shifted the selection to x 120 to 320, so this point is still outside.
	QTest::mousePress(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 500, 400 }));
	EXPECT_EQ(fView->cursor().shape(), Qt::ArrowCursor);
	QTest::mouseRelease(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 500, 400 }));
}

struct KeyCase {
	Qt::Key key;
	// Escape reports an empty rectangle, by which a delegate can tell a cancel from a selection.
	QRectF reported;
};
const KeyCase kKeys[] = {
	{ Qt::Key_Return, { 100, 100, 200, 100 } },
	{ Qt::Key_Enter, { 100, 100, 200, 100 } },
	{ Qt::Key_Escape, { 0, 0, 0, 0 } },
};

TEST_F(vnRegionSelectorTest, KeysReportAtOnceAndFadeOut)
{
	for (const KeyCase& c : kKeys) {
		SCOPED_TRACE(c.key);
		fDelegate.selections.clear();
		fSelector.Show();
		// Becomes null when the window is deleted, which is how the test sees the end of the
		// fade-out.
		QPointer<QWidget> window = fSelector.OverlayWindow();
		// A key without a meaning here: the count of exactly one below shows that it reported
		// nothing.
		QTest::keyClick(fView, Qt::Key_A);
		QTest::keyClick(fView, c.key);
		ASSERT_EQ(fDelegate.selections.size(), 1u);
		EXPECT_EQ(fDelegate.selections[0], c.reported);
		EXPECT_EQ(fDelegate.selectors[0], &fSelector);
		// Told before the fade-out ends; a repeated key reports nothing more.
		EXPECT_EQ(fSelector.OverlayWindow(), window.data());
		QTest::keyClick(fView, c.key);
		EXPECT_EQ(fDelegate.selections.size(), 1u);
		EXPECT_TRUE(vnWaitFor([&] { return window.isNull(); }));
		EXPECT_EQ(fSelector.OverlayWindow(), nullptr);
	}
}

TEST_F(vnRegionSelectorTest, ReturnDuringADragEndsTheDrag)
{
	QTest::mousePress(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 150, 150 }));
	QTest::keyClick(fView, Qt::Key_Return);
	// Waits out the fade, so that the release comes when the overlay is already gone.
	ASSERT_TRUE(vnWaitFor([&] { return fSelector.OverlayWindow() == nullptr; }));
	QTest::mouseRelease(fView, Qt::LeftButton, Qt::NoModifier, widget_point({ 150, 150 }));

	fSelector.Show();
	// A drag still open from the press at (150, 150) could take this move as its own and shift the
	// selection.
	hover({ 400, 400 });
	EXPECT_EQ(fSelector.Selection(), kStart);
	EXPECT_EQ(fView->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(vnRegionSelectorTest, ShowingAgainDuringTheFadeOutKeepsTheNewOverlay)
{
	QPointer<QWidget> first = fSelector.OverlayWindow();
	// The opacity is also below 0.8 early in the fade-in, so without this wait the check after
	// EditingDone could pass before any fade-out.
	ASSERT_TRUE(vnWaitFor([&] { return fade_in_done(); }));
	fSelector.EditingDone(true);
	ASSERT_TRUE(vnWaitFor([&] { return first->windowOpacity() < 0.8; }));

	fSelector.Show();
	QPointer<QWidget> second = fSelector.OverlayWindow();
	ASSERT_NE(second, first);
	EXPECT_TRUE(first.isNull() || !first->isVisible());
	EXPECT_TRUE(vnWaitFor([&] { return first.isNull(); }));
	EXPECT_TRUE(vnWaitFor([&] { return fade_in_done(); }));
	// Checked once the first window is deleted: the end of the old fade must not clear the new
	// overlay or take the view with it.
	EXPECT_EQ(fSelector.OverlayWindow(), second.data());
	EXPECT_TRUE(second->isVisible());
	EXPECT_EQ(fView->parentWidget(), second.data());
}

TEST_F(vnRegionSelectorTest, HidingWhileFadingInStillHides)
{
	QPointer<QWidget> window = fSelector.OverlayWindow();
	// Lets the fade-in get under way, so that Hide has to overrule it.
	QTest::qWait(50);
	fSelector.Hide();
	EXPECT_TRUE(vnWaitFor([&] { return window.isNull(); }));
	EXPECT_EQ(fSelector.OverlayWindow(), nullptr);
}

TEST_F(vnRegionSelectorTest, InfoBoxSitsCentredAboveTheSelection)
{
	QLabel* label = fView->findChild<QLabel*>();
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->text(), "Select the region you'd like to capture.\nPress Return to save or Esc to cancel.");
	// 330 x 60, its bottom 20 points above the selection's top edge (y 200).
	const QRect box = label->parentWidget()->geometry();
	// The selection's centre is x 200, so the box starts at 35. Its bottom is at view y 220,
	// widget y 380, and its top 60 higher, at 320.
	EXPECT_EQ(box, QRect(200 - 165, 600 - 220 - 60, 330, 60));
}

TEST_F(vnRegionSelectorTest, DarkensAroundTheSelection)
{
	QImage image(fView->size(), QImage::Format_ARGB32);
	image.fill(Qt::transparent);
	// DrawChildren alone leaves out the window background, so the alpha read below comes from the
	// view's own painting on the transparent image.
	fView->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
	// Inside the selection: white at 10 %; above it (y 450 in view
	// coordinates) black at 70 %.
	const QColor inside = image.pixelColor(widget_point({ 150, 130 }));
	// Well above the info box, which covers view y 220 to 280 at this x.
	const QColor outside = image.pixelColor(widget_point({ 150, 450 }));
	// The tolerance allows for 8-bit alpha: 10 % of 255 is 25.5, which no pixel can hold.
	EXPECT_NEAR(inside.alphaF(), 0.1, 0.01);
	EXPECT_EQ(inside.red(), 255);
	EXPECT_NEAR(outside.alphaF(), 0.7, 0.01);
	EXPECT_EQ(outside.red(), 0);
}

// Uses no fixture, because the fixture would give the selector a screen.
TEST(vnRegionSelector, ShowsNothingWithoutAScreen)
{
	vnRegionSelector selector;
	selector.Show();
	EXPECT_EQ(selector.OverlayWindow(), nullptr);
	selector.EditingDone(true);  // no delegate: nobody to tell
	EXPECT_EQ(selector.OverlayWindow(), nullptr);
}

}  // namespace
