/*
 * Supplies the fallback behaviour of a grid's data source: drags are refused, cell values come
 * back as the caller's default, and selection and search are built on the source's own row, cursor
 * and selection calls. Cell reads take no position, as they refer to the cursor, so a caller sets
 * the cursor first. Anchor, focus and drag state are plain fields shared by the methods.
 */
#include "eGridDataSource.h"

#include <algorithm>
#include <cstring>

#include "zRecord.h"

int32_t eGridDataSource::Drag_Enter(int32_t, zRecord*, int32_t*, const zPoint&, uint32_t, bool*)
{
	return -1;
}

int32_t eGridDataSource::Drag_Over(int32_t, zRecord*, int32_t*, const zPoint&, uint32_t, bool*)
{
	return -1;
}

int32_t eGridDataSource::Drag_Leave(int32_t, zRecord*, const zPoint&, uint32_t)
{
	return -1;
}

int32_t eGridDataSource::Drag_Drop(int32_t, zRecord*, int32_t*, const zPoint&, uint32_t, int32_t)
{
	return -1;
}

bool eGridDataSource::TooltipForCell(int32_t, zString*)
{
	return false;
}

// Finds the first cell, row by row, whose text contains pattern; the match is a case-sensitive
// substring test. The source's cursor does the walking, so it moves during the call.
bool eGridDataSource::FindCellByString(uint32_t dataID, const char* pattern, int32_t* row, int32_t* column)
{
	if (pattern == nullptr)
		return false;
	int32_t savedRow = 0;
	int32_t savedColumn = 0;
	// The cursor is shared with other users of the source, so its place is noted here and put back
	// at the end, whether or not a cell was found.
	const bool hadCursor = Cursor_Get(&savedRow, &savedColumn) == 0;
	bool found = false;
	if (Cursor_Set(0, 0) == 0) {
		do {
			const char* text = Cursor_GetString(dataID, nullptr);
			// The position is written for each visited cell, not just for a match, so row and
			// column mean something only when the result is true.
			Cursor_Get(row, column);
			if (text != nullptr && std::strstr(text, pattern) != nullptr) {
				found = true;
				break;
			}
		} while (Cursor_Next(kLeftRightTopDown) == 0);
	}
	if (hadCursor)
		Cursor_Set(savedRow, savedColumn);
	return found;
}

int32_t eGridDataSource::Select_Count()
{
	int32_t count = 0;
	const int32_t rows = RowCount();
	for (int32_t r = 0; r < rows; r++)
		if (Select_IsRow(r))
			count++;
	return count;
}

void eGridDataSource::Select_InvertRow(int32_t row)
{
	Select_Row(row, !Select_IsRow(row));
}

void eGridDataSource::Select_SetAnchor(int32_t row)
{
	fAnchor = row;
	fFocus = 0;
}

int32_t eGridDataSource::Select_GetAnchor(int32_t* row)
{
	if (row != nullptr)
		*row = fAnchor;
	return fAnchor < 0 ? -1 : 0;
}

// Replaces the selection with the rows between the anchor and row, both included and in either
// order: anchor 5 and row 2 select 2 to 5. Without an anchor the selection stays as it is.
int32_t eGridDataSource::Select_GrowTo(int32_t row)
{
	if (fAnchor < 0)
		return 0;
	Select_DeselectAll();
	const int32_t first = std::max(0, std::min(fAnchor, row));
	// Both ends are cut to existing rows, so a row past the end selects up to the last one, and an
	// empty source gives last = -1 and no loop.
	const int32_t last = std::min(std::max(fAnchor, row), RowCount() - 1);
	for (int32_t r = first; r <= last; r++)
		Select_Row(r, true);
	return 0;
}

int32_t eGridDataSource::Select_GetFocus(int32_t* row)
{
	if (row != nullptr)
		*row = fFocus;
	return fFocus < 0 ? -1 : 0;
}

const char* eGridDataSource::Cursor_GetString(uint32_t, const char* defaultText)
{
	return defaultText;
}

zColor eGridDataSource::Cursor_GetColor(uint32_t, zColor defaultColor)
{
	return defaultColor;
}

int32_t eGridDataSource::Cursor_GetInt32(uint32_t, int32_t defaultValue)
{
	return defaultValue;
}

bool eGridDataSource::Cursor_GetCheckbox(uint32_t, bool defaultValue)
{
	return defaultValue;
}

void eGridDataSource::Cursor_SetCheckbox(uint32_t, bool)
{
}

clPicture* eGridDataSource::Cursor_GetPictureBegin(uint32_t, clPicture* defaultPicture, void**)
{
	return defaultPicture;
}

void eGridDataSource::Cursor_GetPictureEnd(void*)
{
}

int32_t eGridDataSource::Cursor_GetContextMenu(zRecord*)
{
	return -1;
}

int32_t eGridDataSource::Drag_Begin(int32_t viewID, const zPoint&, zPoint*, zRecord*, clPicture**)
{
	// The view is noted even though the drag is refused; Drag_End sets it back to 0.
	fDragSourceView = viewID;
	return -1;
}

int32_t eGridDataSource::Drag_End(int32_t, zRecord*, clPicture*, int32_t)
{
	fDragSourceView = 0;
	return -1;
}

void eGridDataSource::Drag_GetPoint(zPoint* point, uint32_t* modifiers) const
{
	if (point != nullptr)
		*point = fDragPoint;
	if (modifiers != nullptr)
		*modifiers = fDragModifiers;
}

// Steps a position through a grid of rows by columns and returns -1 at the end, leaving the
// position unchanged. With 2 rows and 3 columns, kLeftRightTopDown goes from (0, 2) to (1, 0) and
// stops at (1, 2).
int32_t eGridDataSource::Do_CursorNext(uint32_t direction, int32_t* row, int32_t* column, int32_t rows,
	int32_t columns)
{
	if (row == nullptr || column == nullptr)
		return -1;
	if (direction == kLeftRightTopDown) {
		if (*column < columns - 1) {
			(*column)++;
			return 0;
		}
		if (*row < rows - 1) {
			(*row)++;
			*column = 0;
			return 0;
		}
		return -1;
	}
	if (direction == kTopDownLeftRight) {
		if (*row < rows - 1) {
			(*row)++;
			return 0;
		}
		if (*column < columns - 1) {
			(*column)++;
			*row = 0;
			return 0;
		}
	}
	return -1;
}
