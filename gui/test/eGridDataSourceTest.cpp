/*
 * Checks the behaviour that eGridDataSource builds on top of a concrete source: growing a
 * selection, stepping a cursor, searching cells and the default answers. TestGridSource supplies
 * the storage, a flag for each row and a cursor, and the base class works through its overrides.
 * The column record's accessors are checked at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eGridDataSource.h"
#include "eRuk.h"
#include "zRecord.h"

namespace {

// A grid of texts "r<row>c<column>" with a set of selected rows.
class TestGridSource : public eGridDataSource {
public:
	TestGridSource(int32_t rows, int32_t columns) : fRows(rows), fColumns(columns), fSelected(size_t(rows), false) {}

	void LockRead() override {}
	void UnlockRead() override {}
	void LockWrite() override {}
	void UnlockWrite() override {}
	int32_t RowCount() override { return fRows; }
	int32_t ColCount() override { return fColumns; }
	void Select_DeselectAll() override { fSelected.assign(fSelected.size(), false); }
	void Select_Row(int32_t row, bool selected) override
	{
		// The base class selects rows through this method, so a range that runs off the grid fails
		// the test here; the assertion returns before the vector is written out of bounds.
		ASSERT_GE(row, 0);
		ASSERT_LT(row, fRows);  // no row that does not exist
		fSelected[size_t(row)] = selected;
	}
	bool Select_IsRow(int32_t row) override { return row >= 0 && row < fRows && fSelected[size_t(row)]; }
	int32_t Cursor_Set(int32_t row, int32_t column) override
	{
		// A refused position leaves the cursor where it was.
		if (row < 0 || row >= fRows || column < 0 || column >= fColumns)
			return -1;
		fRow = row;
		fColumn = column;
		return 0;
	}
	int32_t Cursor_Get(int32_t* row, int32_t* column) override
	{
		*row = fRow;
		*column = fColumn;
		return 0;
	}
	int32_t Cursor_Next(uint32_t direction) override
	{
		// The cursor fields are passed by address, so the shared stepping code moves this cursor
		// in place.
		return Do_CursorNext(direction, &fRow, &fColumn, fRows, fColumns);
	}
	const char* Cursor_GetString(uint32_t, const char*) override
	{
		// The text is kept in a member so that the returned pointer stays valid after the return;
		// the next call overwrites it.
		fText = "r" + std::to_string(fRow) + "c" + std::to_string(fColumn);
		return fText.c_str();
	}

	std::vector<int32_t> Selected()
	{
		std::vector<int32_t> rows;
		for (int32_t r = 0; r < fRows; r++)
			if (fSelected[size_t(r)])
				rows.push_back(r);
		return rows;
	}

	// Public so that a test can see where a search leaves the cursor.
	int32_t fRow = 0;
	int32_t fColumn = 0;

private:
	int32_t fRows;
	int32_t fColumns;
	std::vector<bool> fSelected;
	std::string fText;
};

}  // namespace

TEST(eGridDataSource, GrowsTheSelectionFromTheAnchor)
{
	// The selection runs from anchor to target in either direction, both ends included. Ends past
	// the grid are cut to the last row: with 6 rows, anchor 10 and target 3 give 3 to 5, and
	// anchor 4 with target 9 gives 4 and 5.
	const struct {
		const char* name;
		int32_t rows;
		int32_t anchor;  // -1: none
		int32_t growTo;
		std::vector<int32_t> selected;
	} kCases[] = {
		{"upwards", 8, 5, 2, {2, 3, 4, 5}},
		{"downwards", 8, 1, 3, {1, 2, 3}},
		{"no anchor changes nothing", 8, -1, 3, {7}},
		{"a stale anchor past the rows", 6, 10, 3, {3, 4, 5}},
		{"past the rows", 6, 4, 9, {4, 5}},
		{"no rows", 0, 2, 1, {}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		TestGridSource source(c.rows, 2);
		// Row 7 is selected beforehand in the 8-row cases. Growing must drop it, as in {2, 3, 4,
		// 5}, while without an anchor it must stay as the whole selection.
		if (c.rows > 7)
			source.Select_Row(7, true);
		if (c.anchor >= 0)
			source.Select_SetAnchor(c.anchor);
		EXPECT_EQ(source.Select_GrowTo(c.growTo), 0);
		EXPECT_EQ(source.Selected(), c.selected);
		EXPECT_EQ(source.Select_Count(), int32_t(c.selected.size()));
	}
}

TEST(eGridDataSource, AnchorFocusAndInversion)
{
	TestGridSource source(4, 1);
	// An arbitrary start value; the return code tells whether an anchor or focus exists.
	int32_t row = 9;
	EXPECT_EQ(source.Select_GetAnchor(&row), -1);
	EXPECT_EQ(source.Select_GetFocus(&row), -1);
	source.Select_SetFocus(3);
	source.Select_SetAnchor(2);
	EXPECT_EQ(source.Select_GetAnchor(&row), 0);
	EXPECT_EQ(row, 2);
	EXPECT_EQ(source.Select_GetFocus(&row), 0);
	EXPECT_EQ(row, 0);
	// Row 1 is inverted twice and ends unselected; row 3 is inverted once and stays selected.
	source.Select_InvertRow(1);
	source.Select_InvertRow(1);
	source.Select_InvertRow(3);
	EXPECT_EQ(source.Selected(), std::vector<int32_t>{3});
	EXPECT_TRUE(source.Select_AllowMultiple());
}

TEST(eGridDataSource, StepsTheCursor)
{
	// The grid is 4 rows by 3 columns. 'lrtd' goes along the row first, so (0, 2) wraps to (1, 0);
	// 'tdlr' goes down the column first, so (3, 0) wraps to (0, 1). At the last cell, or with an
	// unknown direction, the result is -1 and the position stays.
	const struct {
		uint32_t direction;
		int32_t row;
		int32_t column;
		int32_t result;
		int32_t nextRow;
		int32_t nextColumn;
	} kCases[] = {
		{'lrtd', 0, 0, 0, 0, 1},
		{'lrtd', 0, 2, 0, 1, 0},
		{'lrtd', 3, 2, -1, 3, 2},
		{'tdlr', 0, 0, 0, 1, 0},
		{'tdlr', 3, 0, 0, 0, 1},
		{'tdlr', 3, 2, -1, 3, 2},
		{'diag', 0, 0, -1, 0, 0},
	};
	for (const auto& c : kCases) {
		int32_t row = c.row;
		int32_t column = c.column;
		EXPECT_EQ(eGridDataSource::Do_CursorNext(c.direction, &row, &column, 4, 3), c.result);
		EXPECT_EQ(row, c.nextRow);
		EXPECT_EQ(column, c.nextColumn);
	}
}

TEST(eGridDataSource, FindsCellsByText)
{
	TestGridSource source(3, 2);
	// The cursor starts on the last cell, yet row 1 is found: the search does not begin at the
	// cursor.
	source.Cursor_Set(2, 1);
	int32_t row = -1;
	int32_t column = -1;
	// Part of the text is enough. "r1c" fits both cells of row 1, and the first one is reported.
	EXPECT_TRUE(source.FindCellByString('text', "r1c", &row, &column));
	EXPECT_EQ(row, 1);
	EXPECT_EQ(column, 0);
	// A failed search writes to row and column too, so a caller must look at the return value
	// before using them.
	EXPECT_FALSE(source.FindCellByString('text', "r9", &row, &column));
	EXPECT_EQ(row, 2);  // the last cell visited
	EXPECT_EQ(column, 1);
	EXPECT_EQ(source.fRow, 2);  // the cursor is put back
	EXPECT_EQ(source.fColumn, 1);
	source.Cursor_Set(0, 1);
	// A null text matches nothing, and the cursor again stays at column 1.
	EXPECT_FALSE(source.FindCellByString('text', nullptr, &row, &column));
	EXPECT_EQ(source.fColumn, 1);
}

TEST(eGridDataSource, DefaultsAndDrags)
{
	TestGridSource source(1, 1);
	zString tip;
	EXPECT_FALSE(source.TooltipForCell(0, &tip));
	EXPECT_EQ(source.Cursor_GetInt32('numb', 7), 7);
	EXPECT_TRUE(source.Cursor_GetCheckbox('chk.', true));
	void* token = nullptr;
	EXPECT_EQ(source.Cursor_GetPictureBegin('pict', nullptr, &token), nullptr);
	source.Cursor_GetPictureEnd(token);
	EXPECT_EQ(source.Cursor_GetContextMenu(nullptr), -1);
	int32_t action = kDragCopy;
	EXPECT_EQ(source.Drag_Enter(1, nullptr, &action, zPoint(), 0, nullptr), -1);
	// The source view is remembered although the drag itself is refused with -1; Drag_End resets
	// it to 0.
	EXPECT_EQ(source.Drag_Begin(42, zPoint(), nullptr, nullptr, nullptr), -1);
	EXPECT_EQ(source.DragFromViewID(), 42);
	EXPECT_EQ(source.Drag_End(42, nullptr, nullptr, kDragMove), -1);
	EXPECT_EQ(source.DragFromViewID(), 0);
	source.SetOptions(eGridDataSource::kOptionHighQuality);
	EXPECT_EQ(source.Options(), eGridDataSource::kOptionHighQuality);
}

TEST(eGridColumnRecord, TypesAndKeys)
{
	// With no type stored the answer is 'text', not the fallback passed in. The fallback comes
	// back for 'pict', a stored type that is not accepted.
	const struct {
		uint32_t stored;  // 0: none
		uint32_t expected;
	} kCases[] = {{0, 'text'}, {'text', 'text'}, {'cbox', 'cbox'}, {'pict', 'dflt'}};
	for (const auto& c : kCases) {
		zRecord column;
		if (c.stored != 0)
			eGridColumnRecord::SetColumnType(column, c.stored);
		EXPECT_EQ(eGridColumnRecord::GetColumnType(column, 'dflt'), c.expected) << c.stored;
	}
	zRecord column;
	eGridColumnRecord::SetColumnTitle(column, "Name");
	eGridColumnRecord::SetColumnWidth(column, 120);
	eGridColumnRecord::SetDataID(column, 'name');
	eGridColumnRecord::SetColumnDrawCell(column, "eGridDrawCell_Text");
	EXPECT_STREQ(eGridColumnRecord::GetColumnTitle(column, ""), "Name");
	// Read by its literal key, which pins the name under which the title is stored.
	EXPECT_STREQ(column.AsCString("title", ""), "Name");
	EXPECT_EQ(eGridColumnRecord::GetColumnWidth(column, 0), 120);
	EXPECT_EQ(eGridColumnRecord::GetDataID(column, 0), uint32_t('name'));
	EXPECT_STREQ(eGridColumnRecord::GetColumnDrawCell(column, ""), "eGridDrawCell_Text");
	zRecord empty;
	EXPECT_EQ(eGridColumnRecord::GetDataID(empty, 0), 0u);
}
