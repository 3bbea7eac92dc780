#pragma once
#include <atomic>
#include <memory>

#include "eDataGlass.h"
#include "ewControl.h"

// The popup interface, asked for as "ePopup_XI": the framework's calls
// plus the rest the program uses. Counted; the caller releases it.
class ewPopup_XI : public ePopup_XI {
public:
	// Flags of IndexForTitle's search.
	static constexpr bool kExact = false;
	static constexpr bool kIgnoreCase = true;

	virtual bool HasMenu() = 0;
	// Selects the first item whose variable, read as text, equals the
	// text; 0, or -1 when none does (the selection stays).
	virtual int32_t SelectItemWhere(zVarID variable, const char* text) = 0;
	// Shows the menu at the view and returns after the choice: the chosen
	// item becomes 'sele', its sub-command is stored in 'sbcm', and its
	// command is sent, or the view's own when it carries only a
	// sub-command. 0 after a choice, 1 when the menu was dismissed, -1
	// without a menu or a widget, or when the widget (and with it perhaps
	// the view) went while the menu was open.
	virtual int32_t PopUp() = 0;
};

// "ePopup": a button showing the selected item's title that pops up a
// menu built from a menu record (children are items with 'titl', 'cmd.',
// 'chk.', 'dim.', 'sbcm'; a title of dashes alone, such as "---", makes
// a separator; titles are localised; an item with children opens a
// submenu of them, and a choice there selects the top-level item and acts
// as the chosen child). 'sele' is the selected index. A click on the
// button counts in 'clks' and pops up the menu when it has items. The
// menu may be replaced while it is open: PopUp keeps the one it shows
// until the choice is made. With "combo_box" the widget is a QComboBox
// listing the items (separators and dimmed items included, neither
// choosable); choosing in it acts as a choice in the menu. PopUp shows
// the menu over either widget. A popup given 'valu' is one of a set the
// window keeps one of on: the button shows 'valu' as pressed, and a
// choice in its menu turns it on before the command goes.
class ewPopup : public ewControl, public ewPopup_XI {
public:
	static constexpr const char* kComboBox = "combo_box";

	using ewControl::ewControl;
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);
	int32_t QueryInterface(const char* name, void** out) override;
	std::vector<std::string> Qt_ItemTitles() override;

	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void FillFromMenu(const zRecord& menu) override;
	zRecord* CurrentItem() override;
	int32_t IndexForTitle(int32_t* index, const char* title, bool flag) override;
	bool HasMenu() override;
	int32_t SelectItemWhere(zVarID variable, const char* text) override;
	int32_t SetItemText(int32_t index, const char* text) override;
	int32_t PopUp() override;

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;

private:
	std::shared_ptr<zRecord> menu() const { return std::atomic_load(&fMenu); }
	void choose(const zRecord& item, int32_t index);

	std::shared_ptr<zRecord> fMenu;  // swapped whole, so an open menu keeps its own
	std::atomic<int32_t> fRefs{0};   // the view's tree owns it; the count is for checks
};
