/*
 * Works out the least and greatest size a view may take, which SetFrame and PinView then clamp to.
 * compute_min_max joins the children's limits plus the border, the view's own size attributes, and
 * a hook for widget sizes that does nothing here. It reads the children's stored limits, so those
 * have to be computed first, as AttachToWindow does. In a limits rect left and top are the minima,
 * right and bottom the maxima.
 */
#include <algorithm>

#include "eRuk.h"
#include "eView.h"

void eView::compute_min_max()
{
	zRect children(0, 0, kUnlimited, kUnlimited);
	compute_children_min_max(&children);
	// The children's minima carry over; their maxima don't restrict this view.
	fMinMax = zRect(AddSizes(children.left, AddSizes(fBorder.left, fBorder.right)),
		AddSizes(children.top, AddSizes(fBorder.top, fBorder.bottom)), kUnlimited, kUnlimited);

	// A fixed width overwrites both width limits and has to do so before they are read below. With
	// width 200 and children needing 240 the limits become 240 and 200, and clamp_width then lets
	// the 240 win.
	if (ExistsID(kRukWidth)) {
		const int32_t width = AsInt32(kRukWidth, 0);
		SetInt32(kRukMinWidth, width);
		SetInt32(kRukMaxWidth, width);
	}
	if (ExistsID(kRukHeight)) {
		const int32_t height = AsInt32(kRukHeight, 0);
		SetInt32(kRukMinHeight, height);
		SetInt32(kRukMaxHeight, height);
	}
	zRect widget(0, 0, kUnlimited, kUnlimited);
	calculate_os_widget_min_max(&widget);
	widget.left = std::max(widget.left, AsInt32(kRukMinWidth, 0));
	widget.top = std::max(widget.top, AsInt32(kRukMinHeight, 0));
	widget.right = std::min(widget.right, AsInt32(kRukMaxWidth, kUnlimited));
	widget.bottom = std::min(widget.bottom, AsInt32(kRukMaxHeight, kUnlimited));

	fMinMax.left = std::max(fMinMax.left, widget.left);
	fMinMax.top = std::max(fMinMax.top, widget.top);
	fMinMax.right = std::min(kUnlimited, widget.right);
	fMinMax.bottom = std::min(kUnlimited, widget.bottom);
}

void eView::compute_children_min_max(zRect* c)
{
	if (ExistsID(kRukDirection)) {
		compute_children_min_max_by_direction(c, DirectionAsEnum(kVertical));
		return;
	}
	*c = zRect(0, 0, kUnlimited, kUnlimited);
	// Without a direction the children share the same room, so the largest minimum and the
	// smallest maximum count, hidden children included.
	for (zRecord* record : Children()) {
		const eView* child = dynamic_cast<const eView*>(record);
		if (child == nullptr)
			continue;
		const zRect& limits = child->MinMax();
		c->left = std::max(c->left, limits.left);
		c->top = std::max(c->top, limits.top);
		c->right = std::min(c->right, limits.right);
		c->bottom = std::min(c->bottom, limits.bottom);
	}
}

// Along the direction minima add up with the gaps and maxima add up until
// one is unlimited; across it the largest minimum counts and the maximum
// stays unlimited.
// Sums saturate at kUnlimited: two maxima of 0x40000000 are unlimited, not
// negative.
void eView::compute_children_min_max_by_direction(zRect* c, uint32_t direction)
{
	const bool vertical = direction != kHorizontal;
	const int32_t gap = std::max(0, AsInt32(kRukGap, 0));
	int32_t acrossMin = 0;
	const int32_t acrossMax = kUnlimited;
	int32_t alongMin = 0;
	int32_t alongMax = 0;
	int32_t counted = 0;
	for (zRecord* record : Children()) {
		eView* child = dynamic_cast<eView*>(record);
		// Hidden children take neither room nor a gap.
		if (child == nullptr || !child->IsVisible(false))
			continue;
		const zRect& limits = child->MinMax();
		const int32_t childAcrossMin = vertical ? limits.left : limits.top;
		const int32_t childAlongMin = vertical ? limits.top : limits.left;
		const int32_t childAlongMax = vertical ? limits.bottom : limits.right;
		acrossMin = std::max(acrossMin, childAcrossMin);
		alongMin = AddSizes(alongMin, childAlongMin);
		// A gap goes before each counted child but the first: three minima of 20 with gap 5 give
		// 20 + 25 + 25 = 70.
		if (counted > 0)
			alongMin = AddSizes(alongMin, gap);
		if (alongMax != kUnlimited)
			alongMax = childAlongMax >= kUnlimited ? kUnlimited : AddSizes(alongMax, childAlongMax);
		counted++;
	}
	*c = vertical ? zRect(acrossMin, alongMin, acrossMax, alongMax) : zRect(alongMin, acrossMin, alongMax, acrossMax);
}

void eView::calculate_os_widget_min_max(zRect*)
{
}
