/*
 * Places the visible children of a flow one after another, in a row or a column, and shares the
 * room among them by weight. Layout first takes off the gaps and the children of weight 0, then
 * fix_entries settles those whose share breaks their limits. The last loop divides what remains,
 * applies proportion and alignment, and sets the frames, or leaves that to a second loop when the
 * children are centered.
 */
#include <algorithm>
#include <cmath>

#include "eLayoutViews.h"
#include "eRuk.h"
#include "eWorkArray.h"

namespace {

constexpr int64_t kUnlimited = eView::kUnlimited;

struct FlowEntry {
	eView* child = nullptr;
	int64_t minimum = 0;  // along
	int64_t maximum = 0;
	int64_t weight = 1;
	int64_t allotted = 0;
	// Once true, allotted is final and the weight no longer counts in the sum.
	bool fixed = false;
	zRect rect;
};

// Clamps instead of wrapping, as positions are added up in 64 bits.
int32_t to_int32(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void set_along(zRect& rect, bool vertical, int64_t start, int64_t length)
{
	if (vertical) {
		rect.top = to_int32(start);
		// Both edges belong to the rectangle: start 10 and length 5 cover 10 to 14. A length of 0
		// puts the end one before the start.
		rect.bottom = to_int32(start + length - 1);
	} else {
		rect.left = to_int32(start);
		rect.right = to_int32(start + length - 1);
	}
}

// Fixes entries at their minimum when their share would fall below it, and
// at their maximum when it would pass it, until a pass fixes nothing at a
// maximum. The last entry not fixed is never fixed here.
void fix_entries(FlowEntry* entries, int32_t count, int64_t& remaining, int64_t& weights)
{
	bool fixedAtMaximum = true;
	while (fixedAtMaximum) {
		fixedAtMaximum = false;
		for (int32_t i = 0; i < count; i++) {
			FlowEntry& entry = entries[i];
			if (entry.fixed)
				continue;
			const int64_t rest = weights - entry.weight;
			// This entry holds all the weight that is left and takes what remains; going on would
			// also divide by zero.
			if (rest == 0)
				continue;
			// Asks what the entry would get at the rate left to the others if it took its minimum.
			// With 100 remaining, two entries of weight 1 and a minimum of 60, that is 40, so it
			// is fixed at 60 and 40 remain.
			if (((remaining - entry.minimum) * entry.weight) / rest < entry.minimum) {
				entry.fixed = true;
				entry.allotted = entry.minimum;
				remaining = std::max<int64_t>(0, remaining - entry.minimum);
				weights = rest;
			} else if ((remaining * entry.weight) / weights >= entry.maximum) {
				entry.fixed = true;
				entry.allotted = entry.maximum;
				remaining = std::max<int64_t>(0, remaining - entry.maximum);
				weights = rest;
				// An entry stopped at its maximum leaves more for the others, which may push one
				// already passed over its own maximum. A minimum needs no new pass, since Layout
				// lifts a low share to the minimum anyway.
				fixedAtMaximum = true;
			}
		}
	}
}

}  // namespace

void eFlow::compute_children_min_max(zRect* c)
{
	compute_children_min_max_by_direction(c, DirectionAsEnum(kHorizontal));
}

void eFlow::Layout(const zRect& frame)
{
	zRect inner = frame;
	adjust_for_border(&inner);
	const bool vertical = DirectionAsEnum(kHorizontal) == kVertical;
	const int64_t gap = std::max(0, AsInt32(kRukGap, 0));
	const int64_t innerStart = vertical ? inner.top : inner.left;
	const int64_t innerEnd = vertical ? inner.bottom : inner.right;
	const int64_t available = std::max<int64_t>(0, innerEnd - innerStart + 1);

	// Counted first to size the work array. The loop that fills it must use the same test, or n
	// would run past the end.
	int32_t count = 0;
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* child = ChildView(i); child != nullptr && child->IsVisible(false))
			count++;
	if (count == 0)
		return;
	eWorkArray<FlowEntry, kStackEntries> entries(count);
	int64_t weights = 0;
	int64_t used = 0;
	for (int32_t i = 0, n = 0; i < ChildViewCount(); i++) {
		eView* child = ChildView(i);
		if (child == nullptr || !child->IsVisible(false))
			continue;
		FlowEntry& entry = entries[n++];
		const zRect& limits = child->MinMax();
		entry.child = child;
		// MinMax packs limits into a rectangle: left and top are the minimum width and height,
		// right and bottom the maximum.
		entry.minimum = std::max(0, vertical ? limits.top : limits.left);
		entry.maximum = std::max(0, vertical ? limits.bottom : limits.right);
		entry.weight = child->AsUInt16(kRukWeight, 1);
		// Weight 0 means the child keeps its minimum and takes no part in the sharing.
		entry.fixed = entry.weight == 0;
		entry.allotted = entry.fixed ? entry.minimum : 0;
		weights += entry.weight;
		used += entry.allotted;
	}
	// With 300 available, a gap of 10 and three children, one of them fixed at 50, 230 remain to
	// be shared.
	int64_t remaining = std::max<int64_t>(0, available - used - (count - 1) * gap);
	fix_entries(&entries[0], count, remaining, weights);

	const bool align = AsBool(kRukAlign, false);
	const bool center = AsBool(kRukCenter, false);
	int64_t position = innerStart;
	double carry = 0.0;
	for (int32_t i = 0; i < count; i++) {
		FlowEntry& entry = entries[i];
		if (!entry.fixed) {
			const double share = weights > 0 ? double(entry.weight * remaining) / double(weights) : 0.0;
			const double length = std::max(double(entry.minimum), share);
			entry.allotted = int64_t(std::min(length, double(kUnlimited)));
			// Collects the fractions lost by cutting to whole pixels and gives a pixel back once
			// they reach a half. For 100 shared by three equal children the lengths are 33, 34 and
			// 33, which add up to 100 again.
			carry += length - double(entry.allotted);
			const int64_t lift = int64_t(carry + 0.5);
			if (lift > 0) {
				entry.allotted = std::min<int64_t>(kUnlimited, entry.allotted + lift);
				carry -= double(lift);
			}
		}
		zRect& rect = entry.rect;
		PinView(entry.child, &rect, inner);
		const float ratio = entry.child->AsFloat(kRukProportional, 0.0f);
		if (ratio > 0.0f && std::isfinite(ratio)) {
			const int64_t width = int64_t(rect.right) - rect.left + 1;
			// The ratio is width to height. In a column 200 wide with ratio 2, a child allotted 60
			// becomes 120 wide and is centered across; one allotted 150 is cut to 100, and those
			// after it move up.
			if (double(entry.allotted) <= double(width) / ratio) {
				const int64_t newWidth = int64_t(double(entry.allotted) * ratio);
				rect.left = to_int32(inner.left + ((int64_t(inner.right) - inner.left) - (newWidth - 1)) / 2);
				rect.right = to_int32(int64_t(rect.left) + newWidth - 1);
			} else {
				entry.allotted = int64_t(double(width) / ratio);
			}
		}
		// Each child copies the edges across the flow from the one before, so all end up with
		// those of the first.
		if (align && i > 0) {
			const zRect& previous = entries[i - 1].rect;
			if (vertical) {
				rect.left = previous.left;
				rect.right = previous.right;
			} else {
				rect.top = previous.top;
				rect.bottom = previous.bottom;
			}
		}
		// Comes after PinView and the alignment, because it overwrites what they left along the
		// flow.
		set_along(rect, vertical, position, entry.allotted);
		position += entry.allotted + gap;
		if (!center)
			entry.child->SetFrame(rect);
	}
	if (!center)
		return;
	// The total length is known only now, so for centering the frames are set here, once per
	// child, after the shift.
	const int64_t offset = (innerEnd - position) / 2;
	for (int32_t i = 0; i < count; i++) {
		zRect& rect = entries[i].rect;
		const int64_t start = (vertical ? rect.top : rect.left) + offset;
		set_along(rect, vertical, start, entries[i].allotted);
		entries[i].child->SetFrame(rect);
	}
}
