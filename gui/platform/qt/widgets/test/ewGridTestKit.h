#pragma once
#include <QImage>
#include <memory>

#include "eGridDrawCells.h"
#include "eRecordDataSource.h"
#include "eResources.h"
#include "ewGridFlow.h"
#include "ewGridList.h"
#include "ewTestWindow.h"
#include "rukSampleGridSource.h"

// A window with grids of the plug-in over the sample source (the two
// sample pictures taking turns) and a record source, on the offscreen
// application. Flow cells are the pictures, 32 x 24, inside a border of
// 2: 36 x 28, drawn unscaled.
class ewGridWindow : public ewWindow {
public:
	static constexpr int32_t kCellWidth = 36;
	static constexpr int32_t kCellHeight = 28;
	static constexpr int32_t kBorder = 2;

protected:
	ewGridWindow();
	~ewGridWindow() override;

	// A sample source of that many files; kept by the fixture.
	rukSampleGridSource* Samples(int32_t files);
	// A flow grid in that order over the source, its visible area
	// columns x rows cells (the vertical bar beside it).
	ewGridFlow* Flow(uint32_t direction, eGridDataSource* source, const zPoint& at, int32_t columns,
		int32_t rows);
	// Rows {name, done} and a list of a text column (120) and a check-box
	// column (40) over alternating rows, 200 x 150.
	ewGridList* List(const zPoint& at);
	void Place(eView* view, const zRect& frame);
	// The centre of a cell in its grid's viewport.
	static QPoint CellCentre(ewGridFlow* flow, int32_t index);
	static QPoint RowCentre(ewGridList* list, int32_t row, int32_t column);
	// The viewport's pixels as the grid paints them now.
	static QImage Pixels(ewGridHost* grid);
	static QImage Picture(int32_t row);  // the sample picture the row shows, as the source marks it
	static int32_t ScrollBarExtent();

	eGridDrawCellManager fRegistry;
	eResources fResources;
	std::vector<std::unique_ptr<rukSampleGridSource>> fSamples;
	eRecordDataSource fRecords;
	zRecord fNotification;
	std::vector<std::pair<eView*, zRect>> fFrames;
};

// The selected rows of a source, in order.
std::vector<int32_t> eSelectedRows(eGridDataSource* source);
