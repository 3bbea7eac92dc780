/*
 * Feeds grids generated rows through a cursor: a cell is set first, then read. Text depends on the
 * row alone, so columns repeat it.
 */
#include "grid_bench_kit.h"

#include "zColor.h"
#include "zRect.h"

GridBenchSource::GridBenchSource(int rows, int columns, clPicture* picture) : fColumns(columns), fPicture(picture)
{
	for (int i = 0; i < rows; i++)
		fTexts.push_back("Clip " + std::to_string(i) + " of the evening show");
}

int32_t GridBenchSource::Cursor_Set(int32_t row, int32_t column)
{
	// A refused position leaves the cursor unmoved; with 5000 rows, 4999 is the last accepted.
	if (row < 0 || row >= RowCount() || column < 0 || column >= fColumns)
		return -1;
	fRow = row;
	fColumn = column;
	return 0;
}

int32_t GridBenchSource::Cursor_Get(int32_t* row, int32_t* column)
{
	*row = fRow;
	*column = fColumn;
	return 0;
}

int32_t GridBenchSource::Cursor_Next(uint32_t direction)
{
	return Do_CursorNext(direction, &fRow, &fColumn, RowCount(), fColumns);
}

std::unique_ptr<clPicture> make_picture()
{
	auto picture = std::make_unique<clPicture>();
	picture->Create(160, 90, 0, nullptr);
	picture->DrawColor(zColor(0x30, 0x70, 0xc0, 0xff), zRect(0, 0, 159, 89), false);
	// Edges are inclusive: 20 to 79 by 20 to 59 gives 60 x 40 pixels.
	picture->DrawColor(zColor(0xf0, 0xc0, 0x20, 0xff), zRect(20, 20, 79, 59), false);
	return picture;
}
