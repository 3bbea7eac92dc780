#pragma once
#include <cstdint>

#include "eView.h"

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
