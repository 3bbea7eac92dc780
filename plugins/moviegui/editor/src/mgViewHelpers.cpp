/*
 * Reads and writes a glass's views by name, popups through their ePopup_XI interface and texts
 * through view variables. Each lookup first checks that the glass has an owner sash, and writes to
 * the views do not notify, so filling a field does not set off its handlers.
 */
#include "mgViewHelpers.h"

#include <cstdlib>

#include "eDataGlass.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

xRef<ePopup_XI> popup_of(eGlass& glass, const char* name)
{
	eView* view = glass.OwnerSash() != nullptr ? glass.ViewFindByName(name) : nullptr;
	void* found = nullptr;
	if (view == nullptr || view->QueryInterface("ePopup_XI", &found) != 0)
		return xRef<ePopup_XI>();
	return xRef<ePopup_XI>(static_cast<ePopup_XI*>(found));
}

}  // namespace

void mgFillPopup(eGlass& glass, const char* name, const zRecord& menu, int32_t selected)
{
	if (xRef<ePopup_XI> popup = popup_of(glass, name)) {
		popup->FillFromMenu(menu);
		// The selection follows the fill because its index refers to the new menu.
		mgSelectPopup(glass, name, selected);
	}
}

void mgSelectPopup(eGlass& glass, const char* name, int32_t selected)
{
	if (eView* view = glass.OwnerSash() != nullptr ? glass.ViewFindByName(name) : nullptr)
		view->SetInt32(kRukSelected, selected, kNotifyNever);
}

bool mgCurrentPopupItem(eGlass& glass, const char* name, zRecord& out)
{
	const xRef<ePopup_XI> popup = popup_of(glass, name);
	if (!popup)
		return false;
	const zRecord* item = popup->CurrentItem();
	// The caller gets a copy, so the record stays usable after the popup is refilled.
	if (item != nullptr)
		out.Copy(*item, true, true);
	return item != nullptr;
}

std::string mgCurrentPopupCommand(eGlass& glass, const char* name)
{
	zRecord item;
	return mgCurrentPopupItem(glass, name, item) ? item.AsCString(kRukCommand, "") : "";
}

int32_t mgTextAsInt32(eGlass& glass, const char* name)
{
	eView* view = glass.OwnerSash() != nullptr ? glass.ViewFindByName(name) : nullptr;
	// Parsing stops at the first non-digit: "12px" gives 12 and an empty text 0.
	return view != nullptr ? int32_t(std::strtol(view->AsCString(kRukText, "0"), nullptr, 10)) : 0;
}

void mgSetText(eGlass& glass, const char* name, const char* text)
{
	if (eView* view = glass.OwnerSash() != nullptr ? glass.ViewFindByName(name) : nullptr)
		view->SetCString(kRukText, text, kNotifyNever);
}
