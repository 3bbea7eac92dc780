#pragma once
#include <cstdint>

class zRecord;

// Reads and writes one menu or menu-item description (not owned): its
// title, name, command, check mark, dimming and bold style, and those of
// the item at a child index. The handlers that rebuild menus change items
// through it; a missing item reads as the default and ignores writes.
class eMenuRecord {
public:
	explicit eMenuRecord(zRecord& record) : fRecord(record) {}

	zRecord& Record() { return fRecord; }

	bool IsChecked(bool def) const;
	bool IsDimmed(bool def) const;
	void SetChecked(bool checked);
	void SetDimmed(bool dimmed);
	void SetTitle(const char* title);
	const char* Title(const char* def) const;
	const char* Name(const char* def) const;
	const char* Command(const char* def) const;

	// A new item: a copy of the template when one is given, with the
	// title, command and check mark, added at the position (0x7fffffff
	// appends). The record keeps it; null for a null title.
	zRecord* Item_Add(const char* title, bool checked, const char* command, const zRecord* templ, int32_t position);
	const char* Item_Title(int32_t index, const char* def) const;
	const char* Item_Name(int32_t index, const char* def) const;
	const char* Item_Command(int32_t index, const char* def) const;
	void Item_SetName(int32_t index, const char* name);
	bool Item_Checked(int32_t index, bool def) const;
	bool Item_Dimmed(int32_t index, bool def) const;
	void Item_SetChecked(int32_t index, bool checked);
	void Item_SetDimmed(int32_t index, bool dimmed);
	// Bold when the item's font style holds "b".
	bool Item_Bold(int32_t index, bool def) const;
	void Item_SetBold(int32_t index, bool bold);

private:
	zRecord* item(int32_t index) const;

	zRecord& fRecord;
};
