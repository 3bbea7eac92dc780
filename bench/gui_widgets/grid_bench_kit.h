#pragma once
#include <memory>
#include <string>
#include <vector>

#include "clPicture.h"
#include "eGridDataSource.h"

// The grids' sample: a flow of pictures with texts, a list of text rows,
// both painted into a window of this size.
constexpr int kFlowCells = 2000;
constexpr int kListRows = 5000;
constexpr int kListColumns = 4;
constexpr int kVisibleRows = 40;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Rows of texts ("Clip <row> of the evening show"), the one picture for
// every cell, nothing selected; the cursor walks the rows and columns.
// Nothing else holds it, so its locks do nothing.
class GridBenchSource : public eGridDataSource {
public:
	GridBenchSource(int rows, int columns, clPicture* picture);

	void LockRead() override {}
	void UnlockRead() override {}
	void LockWrite() override {}
	void UnlockWrite() override {}
	int32_t RowCount() override { return int32_t(fTexts.size()); }
	int32_t ColCount() override { return fColumns; }
	void Select_DeselectAll() override {}
	void Select_Row(int32_t, bool) override {}
	bool Select_IsRow(int32_t) override { return false; }
	int32_t Cursor_Set(int32_t row, int32_t column) override;
	int32_t Cursor_Get(int32_t* row, int32_t* column) override;
	int32_t Cursor_Next(uint32_t direction) override;
	const char* Cursor_GetString(uint32_t, const char*) override { return fTexts[size_t(fRow)].c_str(); }
	clPicture* Cursor_GetPictureBegin(uint32_t, clPicture*, void**) override { return fPicture; }

private:
	int fColumns;
	clPicture* fPicture;  // the caller's
	std::vector<std::string> fTexts;
	int32_t fRow = 0;
	int32_t fColumn = 0;
};

// The cells' picture: 160 x 90, blue with a yellow block.
std::unique_ptr<clPicture> make_picture();
