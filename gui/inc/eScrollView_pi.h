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

// The framework half of a tab view: which child is the current tab
// ("current_tab"), which tabs the user may see ("tab_hidden" on a child),
// and native tab indexes (counting the tabs the user sees) to child
// indexes and back. Only the current tab is visible. It never touches a
// native control: the native half rebuilds its tabs in TabsChanged.
// Writing "current_tab" shows and hides the tabs from the record hook, on
// the writer's thread, under the GUI lock.
class eTabView_pi : public eView {
public:
	static constexpr int32_t kNorth = 16;
	static constexpr int32_t kSouth = 32;
	static constexpr int32_t kEast = 64;
	static constexpr int32_t kWest = 128;

	eTabView_pi(ePurse& purse, const zRecord& description) : eView(purse, description) {}

	int32_t GetTabDirection() const;
	int32_t CurrentTab() const;
	// Clamps to the children and answers the previous index.
	int32_t SetCurrentTab(int32_t index);
	bool UserCanSeeTab(int32_t index) const;
	void SetUserCanSeeTab(int32_t index, bool canSee);
	void set_current_tab_by_os_idx(int32_t nativeIndex);
	int32_t get_current_os_idx() const;  // -1 when the current index is past the children

	void VisibilityChanged() override;
	void Layout(const zRect& frame) override;

protected:
	void variable_changing(zVarID id, bool before, bool changed) override;
	// The content area inside the tab decoration of the given rectangle.
	virtual void TabContentArea(zRect& rect) = 0;
	// A tab's visibility changed: the native tabs are to be rebuilt.
	virtual void TabsChanged() = 0;
	void compute_children_min_max(zRect* c) override;
};
