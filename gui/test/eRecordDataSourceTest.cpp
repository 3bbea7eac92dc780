/*
 * Checks a data source that serves the children of a record as rows of one column and keeps at
 * most one row selected. SetRecord comes first, then Cursor_Set picks the row that the cursor
 * calls read and change. Texts pass through the patois table, so the first test loads its language
 * beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "ePatois.h"
#include "eRecordDataSource.h"
#include "eRuk.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// Rows with a name ('name'), a check box ('chk.') and an index.
zRecord three_rows()
{
	zRecord rows;
	const char* kNames[] = {"shared", "plain text", "third"};
	for (int32_t i = 0; i < 3; i++) {
		auto* row = new zRecord("row");
		row->SetCString(kRukName, kNames[i]);
		// Only the middle row starts out checked.
		row->SetBool(kRukChecked, i == 1);
		row->SetInt32("index", i);
		rows.AddChild(row);
	}
	return rows;
}

}  // namespace

TEST(eRecordDataSource, RowsCursorAndTexts)
{
	ePatois* patois = ePatois::Default();
	patois->Initialize("Vantrel", (zTestPath("Z_TEST_DATA_DIR", "patois/patois")).c_str());
	patois->LoadLanguage("en");

	eRecordDataSource source;
	source.SetRecord(three_rows());
	EXPECT_EQ(source.RowCount(), 3);
	EXPECT_EQ(source.ColCount(), 1);
	int32_t row = 0;
	int32_t column = 0;
	// Rows run from 0 to 2, so 3 is refused and the cursor stays unset, which makes Cursor_Get
	// fail as well.
	EXPECT_EQ(source.Cursor_Set(3, 0), -1);
	EXPECT_EQ(source.Cursor_Get(&row, &column), -1);

	ASSERT_EQ(source.Cursor_Set(0, 0), 0);
	EXPECT_STREQ(source.Cursor_GetString(kRukName, "default"), "from the base file");  // a translated key
	// A missing text field gives the empty string and not the default, whereas a missing check box
	// below does give its default.
	EXPECT_STREQ(source.Cursor_GetString('none', "default"), "");
	EXPECT_FALSE(source.Cursor_GetCheckbox(kRukChecked, true));
	source.Cursor_SetCheckbox(kRukChecked, true);
	EXPECT_TRUE(source.Cursor_GetCheckbox(kRukChecked, false));
	EXPECT_TRUE(source.Cursor_GetCheckbox('none', true));
	EXPECT_EQ(source.Cursor_Next('lrtd'), 0);
	EXPECT_EQ(source.Cursor_Get(&row, &column), 0);
	EXPECT_EQ(row, 1);
	EXPECT_STREQ(source.Cursor_GetString(kRukName, nullptr), "plain text");
	EXPECT_EQ(source.Cursor_GetPictureBegin('pict', nullptr, nullptr), nullptr);

	// Read and write locks nest and count into one depth.
	source.LockRead();
	source.LockWrite();
	EXPECT_EQ(source.LockDepth(), 2);
	source.UnlockWrite();
	source.UnlockRead();
	EXPECT_EQ(source.LockDepth(), 0);

	// The box ticked through the cursor must show in the copy, since row 0 started unchecked.
	zRecord copy;
	source.GetRecord(&copy);
	ASSERT_EQ(copy.ChildCount(), 3);
	EXPECT_TRUE(copy.Child(0)->AsBool(kRukChecked, false));
}

TEST(eRecordDataSource, SelectsOneRow)
{
	eRecordDataSource source;
	source.SetRecord(three_rows());
	// Deselecting row 1 while 2 is selected changes nothing; deselecting 2 itself leaves none,
	// which reads as -1. Selecting 1 while 0 is selected moves the selection.
	const struct {
		int32_t row;
		bool selected;
		int32_t expected;
	} kSteps[] = {{2, true, 2}, {1, false, 2}, {2, false, -1}, {0, true, 0}, {1, true, 1}};
	for (const auto& step : kSteps) {
		source.Select_Row(step.row, step.selected);
		EXPECT_EQ(source.GetFirstSelectedRow(), step.expected) << step.row;
	}
	source.Select_SetAnchor(0);
	source.Select_GrowTo(2);
	EXPECT_EQ(source.GetFirstSelectedRow(), 2);  // one row: the last one grown to
	EXPECT_EQ(source.Select_Count(), 1);

	zRecord selected;
	ASSERT_EQ(source.GetFirstSelectedRecord(&selected), 0);
	EXPECT_EQ(selected.AsInt32("index", -1), 2);
	zRecord shorter = three_rows();
	// RemoveChild hands the row over to the caller, who must delete it. Two rows remain, so the
	// selected row 2 no longer has a record.
	delete shorter.RemoveChild(2);
	source.SetRecord(shorter);
	EXPECT_EQ(source.GetFirstSelectedRecord(&selected), -1);
	source.Select_DeselectAll();
	EXPECT_EQ(source.GetFirstSelectedRecord(&selected), -1);
}
