/*
 * Checks the file panel at three levels: which paths its filters let through, how its request
 * record stores and sorts files, and how an open panel holds up the sash. The first two need only
 * records. The last runs in the sash fixture, where a fake panel is finished by hand and its
 * result arrives once messages are pumped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "eFilePanel.h"
#include "eRukVocabulary.h"
#include "eSashTestKit.h"
#include "zRecord.h"

namespace {

TEST(eFilePanel, FilterShowsFoldersAndFilesByExtension)
{
	zRecord movAndAll;
	zRecord movOnly;
	zRecord none;
	for (zRecord* filters : {&movAndAll, &movOnly}) {
		auto* mov = new zRecord();
		mov->SetCString(kRukValue, "mov");
		filters->AddChild(mov);
	}
	auto* all = new zRecord();
	all->SetCString(kRukValue, "*");
	movAndAll.AddChild(all);

	// Extensions match by case: "mov" alone refuses A.MOV, which passes only through "*". Even "*"
	// refuses a name with no extension, with nothing after its dot, or with a leading dot. Folders
	// are shown whatever the filters, even with none.
	const struct {
		const zRecord* filters;
		const char* path;
		bool folder;
		bool shown;
	} kCases[] = {
		{&movAndAll, "/t/A.MOV", false, true},
		{&movOnly, "/t/A.MOV", false, false},
		{&movOnly, "/t/a.mov", false, true},
		{&movAndAll, "/t/README", false, false},
		{&movAndAll, "/t/trailing.", false, false},
		{&movAndAll, "/t/.hidden.mov", false, false},
		{&movOnly, "/t/x.mov.txt", false, false},
		{&none, "/t/a.mov", false, false},
		{&none, "/t/folder", true, true},
		{&movOnly, "/t/.dotfolder", true, true},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(eFilePanel::Accepts(*c.filters, c.path, c.folder), c.shown);
	}
}

TEST(eFilePanelRecord, AccessorsAndSortByPath)
{
	zRecord record;
	eFilePanelRecord::SetWhat(record, 'Opn1');
	eFilePanelRecord::SetOptions(record, 6);
	eFilePanelRecord::SetType(record, eFilePanelRecord::kOpen);
	// 3001 characters, to show that a path is not cut to a fixed length. It sorts last because
	// "/p" follows "/b".
	const std::string longPath = "/" + std::string(3000, 'p');
	for (const char* path : {"/b/2", "/a/1", "/b/1"})
		eFilePanelRecord::AppendFile(record, path);
	eFilePanelRecord::AppendFile(record, longPath.c_str());
	eFilePanelRecord::SetLocation(record, "/b");
	EXPECT_EQ(eFilePanelRecord::GetWhat(record), uint32_t('Opn1'));
	EXPECT_EQ(eFilePanelRecord::GetOptions(record), 6u);
	EXPECT_EQ(eFilePanelRecord::GetType(record), eFilePanelRecord::kOpen);
	EXPECT_STREQ(eFilePanelRecord::GetLocation(record, "").String(), "/b");
	ASSERT_EQ(eFilePanelRecord::GetFileCount(record), 4);
	EXPECT_STREQ(eFilePanelRecord::GetFile(record, 0, "").String(), "/b/2");
	EXPECT_STREQ(eFilePanelRecord::GetFile(record, 9, "none").String(), "none");
	eFilePanelRecord::Sort(record);
	EXPECT_STREQ(eFilePanelRecord::GetFile(record, 0, "").String(), "/a/1");
	EXPECT_STREQ(eFilePanelRecord::GetFile(record, 1, "").String(), "/b/1");
	EXPECT_STREQ(eFilePanelRecord::GetFile(record, 2, "").String(), "/b/2");
	EXPECT_EQ(std::string(eFilePanelRecord::GetFile(record, 3, "").String()), longPath);  // kept whole
}

// The sash's panel: made once, its filters emptied on every use; while it
// is open every command is swallowed and every menu item dimmed; its
// result reaches the glasses as a posted record.
TEST_F(eSashFixture, AnOpenPanelSwallowsCommandsUntilItsResultArrives)
{
	Embed("A");
	eFilePanel* panel = fSash->FilePanel();
	ASSERT_NE(panel, nullptr);
	panel->AddFilter("Movies", "mov");
	EXPECT_EQ(fSash->FilePanel(), panel);
	EXPECT_EQ(panel->Filters().ChildCount(), 0);

	zRecord request;
	eFilePanelRecord::SetWhat(request, 'Opn1');
	request.SetCString("mine", "kept");
	ASSERT_EQ(panel->OpenFile(request, nullptr, nullptr, nullptr), 0);
	// Drops what was logged so far, so that the empty log below speaks only for the command and
	// the menu item.
	TakeLog();
	EXPECT_TRUE(fSash->HandleCommand("cmd_anything"));
	zRecord item;
	fSash->Menu_RebuildItem(item, "x", "cmd_x");
	EXPECT_TRUE(item.AsBool(kRukDimmed, false));
	EXPECT_TRUE(TakeLog().empty());

	// The cast holds only because the fixture's sash makes fake panels. The result is posted, so
	// nothing reaches the glass before Pump.
	static_cast<eFakeFilePanel*>(panel)->Finish(eFilePanelRecord::kCancel);
	Pump();
	EXPECT_EQ(TakeLog(), std::vector<std::string>({"A default"}));
	EXPECT_FALSE(fSash->IsFilePanelOpen());
	// The same kind of command is no longer claimed once the panel has closed.
	EXPECT_FALSE(fSash->HandleCommand("cmd_anything"));
}

}  // namespace
