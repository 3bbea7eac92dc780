/*
 * Checks that a drag kept in a plain zRecord holds its files, its record and its text apart, and
 * that the contents flags follow what is stored. One record goes through the whole test, so each
 * block relies on what the blocks before it left there.
 */
#include "eDragRecord.h"

#include <gtest/gtest.h>

#include "eRukVocabulary.h"
#include "zRecord.h"

TEST(eDragRecord, KeepsFilesRecordsAndTextInTheirMasters)
{
	zRecord drag;
	EXPECT_EQ(eDragRecord::GetFileCount(drag), 0);
	EXPECT_STREQ(eDragRecord::GetFile(drag, 0, "none"), "none");
	// With nothing stored, the fallback pointer itself comes back, so addresses are compared.
	EXPECT_EQ(eDragRecord::GetRecord(drag, &drag), &drag);
	EXPECT_STREQ(eDragRecord::GetText(drag, "none"), "none");

	eDragRecord::AppendFile(drag, "/b");
	eDragRecord::AppendFile(drag, "/a");
	zRecord asset;
	asset.SetCString(kRukName, "clip");
	eDragRecord::SetRecord(drag, asset);
	eDragRecord::SetText(drag, "words");
	EXPECT_EQ(eDragRecord::GetContents(drag), 0x7u);

	// Masters appended on first use, each marked by its content.
	ASSERT_EQ(drag.ChildCount(), 2);
	// Three kinds are stored but only two masters exist: the text adds no child.
	EXPECT_EQ(drag.Child(0)->AsUInt32(kRukContent, 0), eDragRecord::kFileMaster);
	EXPECT_EQ(drag.Child(1)->AsUInt32(kRukContent, 0), eDragRecord::kRecordMaster);
	EXPECT_EQ(drag.Child(0)->Child(0)->AsUInt32(kRukContent, 0), 1u);
	eDragRecord::SortByName(drag);
	EXPECT_STREQ(eDragRecord::GetFile(drag, 0, ""), "/a");
	EXPECT_STREQ(eDragRecord::GetFile(drag, 1, ""), "/b");
	EXPECT_STREQ(eDragRecord::GetFile(drag, 2, "none"), "none");
	ASSERT_NE(eDragRecord::GetRecord(drag, nullptr), nullptr);
	EXPECT_STREQ(eDragRecord::GetRecord(drag, nullptr)->AsCString(kRukName, ""), "clip");
	EXPECT_STREQ(eDragRecord::GetText(drag, nullptr), "words");

	// Clearing the text leaves the other flags.
	eDragRecord::SetText(drag, nullptr);
	// 0x7 without the text's bit 0x4 leaves 0x3.
	EXPECT_EQ(eDragRecord::GetContents(drag), 0x3u);
	EXPECT_EQ(eDragRecord::GetText(drag, nullptr), nullptr);
	EXPECT_STREQ(eDragRecord::GetRecord(drag, nullptr)->AsCString(kRukName, ""), "clip");

	// The flags are replaced, not merged: 0x3 becomes 0x4 and not 0x7.
	eDragRecord::SetContents(drag, 0x4);
	EXPECT_EQ(eDragRecord::GetContents(drag), 0x4u);
}
