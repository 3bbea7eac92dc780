#pragma once
#include "eMacControl.h"
#include "eScrollView_pi.h"

// "eScrollView": the native half of the scroll view. Its content's widgets
// live in a viewport widget over the visible area, which clips them; a
// vertical and a horizontal QScrollBar (as "scroll" asks) sit along the
// right and bottom edges, each as thick as the style's scroll bar extent.
// The bars follow the offsets (after scrolling and clamping) and moving
// one scrolls the content, under the GUI lock. Main thread.
class ewScrollView : public eScrollView_pi {
public:
	using eScrollView_pi::eScrollView_pi;
	~ewScrollView() override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

	eMacControl& VerticalBar() { return fVertical; }
	eMacControl& HorizontalBar() { return fHorizontal; }
	void AttachToWindow() override;
	void DetachFromWindow() override;
	int32_t GetOSData_Parent(eOSData* data) override;
	void SetFrame(const zRect& frame) override;
	void Layout(const zRect& frame) override;
	void ScrollBy(int32_t dx, int32_t dy) override;
	void VisibilityChanged() override;

protected:
	void ScrollContentArea(zRect& rect) override;

private:
	void destroy();
	void place_natives(const zRect& frame);
	void update_bars();
	void user_scrolled();

	eMacControl fViewport;
	eMacControl fVertical;
	eMacControl fHorizontal;
};
