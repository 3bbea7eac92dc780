/*
 * Exercises a menu wrapper that keeps its data in the zRecord it was built on, where the children
 * are the menu items. Items are addressed by child index, and each getter takes the value to hand
 * back when nothing is found. The first test adds items and changes them by index, the second uses
 * the title and flags of the menu itself.
 */
#include <gtest/gtest.h>

#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "zRecord.h"

TEST(eMenuRecord, ItemsAreAddedReadAndChangedWhileMissingOnesGiveTheDefault)
{
	zRecord menu;
	eMenuRecord record(menu);
	zRecord templ;
	templ.SetCString(kRukName, "from_template");
	templ.SetBool(kRukDimmed, true);
	ASSERT_NE(record.Item_Add("Second", false, "cmd_second", nullptr, zRecord::kAppend), nullptr);
	// Position 0 puts this item ahead of the one already there, so from here on index 0 is "First"
	// and index 1 is "Second". Its name and dimmed flag come from the template.
	ASSERT_NE(record.Item_Add("First", true, "cmd_first", &templ, 0), nullptr);
	EXPECT_EQ(record.Item_Add(nullptr, false, "cmd_none", nullptr, zRecord::kAppend), nullptr);
	ASSERT_EQ(menu.ChildCount(), 2);
	EXPECT_STREQ(record.Item_Title(0, ""), "First");
	EXPECT_STREQ(record.Item_Name(0, ""), "from_template");
	EXPECT_TRUE(record.Item_Checked(0, false));
	EXPECT_TRUE(record.Item_Dimmed(0, false));
	EXPECT_STREQ(record.Item_Command(1, ""), "cmd_second");
	EXPECT_FALSE(record.Item_Dimmed(1, false));

	record.Item_SetBold(1, true);
	EXPECT_TRUE(record.Item_Bold(1, false));
	record.Item_SetBold(1, false);
	// The default passed is true, yet the answer must be false although 'FSty' is gone: on an
	// existing item, no such field means not bold.
	EXPECT_FALSE(record.Item_Bold(1, true));
	EXPECT_FALSE(menu.Child(1)->ExistsID('FSty'));
	record.Item_SetChecked(1, true);
	record.Item_SetDimmed(1, true);
	record.Item_SetName(1, "second");
	EXPECT_TRUE(record.Item_Checked(1, false));
	EXPECT_TRUE(record.Item_Dimmed(1, false));
	EXPECT_STREQ(record.Item_Name(1, ""), "second");

	// With two items, 2 is the first index past the end. Getters fall back to the default and
	// setters must do nothing, so the count stays 2.
	for (const int32_t missing : {-1, 2, 100}) {
		SCOPED_TRACE(missing);
		EXPECT_STREQ(record.Item_Title(missing, "def"), "def");
		EXPECT_STREQ(record.Item_Command(missing, "def"), "def");
		EXPECT_TRUE(record.Item_Checked(missing, true));
		EXPECT_TRUE(record.Item_Bold(missing, true));
		record.Item_SetChecked(missing, true);
		record.Item_SetBold(missing, true);
	}
	EXPECT_EQ(menu.ChildCount(), 2);
}

TEST(eMenuRecord, TheRecordItselfReadsWithDefaults)
{
	zRecord menu;
	eMenuRecord record(menu);
	EXPECT_FALSE(record.IsChecked(false));
	EXPECT_STREQ(record.Title("none"), "none");
	record.SetTitle("menu_file");
	record.SetChecked(true);
	record.SetDimmed(true);
	EXPECT_STREQ(record.Title(""), "menu_file");
	EXPECT_TRUE(record.IsChecked(false));
	EXPECT_TRUE(record.IsDimmed(false));
	EXPECT_EQ(&record.Record(), &menu);
}
