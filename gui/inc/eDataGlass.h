#pragma once
#include <cstdint>

#include "eGlass.h"
#include "xRef.h"
#include "zColor.h"

// The popup interface a view answers to QueryInterface("ePopup_XI") with
// one reference added; the widget plug-in provides it.
class ePopup_XI {
public:
	virtual int32_t AddRef() = 0;
	virtual int32_t Release() = 0;
	virtual void FillFromMenu(const zRecord& menu) = 0;
	virtual zRecord* CurrentItem() = 0;  // null when none
	// 0 with the index of the item with that title; the flag is the
	// popup's own search option.
	virtual int32_t IndexForTitle(int32_t* index, const char* title, bool flag) = 0;
	// Sets the title of the item at the index; 0, or -1 without one.
	virtual int32_t SetItemText(int32_t index, const char* text) = 0;
	// Shows the menu at the view and returns after the choice (see the
	// widget's own interface); -1 where there is no menu to show.
	virtual int32_t PopUp() { return -1; }

protected:
	virtual ~ePopup_XI() = default;
};

// The popup interface of the view, held; empty without a view or when the
// view is no popup.
xRef<ePopup_XI> ePopupOf(eView* view);

// A glass that moves values between the application's data and its views'
// variables. Views are addressed by record ID; an ID of 0 or one naming no
// view makes a write do nothing and a read answer its default. Writes use
// the notification mode never, so they come back to no handler. No
// operation locks: the caller holds the write lock around writes and at
// least the read lock around reads; texts returned live while it is held.
class eDataGlass : public eGlass {
public:
	using eGlass::eGlass;

	virtual void DataToScreen();
	virtual void ScreenToData();

	void DataToScreen_Ghost(int32_t id, bool ghosted);
	void DataToScreen_Title(int32_t id, const char* title);
	void DataToScreen_TitleInt32(int32_t id, int32_t title);
	void DataToScreen_Text(int32_t id, const char* text);
	const char* ScreenToData_Text(int32_t id, const char* def);
	void DataToScreen_TextInt32(int32_t id, int32_t value);
	int32_t ScreenToData_TextInt32(int32_t id, int32_t def);
	void DataToScreen_ComboFloat(int32_t id, float value);
	float ScreenToData_ComboFloat(int32_t id, float def);
	void DataToScreen_Checkbox(int32_t id, bool on);
	bool ScreenToData_Checkbox(int32_t id, bool def);
	void DataToScreen_Slider(int32_t id, float value);
	float ScreenToData_Slider(int32_t id, float def);
	void DataToScreen_Color(int32_t id, const zColor& color);
	zColor ScreenToData_Color(int32_t id, const zColor& def);
	void DataToScreen_Popup(int32_t id, int32_t index);
	int32_t ScreenToData_Popup(int32_t id, int32_t def);
	void DataToScreen_SetSelected(int32_t id, int32_t index);
	int32_t ScreenToData_Selected(int32_t id, int32_t def);
	// Selects the first item whose command matches; 0 when none does.
	void DataToScreen_PopupByCmd(int32_t id, zRecord& menu, const char* command);
	const char* ScreenToData_PopupCmd(int32_t id, zRecord& menu, const char* def);
	int32_t Init_Popup(const char* name, const zRecord& menu);  // 0 without view or interface
	const char* ScreenToData_PopupTitle(int32_t id, const char* def, uint32_t variable, char (*buffer)[64]);
	int32_t ScreenToData_PopupIntTitle(int32_t id, int32_t def);
	int32_t DataToScreen_PopupTitle(int32_t id, const char* title, bool flag);  // 0, or -1
	int32_t DataToScreen_PopupIntTitle(int32_t id, int32_t title);
	int32_t ScreenToData_CopyCurrentPopupItem(int32_t id, zRecord& out);
	void DataToScreen_RadioGroup(const char* group, const char* attribute, int32_t value);
	int32_t ScreenToData_RadioGroup(const char* group, const char* attribute, int32_t def);
	void ListenToRadioGroup(const char* group);

private:
	ePopup_XI* popup(int32_t id);  // with a reference, or null
	zRecord* view(int32_t id);
};
