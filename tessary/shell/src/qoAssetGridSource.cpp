/*
 * Feeds an asset grid from a list of asset IDs and the asset manager that holds their records, one
 * asset to a row in a single column. The grid places the cursor on a row and then asks for that
 * cell's text, color and picture; each answer goes from row to asset ID to record, or to the icon
 * service. The selection is held both as a row and as an asset ID, so that it can be found again
 * after the list changes. Dropped files become media assets, and moved rows are stored by writing
 * new positions into the asset records and sorting the list by them.
 */
#include "qoAssetGridSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "clPicture.h"
#include "eDragRecord.h"
#include "eMenuRecord.h"
#include "qoAssetIconMaker.h"
#include "qoAssetIconService.h"
#include "qoFileOpenCheck.h"
#include "qoLaunch.h"
#include "qoPictureRef.h"
#include "xRef.h"
#include "zErrors.h"
#include "zFSPath.h"
#include "zRecord.h"

const zColor qoAssetGridSource::kUnavailableColor(200, 0, 0, 255);

namespace {

constexpr char kBlankTooltip[] = "d_blank_tooltip";
constexpr char kOpenItem[] = "open_with_finder";
constexpr char kRevealItem[] = "reveal_in_finder";
constexpr char kSourceOpenCommand[] = "cmd_open_media_file";
constexpr char kSourceRevealCommand[] = "cmd_reveal_file";
constexpr int32_t kDragRefused = 4;
constexpr int32_t kAppend = 0x7fffffff;

// Runs read on the asset's record under the manager's read lock; false
// when the id names no asset.
template <class Read>
bool read_asset(bAssetManager* assets, int32_t id, Read read)
{
	if (assets == nullptr || id == 0)
		return false;
	assets->LockRead();
	const zRecord* asset = assets->GetRecord(id);
	if (asset != nullptr)
		read(*asset);
	assets->UnlockRead();
	return asset != nullptr;
}

// The alert for a file that was not opened, with the reason.
void alert_not_opened(int32_t result)
{
	// Three results share the refusal text; other failures get the text about a file that could
	// not be copied.
	const bool refused = result == kErrOpenRefused || result == zerr_not_found || result == zerr_unavailable;
	bGuiHooks::Current().AppModalAlert(kOpenRefusedAlert, refused ? kOpenRefusedAlertSub : kOpenNotCopiedAlertSub);
}

}  // namespace

qoAssetGridSource::qoAssetGridSource(ePurse& purse, bAssetManager* assets, qoAssetIconService* icons)
	: fIcons(icons), fPurse(purse), fAssets(assets)
{
}

qoAssetGridSource::~qoAssetGridSource()
{
	SetAssetList(nullptr);
}

void qoAssetGridSource::SetAssetList(bAssetList* list)
{
	// Retained before the old list is released, so that setting the same list again cannot drop
	// its last reference in between.
	if (list != nullptr)
		list->Retain();
	if (fList != nullptr)
		fList->Release();
	fList = list;
}

void qoAssetGridSource::SetDocumentExtension(const char* extension)
{
	if (extension != nullptr)
		fDocumentExtension = extension;
}

// Gives 0 for a row outside the list, which the readers treat as no asset. RowCount is 0 without a
// list, so the range test also guards the use of fList.
int32_t qoAssetGridSource::asset_at(int32_t row)
{
	if (row < 0 || row >= RowCount())
		return 0;
	return fList->AssetAt(row);
}

// A hidden grid reports no rows though its list stays set; cell reads and row selection then find
// nothing.
int32_t qoAssetGridSource::RowCount()
{
	return fHidden || fList == nullptr ? 0 : fList->Count();
}

// Selection.

int32_t qoAssetGridSource::GetSelectedAssetId(int32_t* id)
{
	if (id == nullptr)
		return zerr_bad_argument;
	const int32_t asset = asset_at(fSelectedRow);
	if (asset == 0)
		return zerr_failed;
	*id = asset;
	return 0;
}

// The asset ID is kept even when the list does not hold it and the call fails, so a later
// RefindSelection can pick it up once the asset has arrived.
int32_t qoAssetGridSource::SelectAssetId(int32_t id)
{
	fSelectedAsset = id;
	fSelectedRow = fList != nullptr && id != 0 ? fList->IndexOf(id) : -1;
	return fSelectedRow >= 0 ? 0 : zerr_failed;
}

int32_t qoAssetGridSource::FindAsset(int32_t id, int32_t* row, int32_t* column)
{
	if (row == nullptr || column == nullptr)
		return zerr_bad_argument;
	const int32_t index = fList != nullptr && id != 0 ? fList->IndexOf(id) : -1;
	if (index < 0)
		return zerr_failed;
	*row = index;
	*column = 0;
	return 0;
}

int32_t qoAssetGridSource::GetSelectedRow(int32_t* row) const
{
	if (row == nullptr)
		return zerr_bad_argument;
	*row = fSelectedRow;
	return 0;
}

int32_t qoAssetGridSource::GetSelectedAsset(zRecord* asset)
{
	int32_t id = 0;
	if (asset == nullptr || fAssets == nullptr || GetSelectedAssetId(&id) != 0)
		return zerr_failed;
	return fAssets->GetAsset(id, asset);
}

// The remembered asset decides, not the old row: if an asset moved from row 2 to row 5, the
// selection follows it to 5. An asset that has left the list, or a hidden grid, clears the
// selection.
void qoAssetGridSource::RefindSelection()
{
	fSelectedRow = fList != nullptr && fSelectedAsset != 0 ? fList->IndexOf(fSelectedAsset) : -1;
	if (fSelectedRow < 0 || fSelectedRow >= RowCount())
		Select_DeselectAll();
}

void qoAssetGridSource::Select_DeselectAll()
{
	fSelectedRow = -1;
	fSelectedAsset = 0;
}

void qoAssetGridSource::Select_Row(int32_t row, bool selected)
{
	if (row < 0 || row >= RowCount()) {
		Select_DeselectAll();
		return;
	}
	if (selected) {
		fSelectedRow = row;
		fSelectedAsset = asset_at(row);
	} else if (row == fSelectedRow) {
		Select_DeselectAll();
	}
}

// Cells.

int32_t qoAssetGridSource::Cursor_Set(int32_t row, int32_t)
{
	// The row is stored even when it is out of range; the cell readers then fall back to their
	// defaults through asset_at.
	fCursorRow = row;
	return row >= 0 && row < RowCount() ? 0 : -1;
}

int32_t qoAssetGridSource::Cursor_Get(int32_t* row, int32_t* column)
{
	if (row == nullptr || column == nullptr)
		return zerr_bad_argument;
	*row = fCursorRow;
	*column = 0;
	return fCursorRow >= 0 && fCursorRow < RowCount() ? 0 : -1;
}

int32_t qoAssetGridSource::Cursor_Next(uint32_t direction)
{
	int32_t column = 0;
	return Do_CursorNext(direction, &fCursorRow, &column, RowCount(), 1);
}

const char* qoAssetGridSource::Cursor_GetString(uint32_t dataID, const char* defaultText)
{
	const int32_t id = asset_at(fCursorRow);
	if (id == 0)
		return defaultText;
	const bool found = read_asset(fAssets, id, [&](const zRecord& asset) {
		zVariable::TextBuffer buffer;
		const char* text = asset.AsCString(dataID, defaultText, &buffer);
		// The text is put in a member because the record's lock and the local buffer are gone by
		// the time the caller reads it. The next call overwrites it, so the result must be used or
		// copied before then.
		fCellText = text != nullptr ? text : "";
	});
	return found ? fCellText.String() : defaultText;
}

zColor qoAssetGridSource::Cursor_GetColor(uint32_t, zColor defaultColor)
{
	bool unavailable = false;
	read_asset(fAssets, asset_at(fCursorRow),
		[&](const zRecord& asset) { unavailable = asset.AsBool(kKeyUnavailable, false); });
	return unavailable ? kUnavailableColor : defaultColor;
}

float qoAssetGridSource::IconScaleFromFile(float scale, float fallback)
{
	// NaN has to be replaced first: it compares false with both limits, so std::clamp would hand
	// it back unchanged.
	if (std::isnan(scale))
		scale = fallback;
	return std::clamp(scale, kSmallestIconScale, kLargestIconScale);
}

// The sample cell is blank and sized by the icon scale; it is kept until
// the size changes. Other cells show the icon service's quick answer,
// whose handle rides in the token to Cursor_GetPictureEnd.
clPicture* qoAssetGridSource::Cursor_GetPictureBegin(uint32_t dataID, clPicture*, void** token)
{
	if (token != nullptr)
		*token = nullptr;
	if (dataID == kSampleDataID) {
		// The cast cuts off the fraction: a width of 101 at scale 0.5 gives 50.
		const int32_t width = int32_t(float(qoAssetIconMaker::kIconWidth) * fIconScale);
		const int32_t height = int32_t(float(qoAssetIconMaker::kIconHeight) * fIconScale);
		if (fSample != nullptr && fSample->Width() == width && fSample->Height() == height)
			return fSample.get();
		// The old sample goes first, so a failed Create leaves none behind and the next call tries
		// again.
		fSample.reset();
		auto sample = std::make_unique<clPicture>();
		if (sample->Create(std::max(width, 1), std::max(height, 1), 0, nullptr) != 0)
			return nullptr;
		fSample = std::move(sample);
		return fSample.get();
	}
	const int32_t id = asset_at(fCursorRow);
	// Without a token there is no way to pass the handle on for unlocking and release, so no
	// picture is given.
	if (id == 0 || fIcons == nullptr || token == nullptr)
		return nullptr;
	qoPictureRef* icon = nullptr;
	if (fIcons->GetIcon(id, &icon, true) != 0 || icon == nullptr)
		return nullptr;
	*token = icon;
	return icon->Lock();
}

// Pairs with a Begin that set a token: the picture is unlocked before the reference is given up.
// The sample cell and failed calls leave the token null, and nothing is done for them.
void qoAssetGridSource::Cursor_GetPictureEnd(void* token)
{
	if (auto* icon = static_cast<qoPictureRef*>(token)) {
		icon->Unlock();
		icon->Release();
	}
}

bool qoAssetGridSource::TooltipForCell(int32_t row, zString* text)
{
	if (text == nullptr)
		return false;
	bool shown = false;
	read_asset(fAssets, asset_at(row), [&](const zRecord& asset) {
		const int32_t type = asset.AsInt32(kKeyMediaType, 0);
		const char* url = asset.AsCString(kKeyUrl, "");
		// A shot asset gets no tooltip at all; a media file without a location falls through to
		// its name.
		if (type == kMediaShot)
			return;
		if (type == kMediaFile && url[0] != '\0')
			*text = url;
		else if (type == kMediaBlankShot)
			*text = bGuiHooks::Current().Lookup(kBlankTooltip);
		else
			*text = asset.AsCString(kKeyName, "");
		shown = true;
	});
	return shown;
}

// Adds the two items when the selected asset is a media file with a location, and returns 0 in
// either case. The commands they carry are the ones qoAssetGridGlass::HandleCommand answers by
// calling OpenSelectedFile.
int32_t qoAssetGridSource::Cursor_GetContextMenu(zRecord* menu)
{
	zString path;
	if (menu == nullptr || selected_media_path(&path) != 0)
		return 0;
	eMenuRecord items(*menu);
	items.Item_Add(kOpenItem, false, kSourceOpenCommand, nullptr, kAppend);
	items.Item_Add(kRevealItem, false, kSourceRevealCommand, nullptr, kAppend);
	return 0;
}

// The location of the selected asset when it is a media file that has one.
int32_t qoAssetGridSource::selected_media_path(zString* path)
{
	int32_t id = 0;
	if (GetSelectedAssetId(&id) != 0)
		return zerr_failed;
	bool media = false;
	read_asset(fAssets, id, [&](const zRecord& asset) {
		media = asset.AsInt32(kKeyMediaType, 0) == kMediaFile;
		*path = asset.AsCString(kKeyUrl, "");
	});
	return media && path->Length() > 0 ? 0 : zerr_failed;
}

// Having no media file selected is not an error and returns 0 without an alert.
int32_t qoAssetGridSource::OpenSelectedFile(qoOpenHow how)
{
	zString path;
	if (selected_media_path(&path) != 0)
		return 0;
	if (how == qoOpenHow::kReveal)
		return reveal_in_finder(path.String());
	// The result may come after this grid has gone: the alert needs none.
	const int32_t err = qoOpenCheckedFile(path.String(), [](int32_t result) {
		if (result != 0)
			alert_not_opened(result);
	});
	// This covers a failure reported by the call itself; the callback above covers a result
	// delivered to it.
	if (err != 0)
		alert_not_opened(err);
	return err;
}

// Drags into the grid.

bool qoAssetGridSource::has_media_file(const zRecord& drag) const
{
	const int32_t count = eDragRecord::GetFileCount(drag);
	for (int32_t i = 0; i < count; i++) {
		const char* path = eDragRecord::GetFile(drag, i, nullptr);
		if (path != nullptr && !zFSPath::HasExtension(path, fDocumentExtension.String()))
			return true;
	}
	return false;
}

// Files are taken when one of them is not a document; records only to
// reorder a grid that can. Enter and Over answer alike, so a drag the
// grid refused on entering is never taken while it moves.
int32_t qoAssetGridSource::accept_drag(zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
	bool* highlight)
{
	// Drag state and highlight are set as if the drag were taken, and put back below when neither
	// accepting branch returned.
	fDragPoint = point;
	fDragModifiers = modifiers;
	fDragOver = true;
	if (highlight != nullptr)
		*highlight = true;
	const uint32_t contents = drag != nullptr ? eDragRecord::GetContents(*drag) : 0;
	// A drag that holds files is judged by its files alone: if they are all documents it is
	// refused, even when it carries records as well.
	if (fDragDropEnabled && (contents & eDragRecord::kFiles) != 0) {
		if (has_media_file(*drag))
			return 0;
		if (action != nullptr)
			*action = kDragRefused;
	} else if (fDragDropEnabled && CanReorder() && (contents & eDragRecord::kRecords) != 0) {
		return 0;
	}
	fDragOver = false;
	if (highlight != nullptr)
		*highlight = false;
	return -1;
}

int32_t qoAssetGridSource::Drag_Enter(int32_t, zRecord* drag, int32_t* action, const zPoint& point,
	uint32_t modifiers, bool* highlight)
{
	return accept_drag(drag, action, point, modifiers, highlight);
}

int32_t qoAssetGridSource::Drag_Over(int32_t, zRecord* drag, int32_t* action, const zPoint& point,
	uint32_t modifiers, bool* highlight)
{
	return accept_drag(drag, action, point, modifiers, highlight);
}

int32_t qoAssetGridSource::Drag_Leave(int32_t, zRecord*, const zPoint& point, uint32_t modifiers)
{
	fDragPoint = point;
	fDragModifiers = modifiers;
	fDragOver = false;
	return 0;
}

// Each dropped file that is not a document becomes a media asset; the
// asset manager alerts for a file it cannot add and the drop goes on.
int32_t qoAssetGridSource::Drag_Drop(int32_t, zRecord* drag, int32_t* action, const zPoint& point,
	uint32_t modifiers, int32_t)
{
	fDragPoint = point;
	fDragModifiers = modifiers;
	fDragOver = false;
	if (action != nullptr)
		*action = kDragCopy;
	if (!fDragDropEnabled || drag == nullptr || fAssets == nullptr)
		return -1;
	const int32_t count = eDragRecord::GetFileCount(*drag);
	for (int32_t i = 0; i < count; i++) {
		const zString path = eDragRecord::GetFile(*drag, i, "");
		if (path.Length() == 0 || zFSPath::HasExtension(path.String(), fDocumentExtension.String()))
			continue;
		int32_t id = 0;
		if (fAssets->AddMediaFile(path.String(), &bGuiHooks::Current(), &id, nullptr) == 0)
			MediaFileDropped(path.String());
	}
	return 0;
}

// Drags out of the grid: the selected asset as a record, its icon drawn
// to the size of the clicked cell.
int32_t qoAssetGridSource::Drag_Begin(int32_t viewID, const zPoint& point, zPoint* offset, zRecord* dragRecords,
	clPicture** picture)
{
	fDragSourceView = viewID;
	fDragPoint = point;
	fDragOver = false;
	fDragModifiers = 0;
	if (picture != nullptr)
		*picture = nullptr;
	int32_t id = 0;
	if (dragRecords == nullptr || !fDragDropEnabled || GetSelectedAssetId(&id) != 0)
		return -1;
	zRecord asset;
	asset.SetInt32(kDragSourceID, id);
	eDragRecord::SetRecord(*dragRecords, asset);
	// The offset runs from the pointer to the cell's corner: with the cell's left edge at 100 and
	// the pointer at 130, x is -30.
	if (offset != nullptr)
		*offset = zPoint(fLastClick.left - point.x, fLastClick.top - point.y);
	// From here on the drag itself is set up, so a missing icon or a failed drawing still returns
	// 0 and just leaves the drag without a picture.
	if (picture == nullptr || fIcons == nullptr)
		return 0;
	xRef<qoPictureRef> icon;
	if (fIcons->GetIcon(id, icon.Out(), true) != 0 || !icon)
		return 0;
	// The rectangle's edges are inclusive, hence the added 1: left 10 and right 73 make 64 pixels,
	// drawn into 0 to 63.
	const int32_t width = fLastClick.right - fLastClick.left + 1;
	const int32_t height = fLastClick.bottom - fLastClick.top + 1;
	auto drawn = std::make_unique<clPicture>();
	if (width <= 0 || height <= 0 || drawn->Create(width, height, 0, nullptr) != 0)
		return 0;
	const int32_t drawResult = drawn->DrawPicture(icon->Lock(), zRect(0, 0, width - 1, height - 1));
	icon->Unlock();
	// Ownership passes to the caller with release; Drag_End deletes the picture it is handed.
	if (drawResult == 0)
		*picture = drawn.release();
	return 0;
}

int32_t qoAssetGridSource::Drag_End(int32_t, zRecord*, clPicture* picture, int32_t)
{
	fDragSourceView = 0;
	delete picture;
	return 0;
}

// Reordering.

int32_t qoAssetGridSource::MoveRows(zVarID key, int32_t from, int32_t to, int32_t count)
{
	int32_t written = 0;
	if (fDragDropEnabled && CanReorder()) {
		const int32_t dest = std::min(RowCount(), to);
		if (moves_block(dest, from, count)) {
			written = RenumberRows(dest, from, count, key);
			// On a move down the block's own rows leave from above the target: one row from 1 to 3
			// ends at 2, while a move up from 3 to 1 ends at 1.
			const int32_t row = dest < from ? dest : dest - count;
			if (row >= 0 && row < RowCount()) {
				fSelectedRow = row;
				// Read before the sort below, while the row numbers still mean the old order;
				// RefindSelection then finds the asset's new row.
				fSelectedAsset = asset_at(from);
			}
		}
	}
	if (fList != nullptr)
		fList->Sort(key);
	if (fSelectedAsset != 0)
		RefindSelection();
	return written;
}

// Without a selection the row is -1, which moves_block refuses, so just the sort takes place.
int32_t qoAssetGridSource::MoveSelectedRow(zVarID key, int32_t to)
{
	return MoveRows(key, fSelectedRow, to, 1);
}

// A block inside the list that lands outside itself: a block put down
// within its own rows would give two rows one number.
bool qoAssetGridSource::moves_block(int32_t dest, int32_t from, int32_t count)
{
	const int32_t rows = RowCount();
	// Comparing from with rows - count, after count is known to be at least 1, avoids a sum that
	// could overflow.
	if (count < 1 || from < 0 || from > rows - count || dest < 0 || dest > rows)
		return false;
	// A target equal to from, or right behind the block, would leave the order as it is and is
	// refused along with targets inside the block.
	return dest < from || dest > from + count;
}

int32_t qoAssetGridSource::RenumberRows(int32_t dest, int32_t from, int32_t count, zVarID key)
{
	// Past this test fList cannot be null: without a list there are no rows, and moves_block
	// refuses a block in an empty list.
	if (fAssets == nullptr || !moves_block(dest, from, count))
		return 0;
	const int32_t rows = RowCount();
	std::vector<int32_t> ids(size_t(rows), 0);
	// No row has position -1, so an asset that lacks the key differs from its new position and
	// gets a number.
	std::vector<int32_t> keys(size_t(rows), -1);
	for (int32_t i = 0; i < rows; i++)
		ids[size_t(i)] = fList->AssetAt(i);
	// The old numbers are gathered under the read lock, which is given back before the write lock
	// is taken for the changes.
	fAssets->LockRead();
	for (int32_t i = 0; i < rows; i++) {
		if (const zRecord* asset = fAssets->GetRecord(ids[size_t(i)]))
			keys[size_t(i)] = asset->AsInt32(key, -1);
	}
	fAssets->UnlockRead();

	int32_t written = 0;
	fAssets->LockWrite();
	for (int32_t i = 0; i < rows; i++) {
		int32_t position = 0;
		// Rows of the block keep their order from the new start. Another row moves down by count
		// if it is at or behind the target, and up by count if it was behind the block. With from
		// 1, count 2 and dest 4 in five rows, rows 1 and 2 become 2 and 3, row 3 becomes 3 - 2 =
		// 1, and row 4 stays at 4 + 2 - 2 = 4.
		if (i >= from && i < from + count)
			position = (dest < from ? dest : dest - count) + (i - from);
		else
			position = i + (i >= dest ? count : 0) - (i > from ? count : 0);
		// Rows that already have the right number are not written, which spares needless updates
		// and keeps them out of the returned count.
		if (keys[size_t(i)] == position)
			continue;
		zRecord change;
		change.SetInt32(key, position);
		if (fAssets->UpdateAsset(ids[size_t(i)], change) == 0)
			written++;
	}
	fAssets->UnlockWrite();
	return written;
}
