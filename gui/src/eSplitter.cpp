/*
 * Lays out children that alternate between panes and the bars that divide them, along one axis.
 * Layout() walks from bar to bar, turns each bar's stored fraction into a position, corrects it
 * for the pane's minimum and the free length, and gives pane and bar their frames. With an odd
 * number of children the last one is a pane that takes whatever remains.
 */
#include <algorithm>
#include <cmath>

#include "eLayoutViews.h"
#include "eRuk.h"

namespace {

int32_t splitter_int32(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Replaces only the two edges along the split axis; the cross edges stay as PinView() left them.
void splitter_set_along(zRect& rect, bool vertical, int64_t start, int64_t end)
{
	if (vertical) {
		rect.top = splitter_int32(start);
		rect.bottom = splitter_int32(end);
	} else {
		rect.left = splitter_int32(start);
		rect.right = splitter_int32(end);
	}
}

int64_t minimum_along(const eView* view, bool vertical)
{
	return std::max(0, vertical ? view->MinMax().top : view->MinMax().left);
}

// A bar's value as a fraction: NaN and anything outside 0..1 would make
// the conversion to a position undefined.
double fraction_of(float value)
{
	// Written as a negated test because a NaN fails every comparison; value < 0.0f would let it
	// through.
	if (!(value >= 0.0f))
		return 0.0;
	return std::min(double(value), 1.0);
}

}  // namespace

const char* eSplitter::TypeName()
{
	return "eSplitter";
}

void eSplitter::compute_children_min_max(zRect* c)
{
	compute_children_min_max_by_direction(c, DirectionAsEnum(kHorizontal));
}

void eSplitter::Layout(const zRect& frame)
{
	zRect inner = frame;
	adjust_for_border(&inner);
	const bool vertical = DirectionAsEnum(kHorizontal) == kVertical;
	const int64_t gap = std::max(0, AsInt32(kRukGap, 0));
	const int64_t start = vertical ? inner.top : inner.left;
	const int64_t end = vertical ? inner.bottom : inner.right;
	const int64_t length = end - start + 1;
	const int64_t ownMinimum = vertical ? int64_t(MinMax().top) - Border().top - Border().bottom
										: int64_t(MinMax().left) - Border().left - Border().right;
	// The length beyond the splitter's own minimum without its border: 500 units with a minimum of
	// 200 leave 300. It caps how far a pane may exceed its minimum.
	int64_t slack = length - std::max<int64_t>(0, ownMinimum);
	int64_t position = start;
	const bool writeBack = AsBool(kRukSplitterSetsBarValue, false);

	const int32_t count = ChildViewCount();
	for (int32_t i = 1; i < count; i += 2) {
		eView* pane = ChildView(i - 1);
		eView* bar = ChildView(i);
		if (pane == nullptr || bar == nullptr)
			continue;
		zRect r;
		PinView(bar, &r, inner);
		const bool toggles = bar->AsBool(kRukToggle, false);
		const bool closable = toggles || bar->AsBool(kRukCanClose, false);
		int64_t p = start + int64_t(fraction_of(bar->AsFloat(kRukValue, 0.0f)) * double(std::max<int64_t>(0, length)));
		if (toggles) {
			const int64_t openSize = bar->AsInt32(kRukOpenSize, 0);
			// A toggling bar has two positions, open or closed, and passes to open beyond half the
			// open size. With position 0 and an open size of 100, p = 60 becomes 100 and p = 50
			// becomes 0.
			p = position + openSize / 2 < p ? position + openSize : position;
		}
		const int64_t paneMinimum = position + minimum_along(pane, vertical);
		if (p - paneMinimum > slack)
			p = closable ? position : paneMinimum + slack;
		// Must follow the slack test: with negative slack that test puts p below the pane's
		// minimum, and this one lifts it back, or closes the pane if the bar allows it.
		if (p < paneMinimum)
			p = closable ? position : paneMinimum;
		// Stores the corrected position as a fraction, so p = 150 in a length of 500 starting at 0
		// writes 0.3.
		if (writeBack && length > 0)
			bar->SetFloat(kRukValue, float(double(p - start) / double(length)));
		const int64_t barLength = minimum_along(bar, vertical);
		zRect barRect = r;
		splitter_set_along(barRect, vertical, p, p + barLength - 1);
		bar->SetFrame(barRect);
		zRect paneRect = r;
		splitter_set_along(paneRect, vertical, position, p - 1);
		pane->SetFrame(paneRect);
		// A closed pane has p equal to position, so its end lies before its start; it is hidden.
		pane->SetVisibility(p != position);
		slack -= barLength + (p - position) + gap;
		position = p + barLength + gap;
	}
	if (count % 2 == 1) {
		eView* last = ChildView(count - 1);
		if (last != nullptr) {
			zRect r;
			PinView(last, &r, inner);
			// Panes and bars may have used up the length; starting no later than end keeps at
			// least one unit.
			splitter_set_along(r, vertical, std::min(position, end), end);
			last->SetFrame(r);
		}
	}
}
