#pragma once
#include <cstdint>

#include "eView.h"

// The framework half of a scroll view: the scroll offsets (added to the
// content's position; negative shows content further right or down) and
// how the one content child is placed and clamped. The native half (the
// widget plug-in) supplies the visible area inside its scroll bars. Its
// own minimum size never depends on its content. Main thread.
class eScrollView_pi : public eView {
public:
	eScrollView_pi(ePurse& purse, const zRecord& description) : eView(purse, description) {}

	bool HasVScroll() const;  // "scroll" holds the letter v
	bool HasHScroll() const;  // ... the letter h
	int32_t HorizontalOffset() const { return fOffsetH; }
	int32_t VerticalOffset() const { return fOffsetV; }

	virtual void ScrollBy(int32_t dx, int32_t dy);
	void ScrollTo(int32_t x, int32_t y);

	// Places the content at the offsets and clamps them so that no gap is
	// left where the content could fill the visible area.
	void Layout(const zRect& frame) override;
	void pin_offsets(const zRect& content);

protected:
	virtual void scroll_container(int32_t dx, int32_t dy);
	virtual void scroll_children(int32_t dx, int32_t dy);
	// The visible content area inside the scroll decoration of the given
	// rectangle; supplied by the native half.
	virtual void ScrollContentArea(zRect& rect) = 0;
	void compute_children_min_max(zRect* c) override;

private:
	int32_t fOffsetH = 0;
	int32_t fOffsetV = 0;
};
