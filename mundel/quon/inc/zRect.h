#pragma once
#include <cstdint>

#include "zPoint.h"

class zRecord;

// A rectangle of floats by origin and size, as windowing and drawing
// libraries hand them out (not inclusive: width 10 covers 10 pixels).
struct zFloatRect {
	float x = 0;
	float y = 0;
	float width = 0;
	float height = 0;
};

// An integer rectangle whose four edges are inclusive: a rectangle of
// width w starting at column x has right = x + w - 1, so zRect() is one
// pixel at the origin. It is valid when right >= left and bottom >= top;
// nothing normalises an invalid one. Arithmetic on the edges wraps at
// 32 bits rather than overflowing.
struct zRect {
	int32_t left = 0;
	int32_t top = 0;
	int32_t right = 0;
	int32_t bottom = 0;

	zRect() = default;
	zRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
	zRect(int32_t width, int32_t height);
	// Each float is truncated toward zero first (saturated to the 32-bit
	// range; NaN counts as 0), then the edges are computed.
	explicit zRect(const zFloatRect& r);
	// The record's int32 "left", "top", "right" and "bottom", each with its
	// default; a "width" or "height" present replaces right or bottom
	// (left + width - 1). A null record gives the defaults.
	zRect(const zRecord* record, int32_t defLeft, int32_t defTop, int32_t defRight, int32_t defBottom);

	void Set(int32_t l, int32_t t, int32_t r, int32_t b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	int32_t Width() const;
	int32_t Height() const;
	bool Valid() const { return right >= left && bottom >= top; }
	// Touching edges intersect: the edges belong to the rectangles.
	bool Intersects(const zRect& other) const;
	bool Contains(const zPoint& p) const;

	// This becomes the bounds of both, valid or not.
	void Union(const zRect& other);
	// This becomes the common part; invalid when the two do not meet.
	void Intersection(const zRect& other);
	// Moves this rectangle, keeping its size, to the centre of the parent;
	// one larger than its parent starts before the parent's edge.
	void CenterInParent(const zRect& parent);

	bool operator==(const zRect&) const = default;
};
