#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>

#include "eMacControl.h"
#include "eView.h"

class QEvent;
class QMouseEvent;
class QObject;
class QWidget;
class eDragSinkHelper_qt;

// The base of views that show one native Qt widget. The widget is made
// when the view is attached to a window, as a child of the native parent
// in the window's platform data (word 1; word 0 is the window's content
// widget), and is kept in step with the view's frame, visibility,
// ghosting, title and font. Children of the view are embedded in the
// widget. Subclasses make the widget and handle its events; an event
// filter hands every event a subclass asks for to Qt_HandleEvent inside
// the event-protection bracket, drag events first to the view's drag
// sink when it has one. A view with a drag sink or source registered
// before it is attached gets the filter and accepts drops even when the
// subclass wants no events. A drag out of
// the view starts after a press and a move beyond the application's
// start-drag distance; the GUI lock is not held while Qt runs it.
//
// Main thread, except that attribute hooks may run on a thread writing
// under the GUI lock: the widget work is then queued (see eMacControl).
class eCommon_qt : public eView {
public:
	eCommon_qt(ePurse& purse, const zRecord& description);
	~eCommon_qt() override;

	void AttachToWindow() override;
	void DetachFromWindow() override;
	void VisibilityChanged() override;
	void GhostedChanged() override;
	int32_t TakeFocus(int32_t part) override;
	void SetFrame(const zRect& frame) override;
	int32_t GetOSData_Parent(eOSData* data) override;
	void SwitchLanguage(const char* language) override;

	virtual void NeedsRedraw();
	// The widget, parented to parent, not yet shown; the view sets its
	// title and font afterwards.
	virtual QWidget* Qt_CreateWidget(QWidget* parent) = 0;
	// Adjusts in place the frame given to the widget (room for its own
	// decoration, for instance).
	virtual void Qt_AdjustFrame(zRect& frame) = 0;
	// Whether Qt_HandleEvent wants events at all.
	virtual bool Qt_WantsEvents() { return false; }
	// True when the event was handled (Qt then sees no more of it).
	virtual bool Qt_HandleEvent(QEvent* event);
	// Offers a drag event to the view's drag sink; true when it took it
	// (an accepted enter, a drop). Refused drags reach Qt_HandleEvent.
	virtual bool Qt_HandleDragSink(QEvent* event);
	// Starts a drag from the view's drag source when the mouse, pressed
	// at the press point, has moved far enough; true when a drag ran.
	bool Qt_HandleDragSource(QMouseEvent* event);
	virtual void MakeWindow();
	// The titles of the items the view lists, in order, as the user sees
	// them (a pop-up's menu; a separator has an empty title); none for a
	// kind that lists no items. For the layout test hook.
	virtual std::vector<std::string> Qt_ItemTitles() { return {}; }

	eMacControl& Control() { return fControl; }
	// The view's localised title ("" when it has none).
	zString LocalizedTitle();

	// Measuring for the views' minimum sizes, with the view's font from
	// the purse's font manager. Width starts at 0 and height at 20;
	// either output may be null. A font the manager does not know, or a
	// null text, leaves them so.
	static void GetStringSize(eView* view, const char* text, int32_t* width, int32_t* height, int32_t maxWidth);
	static void GetTitleWidth(eView* view, int32_t* width, int32_t maxWidth);
	// The title's size (or "W"'s without one) plus the extras; a non-zero
	// min_width replaces the width.
	static void GetTitleBasedMinMax(eView* view, int32_t* minWidth, int32_t* minHeight, int32_t extraWidth,
		int32_t extraHeight);
	// Kept for callers; Qt menus need no correction.
	static void Mac_FixPopupRetainCountBug() {}

protected:
	// The widget's minimumSizeHint, so that Qt's text engine and the
	// layout agree.
	void calculate_os_widget_min_max(zRect* widget) override;

private:
	class Filter;
	bool route_event(QEvent* event);
	void apply_font(QWidget* widget);
	void run_drag(QWidget* widget, const QPoint& press);

	eMacControl fControl;
	std::unique_ptr<Filter> fFilter;  // on the widget while it exists
	std::unique_ptr<eDragSinkHelper_qt> fDragSinkHelper;  // made on the first drag over the view
	QPoint fPressPoint;               // where the left button went down
	bool fPressed = false;            // a press that may become a drag
};
