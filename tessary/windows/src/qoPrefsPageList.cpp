/*
 * Backs a list of preference pages in which choosing a row runs that page's command. The source
 * serves rows, cursor text and a single selection to the grid view; the glass finds that view,
 * hands it the source, and turns a selection change into TriggerCommand. SelectPageByCommand goes
 * the other way, from a command to a selected row.
 */
#include "qoPrefsPageList.h"

#include "bGuiHooks.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "zObserverRouter.h"

namespace {

constexpr const char* kPageList = "prefs_pagelist";

}  // namespace

const qoPrefsPage* qoPrefsPageSource::PageAt(int32_t index) const
{
	return index >= 0 && index < int32_t(fPages.size()) ? fPages[size_t(index)].get() : nullptr;
}

void qoPrefsPageSource::Select_Row(int32_t row, bool selected)
{
	// One row at most is selected. Deselecting a row that isn't the selected one changes nothing:
	// with row 2 selected, Select_Row(1, false) leaves 2.
	if (selected)
		fSelected = row;
	else if (fSelected == row)
		fSelected = -1;
}

int32_t qoPrefsPageSource::Cursor_Set(int32_t row, int32_t column)
{
	// A position out of range marks the cursor invalid but keeps the old row and column.
	fCursorValid = row >= 0 && row < RowCount() && column >= 0 && column < fColumns;
	if (!fCursorValid)
		return -1;
	fRow = row;
	fColumn = column;
	return 0;
}

int32_t qoPrefsPageSource::Cursor_Get(int32_t* row, int32_t* column)
{
	if (row != nullptr)
		*row = fRow;
	if (column != nullptr)
		*column = fColumn;
	return fCursorValid ? 0 : -1;
}

int32_t qoPrefsPageSource::Cursor_Next(uint32_t direction)
{
	return Do_CursorNext(direction, &fRow, &fColumn, RowCount(), fColumns);
}

// The text lives in fText, so the next call overwrites what an earlier pointer showed. Column 0
// gives the page's title; row 2, column 1 gives "I:2,1".
const char* qoPrefsPageSource::Cursor_GetString(uint32_t, const char*)
{
	if (!fCursorValid)
		fText = "<invalid>";
	else if (fColumn == 0)
		fText = bGuiHooks::Current().Lookup(fPages[size_t(fRow)]->TitleKey());
	else
		fText.sprintf("I:%ld,%ld", long(fRow), long(fColumn));
	return fText.String();
}

clPicture* qoPrefsPageSource::Cursor_GetPictureBegin(uint32_t, clPicture*, void** token)
{
	if (token != nullptr)
		*token = nullptr;
	return nullptr;
}

qoPrefsPageListGlass::qoPrefsPageListGlass(ePurse& purse) : eGlass(purse) {}

qoPrefsPageListGlass::~qoPrefsPageListGlass() = default;

void qoPrefsPageListGlass::SelectPageByCommand(const char* command)
{
	// A null command or one no page has leaves the selection as it was.
	for (int32_t i = 0; command != nullptr && i < fSource.RowCount(); i++) {
		if (zString(fSource.PageAt(i)->Command()) == command) {
			fSource.Select_DeselectAll();
			fSource.Select_Row(i, true);
			if (fGrid)
				fGrid->Reload();
			return;
		}
	}
}

void qoPrefsPageListGlass::InstallHandlers()
{
	AddViewHandler(new zObserverRouterFunctor<qoPrefsPageListGlass>(this, &qoPrefsPageListGlass::page_chosen),
		kPageList, kRukSelectionChanged);
	LockWrite();
	if (eView* grid = ViewFindByName(kPageList)) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridList_XI", &found) == 0 && found != nullptr) {
			fGrid.Reset(static_cast<ewGridList_XI*>(found));
			fGrid->SetDataSource(*Purse(), &fSource);
		}
	}
	UnlockWrite();
}

// The grid lets go of the source before the glass (and the source) goes.
void qoPrefsPageListGlass::RemoveHandlers()
{
	if (fGrid) {
		fGrid->SetDataSource(*Purse(), nullptr);
		fGrid.Reset();
	}
}

bool qoPrefsPageListGlass::page_chosen(uint32_t, zRecord*, zRecord*, zRecord*)
{
	if (const qoPrefsPage* page = fSource.SelectedPage())
		TriggerCommand(page->Command());
	return true;
}
