#pragma once
#include <cstdint>

#include "zRect.h"

// Frames and focus rectangles are never larger than this on either side.
constexpr int32_t kMaxSnapshotSide = 2048;

// The part of the screen the presenter serves. Not locked inside: callers
// hold the presenter's configuration lock.
class vnFocus {
public:
	virtual ~vnFocus() = default;

	// The focus rectangle in global (root-window) coordinates; 0, or a
	// negative code when there is none now (outRect is then unspecified).
	virtual int32_t Rect(zRect& outRect) = 0;
};

// Limits the rectangle to maxSide pixels wide and high from its top-left
// corner. Computed in 64 bits and kept inside the int32 range: rectangles
// may come from the network.
void vnClampRectSize(zRect& rect, int32_t maxSide);

// Width and height without 32-bit wrap-around.
inline int64_t vnWidth64(const zRect& r) { return int64_t(r.right) - r.left + 1; }
inline int64_t vnHeight64(const zRect& r) { return int64_t(r.bottom) - r.top + 1; }
