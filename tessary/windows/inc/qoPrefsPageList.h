#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "eGlass.h"
#include "eGridDataSource.h"
#include "xRef.h"
#include "zString.h"

class ewGridList_XI;

// One page of the preferences window: the localisation key of its title
// and the command that shows it.
class qoPrefsPage {
public:
	qoPrefsPage(const char* titleKey, const char* command) : fTitleKey(titleKey), fCommand(command) {}
	virtual ~qoPrefsPage() = default;

	const char* TitleKey() const { return fTitleKey.String(); }
	const char* Command() const { return fCommand.String(); }

private:
	zString fTitleKey;
	zString fCommand;
};

// The rows of the page list: one per page in the order added, column 0
// showing the page's localised title, one row selected at most. It lives
// on the main thread, so its lock calls take no lock.
class qoPrefsPageSource : public eGridDataSource {
public:
	static constexpr int32_t kColumns = 3;

	qoPrefsPageSource() = default;

	void AddPage(std::unique_ptr<qoPrefsPage> page) { fPages.push_back(std::move(page)); }
	const qoPrefsPage* PageAt(int32_t index) const;   // null past the end
	const qoPrefsPage* SelectedPage() const { return PageAt(fSelected); }  // null without a selection
	int32_t SelectedRow() const { return fSelected; }

	void LockRead() override {}
	void UnlockRead() override {}
	void LockWrite() override {}
	void UnlockWrite() override {}
	int32_t RowCount() override { return int32_t(fPages.size()); }
	int32_t ColCount() override { return fColumns; }

	bool Select_AllowMultiple() override { return true; }
	void Select_DeselectAll() override { fSelected = -1; }
	void Select_Row(int32_t row, bool selected) override;
	bool Select_IsRow(int32_t row) override { return row == fSelected; }

	// -1 (and the cursor invalid) outside the rows or columns.
	int32_t Cursor_Set(int32_t row, int32_t column) override;
	int32_t Cursor_Get(int32_t* row, int32_t* column) override;  // -1 while invalid
	int32_t Cursor_Next(uint32_t direction) override;
	// Column 0: the page's localised title; others "I:row,column";
	// "<invalid>" while the cursor is invalid. Valid until the next call.
	const char* Cursor_GetString(uint32_t dataID, const char* defaultText) override;
	int32_t Cursor_GetInt32(uint32_t, int32_t defaultValue) override { return defaultValue; }
	bool Cursor_GetCheckbox(uint32_t, bool defaultValue) override { return defaultValue; }
	void Cursor_SetCheckbox(uint32_t, bool) override {}
	clPicture* Cursor_GetPictureBegin(uint32_t, clPicture*, void** token) override;

private:
	int32_t fColumns = kColumns;
	int32_t fRow = 0;
	int32_t fColumn = 0;
	zString fText;
	bool fCursorValid = false;
	int32_t fSelected = -1;
	std::vector<std::unique_ptr<qoPrefsPage>> fPages;
};

// The page list of the preferences window, embedded in that window: its
// grid "prefs_pagelist" shows the pages, and choosing a row sends the
// page's command to the window. Main thread.
class qoPrefsPageListGlass : public eGlass {
public:
	explicit qoPrefsPageListGlass(ePurse& purse);
	~qoPrefsPageListGlass() override;

	void AddPage(std::unique_ptr<qoPrefsPage> page) { fSource.AddPage(std::move(page)); }
	// Selects the first page with that command; nothing when none has it.
	void SelectPageByCommand(const char* command);
	qoPrefsPageSource& Source() { return fSource; }

	void InstallHandlers() override;
	void RemoveHandlers() override;

private:
	bool page_chosen(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);

	qoPrefsPageSource fSource;
	xRef<ewGridList_XI> fGrid;  // until the handlers go
};
