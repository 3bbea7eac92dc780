#pragma once
#include <atomic>
#include <cstdint>

#include "eGridDrawCells.h"

// A sample painter: the picture of the cursor's cell above the text of
// column 1 of the same row, both painters made from this painter's
// configuration. The border is shared by every instance. Main thread.
class eRukSampleDrawCell : public eGridDrawCell {
public:
	eRukSampleDrawCell(const zRecord& configuration, ePurse& purse);

	// The border becomes 100 times the value, truncated.
	static void SetBorder(float border);
	static int32_t Border() { return sBorder.load(std::memory_order_relaxed); }

	int32_t Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell) override;
	// Width picture width + text height + border (the text height stands
	// in for room beside the picture), height picture + text + border.
	int32_t CellSize(eGridDataSource* source, int32_t* width, int32_t* height) override;

private:
	static std::atomic<int32_t> sBorder;

	eGridDrawCell_Text fText;
	eGridDrawCell_Pict fPicture;
	int32_t fPictureHeight = 0;  // 0 until measured
};
