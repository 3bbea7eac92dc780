#include "eGridFlow_pi.h"

#include <gtest/gtest.h>

#include "clPicture.h"
#include "eDrawTestKit.h"
#include "ePurse.h"
#include "eRukVocabulary.h"

namespace {

const zColor kCellColor(0, 0, 0xff, 0xff);
const zColor kEmptyColor(0xff, 0, 0, 0xff);
const zColor kMarkColor(0, 0xff, 0, 0xff);

// A native half that paints the drop mark as a 2-pixel bar at the
// cell's leading (mode 1) or trailing (mode 2) edge, and remembers it.
class TestFlow : public eGridFlow_pi {
public:
	using eGridFlow_pi::eGridFlow_pi;
	void DrawDropMark(const eGridDrawData& data, const zRect& cell, int32_t mode) override
	{
		markCell = cell;
		markMode = mode;
		const double x = mode == kDropBefore ? cell.left : cell.right - 1;
		cairo_set_source_rgb(data.context, 0, 1, 0);
		cairo_rectangle(data.context, x, cell.top, 2, cell.bottom - cell.top + 1);
		cairo_fill(data.context);
	}
	void DataSource_DimensionChanged() override { dimensionChanges++; }
	zRect markCell{-1, -1, -1, -1};
	int32_t markMode = 0;
	int32_t dimensionChanges = 0;
};

// Flow grids of 30 x 30 picture cells over a test source.
class GridFlow : public ::testing::Test {
protected:
	GridFlow() { fRegistry.RegisterFrameworkPainters(); }

	std::unique_ptr<TestFlow> MakeFlow(uint32_t direction, const char* grow, int32_t cells)
	{
		zRecord description;
		description.SetUInt32(kRukDirection, direction);
		description.SetCString(kRukGrow, grow);
		description.SetColor("background_color", kEmptyColor);
		auto cell = new zRecord("cell");
		cell->SetCString("draw_cell", "eGridDrawCell_Pict");
		description.AddChild(cell);
		auto flow = std::make_unique<TestFlow>(fPurse, description);
		flow->Initialize(&fRegistry);
		fSource.rows.clear();
		for (int32_t i = 0; i < cells; i++)
			fSource.rows.push_back("cell " + std::to_string(i));
		fSource.picture = fPicture.get();
		flow->SetDataSource(&fSource);
		return flow;
	}

	ePurse fPurse;
	eGridDrawCellManager fRegistry;
	eTestGridSource fSource;
	std::unique_ptr<clPicture> fPicture = [] {
		auto picture = std::make_unique<clPicture>();
		picture->Create(30, 30, 0, nullptr);
		picture->DrawColor(kCellColor, zRect(0, 0, 29, 29), false);
		return picture;
	}();
};

TEST_F(GridFlow, PlacesCellsByDirection)
{
	struct Case { uint32_t direction; zRect view; int32_t index; zRect cell; };
	const Case kCases[] = {
		{'lrtd', zRect(0, 0, 99, 99), 4, zRect(30, 30, 59, 59)},    // 3 columns: column 1, row 1
		{'tdlr', zRect(0, 0, 99, 59), 5, zRect(60, 30, 89, 59)},    // 2 rows: column 2, row 1
		{'tdlr', zRect(10, 20, 109, 79), 0, zRect(10, 20, 39, 49)},  // from the view's corner
		{'abcd', zRect(0, 0, 99, 59), 5, zRect(60, 30, 89, 59)},    // unknown: as 'tdlr'
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.index);
		std::unique_ptr<TestFlow> flow = MakeFlow(c.direction, "v", 10);
		zRect cell;
		ASSERT_EQ(flow->GetCellRect(&cell, c.view, c.index), 0);
		EXPECT_EQ(cell, c.cell);
		zRect media;
		ASSERT_EQ(flow->GetMediaRectForCell(&media, c.view, c.index), 0);
		EXPECT_EQ(media, c.cell);  // no border
	}
	EXPECT_EQ(fSource.locks, 0);
}

// A description writes the direction as its letters: "lrtd" fills the
// first line across a wide view before the next, as the code does.
TEST_F(GridFlow, TakesTheDirectionAsTextFromADescription)
{
	struct Case { const char* direction; int32_t index; zRect cell; };
	const Case kCases[] = {
		{"lrtd", 4, zRect(120, 0, 149, 29)},  // 10 columns: the first line
		{"tdlr", 4, zRect(30, 30, 59, 59)},   // 3 rows: the second column
		{"lrt", 4, zRect(30, 30, 59, 59)},    // not a direction: as 'tdlr'
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.direction);
		std::unique_ptr<TestFlow> flow = MakeFlow(0, "v", 6);
		flow->SetCString(kRukDirection, c.direction);
		zRect cell;
		ASSERT_EQ(flow->GetCellRect(&cell, zRect(0, 0, 299, 89), c.index), 0);
		EXPECT_EQ(cell, c.cell);
	}
}

TEST_F(GridFlow, FindsCellsByPointAndChecksTheirIndex)
{
	std::unique_ptr<TestFlow> flow = MakeFlow('lrtd', "v", 5);
	flow->SetFrame(zRect(0, 0, 99, 99));
	int32_t index = 0;
	ASSERT_EQ(flow->CellForPoint(zPoint(35, 35), &index), 0);
	EXPECT_EQ(index, 4);
	ASSERT_EQ(flow->CellForPoint(zPoint(65, 35), &index), 0);
	EXPECT_EQ(index, 5);  // past the cells: the caller checks
	int32_t info = 0;
	EXPECT_EQ(flow->ObjectInfoByPoint(zPoint(65, 35), info), -1);
	EXPECT_EQ(info, -1);
	EXPECT_EQ(flow->ObjectInfoByPoint(zPoint(5, 35), info), 0);
	EXPECT_EQ(info, 3);
	int32_t position = 0;
	EXPECT_EQ(flow->Drag_InsertInfoByPoint(zPoint(20, 5), position), 0);
	EXPECT_EQ(position, 1);  // right half of cell 0: before cell 1
	EXPECT_EQ(flow->Drag_InsertInfoByPoint(zPoint(80, 80), position), 0);
	EXPECT_EQ(position, 5);  // no further than the end

	// Without painter or source the geometry answers -1.
	std::unique_ptr<TestFlow> bare = MakeFlow('lrtd', "v", 5);
	bare->SetDataSource(nullptr);
	EXPECT_EQ(bare->CellForPoint(zPoint(1, 1), &index), -1);
	zRect view(0, 0, 99, 39);
	EXPECT_EQ(bare->NeedsToGrow(&view), -1);
}

TEST_F(GridFlow, GrowsToHoldEveryCell)
{
	struct Case { const char* grow; zRect view; zRect grown; };
	const Case kCases[] = {
		{"v", zRect(0, 0, 99, 39), zRect(0, 0, 99, 60)},     // 3 columns, 2 rows
		{"vertical", zRect(0, 0, 99, 99), zRect(0, 0, 99, 99)},  // tall enough already
		{"h", zRect(0, 0, 59, 39), zRect(0, 0, 150, 39)},    // 1 row of 5
		{"x", zRect(0, 0, 9, 9), zRect(0, 0, 9, 9)},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.grow);
		std::unique_ptr<TestFlow> flow = MakeFlow('lrtd', c.grow, 5);
		zRect view = c.view;
		ASSERT_EQ(flow->NeedsToGrow(&view), 0);
		EXPECT_EQ(view, c.grown);
	}
}

TEST_F(GridFlow, DrawsCellsFillsEmptyPlacesAndMarksTheDrop)
{
	std::unique_ptr<TestFlow> flow = MakeFlow('lrtd', "v", 5);
	fSource.SetCanReorder(true);
	fSource.SetDragOver(zPoint(95, 45));  // right of the last cell: after it
	eTestImage image(100, 100);
	eGridDrawData data;
	data.context = image.Context();
	ASSERT_EQ(flow->DrawWithClip(data, zRect(0, 0, 99, 99), zRect(0, 0, 99, 99)), 0);

	EXPECT_EQ(flow->markMode, TestFlow::kDropAfter);
	EXPECT_EQ(flow->markCell, zRect(30, 30, 59, 59));
	struct Probe { int32_t x; int32_t y; zColor color; };
	const Probe kProbes[] = {
		{10, 10, kCellColor}, {45, 45, kCellColor},
		{75, 45, kEmptyColor},   // the empty place after the last cell
		{95, 10, kEmptyColor},   // the band right of the cells
		{50, 80, kEmptyColor},   // the band below them
		{59, 45, kMarkColor},    // the mark at the last cell's trailing edge
	};
	for (const Probe& p : kProbes) {
		SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
		EXPECT_EQ(image.Pixel(p.x, p.y), p.color);
	}
	EXPECT_EQ(fSource.locks, 0);
	EXPECT_EQ(fSource.pictureBegins, fSource.pictureEnds);
}

TEST_F(GridFlow, DrawsOnlyInsideTheClipAndEndsForAnyDirection)
{
	for (uint32_t direction : {uint32_t('lrtd'), uint32_t('tdlr'), uint32_t('zz!!'), 0u}) {
		SCOPED_TRACE(direction);
		std::unique_ptr<TestFlow> flow = MakeFlow(direction, "v", 5);
		eTestImage image(100, 100);
		eGridDrawData data;
		data.context = image.Context();
		ASSERT_EQ(flow->DrawWithClip(data, zRect(0, 0, 99, 99), zRect(0, 0, 49, 99)), 0);
		EXPECT_EQ(image.Pixel(10, 10), kCellColor);
		EXPECT_EQ(image.Pixel(80, 80).alpha, 0);  // outside the clip
	}
	// No cells: the whole view is the background.
	std::unique_ptr<TestFlow> empty = MakeFlow('lrtd', "v", 0);
	eTestImage image(40, 40);
	eGridDrawData data;
	data.context = image.Context();
	ASSERT_EQ(empty->DrawWithClip(data, zRect(0, 0, 39, 39), zRect(0, 0, 39, 39)), 0);
	EXPECT_EQ(image.Pixel(20, 20), kEmptyColor);
}

TEST_F(GridFlow, ThePaintingWalkEndsAtTheLastCellTheClipCanMeet)
{
	const struct {
		uint32_t direction;
		zRect view;
		zRect clip;
		zPoint inside;  // a drawn cell's pixel
	} kCases[] = {
		// Three cells a line: the clip meets the first two lines.
		{'lrtd', zRect(0, 0, 99, 99), zRect(0, 0, 99, 59), zPoint(75, 45)},
		// Three cells a column: the clip meets the first column.
		{'tdlr', zRect(0, 0, 99, 89), zRect(0, 0, 29, 89), zPoint(15, 75)},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.direction);
		std::unique_ptr<TestFlow> flow = MakeFlow(c.direction, "v", 2000);
		eTestImage image(100, 100);
		eGridDrawData data;
		data.context = image.Context();
		fSource.cursorSets = 0;
		ASSERT_EQ(flow->DrawWithClip(data, c.view, c.clip), 0);
		EXPECT_EQ(image.Pixel(c.inside.x, c.inside.y), kCellColor);
		// The size from cell 0, then at most the cells of the lines or
		// columns the clip reaches and one more: not 2,000.
		EXPECT_LE(fSource.cursorSets, 8);
		EXPECT_EQ(fSource.pictureBegins, fSource.pictureEnds);
	}
}

TEST_F(GridFlow, SelectsThroughAttributes)
{
	std::unique_ptr<TestFlow> flow = MakeFlow('lrtd', "v", 5);
	fSource.selected = {0, 1};
	flow->SetCString(kRukSelectByName, "nothing like it");
	EXPECT_TRUE(fSource.selected.empty());
	flow->SetCString(kRukSelectByName, "cell 3");
	EXPECT_EQ(fSource.selected, std::set<int32_t>{3});
	flow->SetInt32(kRukSelected, 2);
	EXPECT_EQ(fSource.selected, std::set<int32_t>{2});
	EXPECT_EQ(flow->dimensionChanges, 1);
	EXPECT_EQ(flow->AsInt32(kRukSelectionChanged, -1), 0);
	EXPECT_EQ(fSource.locks, 0);
}

}  // namespace
