/*
 * Supplies a grid with rows of file names, sample pictures and a selection. The grid places a
 * cursor on a cell and then asks for that cell's text or picture. Rows are records that carry
 * their own name and selected flag, and a selection change posts a copy of the notification given
 * at construction.
 */
#include "rukSampleGridSource.h"

#include <algorithm>

#include "clPicture.h"
#include "ePurse.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kFileContent = 0x1;

}  // namespace

const char* const rukSampleGridSource::kPictureNames[kPictureCount] = {"sample_a.png", "sample_b.png"};

rukSampleGridSource::rukSampleGridSource(ePurse& purse, int32_t observerID, const zRecord& notification)
	: fPurse(purse),
	  fObserverID(observerID),
	  fNotification(std::make_unique<zRecord>(notification)),
	  fRows(std::make_unique<zRecord>())
{
	// A picture that cannot be found or read leaves its slot null, and cells that use it get a
	// null picture.
	for (int32_t i = 0; i < kPictureCount; i++) {
		zString path;
		if (fPurse.resources == nullptr || fPurse.resources->GetResourcePath(kPictureNames[i], &path, false) < 0)
			continue;
		auto picture = std::make_unique<clPicture>();
		if (picture->ReadFromFile(path.String()) < 0)
			continue;
		MarkPicture(*picture);
		fPictures[i] = std::move(picture);
	}
	// There are no rows yet, so the only effect is that the observer gets a first notification.
	Select_DeselectAll();
}

rukSampleGridSource::~rukSampleGridSource() = default;

void rukSampleGridSource::MarkPicture(clPicture& picture)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture.LockPixels(&pixels, &rowBytes) < 0)
		return;
	// The marked square includes both its first and last pixel and is cut off at the picture's
	// edge; a picture that ends before kMarkFirst gets no mark.
	const int32_t lastRow = std::min(kMarkLast, picture.Height() - 1);
	const int32_t lastColumn = std::min(kMarkLast, picture.Width() - 1);
	for (int32_t y = kMarkFirst; y <= lastRow; y++)
		for (int32_t x = kMarkFirst; x <= lastColumn; x++)
			pixels[size_t(y) * (rowBytes / 4) + size_t(x)] = kMarkColor;
	picture.UnlockPixels();
}

void rukSampleGridSource::AddFile(const char* path)
{
	auto row = std::make_unique<zRecord>();
	row->SetCString(kRukName, path != nullptr ? path : "");
	// The row tree takes over ownership from the unique pointer.
	fRows->AddChild(row.release());
}

void rukSampleGridSource::MakeEmpty()
{
	fRows = std::make_unique<zRecord>();
	// The old cursor row may no longer exist, so a new Cursor_Set is needed before cells are read
	// again.
	fCursorValid = false;
}

bool rukSampleGridSource::AcceptDrag(const zRecord* drag)
{
	// Other content bits do not matter: 0x3 is accepted and 0x2 is refused.
	return drag != nullptr && (drag->AsUInt32(kRukContent, 0) & kFileContent) != 0;
}

int32_t rukSampleGridSource::RowCount()
{
	return fRows->ChildCount();
}

zRecord* rukSampleGridSource::row_record(int32_t row) const
{
	if (row < 0 || row >= fRows->ChildCount())
		return nullptr;
	return fRows->Child(uint32_t(row));
}

int32_t rukSampleGridSource::Cursor_Set(int32_t row, int32_t column)
{
	// Cleared first, so a failed call leaves no valid cursor, even if there was one before.
	fCursorValid = false;
	if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount)
		return -1;
	fRow = row;
	fColumn = column;
	fCursorValid = true;
	return 0;
}

// The stored position is written out even when it is not valid, so callers must check the return
// value.
int32_t rukSampleGridSource::Cursor_Get(int32_t* row, int32_t* column)
{
	if (row != nullptr)
		*row = fRow;
	if (column != nullptr)
		*column = fColumn;
	return fCursorValid ? 0 : -1;
}

int32_t rukSampleGridSource::Cursor_Next(uint32_t direction)
{
	return Do_CursorNext(direction, &fRow, &fColumn, RowCount(), kColumnCount);
}

const char* rukSampleGridSource::Cursor_GetString(uint32_t dataID, const char*)
{
	// The sample ID is answered before the cursor test, so it works without a cursor.
	if (dataID == kSampleDataID)
		return "sample_text";
	if (!fCursorValid)
		return "<invalid>";
	if (fColumn == 1) {
		const zRecord* row = row_record(fRow);
		return row != nullptr ? row->AsCString(kRukName, "---") : "---";
	}
	// Columns other than 1 show their position, so row 2, column 0 gives "I:2,0". The text lives
	// in fText and is overwritten by the next such call.
	fText.sprintf("I:%ld,%ld", long(fRow), long(fColumn));
	return fText.String();
}

clPicture* rukSampleGridSource::Cursor_GetPictureBegin(uint32_t dataID, clPicture*, void** token)
{
	if (token != nullptr)
		*token = nullptr;
	if (dataID == kSampleDataID)
		return fPictures[0].get();
	if (!fCursorValid)
		return nullptr;
	// Rows take turns with the pictures: with two of them, rows 0 and 2 share the first and row 1
	// gets the second.
	return fPictures[fRow % kPictureCount].get();
}

void rukSampleGridSource::post_notification()
{
	// Posts a fresh copy each time, so the stored notification can be sent again.
	zObserverHandler::PostNotification(fObserverID, new zRecord(*fNotification));
}

void rukSampleGridSource::Select_Row(int32_t row, bool selected)
{
	// A row out of range changes nothing and posts nothing.
	zRecord* record = row_record(row);
	if (record == nullptr)
		return;
	record->SetBool(kRukSelected, selected);
	post_notification();
}

void rukSampleGridSource::Select_DeselectAll()
{
	for (zRecord* row : fRows->Children())
		row->SetBool(kRukSelected, false);
	// One notification covers all rows, rather than one for each.
	post_notification();
}

bool rukSampleGridSource::Select_IsRow(int32_t row)
{
	const zRecord* record = row_record(row);
	return record != nullptr && record->AsBool(kRukSelected, false);
}
