/*
 * Moves values between a program's data and the views of the sash that owns the glass. Calls
 * towards the screen write into a view's record with kNotifyNever, so that filling in a window
 * does not pass for a change; calls from the screen read it back and give the caller's default
 * when the view is missing. Popups are reached through their ePopup_XI interface, which has to be
 * released after use. Radio groups are collected by a search from the root view.
 */
#include "eDataGlass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eRukVocabulary.h"
#include "eView.h"
#include "zList.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr zVarID kTitle = 'titl';

// The views of a radio group, depth first from the root, the root first.
void radio_group(eView* root, const char* group, zList<zRecord*>& members)
{
	if (root != nullptr && group != nullptr)
		root->FindChildByStrVariable(members, kRukRadioGroup, group, true, 0xFFFFFFFF, zRecord::kMatchEqual);
}

}  // namespace

void eDataGlass::DataToScreen() {}

void eDataGlass::ScreenToData() {}

// Without an owner sash there are no views to search, so transfers made then write nothing and
// read back their defaults.
zRecord* eDataGlass::view(int32_t id)
{
	return OwnerSash() != nullptr ? ViewByID(id) : nullptr;
}

// The interface comes with a reference: whoever gets a non-null pointer must call Release on it.
ePopup_XI* eDataGlass::popup(int32_t id)
{
	eView* target = OwnerSash() != nullptr ? ViewByID(id) : nullptr;
	void* found = nullptr;
	if (target == nullptr || target->QueryInterface("ePopup_XI", &found) != 0)
		return nullptr;
	return static_cast<ePopup_XI*>(found);
}

void eDataGlass::DataToScreen_Ghost(int32_t id, bool ghosted)
{
	// SetGhosted is called only on a real change of state.
	eView* target = OwnerSash() != nullptr ? ViewByID(id) : nullptr;
	if (target != nullptr && target->IsGhosted(false) != ghosted)
		target->SetGhosted(ghosted);
}

void eDataGlass::DataToScreen_Title(int32_t id, const char* title)
{
	if (zRecord* r = view(id))
		r->SetCString(kTitle, title, kNotifyNever);
}

void eDataGlass::DataToScreen_TitleInt32(int32_t id, int32_t title)
{
	if (zRecord* r = view(id))
		r->SetCString(kTitle, std::to_string(title).c_str(), kNotifyNever);
}

void eDataGlass::DataToScreen_Text(int32_t id, const char* text)
{
	if (zRecord* r = view(id))
		r->SetCString(kRukText, text, kNotifyNever);
}

const char* eDataGlass::ScreenToData_Text(int32_t id, const char* def)
{
	const zRecord* r = view(id);
	return r != nullptr ? r->AsCString(kRukText, def) : def;
}

void eDataGlass::DataToScreen_TextInt32(int32_t id, int32_t value)
{
	if (zRecord* r = view(id))
		r->SetCString(kRukText, std::to_string(value).c_str(), kNotifyNever);
}

// Reads leading digits and ignores what follows: "12pt" gives 12, while "" and "abc" give def.
int32_t eDataGlass::ScreenToData_TextInt32(int32_t id, int32_t def)
{
	const char* text = ScreenToData_Text(id, nullptr);
	if (text == nullptr)
		return def;
	char* end = nullptr;
	const long value = std::strtol(text, &end, 10);
	return end != text ? int32_t(value) : def;
}

void eDataGlass::DataToScreen_ComboFloat(int32_t id, float value)
{
	char text[64];
	// %g keeps six significant digits: 12.5 becomes "12.5", but 1234567 becomes "1.23457e+06", so
	// reading the text back can give a slightly different number.
	std::snprintf(text, sizeof text, "%g", double(value));
	if (zRecord* r = view(id))
		r->SetCString(kRukText, text, kNotifyNever);
}

float eDataGlass::ScreenToData_ComboFloat(int32_t id, float def)
{
	const char* text = ScreenToData_Text(id, nullptr);
	if (text == nullptr)
		return def;
	char* end = nullptr;
	const float value = std::strtof(text, &end);
	// If strtof consumed nothing, end still equals text, which tells unreadable text from a real
	// 0.
	return end != text ? value : def;
}

void eDataGlass::DataToScreen_Checkbox(int32_t id, bool on)
{
	if (zRecord* r = view(id))
		r->SetBool(kRukValue, on, kNotifyNever);
}

bool eDataGlass::ScreenToData_Checkbox(int32_t id, bool def)
{
	const zRecord* r = view(id);
	return r != nullptr ? r->AsBool(kRukValue, def) : def;
}

void eDataGlass::DataToScreen_Slider(int32_t id, float value)
{
	if (zRecord* r = view(id))
		r->SetFloat(kRukValue, value, kNotifyNever);
}

float eDataGlass::ScreenToData_Slider(int32_t id, float def)
{
	const zRecord* r = view(id);
	return r != nullptr ? r->AsFloat(kRukValue, def) : def;
}

void eDataGlass::DataToScreen_Color(int32_t id, const zColor& color)
{
	if (zRecord* r = view(id))
		r->SetColor(kVarColor, color, kNotifyNever);
}

zColor eDataGlass::ScreenToData_Color(int32_t id, const zColor& def)
{
	const zRecord* r = view(id);
	return r != nullptr ? r->AsColor(kVarColor, def) : def;
}

void eDataGlass::DataToScreen_Popup(int32_t id, int32_t index)
{
	DataToScreen_SetSelected(id, index);
}

int32_t eDataGlass::ScreenToData_Popup(int32_t id, int32_t def)
{
	return ScreenToData_Selected(id, def);
}

void eDataGlass::DataToScreen_SetSelected(int32_t id, int32_t index)
{
	if (zRecord* r = view(id))
		r->SetInt32(kRukSelected, index, kNotifyNever);
}

int32_t eDataGlass::ScreenToData_Selected(int32_t id, int32_t def)
{
	const zRecord* r = view(id);
	return r != nullptr ? r->AsInt32(kRukSelected, def) : def;
}

// Selects by position, so menu must list its items in the same order as the popup. The first match
// wins; a null or unknown command selects item 0.
void eDataGlass::DataToScreen_PopupByCmd(int32_t id, zRecord& menu, const char* command)
{
	int32_t index = 0;
	for (int32_t i = 0; command != nullptr && i < menu.ChildCount(); i++) {
		if (std::strcmp(menu.Child(uint32_t(i))->AsCString(kRukCommand, ""), command) == 0) {
			index = i;
			break;
		}
	}
	DataToScreen_Popup(id, index);
}

const char* eDataGlass::ScreenToData_PopupCmd(int32_t id, zRecord& menu, const char* def)
{
	// Tested first because the index below defaults to 0, and a missing view would otherwise
	// answer with the first item's command.
	if (view(id) == nullptr)
		return def;
	const int32_t index = ScreenToData_Selected(id, 0);
	// An index outside the menu, such as 3 with three items, gives def.
	const zRecord* item = index >= 0 && index < menu.ChildCount() ? menu.Child(uint32_t(index)) : nullptr;
	return item != nullptr ? item->AsCString(kRukCommand, def) : def;
}

// Finds the popup by name and returns its id for use with the other calls, or 0 when there is no
// such view or it is no popup.
int32_t eDataGlass::Init_Popup(const char* name, const zRecord& menu)
{
	eView* target = OwnerSash() != nullptr ? ViewFindByName(name) : nullptr;
	ePopup_XI* xi = target != nullptr ? popup(target->RecordID()) : nullptr;
	if (xi == nullptr)
		return 0;
	xi->FillFromMenu(menu);
	xi->Release();
	return target->RecordID();
}

// Reads whichever variable is asked for from the current item. The buffer is the caller's, so text
// placed in it outlasts this call.
const char* eDataGlass::ScreenToData_PopupTitle(int32_t id, const char* def, uint32_t variable,
	char (*buffer)[64])
{
	ePopup_XI* xi = popup(id);
	if (xi == nullptr)
		return def;
	const zRecord* item = xi->CurrentItem();
	xi->Release();
	if (item == nullptr)
		return def;
	const char* value = item->AsCString(variable, nullptr, buffer);
	return value != nullptr ? value : def;
}

int32_t eDataGlass::ScreenToData_PopupIntTitle(int32_t id, int32_t def)
{
	char buffer[64];
	const char* title = ScreenToData_PopupTitle(id, nullptr, kTitle, &buffer);
	long value = 0;
	// A title need only begin with a number: "12 pt" gives 12, "Auto" gives def.
	return title != nullptr && std::sscanf(title, "%ld", &value) == 1 ? int32_t(value) : def;
}

// An unknown title returns -1 and leaves the selection as it was, unlike DataToScreen_PopupByCmd,
// which falls back to item 0.
int32_t eDataGlass::DataToScreen_PopupTitle(int32_t id, const char* title, bool flag)
{
	ePopup_XI* xi = popup(id);
	if (xi == nullptr)
		return -1;
	int32_t index = 0;
	const int32_t found = xi->IndexForTitle(&index, title, flag);
	xi->Release();
	if (found != 0)
		return -1;
	DataToScreen_Popup(id, index);
	return 0;
}

int32_t eDataGlass::DataToScreen_PopupIntTitle(int32_t id, int32_t title)
{
	return DataToScreen_PopupTitle(id, std::to_string(title).c_str(), false);
}

int32_t eDataGlass::ScreenToData_CopyCurrentPopupItem(int32_t id, zRecord& out)
{
	ePopup_XI* xi = popup(id);
	if (xi == nullptr)
		return -1;
	const zRecord* item = xi->CurrentItem();
	// Copied while the interface is still held; after Release the pointer is only compared with
	// null.
	if (item != nullptr)
		out.Copy(*item, true, true);
	xi->Release();
	return item != nullptr ? 0 : -1;
}

// Each button carries its own number under the attribute, and the one equal to value is switched
// on. With buttons 0, 1 and 2, a value of 1 sets them off, on, off.
void eDataGlass::DataToScreen_RadioGroup(const char* group, const char* attribute, int32_t value)
{
	if (OwnerSash() == nullptr || attribute == nullptr)
		return;
	const zVarID id = zStringID::ID(attribute);
	zList<zRecord*> members;
	radio_group(RootView(), group, members);
	for (uint32_t i = 0; i < members.Count(); i++) {
		zRecord* member = members.ItemAt(i);
		// A member without the attribute would read as 0 and be switched on for value 0, so it is
		// left alone.
		if (member->ExistsID(id))
			member->SetBool(kRukValue, member->AsInt32(id, 0) == value, kNotifyNever);
	}
}

// The first member that is on decides, in the order of the search. With none on, or no attribute
// on that member, the answer is def.
int32_t eDataGlass::ScreenToData_RadioGroup(const char* group, const char* attribute, int32_t def)
{
	if (OwnerSash() == nullptr || attribute == nullptr)
		return def;
	zList<zRecord*> members;
	radio_group(RootView(), group, members);
	for (uint32_t i = 0; i < members.Count(); i++) {
		const zRecord* member = members.ItemAt(i);
		if (member->AsBool(kRukValue, false))
			return member->AsInt32(zStringID::ID(attribute), def);
	}
	return def;
}

// Observes the value of each member, so a change in any of the buttons is noticed.
void eDataGlass::ListenToRadioGroup(const char* group)
{
	if (OwnerSash() == nullptr)
		return;
	zList<zRecord*> members;
	radio_group(RootView(), group, members);
	for (uint32_t i = 0; i < members.Count(); i++)
		ObserveView(members.ItemAt(i)->RecordID(), kRukValue);
}

// Hands the interface out in an xRef, empty on failure, where popup() gives a raw pointer to be
// released by hand.
xRef<ePopup_XI> ePopupOf(eView* view)
{
	void* found = nullptr;
	if (view == nullptr || view->QueryInterface("ePopup_XI", &found) != 0 || found == nullptr)
		return {};
	return xRef<ePopup_XI>(static_cast<ePopup_XI*>(found));
}
