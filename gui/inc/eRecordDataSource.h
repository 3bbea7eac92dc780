#pragma once
#include <cstdint>
#include <memory>

#include "eGridDataSource.h"
#include "zString.h"

class zRecord;

// A grid source whose rows are copies of the child records of one record:
// a cell is the variable of the column's data ID in its row's record;
// texts are shown through the language tables (a missing variable shows
// "" whatever the default), check boxes are bool variables, and one row
// at a time is selected. The lock calls only count nesting: the source
// lives on the main thread.
class eRecordDataSource : public eGridDataSource {
public:
	eRecordDataSource();
	~eRecordDataSource() override;

	// The rows record becomes a full copy of the record (children and
	// record IDs); GetRecord hands out such a copy of it.
	void SetRecord(const zRecord& record);
	void GetRecord(zRecord* out) const;
	// 0 with a copy of the selected row's record; -1 when no row is
	// selected or it no longer exists.
	int32_t GetFirstSelectedRecord(zRecord* out) const;
	int32_t GetFirstSelectedRow() const { return fSelectedRow; }
	virtual void MakeEmpty();
	int32_t LockDepth() const { return fLockDepth; }
	void SetColumnCount(int32_t count) { fColumnCount = count; }

	void LockRead() override { fLockDepth++; }
	void UnlockRead() override { fLockDepth--; }
	void LockWrite() override { fLockDepth++; }
	void UnlockWrite() override { fLockDepth--; }
	int32_t RowCount() override;
	int32_t ColCount() override { return fColumnCount; }

	int32_t Cursor_Set(int32_t row, int32_t column) override;
	int32_t Cursor_Get(int32_t* row, int32_t* column) override;
	int32_t Cursor_Next(uint32_t direction) override;
	// Valid until the next call.
	const char* Cursor_GetString(uint32_t dataID, const char* defaultText) override;
	bool Cursor_GetCheckbox(uint32_t dataID, bool defaultValue) override;
	void Cursor_SetCheckbox(uint32_t dataID, bool value) override;
	clPicture* Cursor_GetPictureBegin(uint32_t dataID, clPicture* defaultPicture, void** token) override;

	void Select_Row(int32_t row, bool selected) override;
	bool Select_IsRow(int32_t row) override { return row == fSelectedRow; }
	void Select_DeselectAll() override { fSelectedRow = -1; }

private:
	zRecord* cursor_record() const;

	zString fText;
	int32_t fCursorRow = 0;
	int32_t fCursorColumn = 0;
	int32_t fSelectedRow = -1;
	int32_t fLockDepth = 0;
	std::unique_ptr<zRecord> fRows;
	int32_t fColumnCount = 1;
	bool fCursorValid = false;
};
