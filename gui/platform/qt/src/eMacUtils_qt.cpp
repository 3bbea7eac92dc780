/*
 * Provides widget geometry and text access, pop-up menus, mouse tracking and split cursors. The
 * pop-up methods go through pop_up, which builds a menu from a record, waits for a choice and
 * returns a copy of the chosen action, from which they read a number or a command. DoTracking runs
 * a MouseTracker, which watches the mouse in a nested event loop until a release, a movement, a
 * timeout or the loss of the control ends it. Both waits block their caller while other events are
 * still handled, so widgets can change or vanish meanwhile.
 */
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "clTovar.h"
#include "eMacUtils.h"
#include "eOSMenu_qt.h"
#include "eRukVocabulary.h"
#include "eTrackingState.h"
#include "zRecord.h"

namespace {

constexpr int32_t kTrackReleased = 0;
constexpr int32_t kTrackDragged = 1;
constexpr int32_t kTrackNotTracked = 2;
constexpr int32_t kTrackHeld = 3;
constexpr int32_t kTrackEntered = 4;
constexpr int32_t kTrackLeft = 5;
constexpr int32_t kPollMilliseconds = 10;
constexpr int32_t kSubMenuShift = 16;
constexpr const char* kCommandProperty = "rukCommand";

zRect to_rect(const QRect& rect)
{
	// QRect's right and bottom are the last pixels inside: left 10 with width 100 gives right 109.
	return zRect(rect.left(), rect.top(), rect.right(), rect.bottom());
}

// Items numbered from 1 in their own menu; an item of a sub-menu also
// carries its top-level item's number above bit 16. Titles are shown as
// the menu bar shows them: localised, separators as lines.
void fill_menu(QMenu& menu, const zRecord& description, int32_t topItem, int32_t markedItem)
{
	int32_t number = 0;
	for (zRecord* item : description.Children()) {
		// Separators are counted too, so a number matches the item's place in the record and not
		// its place among the choices.
		number++;
		const char* title = item->AsCString(kTovarTitle, "");
		if (eOSMenu_qt::IsSeparator(title)) {
			menu.addSeparator();
			continue;
		}
		const QString text = eOSMenu_qt::DisplayTitle(title);
		// Sub-menus go one level deep: inside one, an item with children becomes a plain action.
		if (item->HasChildren() && topItem == 0) {
			QMenu* sub = menu.addMenu(text);
			fill_menu(*sub, *item, number, 0);
			continue;
		}
		QAction* action = menu.addAction(text);
		// Item 2 in the sub-menu of top-level item 3 carries 2 + (3 << 16) = 196610; a top-level
		// item 2 carries just 2.
		action->setData(number + (topItem << kSubMenuShift));
		action->setProperty(kCommandProperty, item->AsUInt32(kRukCommand, 0));
		if (topItem == 0 && number == markedItem) {
			action->setCheckable(true);
			action->setChecked(true);
		}
	}
}

QAction* pop_up(const zPoint& global, const zRecord& description, int32_t markedItem)
{
	QMenu menu;
	fill_menu(menu, description, 0, markedItem);
	QAction* chosen = menu.exec(QPoint(global.x, global.y));
	// The menu and its actions go with this scope: copy what is needed.
	if (chosen == nullptr)
		return nullptr;
	// The copy has no parent, so whoever calls pop_up must delete it.
	auto* copy = new QAction();
	copy->setData(chosen->data());
	copy->setProperty(kCommandProperty, chosen->property(kCommandProperty));
	return copy;
}

// Watches the application's mouse events for DoTracking and ends the
// nested loop with a result.
class MouseTracker : public QObject {
public:
	MouseTracker(QWidget* control, const QPoint& click, int32_t holdMilliseconds, int32_t dragThreshold,
		bool trackInside)
		: fControl(control),
		  fClick(click),
		  fHold(holdMilliseconds),
		  fThreshold(dragThreshold),
		  fTrackInside(trackInside),
		  fInside(control->rect().contains(click))
	{
		// With a hold time the timeout ends the tracking as held. Without one the timer just
		// starts again every 10 milliseconds and the loop goes on.
		fTimer.setSingleShot(true);
		QObject::connect(&fTimer, &QTimer::timeout, &fLoop, [this] {
			if (fHold > 0)
				finish(kTrackHeld);
			else
				fTimer.start(kPollMilliseconds);
		});
		// A window closed in the loop takes the control along: the
		// tracking ends there, and no later event reads the control.
		QObject::connect(control, &QObject::destroyed, &fLoop, [this] { finish(kTrackNotTracked); });
	}

	int32_t Run()
	{
		// The filter sits on the application and not on the control, so moves and the release are
		// seen wherever the mouse goes.
		qApp->installEventFilter(this);
		fTimer.start(fHold > 0 ? fHold : kPollMilliseconds);
		fLoop.exec();
		qApp->removeEventFilter(this);
		return fResult;
	}

protected:
	bool eventFilter(QObject* target, QEvent* event) override
	{
		const QEvent::Type type = event->type();
		// Other events pass through untouched, while the moves and the release handled below are
		// kept from their widgets.
		if (fControl == nullptr || (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
			return QObject::eventFilter(target, event);
		if (type == QEvent::MouseButtonRelease) {
			finish(kTrackReleased);
			return true;
		}
		const QPoint local = fControl->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()).toPoint();
		// Each move restarts the timer, so a hold means that the mouse has stayed still for the
		// whole time.
		fTimer.start(fHold > 0 ? fHold : kPollMilliseconds);
		// fInside keeps the state at the click, so the first crossing of the edge ends the
		// tracking. This is tested before the drag and wins when one move does both.
		if (fTrackInside && fControl->rect().contains(local) != fInside) {
			finish(fInside ? kTrackLeft : kTrackEntered);
			return true;
		}
		// Only vertical distance counts, and it must exceed the threshold: with 4 and a click at y
		// 20, y 24 goes on and y 25 ends as dragged. A threshold of 0 turns the test off.
		if (fThreshold != 0 && std::abs(local.y() - fClick.y()) > fThreshold) {
			finish(kTrackDragged);
			return true;
		}
		return true;
	}

private:
	void finish(int32_t result)
	{
		fResult = result;
		fTimer.stop();
		fLoop.quit();
	}

	QPointer<QWidget> fControl;
	QPoint fClick;
	int32_t fHold;
	int32_t fThreshold;
	bool fTrackInside;
	bool fInside;
	// This stands as the result until finish sets another.
	int32_t fResult = kTrackNotTracked;
	QEventLoop fLoop;
	QTimer fTimer;
};

// A 16 x 16 one-bit cursor drawn by a predicate over its pixels, with a
// mask one pixel wider around every inked pixel.
QCursor make_split_cursor(bool horizontal)
{
	auto ink = [horizontal](int x, int y) {
		const int along = horizontal ? x : y;   // across the bars
		const int across = horizontal ? y : x;  // along the bars
		const bool bars = (along == 6 || along == 9) && across >= 2 && across <= 13;
		// Arrows from the bars outward, their tips at 1 and 14.
		const int distance = along < 6 ? 5 - along : along - 10;
		const bool arrow = (along < 6 || along > 9) && distance >= 0 && distance <= 4
			&& std::abs(across - 8) <= distance && (distance >= 1 || across == 8);
		return bars || arrow;
	};
	QImage bits(16, 16, QImage::Format_MonoLSB);
	QImage mask(16, 16, QImage::Format_MonoLSB);
	bits.fill(0);
	mask.fill(0);
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < 16; x++) {
			if (ink(x, y))
				bits.setPixel(x, y, 1);
			// Qt draws a pixel set in the mask but not in the bits as white, so the wider mask
			// gives the black shape an outline that shows on dark ground. Neighbours outside the
			// 16 x 16 square are skipped.
			for (int dy = -1; dy <= 1; dy++)
				for (int dx = -1; dx <= 1; dx++)
					if (x + dx >= 0 && x + dx < 16 && y + dy >= 0 && y + dy < 16 && ink(x + dx, y + dy))
						mask.setPixel(x, y, 1);
		}
	return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), 8, 8);
}

}  // namespace

void eMacUtils::ConvertWindowRectToLocalRect(zFloatRect* rect, QWidget* control, QWidget* window)
{
	if (rect == nullptr || control == nullptr || window == nullptr)
		return;
	QWidget* parent = control->parentWidget();
	// When the parent is the window itself the coordinates already fit; when it lies outside the
	// window there is nothing to map, and the rectangle stays as it is.
	if (parent == nullptr || parent == window || !window->isAncestorOf(parent))
		return;
	// Only the origin moves, the size stays: with the parent at 20, 30 in the window, the point
	// 50, 50 becomes 30, 20.
	const QPointF local = parent->mapFrom(window, QPointF(rect->x, rect->y));
	rect->x = float(local.x());
	rect->y = float(local.y());
}

int32_t eMacUtils::GetViewBoundsInWindow(zRect* out, QWidget* control, bool clip)
{
	if (out == nullptr || control == nullptr)
		return -1;
	QWidget* window = control->window();
	QRect bounds(control->mapTo(window, QPoint(0, 0)), control->size());
	// The view is cut to each ancestor below the window, but not to the window itself. A view
	// wholly cut away ends as the empty rectangle 0, 0, -1, -1.
	if (clip)
		for (QWidget* ancestor = control->parentWidget(); ancestor != nullptr && ancestor != window;
			 ancestor = ancestor->parentWidget())
			bounds &= QRect(ancestor->mapTo(window, QPoint(0, 0)), ancestor->size());
	*out = to_rect(bounds);
	return 0;
}

int32_t eMacUtils::GetViewBoundsInGlobal(zRect* out, QWidget* control)
{
	if (out == nullptr || control == nullptr)
		return -1;
	*out = to_rect(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
	return 0;
}

int32_t eMacUtils::GetStringForView(QWidget* control, zString* out)
{
	if (out == nullptr)
		return -1;
	*out = zString("");
	if (control != nullptr)
		*out = zString(control->property("text").toString().toUtf8().constData());
	return 0;
}

int32_t eMacUtils::SetStringForView(QWidget* control, const char* text)
{
	// The widget must already have a text property, since setProperty would otherwise add a new
	// one that nothing displays.
	if (control == nullptr || !control->property("text").isValid())
		return -1;
	control->setProperty("text", QString::fromUtf8(text != nullptr ? text : ""));
	return 0;
}

int32_t eMacUtils::MenuRebuildEventType()
{
	// The number is registered once and then kept, so the poster and the receiver compare the same
	// type.
	static const int32_t type = QEvent::registerEventType();
	return type;
}

void eMacUtils::PostMenuRebuildEventToApp()
{
	// The queue takes over the event and deletes it after delivery. High priority puts it ahead of
	// normal events already waiting.
	if (QCoreApplication* application = QCoreApplication::instance())
		QCoreApplication::postEvent(application, new QEvent(QEvent::Type(MenuRebuildEventType())),
			Qt::HighEventPriority);
}

int32_t eMacUtils::DoPopup1(const zPoint& global, const zRecord& menu, int32_t markedItem)
{
	std::unique_ptr<QAction> chosen(pop_up(global, menu, markedItem));
	// Item numbers start at 1, so 0 can stand for a menu closed without a choice.
	return chosen != nullptr ? chosen->data().toInt() : 0;
}

int32_t eMacUtils::DoPopup1(QWidget* control, const zRecord& menu, int32_t markedItem)
{
	zRect bounds;
	if (GetViewBoundsInGlobal(&bounds, control) < 0)
		return 0;
	// The menu opens at the control's left edge, 5 pixels below its top.
	return DoPopup1(zPoint(bounds.left, bounds.top + 5), menu, markedItem);
}

bool eMacUtils::DoPopupCmd(uint32_t* command, const zPoint& global, const zRecord& menu, int32_t markedItem)
{
	std::unique_ptr<QAction> chosen(pop_up(global, menu, markedItem));
	// An item without a command reads as 0, so choosing it returns false just like closing the
	// menu.
	const uint32_t chosenCommand = chosen != nullptr ? chosen->property(kCommandProperty).toUInt() : 0;
	if (command != nullptr)
		*command = chosenCommand;
	return chosenCommand != 0;
}

int32_t eMacUtils::DoTracking(QWidget* control, const zPoint& click, int32_t rightEdge, int32_t holdMilliseconds,
	int32_t dragThreshold, bool trackInside, eTrackingState* tracking)
{
	if (control == nullptr)
		return kTrackNotTracked;
	// A click in the strip at the right edge is not tracked: with width 100 and rightEdge 16, x 84
	// and beyond return at once.
	if (rightEdge != 0 && click.x >= control->width() - rightEdge)
		return kTrackNotTracked;
	if (tracking != nullptr)
		tracking->Start();
	MouseTracker tracker(control, QPoint(click.x, click.y), holdMilliseconds, dragThreshold, trackInside);
	const int32_t result = tracker.Run();
	// Stop pairs with the Start above, and both early returns come before Start. The control may
	// be gone by now and must not be used here.
	if (tracking != nullptr)
		tracking->Stop();
	return result;
}

const QCursor& eMacUtils::Cursor_SplitHorizontal()
{
	// Built at the first call and not at program start, because Qt needs a running application to
	// make a cursor from bitmaps.
	static const QCursor cursor = make_split_cursor(true);
	return cursor;
}

const QCursor& eMacUtils::Cursor_SplitVertical()
{
	static const QCursor cursor = make_split_cursor(false);
	return cursor;
}
