/*
 * Resolves the current preset to a rectangle and keeps the preset list, whose entries are matched
 * by id.
 */
#include "vnFocusRect.h"

#include <algorithm>
#include <atomic>

void vnClampRectSize(zRect& rect, int32_t maxSide)
{
	// Edges are inclusive: left 100 with maxSide 50 gives right 149. The 64-bit sum is capped
	// before narrowing.
	const int64_t maxEdge = INT32_MAX;
	if (vnWidth64(rect) > maxSide)
		rect.right = int32_t(std::min<int64_t>(int64_t(rect.left) + maxSide - 1, maxEdge));
	if (vnHeight64(rect) > maxSide)
		rect.bottom = int32_t(std::min<int64_t>(int64_t(rect.top) + maxSide - 1, maxEdge));
}

int32_t vnFocusRect::Rect(zRect& outRect)
{
	const uint32_t options = fCurrent.options;
	if (options & vnFocusPreset::kFullScreen) {
		outRect = fMaximumRect;
		return 0;
	}
	zRect rect = fCurrent.rect;
	// A side of one pixel or less counts as no rectangle.
	if (!fCurrent.hasRect || vnWidth64(rect) <= 1 || vnHeight64(rect) <= 1)
		rect = fMaximumRect;
	if (options & vnFocusPreset::kCentered)
		rect.CenterInParent(fMaximumRect);
	outRect = rect;
	return 0;
}

int32_t vnFocusRect::AddPreset(const vnFocusPreset& preset)
{
	// Ids are unique in the process, like the ids of every other list the
	// menus show.
	static std::atomic<int32_t> sNextID{0};
	fPresets.push_back(preset);
	// Overwrites the caller's id; numbering starts at 1, leaving 0 for none.
	fPresets.back().presetID = ++sNextID;
	return fPresets.back().presetID;
}

void vnFocusRect::ChangePreset(const vnFocusPreset& preset)
{
	// An unknown id changes nothing.
	for (vnFocusPreset& stored : fPresets) {
		if (stored.presetID == preset.presetID) {
			stored = preset;
			return;
		}
	}
}
