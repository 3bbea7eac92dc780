#pragma once
#include <atomic>
#include <vector>

#include "eMacControl.h"
#include "eTabView_pi.h"
#include "eQtMailbox.h"
#include "ewGridInterfaces.h"

// "eTabView": the native half of the tab view, a QTabBar along the side
// of its frame that `direction` names ("north", the default, "south",
// "east", "west"), holding one tab per tab the user may see (titled by the
// child's localised title). A click on a tab writes 'cTab' under the GUI
// lock; a write of 'cTab' from any thread moves the bar (through the
// bar's mailbox from other threads, dropped with the bar).
class ewTabView : public eTabView_pi, public ewTabView_XI {
public:
	// Tab directions as GetTabDirection gives them.
	static constexpr int32_t kNorth = 16;
	static constexpr int32_t kSouth = 32;
	static constexpr int32_t kEast = 64;
	static constexpr int32_t kWest = 128;

	using eTabView_pi::eTabView_pi;
	~ewTabView() override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	int32_t SelectedItem() override { return CurrentTab(); }
	int32_t SelectItem(int32_t index) override;
	int32_t EnableItem(int32_t index, bool enabled) override;
	bool IsItemEnabled(int32_t index) override;

	eMacControl& Bar() { return fBar; }
	void AttachToWindow() override;
	void DetachFromWindow() override;
	void SetFrame(const zRect& frame) override;
	void VisibilityChanged() override;
	void GhostedChanged() override;

protected:
	void variable_changing(zVarID id, bool before, bool changed) override;
	void TabContentArea(zRect& rect) override;
	void TabsChanged() override;

private:
	void clicked(int nativeIndex);

	eMacControl fBar;
	eQtMailbox* fMailbox = nullptr;  // a child of the bar
	int32_t fBarThickness = 24;    // across the bar: its own height, or width beside the content
	std::vector<bool> fDisabled;   // by child index; missing: enabled
	std::atomic<int32_t> fRefs{0};  // the view's tree owns it; the count is for checks
};
