/*
 * Integer rectangles whose right and bottom edges are inclusive: a width of 5 from left 10 ends at
 * right 14, and a zero size puts right one below left. Every size and edge computed by addition
 * follows that convention and goes through wrap().
 */
#include "zRect.h"

#include <algorithm>
#include <cmath>

#include "zRecord.h"

namespace {

// The edges wrap at 32 bits as on the machine the format comes from;
// the 64-bit intermediate keeps the arithmetic itself defined.
int32_t wrap(int64_t value)
{
	return static_cast<int32_t>(value);
}

int32_t truncate(float value)
{
	if (std::isnan(value))
		return 0;
	if (value <= float(INT32_MIN))
		return INT32_MIN;
	// float(INT32_MAX) rounds up to 2^31, so the comparison must include equality; casting that
	// value would be undefined.
	if (value >= float(INT32_MAX))
		return INT32_MAX;
	return static_cast<int32_t>(value);
}

}  // namespace

zRect::zRect(int32_t width, int32_t height)
	: right(wrap(int64_t(width) - 1)), bottom(wrap(int64_t(height) - 1))
{
}

zRect::zRect(const zFloatRect& r)
{
	left = truncate(r.x);
	top = truncate(r.y);
	right = wrap(int64_t(left) + truncate(r.width) - 1);
	bottom = wrap(int64_t(top) + truncate(r.height) - 1);
}

zRect::zRect(const zRecord* record, int32_t defLeft, int32_t defTop, int32_t defRight, int32_t defBottom)
	: left(defLeft), top(defTop), right(defRight), bottom(defBottom)
{
	if (record == nullptr)
		return;
	left = record->AsInt32("left", defLeft);
	top = record->AsInt32("top", defTop);
	right = record->AsInt32("right", defRight);
	bottom = record->AsInt32("bottom", defBottom);
	// A width or height, when present, overrides right or bottom, and counts from the left or top
	// just read.
	if (record->ExistsName("width"))
		right = wrap(int64_t(left) + record->AsInt32("width", 0) - 1);
	if (record->ExistsName("height"))
		bottom = wrap(int64_t(top) + record->AsInt32("height", 0) - 1);
}

int32_t zRect::Width() const
{
	return wrap(int64_t(right) - left + 1);
}

int32_t zRect::Height() const
{
	return wrap(int64_t(bottom) - top + 1);
}

bool zRect::Intersects(const zRect& other) const
{
	// Rectangles that share just an edge row or column do intersect, since edges are inclusive.
	return !(other.bottom < top || other.right < left || bottom < other.top || right < other.left);
}

bool zRect::Contains(const zPoint& p) const
{
	return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
}

void zRect::Union(const zRect& other)
{
	Set(std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
		std::max(bottom, other.bottom));
}

void zRect::Intersection(const zRect& other)
{
	// Disjoint inputs give inverted edges: 0..4 with 10..14 yields left 10, right 4, so Width() is
	// -5.
	Set(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
		std::min(bottom, other.bottom));
}

void zRect::CenterInParent(const zRect& parent)
{
	// The size is taken before the edges move, as it derives from them.
	int32_t w = Width();
	int32_t h = Height();
	left = wrap(int64_t(parent.left) + parent.Width() / 2 - w / 2);
	top = wrap(int64_t(parent.top) + parent.Height() / 2 - h / 2);
	right = wrap(int64_t(left) + w - 1);
	bottom = wrap(int64_t(top) + h - 1);
}
