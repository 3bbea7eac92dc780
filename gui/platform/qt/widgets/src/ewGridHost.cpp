/*
 * Shows a scrolling grid of cells in a Qt scroll area and turns Qt's mouse, key, drag and tooltip
 * events into selection changes and properties on the view. ewGridArea forwards events in viewport
 * coordinates; ewGridHost adds the scroll offset and asks the concrete grid, through calls such as
 * HitTest, RowRect and PaintContent, what lies there. The view's GUI lock is taken outside the
 * data source's own lock, and neither is held while a menu or a drag runs its nested loop. The
 * area exists only between MakeArea and DestroyArea, so Area() can be null.
 */
#include "ewGridHost.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QThread>
#include <QTextDocument>
#include <QToolTip>
#include <cairo.h>
#include <memory>
#include <string>

#include "eGridDataSource.h"
#include "clPicture.h"
#include "eDragMime_qt.h"
#include "eKeyBoard.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "eQtMailbox.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eTrackingState.h"
#include "eView.h"
#include "zRecord.h"

namespace {

zColor to_color(const QColor& color)
{
	return zColor(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()), uint8_t(color.alpha()));
}

// The drag's picture as Qt shows it; null without one.
QPixmap pixmap_from(clPicture* picture)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	// A nonzero result means the pixels were not locked, so this path must leave without
	// UnlockPixels.
	if (picture == nullptr || picture->LockPixels(&pixels, &rowBytes) != 0)
		return QPixmap();
	const QImage image(reinterpret_cast<const uchar*>(pixels), picture->Width(), picture->Height(),
		qsizetype(rowBytes), QImage::Format_ARGB32_Premultiplied);
	// The QImage only wraps the picture's memory, so the pixels are copied out before UnlockPixels
	// gives that memory back.
	QPixmap pixmap = QPixmap::fromImage(image.copy());
	picture->UnlockPixels();
	return pixmap;
}

int32_t modifiers_of(Qt::KeyboardModifiers modifiers)
{
	return eKeyBoard::Convert_OsToRuk(int32_t(modifiers));
}

}  // namespace

ewGridArea::ewGridArea(ewGridHost& host, QWidget* parent) : QAbstractScrollArea(parent), fHost(host)
{
	setFrameShape(QFrame::NoFrame);
	setFocusPolicy(Qt::StrongFocus);
	// Qt no longer clears the viewport before a paint, so Paint has to fill the whole exposed
	// rectangle itself.
	viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
	viewport()->setAcceptDrops(true);
}

QPoint ewGridArea::Offset() const
{
	return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

bool ewGridArea::viewportEvent(QEvent* event)
{
	if (event->type() == QEvent::ToolTip) {
		auto* help = static_cast<QHelpEvent*>(event);
		if (!fHost.ToolTip(help->pos(), help->globalPos())) {
			QToolTip::hideText();
			event->ignore();
		}
		// The event counts as handled even without a tip; the ignore above tells Qt that none was
		// shown.
		return true;
	}
	return QAbstractScrollArea::viewportEvent(event);
}

void ewGridArea::paintEvent(QPaintEvent* event)
{
	fPaints++;
	fLastExposed = event->rect();
	fHost.Paint(event->rect());
}

void ewGridArea::mousePressEvent(QMouseEvent* event)
{
	if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
		QAbstractScrollArea::mousePressEvent(event);
		return;
	}
	fHost.Press(event->position().toPoint(), modifiers_of(event->modifiers()), event->button() == Qt::RightButton);
}

void ewGridArea::mouseDoubleClickEvent(QMouseEvent* event)
{
	if (event->button() == Qt::LeftButton)
		fHost.DoubleClick(event->position().toPoint(), modifiers_of(event->modifiers()));
}

void ewGridArea::mouseMoveEvent(QMouseEvent* event)
{
	fHost.Moved(event->position().toPoint(), (event->buttons() & Qt::LeftButton) != 0);
}

void ewGridArea::mouseReleaseEvent(QMouseEvent*)
{
	fHost.Released();
}

void ewGridArea::dragEnterEvent(QDragEnterEvent* event)
{
	fHost.Drag(event);
}

void ewGridArea::dragMoveEvent(QDragMoveEvent* event)
{
	fHost.Drag(event);
}

void ewGridArea::dragLeaveEvent(QDragLeaveEvent* event)
{
	fHost.DragLeft(event);
}

void ewGridArea::dropEvent(QDropEvent* event)
{
	fHost.Drag(event);
}

void ewGridArea::keyPressEvent(QKeyEvent* event)
{
	if (!fHost.Key(event->key(), modifiers_of(event->modifiers())))
		QAbstractScrollArea::keyPressEvent(event);
}

void ewGridArea::resizeEvent(QResizeEvent* event)
{
	// The base class goes first, so the host works with the scroll area's new layout.
	QAbstractScrollArea::resizeEvent(event);
	fHost.Resized();
}

void ewGridArea::scrollContentsBy(int, int)
{
	fHost.Scrolled();
	// The content is drawn at the scroll offset, not moved as pixels, so a scroll repaints the
	// whole viewport.
	viewport()->update();
}

ewGridHost::~ewGridHost()
{
	DestroyArea();
}

ewGridArea* ewGridHost::Area() const
{
	return static_cast<ewGridArea*>(fArea.GetMacControl());
}

// Does nothing when an area already exists or the view is not in a window, so repeated calls are
// harmless. The ranges come last because update_ranges finds the area through fArea.
void ewGridHost::MakeArea()
{
	eOSData data;
	if (Area() != nullptr || fView.GetOSData_Parent(&data) != 0 || !data.IsInWindow())
		return;
	auto* window = reinterpret_cast<QWidget*>(data.words[0]);
	QWidget* parent = eMacControl::NativeParent(data);
	auto* area = new ewGridArea(*this, parent);
	fMailbox = new eQtMailbox(area);
	fArea.SetMacControl(area, parent, window);
	update_ranges();
}

// May be called again with no area left, as a derived destructor and this class's own both do.
// Paint makes a new canvas when an area comes back.
void ewGridHost::DestroyArea()
{
	fMailbox = nullptr;
	fArea.Destroy();
	fCanvas = QImage();
}

// Runs the work at once when already on the area's thread and posts it through the mailbox
// otherwise. Without an area the work is dropped, so callers must not count on it having run, or
// on it having finished when this returns.
void ewGridHost::OnAreaThread(std::function<void()> work)
{
	ewGridArea* area = Area();
	if (area == nullptr)
		return;
	if (QThread::currentThread() == area->thread())
		work();
	else if (fMailbox != nullptr)
		fMailbox->Post(std::move(work));
}

void ewGridHost::PostReload()
{
	OnAreaThread([this] { reload_here(); });
}

void ewGridHost::UpdateContent(const zRect& content)
{
	ewGridArea* area = Area();
	if (area == nullptr || !content.Valid())
		return;
	const QPoint offset = area->Offset();
	// zRect includes its right and bottom edges, hence the + 1: left 0 and right 99 are 100
	// pixels. With the area scrolled by 30 that rectangle starts at viewport x -30, and Qt clips
	// the rest.
	area->viewport()->update(QRect(content.left - offset.x(), content.top - offset.y(),
		content.right - content.left + 1, content.bottom - content.top + 1));
}

void ewGridHost::reload_here()
{
	fView.GUI_LockRead();
	Reloaded();
	fView.GUI_UnlockRead();
	// Measured after Reloaded, which may change the area's margins and so the viewport's size. It
	// takes the read lock itself, so the one above is released first.
	update_ranges();
	if (ewGridArea* area = Area())
		area->viewport()->update();
}

void ewGridHost::update_ranges()
{
	ewGridArea* area = Area();
	if (area == nullptr)
		return;
	fView.GUI_LockRead();
	const QSize content = fGridSource != nullptr ? ContentSize() : QSize(0, 0);
	fView.GUI_UnlockRead();
	const QSize visible = area->viewport()->size();
	QScrollBar* bars[] = {area->horizontalScrollBar(), area->verticalScrollBar()};
	const int lengths[][2] = {{content.width(), visible.width()}, {content.height(), visible.height()}};
	for (int i = 0; i < 2; i++) {
		// The range ends where the last pixel of content meets the viewport's edge: 1000 of
		// content in 300 of view scrolls from 0 to 700. Content that fits gives 0, and so does a
		// missing source.
		bars[i]->setRange(0, std::max(0, lengths[i][0] - lengths[i][1]));
		bars[i]->setPageStep(std::max(1, lengths[i][1]));
		bars[i]->setSingleStep(20);
	}
}

eGridDrawData ewGridHost::DrawData(cairo_t* context)
{
	eGridDrawData data;
	data.context = context;
	data.control = &fView;
	// Without an area the window state and highlight colours keep the defaults of eGridDrawData.
	if (ewGridArea* area = Area()) {
		const QPalette& palette = area->palette();
		data.windowActive = area->isActiveWindow();
		data.highlight = to_color(palette.color(QPalette::Active, QPalette::Highlight));
		data.highlightInactive = to_color(palette.color(QPalette::Inactive, QPalette::Highlight));
	}
	return data;
}

// Draws the exposed part into fCanvas with cairo, then copies just that part to the viewport. The
// canvas is kept between paints and replaced only when the viewport changes size.
void ewGridHost::Paint(const QRect& exposed)
{
	ewGridArea* area = Area();
	if (area == nullptr || exposed.isEmpty())
		return;
	QWidget* viewport = area->viewport();
	if (fCanvas.size() != viewport->size())
		fCanvas = QImage(viewport->size(), QImage::Format_ARGB32_Premultiplied);
	if (fCanvas.isNull())
		return;
	// Cairo draws straight into the image's memory. Both sides use premultiplied 32-bit ARGB and
	// share the row length, so no conversion is needed, but the image must outlive the surface.
	cairo_surface_t* surface = cairo_image_surface_create_for_data(fCanvas.bits(), CAIRO_FORMAT_ARGB32,
		fCanvas.width(), fCanvas.height(), int(fCanvas.bytesPerLine()));
	cairo_t* context = cairo_create(surface);
	// The clip is set before the translation below, while the context still works in viewport
	// coordinates.
	cairo_rectangle(context, exposed.x(), exposed.y(), exposed.width(), exposed.height());
	cairo_clip(context);
	const QColor base = area->palette().color(QPalette::Base);
	cairo_set_source_rgb(context, base.redF(), base.greenF(), base.blueF());
	cairo_paint(context);
	const QPoint offset = area->Offset();
	// From here on drawing is in content coordinates: scrolled down by 40, content y 50 lands on
	// canvas y 10.
	cairo_translate(context, -offset.x(), -offset.y());
	const QRect content = exposed.translated(offset);
	fView.GUI_LockRead();
	// QRect's right() and bottom() name the last pixel inside, which is what zRect expects: x 10
	// with width 20 gives 10 to 29.
	if (fGridSource != nullptr)
		PaintContent(DrawData(context), zRect(content.left(), content.top(), content.right(), content.bottom()));
	fView.GUI_UnlockRead();
	// Cairo has to finish and flush its drawing before QPainter reads the same pixels.
	cairo_destroy(context);
	cairo_surface_flush(surface);
	cairo_surface_destroy(surface);
	QPainter painter(viewport);
	painter.drawImage(exposed, fCanvas, exposed);
}

// Applies a click to the selection and tells whether watchers should hear of it. Row -1 stands for
// a click off the cells. The caller must have a source and holds the view's write lock; the
// source's write lock is taken here, so it must not be held already.
bool ewGridHost::select_by_click(int32_t row, int32_t modifiers)
{
	eGridDataSource* source = fGridSource;
	source->LockWrite();
	const bool multiple = source->Select_AllowMultiple();
	int32_t anchor = -1;
	bool changed = true;
	// Shift extends the selection only from an existing anchor. Without one the click falls
	// through to the cases below and, with Shift alone, acts as a plain click.
	if (row >= 0 && multiple && (modifiers & kShift) != 0 && source->Select_GetAnchor(&anchor) == 0) {
		source->Select_GrowTo(row);
		source->Select_SetFocus(row);
	} else if (row >= 0 && multiple && (modifiers & kCommand) != 0) {
		source->Select_InvertRow(row);
		source->Select_SetAnchor(row);
		source->Select_SetFocus(row);
	} else {
		// A click on the one selected row, or off the cells of an empty
		// selection, changes nothing.
		const int32_t count = source->Select_Count();
		// Worked out before the selection is cleared. Clicking row 3 while it alone is selected
		// gives false, though anchor and focus are still set again; clicking off the cells with
		// two rows selected gives true.
		changed = row >= 0 ? !(count == 1 && source->Select_IsRow(row)) : count != 0;
		source->Select_DeselectAll();
		if (row >= 0) {
			source->Select_Row(row, true);
			source->Select_SetAnchor(row);
			source->Select_SetFocus(row);
		}
	}
	source->UnlockWrite();
	return changed;
}

void ewGridHost::SelectionChanged()
{
	// The property is a running count, so its value differs after each change.
	fView.SetInt32(kRukSelectionChanged, fView.AsInt32(kRukSelectionChanged, 0) + 1, kNotifyAlways);
}

// Handles a press in viewport coordinates. A part that takes the click for itself leaves the
// selection alone; otherwise the row is selected first and the click reported after, so watchers
// find the new selection in place.
void ewGridHost::Press(const QPoint& point, int32_t modifiers, bool context)
{
	if (fGridSource == nullptr || Area() == nullptr)
		return;
	const QPoint content = point + Area()->Offset();
	fView.GUI_LockWrite();
	int32_t row = -1;
	int32_t part = 0;
	const bool onCell = HitTest(content, &row, &part) == 0;
	// Stored silently ahead of the notifications below, so their handlers can read the modifiers
	// of this click.
	fView.SetInt32(kRukModifiers, modifiers, kNotifyNever);
	if (onCell && !context && PartClicked(row, part)) {
		fView.SetInt32(kRukPartClick, part, kNotifyAlways);
	} else {
		// A context click keeps a selection it falls in.
		fGridSource->LockRead();
		const bool keep = context && onCell && fGridSource->Select_IsRow(row);
		fGridSource->UnlockRead();
		// A context click passes no modifiers, so Shift or Command held with it neither extends
		// nor inverts the selection.
		if (!keep && select_by_click(onCell ? row : -1, context ? 0 : modifiers))
			SelectionChanged();
		if (onCell)
			fView.SetInt32(context ? kRukContextClick : kRukPartClick, context ? row : part, kNotifyAlways);
	}
	fView.GUI_UnlockWrite();
	// Arms a drag for Moved to start. The point stays in viewport coordinates, as the later moves
	// do.
	fPressed = onCell && !context;
	fPressPoint = point;
	Area()->viewport()->update();
	if (context && onCell)
		context_menu(row, Area()->viewport()->mapToGlobal(point));
}

// The source's menu for the cell, shown with no lock held (it runs a
// nested loop); the chosen item's command is sent as the view's.
void ewGridHost::context_menu(int32_t row, const QPoint& global)
{
	zRecord menu;
	fView.GUI_LockRead();
	fGridSource->LockRead();
	const bool found = fGridSource->Cursor_Set(row, 0) == 0 && fGridSource->Cursor_GetContextMenu(&menu) == 0 &&
		menu.ChildCount() > 0;
	fGridSource->UnlockRead();
	fView.GUI_UnlockRead();
	// A row the cursor cannot reach, a source without a menu and an empty menu all end here.
	if (!found)
		return;
	QPointer<QWidget> alive(Area());
	const int32_t chosen = eMacUtils::DoPopup1(zPoint(global.x(), global.y()), menu, 0);
	// The window may have closed meanwhile: the view went with it.
	if (alive == nullptr)
		return;
	// A choice in a submenu carries the top item in the high 16 bits and the inner one in the low
	// 16, both counted from 1: 0x20003 is the third child of the second item. A plain 4 is the
	// fourth top item.
	const int32_t top = chosen >> 16 != 0 ? chosen >> 16 : chosen;
	if (top <= 0 || top > menu.ChildCount())
		return;
	const zRecord* item = menu.Child(uint32_t(top - 1));
	if (chosen >> 16 != 0) {
		const int32_t inner = chosen & 0xffff;
		item = inner > 0 && inner <= item->ChildCount() ? item->Child(uint32_t(inner - 1)) : nullptr;
	}
	const char* command = item != nullptr ? item->AsCString(kRukCommand, "") : "";
	// A cancelled choice, an inner index out of range or an item without a command sends nothing.
	if (command[0] == '\0')
		return;
	fView.GUI_LockWrite();
	// Handlers watch 'cmd.': the command goes out with notification and
	// the view's own comes back without.
	const std::string own = fView.AsCString(kRukCommand, "");
	fView.SetCString(kRukCommand, command, kNotifyAlways);
	fView.SetCString(kRukCommand, own.c_str(), kNotifyNever);
	fView.GUI_UnlockWrite();
}

void ewGridHost::DoubleClick(const QPoint& point, int32_t modifiers)
{
	if (fGridSource == nullptr || Area() == nullptr)
		return;
	// The second press comes as the double click: it selects as a press.
	Press(point, modifiers, false);
	// Press has released its lock, so the cell is looked up afresh. A check box under the pointer
	// turns on both presses of a double click and ends as it began.
	fView.GUI_LockWrite();
	int32_t row = -1;
	int32_t part = 0;
	if (HitTest(point + Area()->Offset(), &row, &part) == 0)
		fView.SetInt32(kRukDoubleClick, row, kNotifyAlways);
	fView.GUI_UnlockWrite();
}

// Returns false for keys the grid does not use, so the scroll area may act on them. Arrow keys
// count as handled even when there is nowhere to go.
bool ewGridHost::Key(int key, int32_t modifiers)
{
	if (fGridSource == nullptr || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up &&
		key != Qt::Key_Down))
		return false;
	fView.GUI_LockWrite();
	int32_t focus = -1;
	fGridSource->LockRead();
	// The focus is checked against the row count because the source may have shrunk since it was
	// set.
	const bool hasFocus = fGridSource->Select_GetFocus(&focus) == 0 && focus >= 0 &&
		focus < fGridSource->RowCount();
	const int32_t count = fGridSource->RowCount();
	fGridSource->UnlockRead();
	// Without a focus row the first key lands on the first cell.
	const int32_t next = hasFocus ? StepFrom(focus, key) : (count > 0 ? 0 : -1);
	if (next >= 0) {
		// Only Shift is passed on: an arrow with Command held moves the selection instead of
		// inverting the row.
		if (select_by_click(next, modifiers & kShift))
			SelectionChanged();
	}
	fView.GUI_UnlockWrite();
	if (next >= 0) {
		ensure_visible(next);
		Area()->viewport()->update();
	}
	return true;
}

// Scrolls just far enough to show the row. The caller must make sure there is an area.
void ewGridHost::ensure_visible(int32_t row)
{
	ewGridArea* area = Area();
	fView.GUI_LockRead();
	const zRect rect = RowRect(row);
	fView.GUI_UnlockRead();
	const QRect visible(area->Offset(), area->viewport()->size());
	QScrollBar* vertical = area->verticalScrollBar();
	QScrollBar* horizontal = area->horizontalScrollBar();
	// With a viewport 300 high, a row ending at 519 scrolls to 519 - 300 + 1 = 220, which shows
	// 220 to 519.
	if (rect.top < visible.top())
		vertical->setValue(rect.top);
	else if (rect.bottom > visible.bottom())
		vertical->setValue(rect.bottom - visible.height() + 1);
	// A row wider than the viewport is not scrolled to its right edge, since that would push its
	// start out of view.
	if (rect.left < visible.left())
		horizontal->setValue(rect.left);
	else if (rect.right > visible.right() && rect.right - rect.left < visible.width())
		horizontal->setValue(rect.right - visible.width() + 1);
}

bool ewGridHost::ToolTip(const QPoint& point, const QPoint& global)
{
	ewGridArea* area = Area();
	if (fGridSource == nullptr || area == nullptr)
		return false;
	const QPoint offset = area->Offset();
	fView.GUI_LockRead();
	int32_t row = -1;
	int32_t part = 0;
	zString text;
	bool found = HitTest(point + offset, &row, &part) == 0;
	zRect cell;
	if (found) {
		cell = RowRect(row);
		fGridSource->LockRead();
		found = fGridSource->TooltipForCell(row, &text) && text.Length() > 0;
		fGridSource->UnlockRead();
	}
	fView.GUI_UnlockRead();
	if (!found)
		return false;
	// The cell in viewport coordinates: Qt hides the tip once the pointer leaves this rectangle.
	const QRect where(cell.left - offset.x(), cell.top - offset.y(), cell.right - cell.left + 1,
		cell.bottom - cell.top + 1);
	// A cell's text is a document's (an asset's name): shown as the text
	// it is, never as a page whose links and pictures would load.
	QToolTip::showText(global, Qt::convertFromPlainText(QString::fromUtf8(text.String())), area->viewport(), where);
	return true;
}

// Serves drag enter, drag move and drop alike. The helper sees a copy of the event, and its answer
// is carried back to the original.
void ewGridHost::Drag(QDropEvent* event)
{
	ewGridArea* area = Area();
	if (area == nullptr)
		return;
	// The sink and the framework's insert position work in content
	// coordinates: the helper is given the event moved by the offsets.
	const QPointF content = event->position() + QPointF(area->Offset());
	std::unique_ptr<QDropEvent> moved;
	switch (event->type()) {
	case QEvent::DragEnter:
		moved = std::make_unique<QDragEnterEvent>(content.toPoint(), event->possibleActions(), event->mimeData(),
			event->buttons(), event->modifiers());
		break;
	case QEvent::DragMove:
		moved = std::make_unique<QDragMoveEvent>(content.toPoint(), event->possibleActions(), event->mimeData(),
			event->buttons(), event->modifiers());
		break;
	default:
		moved = std::make_unique<QDropEvent>(content, event->possibleActions(), event->mimeData(), event->buttons(),
			event->modifiers());
		break;
	}
	// Starts out refused, so an accepted copy afterwards can only be the helper's doing.
	moved->setAccepted(false);
	const bool finished = fDragHelper.HandleEvent(&fView, area->viewport(), moved.get());
	if (!moved->isAccepted() && !finished) {
		event->ignore();
		return;
	}
	event->setDropAction(moved->dropAction());
	event->setAccepted(moved->isAccepted());
}

void ewGridHost::DragLeft(QEvent* event)
{
	// A leave event has no position, so it goes to the helper unchanged.
	if (ewGridArea* area = Area())
		fDragHelper.HandleEvent(&fView, area->viewport(), event);
}

void ewGridHost::Moved(const QPoint& point, bool leftDown)
{
	// A drag starts only after the pointer has gone Qt's start distance, counted as |dx| + |dy|:
	// with a distance of 10, a move of (6, 4) is enough.
	if (!fPressed || !leftDown || (point - fPressPoint).manhattanLength() < QApplication::startDragDistance())
		return;
	// Cleared before the drag runs, so further moves cannot start a second one for the same press.
	// The drag begins at the press point, where the user took hold, not where the pointer is now.
	fPressed = false;
	if (ewGridArea* area = Area())
		run_drag(fPressPoint + area->Offset());
}

// Qt runs the drag in a nested loop: no lock is held across it. The
// source's record stays its own; Drag_End hands it back.
void ewGridHost::run_drag(const QPoint& content)
{
	zPoint offset;
	zRecord dragRecord;
	clPicture* picture = nullptr;
	fView.GUI_LockWrite();
	eDragSource* source = fView.DragSource();
	const bool dragging = source != nullptr &&
		source->Drag_Begin(fView.RecordID(), zPoint(content.x(), content.y()), &offset, &dragRecord, &picture) == 0;
	fView.GUI_UnlockWrite();
	if (!dragging)
		return;
	QPointer<QWidget> alive(Area());
	auto* drag = new QDrag(Area());
	drag->setMimeData(eDragMime_qt::MakeRecordData(&dragRecord));
	if (const QPixmap pixmap = pixmap_from(picture); !pixmap.isNull()) {
		drag->setPixmap(pixmap);
		// The hot spot is the pointer's place within the picture, the reverse of the source's
		// offset: an offset of (-5, -8) gives (5, 8).
		drag->setHotSpot(QPoint(-offset.x, -offset.y));
	}
	// Queued work goes on flowing while Qt runs the drag.
	eTrackingState* tracking = fView.Purse().trackingState;
	// The pointer was fetched before the loop, so Stop below needs nothing from the view, which
	// may be gone by then.
	if (tracking != nullptr)
		tracking->Start();
	const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
	if (tracking != nullptr)
		tracking->Stop();
	// The window may have closed meanwhile: the view went with it.
	if (alive == nullptr)
		return;
	// The drag is a child of the area, so on the early return above it has already gone with the
	// area.
	drag->deleteLater();
	fView.GUI_LockWrite();
	// The source is asked for again because it may have changed during the nested loop. It gets
	// the record and picture that Drag_Begin filled in, with Qt's result translated.
	if (eDragSource* end = fView.DragSource())
		end->Drag_End(fView.RecordID(), &dragRecord, picture, eDragMime_qt::FromQt(result));
	fView.GUI_UnlockWrite();
}
