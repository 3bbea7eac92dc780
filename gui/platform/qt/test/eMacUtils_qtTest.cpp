/*
 * Exercises eMacUtils on Qt widgets: pop-up menus, mouse tracking, and the bounds, texts and
 * cursors of views. The pop-up and tracking calls return only once they have an answer, so the
 * tests arrange the input beforehand, by timers that type into the open menu or by mouse events
 * already posted to the widget. Results come back as plain numbers, which the cases compare with
 * hand-computed values.
 */
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <deque>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "clTovar.h"
#include "eMacUtils.h"
#include "ePatois.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "eTrackingState.h"
#include "zRecord.h"

namespace {

// A command of 0 leaves the field out of the record altogether; DoPopupCmd answers false for such
// an item.
zRecord* menu_item(const char* title, uint32_t command)
{
	auto item = new zRecord();
	item->SetCString(kTovarTitle, title);
	if (command != 0)
		item->SetUInt32(kRukCommand, command);
	return item;
}

// One, Two (a sub-menu of A, B, C), Three.
zRecord sample_menu()
{
	zRecord menu;
	menu.AddChild(menu_item("One", 'one '));
	zRecord* two = menu_item("Two", 0);
	two->AddChild(menu_item("A", 'subA'));
	two->AddChild(menu_item("B", 'subB'));
	two->AddChild(menu_item("C", 'subC'));
	menu.AddChild(two);
	menu.AddChild(menu_item("Three", 0));
	return menu;
}

// Types keys into whichever pop-up is open, one every 30 ms, so that a
// sub-menu opened by one key gets the next.
class KeyTyper {
public:
	explicit KeyTyper(std::deque<Qt::Key> keys) : fKeys(std::move(keys))
	{
		QObject::connect(&fTimer, &QTimer::timeout, [this] {
			QWidget* popup = QApplication::activePopupWidget();
			// A tick that finds no open pop-up leaves the queue alone, so the first key waits
			// until the menu is there.
			if (popup == nullptr || fKeys.empty())
				return;
			QTest::keyClick(popup, fKeys.front());
			fKeys.pop_front();
		});
		fTimer.start(30);
	}

private:
	std::deque<Qt::Key> fKeys;
	QTimer fTimer;
};

TEST(eMacUtilsQt, PopUpMenusAnswerItemAndSubMenu)
{
	const zRecord menu = sample_menu();
	{
		KeyTyper typer({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
		// The two Downs reach "Two", Right opens its sub-menu on "A", two more Downs reach "C",
		// and Return picks it. The answer holds the item's number in its sub-menu, 3, in the low
		// 16 bits and the number of the parent item, 2, above them.
		EXPECT_EQ(eMacUtils::DoPopup1(zPoint(40, 40), menu, 0), 3 + (2 << 16));
	}
	{
		KeyTyper typer({Qt::Key_Escape});
		// Item numbers start at 1, so 0 is free to mean that nothing was chosen.
		EXPECT_EQ(eMacUtils::DoPopup1(zPoint(40, 40), menu, 1), 0);
	}
	{
		KeyTyper typer({Qt::Key_Down, Qt::Key_Return});
		uint32_t command = 0;
		EXPECT_TRUE(eMacUtils::DoPopupCmd(&command, zPoint(40, 40), menu, 0));
		EXPECT_EQ(command, uint32_t('one '));
	}
	{
		KeyTyper typer({Qt::Key_Up, Qt::Key_Return});  // "Three" has no command
		// Starts at 1 so that the 0 expected below shows the call cleared it even though it
		// answers false.
		uint32_t command = 1;
		EXPECT_FALSE(eMacUtils::DoPopupCmd(&command, zPoint(40, 40), menu, 0));
		EXPECT_EQ(command, 0u);
	}
}

// A pop-up shows its items as a menu bar shows them: the localised text of
// each key, dashes alone as a separator line that keeps its number.
TEST(eMacUtilsQt, PopUpMenusShowLocalisedTextsAndSeparatorLines)
{
	zRecord language;
	auto* entry = new zRecord("menu_popup_test_key");
	entry->SetCString("s", "Shown Text");
	language.AddChild(entry);
	ePatois::Default()->Load(language);
	zRecord menu;
	menu.AddChild(menu_item("menu_popup_test_key", 'key '));
	menu.AddChild(menu_item("---", 0));
	menu.AddChild(menu_item("Three", 'thre'));
	std::vector<std::string> shown;
	QTimer reader;
	QObject::connect(&reader, &QTimer::timeout, [&] {
		auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
		if (popup == nullptr || !shown.empty())
			return;
		for (QAction* action : popup->actions())
			shown.push_back(action->isSeparator() ? "<line>" : action->text().toStdString());
	});
	// Ticks every 10 ms, while the typer needs about 90 ms to reach Return, so the texts are read
	// while the menu is still open.
	reader.start(10);
	KeyTyper typer({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
	// The second Down steps over the separator from item 1 to item 3, and the answer is 3 because
	// the line counts as item 2.
	EXPECT_EQ(eMacUtils::DoPopup1(zPoint(40, 40), menu, 0), 3);
	EXPECT_EQ(shown, (std::vector<std::string>{"Shown Text", "<line>", "Three"}));
}

// The event queue takes ownership of the event, hence the new, and holds it until a loop runs,
// which lets a test queue a whole gesture before tracking starts. On a release the left button is
// the one that changed but is no longer held, so the buttons argument is NoButton.
void post_mouse(QWidget* widget, QEvent::Type type, const QPoint& local)
{
	const QPointF global = widget->mapToGlobal(QPointF(local));
	QCoreApplication::postEvent(widget, new QMouseEvent(type, QPointF(local), global, Qt::LeftButton,
											type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
											Qt::NoModifier));
}

TEST(eMacUtilsQt, TracksTheMouseFromPostedEvents)
{
	QWidget window;
	window.resize(200, 200);
	QLabel control(&window);
	control.setGeometry(50, 50, 100, 40);
	window.show();
	eTrackingState tracking;

	struct Case {
		const char* name;
		zPoint click;
		std::vector<std::pair<QEvent::Type, QPoint>> events;
		int32_t rightEdge, hold, threshold;
		bool trackInside;
		int32_t result;
	};
	// Points are local to the control, which is 100 by 40. In "dragged down" the first move covers
	// 3 pixels, within the threshold of 5, and the second covers 10, which gives 1. In "right
	// edge" the click at x 95 lies in the last 10 pixels. "entered" starts outside at x -5, and
	// "left" ends below the control at y 60.
	const Case kCases[] = {
		{"released", zPoint(10, 10), {{QEvent::MouseMove, {11, 10}}, {QEvent::MouseButtonRelease, {11, 10}}}, 0, 0, 0, false, 0},
		{"dragged down", zPoint(10, 10), {{QEvent::MouseMove, {10, 13}}, {QEvent::MouseMove, {10, 20}}}, 0, 0, 5, false, 1},
		{"right edge", zPoint(95, 10), {}, 10, 0, 0, false, 2},
		{"held", zPoint(10, 10), {}, 0, 30, 0, false, 3},
		{"entered", zPoint(-5, 10), {{QEvent::MouseMove, {5, 10}}}, 0, 0, 0, true, 4},
		{"left", zPoint(10, 10), {{QEvent::MouseMove, {10, 60}}}, 0, 0, 0, true, 5},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		for (const auto& [type, point] : c.events)
			post_mouse(&control, type, point);
		bool trackingSeen = false;
		// A zero timer fires when events are next processed, which is inside DoTracking if it
		// waits for them, so the flag is sampled during tracking. It writes to trackingSeen by
		// reference, so it must have fired before this pass of the loop ends; the processEvents
		// call below sees to that.
		QTimer::singleShot(0, [&] { trackingSeen = tracking.IsTracking(); });
		EXPECT_EQ(eMacUtils::DoTracking(&control, c.click, c.rightEdge, c.hold, c.threshold, c.trackInside, &tracking),
			c.result);
		EXPECT_FALSE(tracking.IsTracking());
		QCoreApplication::processEvents();  // what the loop left
		// The right-edge case is settled by the click itself, so tracking need not have been seen.
		if (c.result != 2) {
			EXPECT_TRUE(trackingSeen);
		}
	}
}

// A window closed while the mouse is tracked takes the control along:
// the tracking ends, and the moves that follow never read the control.
TEST(eMacUtilsQt, TrackingEndsWhenTheControlGoes)
{
	QWidget window;
	window.resize(200, 200);
	auto* control = new QLabel(&window);
	control->setGeometry(50, 50, 100, 40);
	window.show();
	// Runs once the tracking below processes events. The moves go to the window, since the control
	// is deleted by then and can receive nothing.
	QTimer::singleShot(0, [control, &window] {
		delete control;
		post_mouse(&window, QEvent::MouseMove, QPoint(60, 60));
		post_mouse(&window, QEvent::MouseButtonRelease, QPoint(60, 60));
	});
	EXPECT_EQ(eMacUtils::DoTracking(control, zPoint(10, 10), 0, 0, 5, true, nullptr), 2);
	QCoreApplication::processEvents();
}

TEST(eMacUtilsQt, MapsBoundsTextsAndEvents)
{
	QWidget window;
	window.resize(300, 200);
	QWidget panel(&window);
	panel.setGeometry(20, 30, 100, 50);
	QLabel label("Label", &panel);
	label.setGeometry(80, 10, 60, 20);  // sticks out of the panel by 40

	zRect bounds;
	ASSERT_EQ(eMacUtils::GetViewBoundsInWindow(&bounds, &label, false), 0);
	// zRect holds its last pixel, not the one after: left is 20 + 80 = 100 and right is 100 + 60 -
	// 1 = 159; top is 30 + 10 = 40 and bottom is 40 + 20 - 1 = 59.
	EXPECT_EQ(bounds, zRect(100, 40, 159, 59));
	ASSERT_EQ(eMacUtils::GetViewBoundsInWindow(&bounds, &label, true), 0);
	// Clipped to the panel, whose last column is 20 + 100 - 1 = 119.
	EXPECT_EQ(bounds, zRect(100, 40, 119, 59));
	EXPECT_EQ(eMacUtils::GetViewBoundsInWindow(&bounds, nullptr, true), -1);

	zFloatRect rect{120, 45, 10, 10};
	// The panel lies at (20, 30), so x becomes 120 - 20 = 100 and y becomes 45 - 30 = 15. The
	// label's own offset within the panel is not subtracted.
	eMacUtils::ConvertWindowRectToLocalRect(&rect, &label, &window);
	EXPECT_EQ(rect.x, 100);  // into the panel's coordinates
	EXPECT_EQ(rect.y, 15);

	zString text;
	EXPECT_EQ(eMacUtils::GetStringForView(&label, &text), 0);
	EXPECT_STREQ(text.String(), "Label");
	EXPECT_EQ(eMacUtils::SetStringForView(&label, nullptr), 0);
	EXPECT_EQ(label.text(), QString());
	// A plain QWidget has no text: setting one fails with -1, while reading one succeeds and
	// empties the string.
	EXPECT_EQ(eMacUtils::SetStringForView(&panel, "x"), -1);
	EXPECT_EQ(eMacUtils::GetStringForView(&panel, &text), 0);
	EXPECT_STREQ(text.String(), "");

	eMenuRebuildCounter rebuilds;
	eMacUtils::PostMenuRebuildEventToApp();
	// The event is posted, not sent, so the counter moves only once events are processed.
	EXPECT_TRUE(eProcessEventsUntil([&] { return rebuilds.count == 1; }));

	for (const QCursor* cursor : {&eMacUtils::Cursor_SplitHorizontal(), &eMacUtils::Cursor_SplitVertical()}) {
		EXPECT_EQ(cursor->hotSpot(), QPoint(8, 8));
		EXPECT_EQ(cursor->bitmap().size(), QSize(16, 16));
	}
	const QImage horizontal = eMacUtils::Cursor_SplitHorizontal().bitmap().toImage();
	const QImage vertical = eMacUtils::Cursor_SplitVertical().bitmap().toImage();
	EXPECT_EQ(horizontal.pixelIndex(6, 8), vertical.pixelIndex(8, 6));  // one the other turned
	EXPECT_NE(horizontal, vertical);
}

}  // namespace
