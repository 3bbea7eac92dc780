#pragma once
#include <QPoint>
#include <cstdint>
#include <memory>

#include "zPoint.h"

class QEvent;
class QMimeData;
class QWidget;
class eView;
class zRecord;

// Turns Qt's drag events over one widget into a drag record and hands
// them to the view's drag sink (eDragSink), under the view's GUI write
// lock. A view that shows a widget keeps one helper and gives it every
// DragEnter, DragMove, DragLeave and Drop event of that widget:
//
//     if (fDragHelper.HandleEvent(this, widget, event))
//         return true;  // finished here
//
// The widget must accept drops (setAcceptDrops). Points reach the sink in
// the widget's coordinates. The record is rebuilt only for a new drag or
// a higher detail; a drag is forgotten after it leaves or drops, so the
// next one always rebuilds. Records (kRecordFormat) are read only from
// drags started in this process; files and text from anywhere.
// Main thread.
class eDragSinkHelper_qt {
public:
	static constexpr int32_t kDetailFlags = 1;  // flags and records
	static constexpr int32_t kDetailFiles = 2;  // file paths and text too

	eDragSinkHelper_qt();
	~eDragSinkHelper_qt();

	// True when the event is finished (an accepted enter, a drop taken);
	// false passes it on to the widget. Events other than the four drag
	// events and views without a sink give false.
	bool HandleEvent(eView* view, QWidget* widget, QEvent* event);

	// The steps HandleEvent takes. fromThisProcess: the drag was started
	// by a widget of this process (QDropEvent::source() not null).
	int32_t Enter(const QMimeData* data, bool fromThisProcess, int32_t detail);
	int32_t Within(const QMimeData* data, bool fromThisProcess, int32_t detail);
	int32_t Receive(const QMimeData* data, bool fromThisProcess, int32_t detail);
	void Leave();
	// Builds the record for data (see above); 0, or -1 without data.
	int32_t create_record(const QMimeData* data, bool fromThisProcess, int32_t detail);

	// The last record built; it stays the helper's until the next build.
	zRecord* Record() const { return fRecord.get(); }
	bool IsInside() const { return fInside; }
	void SetLastInsertPosition(int32_t position) { fLastInsert = position; }
	int32_t LastInsertPosition() const { return fLastInsert; }
	// Stored for the views that draw their own highlight.
	void SetAutomaticHilighting(bool on) { fAutomaticHilighting = on; }
	bool AutomaticHilighting() const { return fAutomaticHilighting; }

private:
	bool enter(eView* view, QWidget* widget, QEvent* event);
	void within(eView* view, QWidget* widget, QEvent* event);
	void leave(eView* view, QWidget* widget);
	bool drop(eView* view, QWidget* widget, QEvent* event);

	std::unique_ptr<zRecord> fRecord;   // null until the first drag
	int32_t fDetail = 0;                // the detail fRecord was built at
	const QMimeData* fDrag = nullptr;   // the drag fRecord was built for; null once forgotten
	bool fInside = false;
	bool fAutomaticHilighting = true;
	int32_t fLastInsert = -1;
	zPoint fLastPoint;                  // the last position, for the leave that has none
	uint32_t fLastModifiers = 0;
};
