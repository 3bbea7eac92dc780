/*
 * Supplies the shot grid with one layer's shots and handles what the user drops on it or asks of
 * its context menu. The layer code in fLayer decides both the sort key of the list and the kind
 * given to new shots. A drop of files makes the shots first and then moves the new rows to the
 * drop position, while a dragged row is simply moved. The document is marked dirty only when a
 * shot was made or moved.
 */
#include "qomShotGridSource.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bAssetList.h"
#include "bGuiHooks.h"
#include "bShotAccessors.h"
#include "eDrag.h"
#include "eDragRecord.h"
#include "eMenuRecord.h"
#include "qoDocument.h"
#include "qoShotFactory.h"

namespace {

// The position given to Item_Add; being the largest int32_t, it lies behind every item a menu can
// hold.
constexpr int32_t kAppend = 0x7fffffff;

struct MenuItem {
	const char* title;
	const char* command;
};

constexpr char kSeparator[] = "---";

constexpr MenuItem kServiceMenu[] = {
	{"menu_DuplicateShot", "cmd_shot_duplicate"},
	{kSeparator, ""},
	{"menu_DeleteShot", "cmd_shot_delete"},
};

// Ends in a separator because Cursor_GetContextMenu adds the submenu for moving between layers
// right after it.
constexpr MenuItem kShotMenu[] = {
	{"menu_EditShot", "cmd_shot_edit"},
	{"menu_RenameShot", "cmd_shot_rename"},
	{"menu_DuplicateShot", "cmd_shot_duplicate"},
	{kSeparator, ""},
	{"menu_AddShot", "cmd_shot_add"},
	{"menu_DeleteShot", "cmd_shot_delete"},
	{kSeparator, ""},
};

constexpr MenuItem kMoveMenu[] = {
	{"menu_TextLayer", "cmd_shot_move_text"},
	{"menu_ForegroundLayer", "cmd_shot_move_foreground"},
	{"menu_NormalLayer", "cmd_shot_move_normal"},
	{"menu_BackgroundLayer", "cmd_shot_move_background"},
	{"menu_AudioLayer", "cmd_shot_move_audio"},
};

// The array comes by reference so that its length is deduced, and a table can grow without a count
// to keep in step.
template <size_t N>
void add_items(zRecord& menu, const MenuItem (&items)[N])
{
	eMenuRecord record(menu);
	for (const MenuItem& item : items)
		record.Item_Add(item.title, false, item.command, nullptr, kAppend);
}

}  // namespace

// A null document is allowed: the base then gets no asset manager, and the drop and menu methods
// test fDocument before using it.
qomShotGridSource::qomShotGridSource(qoDocument* document, ePurse& purse, qoAssetIconService* icons)
	: qoAssetGridSource(purse, document != nullptr ? document->AssetManager() : nullptr, icons), fDocument(document)
{
}

zVarID qomShotGridSource::SortKeyForLayer(uint32_t code)
{
	return qoDocument::LayerSortKey(code);
}

int32_t qomShotGridSource::LayerKindForCode(uint32_t code)
{
	return qoDocument::LayerKindFromCode(code);
}

void qomShotGridSource::SortList()
{
	if (AssetList() != nullptr)
		AssetList()->Sort(SortKeyForLayer(fLayer));
}

// The dropped files in name order, each a new shot of the layer; how many
// were made.
int32_t qomShotGridSource::make_shots(const zRecord& drag)
{
	std::vector<std::string> paths;
	for (int32_t i = 0; i < eDragRecord::GetFileCount(drag); i++) {
		const char* path = eDragRecord::GetFile(drag, i, nullptr);
		if (path != nullptr && path[0] != '\0')
			paths.emplace_back(path);
	}
	// The order is by byte value, so "shot10" comes before "shot2" and capitals come before small
	// letters.
	std::sort(paths.begin(), paths.end());
	const int32_t scene = fDocument->OneQuadAssetId();
	int32_t made = 0;
	for (const std::string& path : paths) {
		// Zero is success. A file that fails is left out of the count and the remaining files are
		// still tried.
		int32_t asset = 0;
		if (qoShotFactory::NewShotFromFile(Assets(), path.c_str(), fDocument->LiveModel(), &asset, scene,
				&bGuiHooks::Current(), LayerKindForCode(fLayer), false) == 0)
			made++;
	}
	return made;
}

// New shots go where the files were dropped; a shot of the grid dragged
// within it moves there. A drop of files that all failed moves nothing.
int32_t qomShotGridSource::Drag_Drop(int32_t, zRecord* drag, int32_t* action, const zPoint&, uint32_t,
	int32_t insertRow)
{
	// Set before the checks, so the caller gets an action even when nothing is dropped.
	if (action != nullptr)
		*action = kDragCopy;
	if (drag == nullptr || fDocument == nullptr || AssetList() == nullptr)
		return 0;
	const zVarID key = SortKeyForLayer(fLayer);
	// Must be read before any shot is made, as it is the first new row. With 5 shots in the list
	// and 2 of 3 files accepted, MoveRows starts at row 5 and moves 2 rows.
	const int32_t before = AssetList()->Count();
	const uint32_t contents = eDragRecord::GetContents(*drag);
	if ((contents & eDragRecord::kFiles) != 0) {
		const int32_t made = make_shots(*drag);
		if (made > 0) {
			fDocument->SetDirty(true);
			MoveRows(key, before, insertRow, made);
		}
	} else if ((contents & eDragRecord::kRecords) != 0 && MoveSelectedRow(key, insertRow) > 0) {
		fDocument->SetDirty(true);
	}
	return 0;
}

int32_t qomShotGridSource::Cursor_GetContextMenu(zRecord* menu)
{
	int32_t id = 0;
	if (menu == nullptr || GetSelectedAssetId(&id) != 0)
		return -1;
	if (fDocument != nullptr && fDocument->IsServiceDocument()) {
		add_items(*menu, kServiceMenu);
		return 0;
	}
	add_items(*menu, kShotMenu);
	// The item carries no command because it only opens a submenu; the record returned for it
	// receives the layer items.
	zRecord* move = eMenuRecord(*menu).Item_Add("menu_MoveToLayer", false, nullptr, nullptr, kAppend);
	if (move != nullptr)
		add_items(*move, kMoveMenu);
	return 0;
}
