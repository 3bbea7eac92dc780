/*
 * Draws a grid cell as a picture with a line of text below it, using one picture cell and one text
 * cell over the same data source.
 */
#include "eRukSampleDrawCell.h"

#include "eGridDataSource.h"

std::atomic<int32_t> eRukSampleDrawCell::sBorder{0};

namespace {

constexpr int32_t kTextColumn = 1;
constexpr int32_t kUnmeasured = 16;

}  // namespace

eRukSampleDrawCell::eRukSampleDrawCell(const zRecord& configuration, ePurse& purse)
	: fText(configuration, purse), fPicture(configuration, purse)
{
}

void eRukSampleDrawCell::SetBorder(float border)
{
	// Kept as whole hundredths, cut toward zero: 0.25 is stored as 25. The value is shared by all
	// cells of this class.
	sBorder.store(int32_t(border * 100), std::memory_order_relaxed);
}

int32_t eRukSampleDrawCell::CellSize(eGridDataSource* source, int32_t* width, int32_t* height)
{
	// These starting sizes stand if a part reports none.
	int32_t pictureWidth = kUnmeasured;
	int32_t pictureHeight = kUnmeasured;
	int32_t textWidth = kUnmeasured;
	int32_t textHeight = kUnmeasured;
	fPicture.CellSize(source, &pictureWidth, &pictureHeight);
	fText.CellSize(source, &textWidth, &textHeight);
	if (fPictureHeight == 0)
		fPictureHeight = pictureHeight;
	const int32_t border = Border();
	if (width != nullptr)
		*width = pictureWidth + textHeight + border;
	if (height != nullptr)
		*height = pictureHeight + textHeight + border;
	return 0;
}

int32_t eRukSampleDrawCell::Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell)
{
	if (source == nullptr)
		return -1;
	fText.SetBackground(fBackground);
	fPicture.SetBackground(fBackground);
	eGridDrawBack_Auto background(fBackground, data, false, 0, true);
	// Called with null outputs just to fill fPictureHeight, which then stays.
	if (fPictureHeight == 0)
		CellSize(source, nullptr, nullptr);
	const int32_t border = Border();
	int32_t row = 0;
	int32_t column = 0;
	source->Cursor_Get(&row, &column);
	// With top 10, picture height 32 and border 4, the picture ends at 46, where the text begins.
	const zRect pictureCell(cell.left, cell.top, cell.right, cell.top + fPictureHeight + border);
	fPicture.Draw(data, source, pictureCell);
	if (source->Cursor_Set(row, kTextColumn) == 0) {
		const zRect textCell(cell.left, cell.top + fPictureHeight + border, cell.right, cell.bottom);
		fText.Draw(data, source, textCell);
	}
	// The source's cursor is shared, so the column is put back even when the text was skipped.
	source->Cursor_Set(row, column);
	return 0;
}
