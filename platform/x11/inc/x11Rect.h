#pragma once
#include <algorithm>
#include <cstdint>

// A rectangle in root-window pixels: the top-left corner and the size.
// Root-window coordinates are this layer's global coordinates: origin at the
// top-left of the X screen, y growing downwards, one unit per device pixel.
struct x11Rect {
	int32_t x = 0;
	int32_t y = 0;
	int32_t width = 0;
	int32_t height = 0;

	bool IsEmpty() const { return width <= 0 || height <= 0; }
	bool operator==(const x11Rect&) const = default;
};

// The common part of two rectangles; all zero when they do not meet or either
// is empty. Computed in 64 bits: rectangles from the network may sit near the
// int32 limits.
inline x11Rect x11Intersect(const x11Rect& a, const x11Rect& b)
{
	if (a.IsEmpty() || b.IsEmpty())
		return x11Rect();
	int64_t left = std::max<int64_t>(a.x, b.x);
	int64_t top = std::max<int64_t>(a.y, b.y);
	int64_t right = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
	int64_t bottom = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
	if (right <= left || bottom <= top)
		return x11Rect();
	return x11Rect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}
