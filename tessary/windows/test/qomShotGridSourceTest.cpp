/*
 * Tests how the shot grid's source orders, inserts and moves shots and which context menu it
 * offers. The fixture makes a document with four shots and a list that the source shows; each shot
 * gets one place for the normal layer and the opposite one for the text layer, so the two orders
 * can be told apart. Drops are given to the source as drag records, holding either file paths or
 * the ID of a dragged shot. The tests then read names and places back through the list and look at
 * the document's dirty flag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bAssetList.h"
#include "bCriteriaAccessor.h"
#include "bDocumentFixture.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "eDragRecord.h"
#include "eMenuRecord.h"
#include "qoDocument.h"
#include "qoShotFactory.h"
#include "qomShotGridSource.h"
#include "qomTestKit.h"

namespace {

// A document with four shots "s0" to "s3" on the normal layer, in that
// order, shown by a shot grid over a list of the document's shots.
class qomShotGridSourceTest : public bDocumentFixture {
protected:
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		fDocument = NewDocument<qoDocument>();
		zRecord criteria;
		bCriterionAccessor(&criteria).SetMediaType(kMediaShot);
		// The list is filled before any shot exists and takes in the shots as they are made. The
		// fixture holds one reference to it, given back in TearDown.
		fList = Assets()->NewFilledList(criteria);
		ASSERT_NE(fList, nullptr);
		fSource = std::make_unique<qomShotGridSource>(fDocument.get(), fPurse, &fIcons);
		fSource->SetAssetList(fList);
		fSource->SetDocumentExtension("kbrt");
		fSource->SetCanReorder(true);
		for (int32_t i = 0; i < 4; i++)
			MakeShot(std::string("s").append(std::to_string(i)).c_str(), i);
		// The shots got their places after they were made, so the list is sorted once all are
		// there. The dirty flag is then cleared, so that a test sees only its own changes.
		fSource->SortList();
		fDocument->SetDirty(false);
	}
	void TearDown() override
	{
		// The source goes first because it uses both the list and the document. The list may be
		// null if SetUp stopped early.
		fSource.reset();
		if (fList != nullptr)
			fList->Release();
		fDocument.reset();
		bDocumentFixture::TearDown();
	}

	bAssetManager* Assets() { return fDocument->AssetManager(); }
	// The places run in opposite directions: s0 gets 0 on the normal layer and 10 on the text
	// layer, s3 gets 3 and 7.
	void MakeShot(const char* name, int32_t place)
	{
		int32_t shot = 0;
		int32_t asset = 0;
		ASSERT_EQ(qoShotFactory::NewShot(Assets(), fDocument->LiveModel(), &shot, &asset, kLayerNormal, false, false),
			0);
		zRecord change;
		change.SetCString(kKeyName, name);
		change.SetInt32('vsNm', place);
		change.SetInt32('vsTx', 10 - place);
		ASSERT_EQ(Assets()->UpdateAsset(asset, change), 0);
	}
	// The row counts in the list's present order, so the same row can mean another shot after a
	// sort or a drop.
	zRecord ShotAsset(int32_t row)
	{
		zRecord record;
		EXPECT_EQ(Assets()->GetAsset(fList->AssetAt(row), &record), 0);
		return record;
	}
	qomStrings Names()
	{
		qomStrings names;
		for (int32_t i = 0; i < fList->Count(); i++)
			names.push_back(ShotAsset(i).AsCString(kKeyName, "?"));
		return names;
	}
	// Describes a file with one stream and one video track to the fake file system, so a dropped
	// path is accepted without a real movie.
	void AddMovie(const std::string& path)
	{
		fFiles->SetStreams(path.c_str(), {bFakeStream{}});
		fFiles->SetDetails(path.c_str(), {{kKeyVideoTracks, 1}});
	}
	int32_t Drop(zRecord& drag, int32_t row)
	{
		int32_t action = 0;
		const int32_t result = fSource->Drag_Drop(1, &drag, &action, zPoint(0, 0), 0, row);
		EXPECT_EQ(action, 1) << "a drop answers copy";
		return result;
	}

	qomRecordingHooks fHooks;
	ePurse fPurse;
	qoAssetIconService fIcons;
	std::unique_ptr<qoDocument> fDocument;
	bAssetList* fList = nullptr;  // one reference
	std::unique_ptr<qomShotGridSource> fSource;
};

TEST_F(qomShotGridSourceTest, DroppedFilesBecomeShotsWhereTheyFell)
{
	zRecord drag;
	// Given out of order on purpose: the shots made from one drop are expected in the order of
	// their names, starting at the row of the drop.
	for (const char* name : {"/m/c.mov", "/m/a.mov", "/m/b.mov"}) {
		AddMovie(name);
		eDragRecord::AppendFile(drag, name);
	}
	EXPECT_EQ(Drop(drag, 2), 0);
	EXPECT_EQ(Names(), (qomStrings{"s0", "s1", "a.mov", "b.mov", "c.mov", "s2", "s3"}));
	for (int32_t row = 2; row < 5; row++)
		EXPECT_EQ(ShotAsset(row).AsInt32(kKeyCreatedForLayer, 0), kLayerNormal);
	EXPECT_TRUE(fDocument->IsDirty());

	// A drop on the audio layer numbers the audio order only.
	fSource->SetLayer('audi');
	zRecord song;
	AddMovie("/m/d.mov");
	eDragRecord::AppendFile(song, "/m/d.mov");
	EXPECT_EQ(Drop(song, 0), 0);
	ASSERT_EQ(fList->Count(), 8);
	// Back to the normal order, where the song has no place and so ends up in row 7, behind the
	// seven others.
	fSource->SetLayer('norm');
	fSource->SortList();
	qomStrings normal = Names();
	EXPECT_EQ(normal, (qomStrings{"s0", "s1", "a.mov", "b.mov", "c.mov", "s2", "s3", "d.mov"}))
		<< "the normal order is untouched; a shot without a place in it comes last";
	EXPECT_EQ(ShotAsset(7).AsInt32(kKeyCreatedForLayer, 0), kLayerAudio);
	EXPECT_EQ(ShotAsset(7).AsInt32('vsAu', -1), 0);
}

// Only a drag that carries a grid's record moves the selected shot: files
// that all failed to become shots leave the order as it was.
TEST_F(qomShotGridSourceTest, OnlyADraggedShotReorders)
{
	zRecord refused;
	fFiles->Refuse("/m/bad.mov", -43);
	eDragRecord::AppendFile(refused, "/m/bad.mov");
	// A selected shot is what a careless drop would move; the refused file must not carry it to
	// row 0.
	fSource->Select_Row(3, true);
	EXPECT_EQ(Drop(refused, 0), 0);
	EXPECT_EQ(Names(), (qomStrings{"s0", "s1", "s2", "s3"}));
	EXPECT_FALSE(fDocument->IsDirty());
	EXPECT_EQ(fHooks.fAlerts.size(), 1u) << "the refused file is told";

	zRecord shot;
	zRecord carried;
	// The dragged shot is named by its asset ID, so the same record still means s3 after it has
	// moved to another row.
	carried.SetInt32(qoAssetGridSource::kDragSourceID, fList->AssetAt(3));
	eDragRecord::SetRecord(shot, carried);
	EXPECT_EQ(Drop(shot, 0), 0);
	EXPECT_EQ(Names(), (qomStrings{"s3", "s0", "s1", "s2"}));
	EXPECT_TRUE(fDocument->IsDirty()) << "the new order is saved in the document";
	// The move renumbers the normal layer from 0 without gaps. The digit in a name gives the
	// shot's first place: s3 must still hold 10 - 3 = 7 on the text layer.
	for (int32_t row = 0; row < 4; row++) {
		EXPECT_EQ(ShotAsset(row).AsInt32('vsNm', -1), row);
		const int32_t named = ShotAsset(row).AsCString(kKeyName, "s")[1] - '0';
		EXPECT_EQ(ShotAsset(row).AsInt32('vsTx', -1), 10 - named) << "the text layer's order is left alone";
	}

	fDocument->SetDirty(false);
	// The shot is in row 0 by now, so dropping it before row 1 leaves it where it is, and the
	// document must stay unchanged.
	EXPECT_EQ(Drop(shot, 1), 0);
	EXPECT_EQ(Names(), (qomStrings{"s3", "s0", "s1", "s2"}));
	EXPECT_FALSE(fDocument->IsDirty()) << "a shot put back where it was changes nothing";
}

TEST_F(qomShotGridSourceTest, EachLayerSortsByItsOwnKey)
{
	// The last case is an unknown code, which falls back to the normal layer's key and kind.
	const struct {
		uint32_t code;
		zVarID key;
		int32_t kind;
	} kCases[] = {
		{'text', 'vsTx', kLayerText},
		{'over', 'vsOv', kLayerOverlay},
		{'norm', 'vsNm', kLayerNormal},
		{'undr', 'vsUn', kLayerUnderlay},
		{'audi', 'vsAu', kLayerAudio},
		{'zzzz', 'vsNm', kLayerNormal},
	};
	for (const auto& c : kCases) {
		EXPECT_EQ(qomShotGridSource::SortKeyForLayer(c.code), c.key);
		EXPECT_EQ(qomShotGridSource::LayerKindForCode(c.code), c.kind);
	}
	fSource->SetLayer('text');
	fSource->SortList();
	// The text places are 7, 8, 9 and 10 for s3 down to s0, so the order is the reverse of the
	// normal one.
	EXPECT_EQ(Names(), (qomStrings{"s3", "s2", "s1", "s0"}));
}

// Reads titles until an index has none: the null default marks the end, and separators are listed
// too.
qomStrings MenuTitles(zRecord& menu)
{
	qomStrings titles;
	eMenuRecord items(menu);
	for (int32_t i = 0; items.Item_Title(i, nullptr) != nullptr; i++)
		titles.push_back(items.Item_Title(i, ""));
	return titles;
}

TEST_F(qomShotGridSourceTest, TheMenuOffersWhatTheDocumentAllows)
{
	// Without a selection the call answers -1 and leaves the record empty.
	zRecord none;
	EXPECT_EQ(fSource->Cursor_GetContextMenu(&none), -1);
	EXPECT_EQ(none.ChildCount(), 0);

	fSource->Select_Row(1, true);
	zRecord menu;
	EXPECT_EQ(fSource->Cursor_GetContextMenu(&menu), 0);
	EXPECT_EQ(MenuTitles(menu), (qomStrings{"menu_EditShot", "menu_RenameShot", "menu_DuplicateShot", "---",
									"menu_AddShot", "menu_DeleteShot", "---", "menu_MoveToLayer"}));
	// Stops the test before Child(7), the submenu of layers, is used on a shorter menu.
	ASSERT_EQ(menu.ChildCount(), 8);
	EXPECT_EQ(MenuTitles(*menu.Child(7)), (qomStrings{"menu_TextLayer", "menu_ForegroundLayer",
												 "menu_NormalLayer", "menu_BackgroundLayer", "menu_AudioLayer"}));
	// The index counts separators: 4 is the entry after the first one.
	EXPECT_STREQ(eMenuRecord(menu).Item_Command(4, ""), "cmd_shot_add");

	// The basic service type loses editing, renaming, adding and moving to a layer; duplicating
	// and deleting remain.
	fDocument->SetDocumentType(qoDocument::kTypeService);
	zRecord service;
	EXPECT_EQ(fSource->Cursor_GetContextMenu(&service), 0);
	EXPECT_EQ(MenuTitles(service), (qomStrings{"menu_DuplicateShot", "---", "menu_DeleteShot"}));
	EXPECT_STREQ(eMenuRecord(service).Item_Command(2, ""), "cmd_shot_delete");
}

}  // namespace
