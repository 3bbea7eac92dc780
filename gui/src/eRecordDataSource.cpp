/*
 * Presents the children of one record as table rows, with a cursor for reading cells and a single
 * selected row. SetRecord and GetRecord copy, so the caller's record and fRows stay independent.
 * The Cursor_ readers act on the row last set and fall back to a default or an empty text when
 * there is none.
 */
#include "eRecordDataSource.h"

#include "ePatois.h"
#include "zRecord.h"

eRecordDataSource::eRecordDataSource() : fRows(std::make_unique<zRecord>())
{
}

eRecordDataSource::~eRecordDataSource() = default;

void eRecordDataSource::SetRecord(const zRecord& record)
{
	fRows->Copy(record, true, true);
}

void eRecordDataSource::GetRecord(zRecord* out) const
{
	if (out != nullptr)
		out->Copy(*fRows, true, true);
}

int32_t eRecordDataSource::GetFirstSelectedRecord(zRecord* out) const
{
	if (out == nullptr || fSelectedRow < 0)
		return -1;
	// The selection is a bare index that SetRecord does not reset, so it may name a different row
	// afterwards.
	const zRecord* row = fRows->Child(uint32_t(fSelectedRow));
	if (row == nullptr)
		return -1;
	out->Copy(*row, true, true);
	return 0;
}

void eRecordDataSource::MakeEmpty()
{
}

int32_t eRecordDataSource::RowCount()
{
	return fRows->ChildCount();
}

zRecord* eRecordDataSource::cursor_record() const
{
	return fCursorRow >= 0 ? fRows->Child(uint32_t(fCursorRow)) : nullptr;
}

// A row out of range leaves the old position in place but marks it invalid; Cursor_Get then still
// writes that position and returns -1.
int32_t eRecordDataSource::Cursor_Set(int32_t row, int32_t column)
{
	fCursorValid = false;
	if (row < 0 || row >= RowCount())
		return -1;
	fCursorRow = row;
	fCursorColumn = column;
	fCursorValid = true;
	return 0;
}

int32_t eRecordDataSource::Cursor_Get(int32_t* row, int32_t* column)
{
	if (row != nullptr)
		*row = fCursorRow;
	if (column != nullptr)
		*column = fCursorColumn;
	return fCursorValid ? 0 : -1;
}

int32_t eRecordDataSource::Cursor_Next(uint32_t direction)
{
	return Do_CursorNext(direction, &fCursorRow, &fCursorColumn, RowCount(), ColCount());
}

const char* eRecordDataSource::Cursor_GetString(uint32_t dataID, const char*)
{
	const zRecord* row = cursor_record();
	const char* text = row != nullptr ? row->AsCString(dataID, nullptr) : nullptr;
	// The cell's text serves as a key for translation. The result is kept in fText, so the
	// returned pointer holds until the next call.
	fText = text != nullptr ? ePatois::Default()->Lookup(text) : "";
	return fText.String();
}

bool eRecordDataSource::Cursor_GetCheckbox(uint32_t dataID, bool defaultValue)
{
	const zRecord* row = cursor_record();
	return row != nullptr ? row->AsBool(dataID, defaultValue) : defaultValue;
}

void eRecordDataSource::Cursor_SetCheckbox(uint32_t dataID, bool value)
{
	if (zRecord* row = cursor_record())
		row->SetBool(dataID, value);
}

clPicture* eRecordDataSource::Cursor_GetPictureBegin(uint32_t, clPicture*, void**)
{
	return nullptr;
}

void eRecordDataSource::Select_Row(int32_t row, bool selected)
{
	// Selecting replaces the earlier row; deselecting a row that is not selected changes nothing.
	if (selected)
		fSelectedRow = row;
	else if (row == fSelectedRow)
		fSelectedRow = -1;
}
