/*
 * Runs an asset grid source against a list held by a test manager and checks the rows, selection,
 * drags, pictures and cell texts it gives. A test adds assets to the manager, refills the list,
 * acts on the source, and then reads the outcome back from the source, the list or the assets
 * themselves. Row moves end up as order keys stored in the assets, so the checks cover both the
 * visible order and the stored numbers. The selection links the parts: moves set it, and drags
 * out, context menus and name lookups start from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bKeys.h"
#include "clPicture.h"
#include "eDragRecord.h"
#include "eMenuRecord.h"
#include "qoAssetGridSource.h"
#include "qomTestKit.h"

namespace {

constexpr zVarID kOrderKey = 'ordr';

class qoAssetGridSourceTest : public qomGridFixture {
protected:
	// Eight shots named "0" to "7", numbered in that order.
	void AddEightShots()
	{
		for (int32_t i = 0; i < 8; i++) {
			const int32_t id = AddTyped(kMediaShot, std::to_string(i).c_str());
			zRecord order;
			order.SetInt32(kOrderKey, i);
			ASSERT_EQ(fManager->UpdateAsset(id, order), 0);
		}
		// The refill comes after the order keys are stored, and reordering is then switched on
		// because MoveRows changes nothing without it.
		Refill();
		fSource->SetCanReorder(true);
	}
	std::string SelectedName()
	{
		int32_t id = 0;
		if (fSource->GetSelectedAssetId(&id) != 0)
			return "<none>";
		return Asset(id).AsCString(kKeyName, "?");
	}
};

// Rows put before another row in a list of eight: the order after the
// sort, the selected row and the asset it shows.
TEST_F(qoAssetGridSourceTest, MovingRowsRenumbersThemInOrder)
{
	const struct {
		const char* name;
		// The target row is counted before the move, and the block lands in front of it. Moving
		// down, the block's own rows drop out from above the target, so the first moved row ends
		// at to - count: three rows to 7 start at row 4. Moving up it ends at the target itself. A
		// target past the end counts as 8, so 99 puts one row at 7. A target inside the block, or
		// a block reaching past the list (6 + 3 > 8), changes neither order nor selection.
		int32_t from, to, count;
		qomStrings order;
		int32_t selected;
	} kCases[] = {
		{"one row down", 2, 6, 1, {"0", "1", "3", "4", "5", "2", "6", "7"}, 5},
		{"one row up", 5, 2, 1, {"0", "1", "5", "2", "3", "4", "6", "7"}, 2},
		{"three rows down", 1, 7, 3, {"0", "4", "5", "6", "1", "2", "3", "7"}, 4},
		{"three rows up", 5, 0, 3, {"5", "6", "7", "0", "1", "2", "3", "4"}, 0},
		{"to the end", 0, 8, 1, {"1", "2", "3", "4", "5", "6", "7", "0"}, 7},
		{"past the end", 0, 99, 1, {"1", "2", "3", "4", "5", "6", "7", "0"}, 7},
		{"into itself", 2, 4, 3, {"0", "1", "2", "3", "4", "5", "6", "7"}, -1},
		{"block past the list", 6, 0, 3, {"0", "1", "2", "3", "4", "5", "6", "7"}, -1},
	};
	AddEightShots();
	// The ids are taken before any row moves, so shots[i] stays the asset named i however later
	// cases shuffle the list.
	std::vector<int32_t> shots;
	for (int32_t i = 0; i < 8; i++)
		shots.push_back(fList->AssetAt(i));
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		// The cases share one list, so each starts by giving the assets their first numbers again
		// and sorting by them.
		for (int32_t i = 0; i < 8; i++) {
			zRecord order;
			order.SetInt32(kOrderKey, i);
			ASSERT_EQ(fManager->UpdateAsset(shots[size_t(i)], order), 0);
		}
		fList->Sort(kOrderKey);
		// Moves select the block they moved; without this the two refused cases would still show
		// the selection of the case before them.
		fSource->Select_DeselectAll();

		fSource->MoveRows(kOrderKey, c.from, c.to, c.count);
		EXPECT_EQ(Names(), c.order);
		// The start value is neither a row nor the -1 for no selection, so the call must have
		// written the row itself.
		int32_t row = -2;
		ASSERT_EQ(fSource->GetSelectedRow(&row), 0);
		EXPECT_EQ(row, c.selected);
		if (c.selected >= 0) {
			EXPECT_EQ(SelectedName(), c.order[size_t(c.selected)]);
		}
		// The keys are read in list order, so 0 to 7 proves that the stored numbers have no gap or
		// duplicate and agree with the rows. Moving row 2 before row 6 must therefore also
		// renumber the rows it passed, 3 to 5.
		std::vector<int32_t> keys;
		for (int32_t i = 0; i < fList->Count(); i++)
			keys.push_back(Asset(fList->AssetAt(i)).AsInt32(kOrderKey, -1));
		EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7})) << "every position once";
	}
}

TEST_F(qoAssetGridSourceTest, RowsMoveOnlyWhereTheGridReorders)
{
	AddEightShots();
	// Reordering and drag and drop are separate switches, and either one being off is enough to
	// stop a move.
	fSource->SetCanReorder(false);
	fSource->MoveRows(kOrderKey, 2, 6, 1);
	EXPECT_EQ(Names(), (qomStrings{"0", "1", "2", "3", "4", "5", "6", "7"}));
	fSource->SetCanReorder(true);
	fSource->EnableDragDrop(false);
	fSource->MoveRows(kOrderKey, 2, 6, 1);
	EXPECT_EQ(Names(), (qomStrings{"0", "1", "2", "3", "4", "5", "6", "7"}));

	fSource->EnableDragDrop(true);
	fSource->Select_Row(6, true);
	// The selected row 6 goes before row 0, and the selection goes with it, so the name read
	// afterwards is still "6".
	fSource->MoveSelectedRow(kOrderKey, 0);
	EXPECT_EQ(Names(), (qomStrings{"6", "0", "1", "2", "3", "4", "5", "7"}));
	EXPECT_EQ(SelectedName(), "6");
	EXPECT_EQ(fSource->RenumberRows(0, 0, 1, kOrderKey), 0) << "nothing moves, nothing is written";
}

zRecord FileDrag(const std::vector<std::string>& paths)
{
	zRecord drag;
	for (const std::string& path : paths)
		eDragRecord::AppendFile(drag, path.c_str());
	return drag;
}

zRecord RecordDrag()
{
	zRecord drag;
	zRecord asset;
	asset.SetInt32(qoAssetGridSource::kDragSourceID, 7);
	eDragRecord::SetRecord(drag, asset);
	return drag;
}

// Entering and moving over the grid answer alike: a drag refused on
// entering is never taken while it moves.
TEST_F(qoAssetGridSourceTest, DragsAreTakenAlikeOnEnterAndOver)
{
	const struct {
		const char* name;
		zRecord drag;
		bool canReorder;
		bool enabled;
		// The action starts at 0 and changes only for the drag made up of documents alone, which
		// is refused with -1 yet sets 4. One file of another kind beside a document is enough to
		// have the whole drag taken.
		int32_t result;
		int32_t action;
	} kCases[] = {
		{"two documents", FileDrag({"/m/a.kbrt", "/m/b.kbrt"}), false, true, -1, 4},
		{"a document and a movie", FileDrag({"/m/a.kbrt", "/m/clip.mov"}), false, true, 0, 0},
		{"a picture", FileDrag({"/m/still.png"}), false, true, 0, 0},
		{"drag and drop off", FileDrag({"/m/clip.mov"}), false, false, -1, 0},
		{"a record to a grid that reorders", RecordDrag(), true, true, 0, 0},
		{"a record to a grid that does not", RecordDrag(), false, true, -1, 0},
		{"nothing", zRecord(), true, true, -1, 0},
	};
	for (const auto& c : kCases) {
		fSource->SetCanReorder(c.canReorder);
		fSource->EnableDragDrop(c.enabled);
		for (bool over : {false, true}) {
			SCOPED_TRACE(std::string(c.name) + (over ? " (over)" : " (enter)"));
			zRecord drag;
			// Each call works on its own copy, as the drag is passed by a pointer that allows
			// changes and the table entry serves both enter and over.
			drag.Copy(c.drag, true, true);
			int32_t action = 0;
			bool highlight = !c.result;
			const int32_t result = over
				? fSource->Drag_Over(1, &drag, &action, zPoint(5, 6), 2, &highlight)
				: fSource->Drag_Enter(1, &drag, &action, zPoint(5, 6), 2, &highlight);
			EXPECT_EQ(result, c.result);
			EXPECT_EQ(action, c.action);
			EXPECT_EQ(highlight, c.result == 0);
			// The source outlives the cases, so a refusal must also clear the state a former drag
			// left: it is true after the picture and false once drag and drop is off.
			EXPECT_EQ(fSource->Drag_IsOver(), c.result == 0);
		}
	}
}

// Each dropped file but the document becomes one media asset, and the
// hook hears of it; a file the manager refuses alerts and the drop goes on.
TEST_F(qoAssetGridSourceTest, DroppedFilesBecomeMediaAssets)
{
	class Hooked : public qoAssetGridSource {
	public:
		using qoAssetGridSource::qoAssetGridSource;
		void MediaFileDropped(const char* path) override { fDropped.push_back(path); }
		qomStrings fDropped;
	};
	// This source is separate from the fixture's, so it gets its list and document extension here
	// before anything is dropped.
	Hooked source(fPurse, fManager.get(), &fIcons);
	source.SetAssetList(fList);
	source.SetDocumentExtension(kDocumentExtension);
	// The refused file stands before the picture, so finding the picture in the hook's list shows
	// that the drop went on after the failure.
	fFiles->Refuse("/m/broken.mov", -1);
	zRecord drag = FileDrag({"/m/a.kbrt", "/m/clip.mov", "/m/broken.mov", "/m/still.png"});
	int32_t action = 0;
	EXPECT_EQ(source.Drag_Drop(1, &drag, &action, zPoint(), 0, 0), 0);
	EXPECT_EQ(action, 1);
	EXPECT_EQ(source.fDropped, (qomStrings{"/m/clip.mov", "/m/still.png"}));
	EXPECT_NE(fManager->FindByUrl("/m/clip.mov"), 0);
	EXPECT_EQ(fManager->FindByUrl("/m/a.kbrt"), 0);
	// One alert for four files: the skipped document raises none, and the refused file does not
	// change the overall result of 0.
	EXPECT_EQ(fHooks.fAlerts, (qomStrings{"unable_to_open_media/unable_to_open_media_sub"}));

	source.EnableDragDrop(false);
	zRecord again = FileDrag({"/m/other.mov"});
	EXPECT_EQ(source.Drag_Drop(1, &again, &action, zPoint(), 0, 0), -1);
	EXPECT_EQ(fManager->FindByUrl("/m/other.mov"), 0);
}

TEST_F(qoAssetGridSourceTest, TheSampleCellFollowsTheIconScale)
{
	// The sizes all follow from a cell of 180 by 120 at scale 1: 0.5 gives 90 by 60, and 0.05
	// still gives 9 by 6, with no lower limit reached.
	const struct {
		float scale;
		int32_t width, height;
	} kCases[] = {{0.5f, 90, 60}, {2.0f, 360, 240}, {0.2f, 36, 24}, {0.05f, 9, 6}};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.scale);
		fSource->SetIconScale(c.scale);
		void* token = nullptr;
		clPicture* sample = fSource->Cursor_GetPictureBegin(eGridDataSource::kSampleDataID, nullptr, &token);
		ASSERT_NE(sample, nullptr);
		EXPECT_EQ(sample->Width(), c.width);
		EXPECT_EQ(sample->Height(), c.height);
		EXPECT_EQ(fSource->Cursor_GetPictureBegin(eGridDataSource::kSampleDataID, nullptr, &token), sample)
			<< "kept while the size holds";
		fSource->Cursor_GetPictureEnd(token);
	}
}

// Tooltips, context menus and the unavailable colour by the asset's kind.
TEST_F(qoAssetGridSourceTest, CellsDescribeTheirAssetByKind)
{
	fHooks.fTexts = {{"d_blank_tooltip", "An empty shot"}};
	int32_t movie = 0;
	ASSERT_EQ(fManager->AddMediaFile("/m/clip.mov", nullptr, &movie, nullptr), 0);
	const int32_t shot = AddTyped(kMediaShot, "Opening");
	const int32_t blank = AddTyped(kMediaBlankShot, "Blank");
	const int32_t title = AddTyped(kMediaMatteTransition, "Smooth");
	Refill();
	// A media file shows its path and offers two commands, a blank shot shows the text looked up
	// for it, a title shows its name, and a plain shot returns false with an empty text.
	const struct {
		int32_t id;
		bool tooltip;
		const char* text;
		qomStrings menu;
	} kCases[] = {
		{movie, true, "/m/clip.mov", {"open_with_finder cmd_open_media_file", "reveal_in_finder cmd_reveal_file"}},
		{shot, false, "", {}},
		{blank, true, "An empty shot", {}},
		{title, true, "Smooth", {}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.text);
		int32_t row = -1;
		int32_t column = -1;
		ASSERT_EQ(fSource->FindAsset(c.id, &row, &column), 0);
		zString text;
		EXPECT_EQ(fSource->TooltipForCell(row, &text), c.tooltip);
		EXPECT_STREQ(text.String(), c.text);
		// The menu call takes no row, so the row is selected before asking for it.
		fSource->Select_Row(row, true);
		zRecord menu;
		EXPECT_EQ(fSource->Cursor_GetContextMenu(&menu), 0);
		qomStrings items;
		eMenuRecord reader(menu);
		for (int32_t i = 0; i < menu.ChildCount(); i++)
			items.push_back(std::string(reader.Item_Title(i, "")) + " " + reader.Item_Command(i, ""));
		EXPECT_EQ(items, c.menu);
	}
	zString text;
	EXPECT_FALSE(fSource->TooltipForCell(fList->Count(), &text)) << "past the rows";

	const zColor plain(1, 2, 3, 4);
	// The update holds just the one flag, and the name read below is still there, so updating
	// merges keys into the asset instead of replacing it.
	zRecord unlinked;
	unlinked.SetBool(kKeyUnavailable, true);
	ASSERT_EQ(fManager->UpdateAsset(movie, unlinked), 0);
	ASSERT_EQ(fSource->Cursor_Set(0, 0), 0);
	EXPECT_TRUE(fSource->Cursor_GetColor('name', plain) == qoAssetGridSource::kUnavailableColor);
	EXPECT_STREQ(fSource->Cursor_GetString('name', "-"), "clip.mov");
	// Row 1 is the plain shot: it gets back the colour passed in, and a key it lacks gives the
	// caller's default.
	ASSERT_EQ(fSource->Cursor_Set(1, 0), 0);
	EXPECT_TRUE(fSource->Cursor_GetColor('name', plain) == plain);
	EXPECT_STREQ(fSource->Cursor_GetString('url.', "-"), "-");
	// Four assets fill rows 0 to 3. After the failed call even the name gives the default, so the
	// cursor does not stay on row 1.
	EXPECT_NE(fSource->Cursor_Set(4, 0), 0);
	EXPECT_STREQ(fSource->Cursor_GetString('name', "-"), "-");
}

// The selection is a row and the asset it showed: a refilled list finds
// the asset again, or nothing when it left.
TEST_F(qoAssetGridSourceTest, TheSelectionFollowsItsAsset)
{
	const int32_t a = AddTyped(kMediaShot, "a");
	const int32_t b = AddTyped(kMediaShot, "b");
	const int32_t c = AddTyped(kMediaShot, "c");
	Refill();
	fSource->Select_Row(2, true);
	int32_t id = 0;
	ASSERT_EQ(fSource->GetSelectedAssetId(&id), 0);
	EXPECT_EQ(id, c);
	// With the first asset gone, "c" moves from row 2 to row 1, and the selection has to be looked
	// up again by its asset.
	ASSERT_EQ(fManager->RemoveAsset(a), 0);
	fSource->RefindSelection();
	int32_t row = -1;
	fSource->GetSelectedRow(&row);
	EXPECT_EQ(row, 1);
	EXPECT_TRUE(fSource->Select_IsRow(1));

	fSource->Select_Row(0, false);
	EXPECT_TRUE(fSource->Select_IsRow(1)) << "deselecting another row changes nothing";
	fSource->Select_Row(1, false);
	EXPECT_EQ(fSource->GetSelectedAssetId(&id), -1);
	EXPECT_EQ(fSource->SelectAssetId(b), 0);
	// Here the selected asset itself leaves, so looking it up again must write -1 over the old
	// row.
	ASSERT_EQ(fManager->RemoveAsset(b), 0);
	fSource->RefindSelection();
	fSource->GetSelectedRow(&row);
	EXPECT_EQ(row, -1);
	fSource->Select_Row(0, true);
	fSource->Select_Row(5, true);
	EXPECT_EQ(fSource->GetSelectedAssetId(&id), -1) << "a row past the end clears the selection";
	EXPECT_EQ(fSource->SelectAssetId(12345), -1);

	// One asset is still in the list; hiding makes the source report no rows regardless.
	fSource->SetHidden(true);
	EXPECT_EQ(fSource->RowCount(), 0);
}

TEST_F(qoAssetGridSourceTest, ADragCarriesTheSelectedAsset)
{
	const int32_t shot = AddTyped(kMediaShot, "Opening");
	Refill();
	zRecord drag;
	zPoint offset;
	clPicture* picture = nullptr;
	EXPECT_EQ(fSource->Drag_Begin(3, zPoint(40, 30), &offset, &drag, &picture), -1) << "nothing selected";
	// Ending is also called after a begin that failed, with the picture still null.
	fSource->Drag_End(3, &drag, picture, 0);
	fSource->Select_Row(0, true);
	// The offset is the clicked cell's corner minus the mouse point: 10 - 40 = -30 across and 20 -
	// 30 = -10 down.
	fSource->SetLastClickOnCellRect(zRect(10, 20, 99, 79));
	ASSERT_EQ(fSource->Drag_Begin(3, zPoint(40, 30), &offset, &drag, &picture), 0);
	EXPECT_EQ(fSource->DragFromViewID(), 3);
	EXPECT_EQ(eDragRecord::GetContents(drag), eDragRecord::kRecords);
	const zRecord* carried = eDragRecord::GetRecord(drag, nullptr);
	ASSERT_NE(carried, nullptr);
	EXPECT_EQ(carried->AsInt32(qoAssetGridSource::kDragSourceID, 0), shot);
	EXPECT_EQ(offset.x, -30);
	EXPECT_EQ(offset.y, -10);
	EXPECT_EQ(fSource->Drag_End(3, &drag, picture, 1), 0);
	// The view id is held only between begin and end; 0 means no drag is under way.
	EXPECT_EQ(fSource->DragFromViewID(), 0);
}

}  // namespace
