/*
 * Joins a view of the application's tree to a Qt widget: it creates the widget, keeps title, font,
 * frame and state in step, and routes its events. Attaching builds a view's widget before its
 * children's, and detaching drops the event filter before the widget. Events pass through the
 * filter to route_event, which offers them to drag and drop first and to the subclass's
 * Qt_HandleEvent after that. A drag runs in a nested event loop during which the view may vanish,
 * which shapes the locking in run_drag. The functions at the end measure titles to derive minimum
 * sizes.
 */
#include "eCommon_qt.h"

#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QFont>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>

#include "clATSU.h"
#include "clFont.h"
#include "clFontManager.h"
#include "clPicture.h"
#include "clTovar.h"
#include "eDrag.h"
#include "eDragMime_qt.h"
#include "eDragSinkHelper_qt.h"
#include "eEventProtection.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eTrackingState.h"

namespace {

constexpr int32_t kNoFontHeight = 20;
constexpr int32_t kDefaultTitleLimit = 600;
constexpr const char* kEmptyTitleSample = "W";

// The view's title is a key to look up. A missing title or translation gives the empty string,
// never null.
const char* localized_title(eView* view)
{
	const char* title = view->AsCString(kTovarTitle, "");
	if (title[0] == '\0')
		return "";
	const char* text = ePatois::Default()->Lookup(title);
	return text != nullptr ? text : "";
}

// The view's font when the purse's font manager knows its id; null else.
const clMacFont* known_font(eView* view)
{
	clFontManager* fonts = view->Purse().fontManager;
	const char* fontID = view->FindFontID();
	if (fonts == nullptr || fontID == nullptr)
		return nullptr;
	// The record itself isn't used; asking for it tells whether the manager knows the id before
	// the font is fetched.
	zRecord variant;
	if (fonts->GetFontRecord(fontID, variant) < 0)
		return nullptr;
	return fonts->MacFont_ByID(fontID);
}

// The picture a drag source handed out, as a pixmap (null without one).
QPixmap pixmap_from(clPicture* picture)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture == nullptr || picture->LockPixels(&pixels, &rowBytes) != 0)
		return QPixmap();
	const QImage image(reinterpret_cast<const uchar*>(pixels), picture->Width(), picture->Height(),
		qsizetype(rowBytes), QImage::Format_ARGB32_Premultiplied);
	// The QImage only borrows the locked pixels, so they are copied before the unlock.
	QPixmap pixmap = QPixmap::fromImage(image.copy());
	picture->UnlockPixels();
	return pixmap;
}

// The view's GUI write lock for one scope.
class ViewWriteLock {
public:
	explicit ViewWriteLock(eView* view) : fView(view) { fView->GUI_LockWrite(); }
	~ViewWriteLock() { fView->GUI_UnlockWrite(); }
	ViewWriteLock(const ViewWriteLock&) = delete;
	ViewWriteLock& operator=(const ViewWriteLock&) = delete;

private:
	eView* fView;
};

}  // namespace

class eCommon_qt::Filter : public QObject {
public:
	explicit Filter(eCommon_qt* view) : fView(view) {}

protected:
	bool eventFilter(QObject* target, QEvent* event) override
	{
		// Returning true keeps the event from the widget. On false Qt delivers it as usual.
		if (target == fView->fControl.GetMacControl() && fView->route_event(event))
			return true;
		return QObject::eventFilter(target, event);
	}

private:
	eCommon_qt* fView;
};

eCommon_qt::eCommon_qt(ePurse& purse, const zRecord& description) : eView(purse, description)
{
}

eCommon_qt::~eCommon_qt()
{
	// The subclass is gone: no event may reach its handler any more.
	fFilter.reset();
	fControl.Destroy();
}

zString eCommon_qt::LocalizedTitle()
{
	return zString(localized_title(this));
}

// The order matters: this view's widget must exist before the children attach, as it is what
// GetOSData_Parent offers as their parent.
void eCommon_qt::AttachToWindow()
{
	MakeWindow();
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* child = ChildView(i))
			child->AttachToWindow();
	compute_min_max();
}

void eCommon_qt::DetachFromWindow()
{
	// With the filter gone first, nothing that happens while the widget is destroyed is routed to
	// this view.
	fFilter.reset();
	fControl.Destroy();
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* child = ChildView(i))
			child->DetachFromWindow();
}

void eCommon_qt::MakeWindow()
{
	eOSData data;
	// The base class is asked by name: the override below would report this view's own widget,
	// while the place above it is wanted here.
	if (eView::GetOSData_Parent(&data) < 0 || !data.IsInWindow())
		return;
	QWidget* window = reinterpret_cast<QWidget*>(data.words[0]);
	QWidget* parent = eMacControl::NativeParent(data);
	zRect frame = Frame();
	// An inverted frame becomes an empty one: top 50 and bottom 40 give bottom 50, a height of 0.
	frame.bottom = std::max(frame.bottom, frame.top);
	frame.right = std::max(frame.right, frame.left);

	QWidget* widget = Qt_CreateWidget(parent);
	if (widget == nullptr || fControl.SetMacControl(widget, parent, window) < 0)
		return;
	fControl.SetTitle(LocalizedTitle().String());
	apply_font(widget);
	fControl.SetFrame(frame);
	// A view that neither handles events nor takes part in dragging gets no filter, and its widget
	// works undisturbed.
	if (Qt_WantsEvents() || DragSink() != nullptr || DragSource() != nullptr) {
		fFilter = std::make_unique<Filter>(this);
		widget->installEventFilter(fFilter.get());
		// With tracking on, moves arrive even when no button is down.
		widget->setMouseTracking(true);
		widget->setAcceptDrops(true);
	}
	fControl.SetGhosted(IsGhosted(true));
	// Visibility comes last, so that the widget appears with its title, font and frame already
	// set.
	fControl.SetVisible(IsVisible(true));
}

void eCommon_qt::apply_font(QWidget* widget)
{
	const clMacFont* font = known_font(this);
	if (font == nullptr)
		return;
	QFont qfont(QString::fromUtf8(font->FamilyName().String()));
	qfont.setPixelSize(font->Size() > 0 ? font->Size() : clMacFont::kDefaultSize);
	// The face is a set of bits: 1 bold, 2 italic, 4 underlined. A face of 5 is bold and
	// underlined.
	qfont.setBold((font->Face() & 1) != 0);
	qfont.setItalic((font->Face() & 2) != 0);
	qfont.setUnderline((font->Face() & 4) != 0);
	widget->setFont(qfont);
}

// Puts this view's widget in words[1] over what the base class filled in. A view without a widget
// leaves that answer as it is.
int32_t eCommon_qt::GetOSData_Parent(eOSData* data)
{
	if (int32_t err = eView::GetOSData_Parent(data); err < 0)
		return err;
	if (QWidget* widget = fControl.GetMacControl())
		data->words[1] = reinterpret_cast<uintptr_t>(widget);
	return 0;
}

void eCommon_qt::SetFrame(const zRect& frame)
{
	zRect clamped = frame;
	pin_minmax(clamped);
	// Only the native control gets the adjusted frame. The view itself and its layout keep the
	// clamped one, so an adjustment never adds up over repeated calls.
	zRect adjusted = clamped;
	Qt_AdjustFrame(adjusted);
	fControl.SetFrame(adjusted);
	set_frame(clamped);
	Layout(clamped);
}

void eCommon_qt::VisibilityChanged()
{
	fControl.SetVisible(IsVisible(true));
	eView::VisibilityChanged();
}

void eCommon_qt::GhostedChanged()
{
	fControl.SetGhosted(IsGhosted(true));
	eView::GhostedChanged();
}

int32_t eCommon_qt::TakeFocus(int32_t)
{
	if (QWidget* widget = fControl.GetMacControl())
		widget->setFocus(Qt::TabFocusReason);
	return 1;
}

void eCommon_qt::SwitchLanguage(const char* language)
{
	eView::SwitchLanguage(language);
	fControl.SetTitle(LocalizedTitle().String());
}

void eCommon_qt::NeedsRedraw()
{
	fControl.HIView_SetNeedsDisplay();
}

bool eCommon_qt::Qt_HandleEvent(QEvent*)
{
	return false;
}

bool eCommon_qt::Qt_HandleDragSink(QEvent* event)
{
	// The helper is made at the first drag event, so views that never see one don't carry it.
	if (fDragSinkHelper == nullptr)
		fDragSinkHelper = std::make_unique<eDragSinkHelper_qt>();
	return fDragSinkHelper->HandleEvent(this, fControl.GetMacControl(), event);
}

// Watches for a left press followed by enough movement. Presses and releases are noted but not
// consumed, so the control still reacts to clicks.
bool eCommon_qt::Qt_HandleDragSource(QMouseEvent* event)
{
	QWidget* widget = fControl.GetMacControl();
	if (DragSource() == nullptr || widget == nullptr)
		return false;
	const QPoint position = event->position().toPoint();
	switch (event->type()) {
	case QEvent::MouseButtonPress:
		fPressed = event->button() == Qt::LeftButton;
		fPressPoint = position;
		return false;
	case QEvent::MouseButtonRelease:
		fPressed = false;
		return false;
	case QEvent::MouseMove:
		// The distance is the sum of both axes. With a start distance of 10, a press at (5, 5) and
		// a move to (9, 8) makes 7 and does nothing, while (12, 9) makes 11 and starts the drag.
		if (!fPressed || (event->buttons() & Qt::LeftButton) == 0
			|| (position - fPressPoint).manhattanLength() < QApplication::startDragDistance())
			return false;
		// Cleared before the drag, since its nested loop may deliver more events, and a move among
		// them must not start a second one.
		fPressed = false;
		// The source is given the point of the press, not where the pointer has got to, so it
		// drags what the user took hold of.
		run_drag(widget, fPressPoint);
		return true;
	default:
		return false;
	}
}

// The source's picture stays its own; Drag_End hands it back.
// Qt runs the drag in a nested loop: no GUI lock is held across it, and
// the tracking state lets queued work through meanwhile.
void eCommon_qt::run_drag(QWidget* widget, const QPoint& press)
{
	const zPoint point(press.x(), press.y());
	zPoint offset;
	zRecord dragRecord;
	clPicture* picture = nullptr;
	{
		// A refused drag still ends: sources note the view in Drag_Begin
		// (grids do) and forget it in Drag_End.
		ViewWriteLock lock(this);
		if (DragSource()->Drag_Begin(RecordID(), point, &offset, &dragRecord, &picture) != 0) {
			DragSource()->Drag_End(RecordID(), &dragRecord, picture, kDragNone);
			return;
		}
	}
	// The window may close while Qt runs the drag: the widget's going
	// takes the drag with it and says the view may be gone too.
	QPointer<QWidget> alive(widget);
	QPointer<QDrag> drag = new QDrag(widget);
	drag->setMimeData(eDragMime_qt::MakeRecordData(&dragRecord));
	if (const QPixmap pixmap = pixmap_from(picture); !pixmap.isNull()) {
		drag->setPixmap(pixmap);
		// The offset runs from the pointer to the picture's corner, the hot spot the other way: an
		// offset of (-8, -4) gives (8, 4).
		drag->setHotSpot(QPoint(-offset.x, -offset.y));
	}
	// Fetched before the drag and kept in a local, because Purse can't be asked once the view may
	// be gone, and Stop must still match Start.
	eTrackingState* tracking = Purse().trackingState;
	if (tracking != nullptr)
		tracking->Start();
	const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
	if (tracking != nullptr)
		tracking->Stop();
	// Nothing of this object may be touched past this point when the widget is gone, so Drag_End
	// is skipped too.
	if (alive == nullptr)
		return;
	if (drag != nullptr)
		drag->deleteLater();
	ViewWriteLock lock(this);
	// The source is asked for again, as it may have changed while the drag ran.
	if (eDragSource* source = DragSource())
		source->Drag_End(RecordID(), &dragRecord, picture, eDragMime_qt::FromQt(result));
}

// Drag handling gets the first look. What it doesn't consume goes on to Qt_HandleEvent, so a
// subclass still sees the presses and moves that didn't start a drag.
bool eCommon_qt::route_event(QEvent* event)
{
	switch (event->type()) {
	case QEvent::DragEnter:
	case QEvent::DragMove:
	case QEvent::DragLeave:
	case QEvent::Drop:
		if (DragSink() != nullptr && Qt_HandleDragSink(event))
			return true;
		break;
	case QEvent::Leave:
		if (QWidget* widget = fControl.GetMacControl())
			widget->setCursor(Qt::ArrowCursor);
		break;
	case QEvent::MouseButtonPress:
	case QEvent::MouseButtonRelease:
	case QEvent::MouseMove:
		if (Qt_HandleDragSource(static_cast<QMouseEvent*>(event)))
			return true;
		break;
	default:
		break;
	}
	// Only the subclass's handler runs between Enter and Exit. A drag started above has returned
	// by now and so never runs its loop inside the protection.
	eEventProtection::Enter();
	const bool handled = Qt_HandleEvent(event);
	eEventProtection::Exit();
	return handled;
}

void eCommon_qt::calculate_os_widget_min_max(zRect* widget)
{
	QWidget* control = fControl.GetMacControl();
	// A widget may only be asked on its own thread; elsewhere the values stay as they are.
	if (control == nullptr || QThread::currentThread() != control->thread())
		return;
	const QSize hint = control->minimumSizeHint();
	// In this rectangle left and top carry the minimum width and height. A widget without a hint
	// reports -1, which never raises them.
	widget->left = std::max(widget->left, int32_t(hint.width()));
	widget->top = std::max(widget->top, int32_t(hint.height()));
}

// Either result pointer may be null. Width 0 and height 20 are set first, so they stand whenever
// the view, text or font is missing or the measuring fails.
void eCommon_qt::GetStringSize(eView* view, const char* text, int32_t* width, int32_t* height, int32_t maxWidth)
{
	if (width != nullptr)
		*width = 0;
	if (height != nullptr)
		*height = kNoFontHeight;
	if (view == nullptr || text == nullptr || (width == nullptr && height == nullptr))
		return;
	const clMacFont* macFont = known_font(view);
	if (macFont == nullptr)
		return;
	clFont font;
	macFont->ToTovar(font);
	if (font.Size() == 0)
		font.SetRequiredUTF8(font.Family(), font.Style(), clMacFont::kDefaultSize);
	// One font size is kept back as margin: a limit of 600 with size 13 leaves 587 for the line.
	const int32_t lineWidth = maxWidth - font.Size();
	clATSU atsu;
	zRect bounds;
	if (atsu.StringBounds(nullptr, font, text, &bounds, std::max(lineWidth, 0)) < 0)
		return;
	const int32_t measuredWidth = bounds.right - bounds.left + 1;
	if (height != nullptr)
		*height = bounds.bottom - bounds.top + 2;
	// Bounds from 0 to 99 measure 100 and give 101. A measure of 700 against a line of 587 gives
	// 587. When the limit leaves no room for a line, the width isn't capped.
	if (width != nullptr)
		*width = lineWidth > 0 && measuredWidth > lineWidth ? lineWidth : measuredWidth + 1;
}

void eCommon_qt::GetTitleWidth(eView* view, int32_t* width, int32_t maxWidth)
{
	GetStringSize(view, view != nullptr ? localized_title(view) : nullptr, width, nullptr, maxWidth);
}

void eCommon_qt::GetTitleBasedMinMax(eView* view, int32_t* minWidth, int32_t* minHeight, int32_t extraWidth,
	int32_t extraHeight)
{
	if (view == nullptr)
		return;
	// The larger of the view's maximum and normal width limits the measuring; if both are 0 the
	// default of 600 does.
	int32_t limit = std::max(view->AsInt32(kRukMaxWidth, 0), view->AsInt32(kRukWidth, 0));
	if (limit == 0)
		limit = kDefaultTitleLimit;
	const char* title = localized_title(view);
	int32_t width = 0;
	int32_t height = 0;
	// An empty title is measured as a sample letter, so that the view still gets the height of a
	// line.
	GetStringSize(view, title[0] != '\0' ? title : kEmptyTitleSample, &width, &height, limit);
	if (minWidth != nullptr)
		*minWidth = AddSizes(extraWidth, width);
	if (minHeight != nullptr)
		*minHeight = AddSizes(extraHeight, height);
	// A minimum width set in the view replaces the measured one, even when it is smaller. The
	// height has no such override.
	if (const int32_t fixed = view->AsInt32(kRukMinWidth, 0); fixed != 0 && minWidth != nullptr)
		*minWidth = fixed;
}
