#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qoPrefsGlass.h"
#include "qoPrefsPageList.h"
#include "qoPrefsTestKit.h"

namespace {

const char* const kCommands[] = {"cmd_prefs_general", "cmd_prefs_performance", "cmd_prefs_update",
	"cmd_prefs_advanced"};

// The four pages in a source of their own.
void add_pages(qoPrefsPageSource& source)
{
	for (const char* command : kCommands)
		source.AddPage(std::make_unique<qoPrefsPage>((std::string("prefs_") + (command + 10)).c_str(), command));
}

}  // namespace

using qoPrefsPageList = qoPrefsFixture;

// Rows titled by the pages' texts; the other columns name their cell;
// a cursor outside the rows or columns is refused and reads "<invalid>".
TEST_F(qoPrefsPageList, RowsShowThePagesAndACursorOutsideIsInvalid)
{
	qoPrefsPageSource source;
	add_pages(source);
	ASSERT_EQ(source.RowCount(), 4);
	EXPECT_EQ(source.ColCount(), 3);
	const std::vector<std::string> titles = {"General", "Performance", "Update", "Advanced"};
	for (int32_t row = 0; row < 4; row++) {
		ASSERT_EQ(source.Cursor_Set(row, 0), 0);
		EXPECT_EQ(source.Cursor_GetString('titl', ""), titles[size_t(row)]);
	}
	ASSERT_EQ(source.Cursor_Set(1, 2), 0);
	EXPECT_STREQ(source.Cursor_GetString('titl', ""), "I:1,2");
	int32_t row = 0;
	int32_t column = 0;
	EXPECT_EQ(source.Cursor_Next(eGridDataSource::kLeftRightTopDown), 0);
	EXPECT_EQ(source.Cursor_Get(&row, &column), 0);
	EXPECT_EQ(row, 2);
	EXPECT_EQ(column, 0);
	struct Bad {
		int32_t row;
		int32_t column;
	};
	for (const Bad bad : {Bad{4, 0}, Bad{-1, 0}, Bad{0, 3}, Bad{0, -1}}) {
		EXPECT_EQ(source.Cursor_Set(bad.row, bad.column), -1);
		EXPECT_EQ(source.Cursor_Get(&row, &column), -1);
		EXPECT_STREQ(source.Cursor_GetString('titl', "x"), "<invalid>");
	}
	EXPECT_EQ(source.PageAt(4), nullptr);
	EXPECT_EQ(source.SelectedPage(), nullptr);
	source.Select_Row(3, true);
	source.Select_Row(1, false);
	EXPECT_STREQ(source.SelectedPage()->Command(), "cmd_prefs_advanced");
	source.Select_Row(3, false);
	EXPECT_EQ(source.SelectedPage(), nullptr);
}

// In the window: the list is the grid's source; selecting by command
// marks the row and reloads; a row chosen in the grid sends its command,
// which shows that page.
TEST_F(qoPrefsPageList, ChoosingARowShowsItsPage)
{
	qoPrefsLibrary library;
	qoPrefsApp app;
	qoPrefsWindow window(fPurse, fPhoenix, "prefs");
	window.Embed(new qoPrefsGlass(fPurse, &app, &library));
	qoPrefsFakeGrid* grid = window.Grid("prefs_pagelist");
	ASSERT_NE(grid, nullptr);
	auto* source = dynamic_cast<qoPrefsPageSource*>(grid->fSource);
	ASSERT_NE(source, nullptr);
	EXPECT_EQ(source->SelectedRow(), 0);
	window.Command("cmd_prefs_update");
	EXPECT_EQ(source->SelectedRow(), 2);
	EXPECT_TRUE(window.Visible("page_update"));
	EXPECT_FALSE(window.Visible("page_general"));

	source->Select_DeselectAll();
	source->Select_Row(3, true);
	window.fSash->LockWrite();
	window.View("prefs_pagelist")->SetBool(kRukSelectionChanged, true, kNotifyAlways);
	window.fSash->UnlockWrite();
	window.Pump();
	EXPECT_EQ(window.LastCommand(), "cmd_prefs_advanced");
	window.Command(window.LastCommand().c_str());
	EXPECT_TRUE(window.Visible("page_advanced"));
	EXPECT_FALSE(window.Visible("page_update"));
	EXPECT_EQ(source->SelectedRow(), 3);
}
