/*
 * Scrolls child views by means of two signed offsets that are added to the content's position, so
 * moving further into the content makes them more negative. ScrollBy() changes the offsets and
 * shifts every child's frame at once, and ScrollTo() is expressed through it. Layout() places the
 * first child from the offsets and pins them to the content's size.
 */
#include "eScrollView_pi.h"

#include <algorithm>
#include <cstring>

#include "eRuk.h"

namespace {

int32_t scroll_int32(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Moves the rectangle and keeps its size: 0..99 moved to 10 becomes 10..109. Near the end of the
// integer range each edge saturates by itself, so the size can shrink there.
void move_to(zRect& rect, int64_t left, int64_t top)
{
	const int64_t width = int64_t(rect.right) - rect.left;
	const int64_t height = int64_t(rect.bottom) - rect.top;
	rect = zRect(scroll_int32(left), scroll_int32(top), scroll_int32(left + width), scroll_int32(top + height));
}

bool has_letter(const eView& view, zVarID id, char letter)
{
	const char* text = view.AsCString(id, nullptr);
	return text != nullptr && std::strchr(text, letter) != nullptr;
}

// The offset that leaves no gap on one axis: 0 for content shorter than
// the visible area, else at most far enough that the content's end meets
// the visible end.
int32_t clamped_offset(int32_t offset, int64_t contentLength, int64_t visibleLength, int64_t contentEnd,
	int64_t visibleEnd)
{
	// Say 300 units of content in a visible 0..99 with offset -250: the content spans -250..49,
	// and 49 lies before 99, so the result is 100 - 300 = -200, which spans -200..99.
	if (contentLength < visibleLength)
		return 0;
	if (contentEnd < visibleEnd)
		return scroll_int32(visibleLength - contentLength);
	return offset;
}

}  // namespace

bool eScrollView_pi::HasVScroll() const
{
	return has_letter(*this, kRukScroll, 'v');
}

bool eScrollView_pi::HasHScroll() const
{
	return has_letter(*this, kRukScroll, 'h');
}

void eScrollView_pi::ScrollBy(int32_t dx, int32_t dy)
{
	// Added in 64 bits, so a large delta saturates. The offsets are not pinned here; that waits
	// for the next Layout().
	fOffsetH = scroll_int32(int64_t(fOffsetH) + dx);
	fOffsetV = scroll_int32(int64_t(fOffsetV) + dy);
	scroll_container(dx, dy);
	scroll_children(dx, dy);
}

void eScrollView_pi::ScrollTo(int32_t x, int32_t y)
{
	// The target is an offset, not a distance: from offset -40, ScrollTo(0, 0) scrolls by +40.
	ScrollBy(scroll_int32(int64_t(x) - fOffsetH), scroll_int32(int64_t(y) - fOffsetV));
}

void eScrollView_pi::scroll_container(int32_t, int32_t)
{
}

void eScrollView_pi::scroll_children(int32_t dx, int32_t dy)
{
	if (dx == 0 && dy == 0)
		return;
	for (int32_t i = 0; i < ChildViewCount(); i++) {
		eView* child = ChildView(i);
		if (child == nullptr)
			continue;
		zRect frame = child->Frame();
		move_to(frame, int64_t(frame.left) + dx, int64_t(frame.top) + dy);
		child->SetFrame(frame);
	}
}

void eScrollView_pi::compute_children_min_max(zRect* c)
{
	*c = zRect(0, 0, kUnlimited, kUnlimited);
}

void eScrollView_pi::pin_offsets(const zRect& content)
{
	zRect visible = Frame();
	ScrollContentArea(visible);
	// Both edges belong to a rectangle, hence the + 1: 0..99 is 100 units long.
	fOffsetV = clamped_offset(fOffsetV, int64_t(content.bottom) - content.top + 1,
		int64_t(visible.bottom) - visible.top + 1, content.bottom, visible.bottom);
	fOffsetH = clamped_offset(fOffsetH, int64_t(content.right) - content.left + 1,
		int64_t(visible.right) - visible.left + 1, content.right, visible.right);
}

void eScrollView_pi::Layout(const zRect& frame)
{
	eView* content = ChildView(0);
	if (content == nullptr)
		return;
	zRect inner = frame;
	adjust_for_border(&inner);
	zRect c = content->Frame();
	// The offsets can only be pinned against a placed rectangle, so the content is placed first,
	// pinned, and then moved again in case an offset changed.
	move_to(c, int64_t(inner.left) + fOffsetH, int64_t(inner.top) + fOffsetV);
	pin_offsets(c);
	move_to(c, int64_t(inner.left) + fOffsetH, int64_t(inner.top) + fOffsetV);
	const char* expand = AsCString(kRukExpandChild, nullptr);
	if (expand != nullptr) {
		zRect visible = inner;
		ScrollContentArea(visible);
		if (std::strchr(expand, 'h') != nullptr)
			c.right = scroll_int32(int64_t(c.left) + (int64_t(visible.right) - visible.left));
		if (std::strchr(expand, 'v') != nullptr)
			c.bottom = scroll_int32(int64_t(c.top) + (int64_t(visible.bottom) - visible.top));
	}
	content->SetFrame(c);
	// Expanding may have changed the size the offsets were pinned against, so the frame is read
	// back and they are pinned once more.
	c = content->Frame();
	const int32_t savedH = fOffsetH;
	const int32_t savedV = fOffsetV;
	pin_offsets(c);
	// The frame is set a second time only if pinning really moved an offset.
	if (savedH != fOffsetH || savedV != fOffsetV) {
		move_to(c, int64_t(inner.left) + fOffsetH, int64_t(inner.top) + fOffsetV);
		content->SetFrame(c);
	}
}
