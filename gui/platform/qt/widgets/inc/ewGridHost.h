#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <atomic>
#include <functional>
#include <cstdint>

#include "eDragSinkHelper_qt.h"
#include "eGridDrawCell.h"
#include "eMacControl.h"
#include "zRect.h"

class eGridDataSource;
class eQtMailbox;
class eView;
class ewGridHost;

// The scrolled widget of a grid: its viewport shows the grid's content
// (in content coordinates, the scroll offsets added) and hands paints,
// clicks, keys, tool tips and size changes to the grid. No frame: the
// viewport starts at the widget's corner (below a list's header).
class ewGridArea : public QAbstractScrollArea {
public:
	ewGridArea(ewGridHost& host, QWidget* parent);
	QPoint Offset() const;  // of the content, by the scroll bars
	int32_t PaintCount() const { return fPaints; }
	QRect LastExposed() const { return fLastExposed; }  // viewport coordinates
	void SetTopMargin(int top) { setViewportMargins(0, top, 0, 0); }

protected:
	bool viewportEvent(QEvent* event) override;
	void paintEvent(QPaintEvent* event) override;
	void mousePressEvent(QMouseEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void dragEnterEvent(QDragEnterEvent* event) override;
	void dragMoveEvent(QDragMoveEvent* event) override;
	void dragLeaveEvent(QDragLeaveEvent* event) override;
	void dropEvent(QDropEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void scrollContentsBy(int dx, int dy) override;

private:
	ewGridHost& fHost;
	int32_t fPaints = 0;
	QRect fLastExposed;
};

// What both grid views share around their framework half: the scrolled
// widget, painting through the framework's painters into a Cairo surface
// over a QImage, selection by mouse and keys through the source, the
// click attributes, the source's context menu, tool tips, drags, and the
// queued path by which other threads ask for a reload or a repaint.
//
// Locks: event handlers take the view's GUI write lock (reads: the read
// lock), then the source's lock inside the framework calls, and release
// both before anything that runs a nested loop (a drag, a menu). Main
// thread, except OnAreaThread and PostReload.
class ewGridHost {
public:
	// Modifier bits of the framework.
	static constexpr int32_t kShift = 2;
	static constexpr int32_t kCommand = 4;

	virtual ~ewGridHost();
	ewGridArea* Area() const;
	eGridDataSource* GridSource() const { return fGridSource; }

	// Called by the area, on the main thread.
	void Paint(const QRect& exposed);
	void Press(const QPoint& point, int32_t modifiers, bool context);
	void DoubleClick(const QPoint& point, int32_t modifiers);
	bool Key(int key, int32_t modifiers);
	bool ToolTip(const QPoint& point, const QPoint& global);
	// A move with the left button down: past the start distance from a
	// press on a cell, the view's drag source gives the drag.
	void Moved(const QPoint& point, bool leftDown);
	void Released() { fPressed = false; }
	// A drag event over the viewport, handed to the view's drag sink in
	// content coordinates.
	void Drag(QDropEvent* event);
	void DragLeft(QEvent* event);
	const eDragSinkHelper_qt& DragHelper() const { return fDragHelper; }
	virtual void Resized() { update_ranges(); }
	virtual void Scrolled() {}

protected:
	explicit ewGridHost(eView& view) : fView(view) {}

	// The framework half's part, in content coordinates, GUI lock held.
	virtual QSize ContentSize() = 0;
	virtual void PaintContent(const eGridDrawData& data, const zRect& exposed) = 0;
	// 0 with the row (cell) under the point and the part clicked; -1 off
	// the cells. The row is checked against the source's count.
	virtual int32_t HitTest(const QPoint& content, int32_t* row, int32_t* part) = 0;
	// The row a key moves the focus to from that row; -1 for none.
	virtual int32_t StepFrom(int32_t row, int key) = 0;
	virtual zRect RowRect(int32_t row) = 0;
	// A click on a part the grid handles itself (a list's check box):
	// true when handled, the selection left alone.
	virtual bool PartClicked(int32_t, int32_t) { return false; }
	virtual void Reloaded() {}  // on the widget's thread, before the repaint

	// Widget life, from the view's attach, detach, frame and visibility.
	void MakeArea();
	void DestroyArea();
	void SetAreaFrame(const zRect& frame) { fArea.SetFrame(frame); }
	void SetAreaVisible(bool visible) { fArea.SetVisible(visible); }
	void SetAreaGhosted(bool ghosted) { fArea.SetGhosted(ghosted); }
	void SetGridSource(eGridDataSource* source) { fGridSource = source; }

	// From any thread: work for the widget's thread, run at once there,
	// queued from other threads and dropped with the widget.
	void OnAreaThread(std::function<void()> work);
	void PostReload();
	// Repaints a rectangle of the content; main thread.
	void UpdateContent(const zRect& content);
	void update_ranges();
	eGridDrawData DrawData(cairo_t* context);
	// Adds one to 'selC' with notification.
	void SelectionChanged();
	std::atomic<int32_t> fRefs{0};

private:
	void reload_here();
	void ensure_visible(int32_t row);
	bool select_by_click(int32_t row, int32_t modifiers);
	void run_drag(const QPoint& content);
	void context_menu(int32_t row, const QPoint& global);

	eView& fView;
	eMacControl fArea;
	eQtMailbox* fMailbox = nullptr;     // a child of the area
	eGridDataSource* fGridSource = nullptr;  // borrowed
	QImage fCanvas;                     // the viewport's pixels, kept between paints
	eDragSinkHelper_qt fDragHelper;
	QPoint fPressPoint;                 // viewport coordinates
	bool fPressed = false;              // on a cell, may become a drag
};
