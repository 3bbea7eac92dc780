/*
 * Builds a scrolling view from native widgets: a viewport holding the content's widgets, with an
 * optional bar on the right and another along the bottom. Frame, layout and offset changes end in
 * update_bars, which writes range, page and value to the bars. A user's move of a bar goes the
 * other way, through user_scrolled to ScrollTo. Offsets are the negated bar values, so scrolling
 * down makes the vertical offset more negative.
 */
#include "ewScrollView.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

#include "eOSData.h"

namespace {

int32_t bar_extent()
{
	return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

QScrollBar* bar_of(eMacControl& control)
{
	return qobject_cast<QScrollBar*>(control.GetMacControl());
}

// Range, page and value of one bar: the content's length past the visible
// one, and the offset negated.
void set_bar(QScrollBar* bar, int64_t content, int64_t visible, int32_t offset)
{
	// A direction without scrolling has no bar, so bar_of gives null here.
	if (bar == nullptr)
		return;
	// Setting the range or value can emit valueChanged, which would run user_scrolled in the
	// middle of an update.
	const QSignalBlocker quiet(bar);
	// Content 500 long in a visible 200 gives the range 0 to 300, and offset -120 becomes value
	// 120. Content shorter than the view gives 0 to 0.
	bar->setRange(0, int(std::clamp<int64_t>(content - visible, 0, INT32_MAX)));
	bar->setPageStep(int(std::clamp<int64_t>(visible, 1, INT32_MAX)));
	bar->setValue(-offset);
}

}  // namespace

eView* ewScrollView::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewScrollView(purse, description);
}

ewScrollView::~ewScrollView()
{
	// The content's widgets live in the viewport: they go first.
	eScrollView_pi::DetachFromWindow();
	destroy();
}

void ewScrollView::destroy()
{
	fVertical.Destroy();
	fHorizontal.Destroy();
	fViewport.Destroy();
}

void ewScrollView::AttachToWindow()
{
	eOSData data;
	// Attached again, the natives stay: the viewport holds the content's
	// widgets.
	if (fViewport.GetMacControl() == nullptr && eView::GetOSData_Parent(&data) == 0 && data.IsInWindow()) {
		auto* window = reinterpret_cast<QWidget*>(data.words[0]);
		QWidget* parent = eMacControl::NativeParent(data);
		fViewport.SetMacControl(new QWidget(parent), parent, window);
		const struct {
			bool wanted;
			eMacControl& control;
			Qt::Orientation orientation;
		} bars[] = {{HasVScroll(), fVertical, Qt::Vertical}, {HasHScroll(), fHorizontal, Qt::Horizontal}};
		for (const auto& b : bars) {
			if (!b.wanted)
				continue;
			auto* bar = new QScrollBar(b.orientation, parent);
			QObject::connect(bar, &QScrollBar::valueChanged, bar, [this] { user_scrolled(); });
			b.control.SetMacControl(bar, parent, window);
		}
		VisibilityChanged();
	}
	// The base attach comes after the viewport exists, since GetOSData_Parent hands that viewport
	// out once it is there.
	eScrollView_pi::AttachToWindow();
}

void ewScrollView::DetachFromWindow()
{
	eScrollView_pi::DetachFromWindow();
	destroy();
}

int32_t ewScrollView::GetOSData_Parent(eOSData* data)
{
	if (int32_t err = eView::GetOSData_Parent(data); err < 0)
		return err;
	if (QWidget* viewport = fViewport.GetMacControl())
		data->words[1] = reinterpret_cast<uintptr_t>(viewport);
	return 0;
}

void ewScrollView::ScrollContentArea(zRect& rect)
{
	const int32_t extent = bar_extent();
	if (HasVScroll())
		rect.right -= extent;
	if (HasHScroll())
		rect.bottom -= extent;
}

void ewScrollView::SetFrame(const zRect& frame)
{
	// The viewport first: the content's widgets are placed inside it.
	place_natives(frame);
	eScrollView_pi::SetFrame(frame);
	if (Frame() != frame) {
		// The frame was clamped to the view's limits.
		place_natives(Frame());
		Layout(Frame());
	}
	update_bars();
}

void ewScrollView::place_natives(const zRect& frame)
{
	zRect visible = frame;
	ScrollContentArea(visible);
	fViewport.SetFrame(visible);
	// Edges are inclusive: with right at 99 and a bar extent of 16, the content ends at 83 and the
	// bar takes 84 to 99. With both bars shown, the corner belongs to neither.
	fVertical.SetFrame(zRect(visible.right + 1, frame.top, frame.right, visible.bottom));
	fHorizontal.SetFrame(zRect(frame.left, visible.bottom + 1, visible.right, frame.bottom));
}

void ewScrollView::Layout(const zRect& frame)
{
	eScrollView_pi::Layout(frame);
	update_bars();
}

void ewScrollView::ScrollBy(int32_t dx, int32_t dy)
{
	eScrollView_pi::ScrollBy(dx, dy);
	update_bars();
}

void ewScrollView::VisibilityChanged()
{
	eScrollView_pi::VisibilityChanged();
	const bool visible = IsVisible(true);
	fViewport.SetVisible(visible);
	fVertical.SetVisible(visible);
	fHorizontal.SetVisible(visible);
}

void ewScrollView::update_bars()
{
	const eView* content = ChildView(0);
	if (content == nullptr)
		return;
	zRect visible = Frame();
	ScrollContentArea(visible);
	const zRect& c = content->Frame();
	// The + 1 turns inclusive edges into a length; the 64-bit sums keep extreme coordinates from
	// overflowing.
	set_bar(bar_of(fVertical), int64_t(c.bottom) - c.top + 1, int64_t(visible.bottom) - visible.top + 1,
		VerticalOffset());
	set_bar(bar_of(fHorizontal), int64_t(c.right) - c.left + 1, int64_t(visible.right) - visible.left + 1,
		HorizontalOffset());
}

void ewScrollView::user_scrolled()
{
	const QScrollBar* vertical = bar_of(fVertical);
	const QScrollBar* horizontal = bar_of(fHorizontal);
	GUI_LockWrite();
	// A direction without a bar keeps its present offset.
	ScrollTo(horizontal != nullptr ? -horizontal->value() : HorizontalOffset(),
		vertical != nullptr ? -vertical->value() : VerticalOffset());
	GUI_UnlockWrite();
}
