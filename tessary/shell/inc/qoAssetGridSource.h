#pragma once
#include <cstdint>
#include <memory>

#include "eGridDataSource.h"
#include "zColor.h"
#include "zString.h"
#include "zStringID.h"

class bAssetList;
class bAssetManager;
class clPicture;
struct ePurse;
class qoAssetIconService;
class zRecord;

// The data source of a thumbnail grid over one asset list of a session:
// one row per asset of the list, one column, the asset's icon as the
// cell picture. It keeps one selected row with the asset id it showed,
// so a refilled list finds the row again; it turns dropped files into
// media assets, drags an asset out as a record {'rsid' = asset id}, and
// moves rows by renumbering an int32 sort key of the assets.
//
// Main thread only: the lock calls take no lock (the asset manager guards
// its own table). The list, the manager and the icon service must outlive
// the source; the list is held by one reference.
class qoAssetGridSource : public eGridDataSource {
public:
	// OpenSelectedFile.
	enum class qoOpenHow { kReveal = 1, kOpen = 2 };

	static constexpr float kDefaultIconScale = 0.5f;
	// The icon scales the window offers: its smaller button stops at the
	// smallest, its larger button and its slider at the largest.
	static constexpr float kSmallestIconScale = 0.05f;
	static constexpr float kLargestIconScale = 2.0f;
	static constexpr zVarID kDragSourceID = 'rsid';  // the asset id in a dragged record
	static const zColor kUnavailableColor;           // the text of an asset whose media is missing

	qoAssetGridSource(ePurse& purse, bAssetManager* assets, qoAssetIconService* icons);
	~qoAssetGridSource() override;

	// Releases the old list and holds the new one (null for none).
	void SetAssetList(bAssetList* list);
	bAssetList* AssetList() const { return fList; }
	// Dropped files with this extension (no dot) are documents, not media.
	void SetDocumentExtension(const char* extension);
	// A scale as a document's window record gives it: NaN reads as
	// fallback, any other value is held to the range the window offers,
	// as icon sizes in pixels are made of it.
	static float IconScaleFromFile(float scale, float fallback = kDefaultIconScale);
	// Held to that range as IconScaleFromFile holds it.
	void SetIconScale(float scale) { fIconScale = IconScaleFromFile(scale); }
	float GetIconScale() const { return fIconScale; }
	void SetHidden(bool hidden) { fHidden = hidden; }
	bAssetManager* Assets() const { return fAssets; }

	// Selection by asset.
	int32_t GetSelectedAssetId(int32_t* id);  // 0 with the id; -1 without a selected asset
	int32_t SelectAssetId(int32_t id);        // the row of the id in the list; -1 when absent
	int32_t FindAsset(int32_t id, int32_t* row, int32_t* column);  // -1 when absent
	int32_t GetSelectedRow(int32_t* row) const;  // 0 with the row (-1 for none)
	int32_t GetSelectedAsset(zRecord* asset);    // a copy; -1 without one
	// The selected row becomes the remembered asset's row again; when the
	// asset left the list, nothing is selected.
	void RefindSelection();
	// Reveals or opens the selected media file; other assets do nothing
	// (0). Opening refuses, with an alert, what is not a plain media file,
	// and opens a private copy of what it checked (see qoOpenCheckedFile).
	// 0, or the reason it did not happen.
	int32_t OpenSelectedFile(qoOpenHow how);

	// Moves count rows from `from` to before row `to` by giving every
	// asset of the list its new position in the int32 variable key, then
	// sorts the list by it; the first moved row becomes the selection.
	// Only when drag and drop is on and the grid can reorder (the sort
	// happens in every case). The number of assets given a new position:
	// above 0 when the order changed.
	int32_t MoveRows(zVarID key, int32_t from, int32_t to, int32_t count);
	int32_t MoveSelectedRow(zVarID key, int32_t to);
	// The numbering behind MoveRows: the block of count rows at from goes
	// before row dest of the old numbering. A block put down inside
	// itself, or rows outside the list, change nothing. The number of
	// assets whose key was written.
	int32_t RenumberRows(int32_t dest, int32_t from, int32_t count, zVarID key);

	// Hooks for grids built on this one.
	virtual void SortList() {}                          // after every refresh of the glass
	virtual void MediaFileDropped(const char* path) { (void)path; }  // after each file a drop added

	// eGridDataSource.
	int32_t Drag_Enter(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		bool* highlight) override;
	int32_t Drag_Over(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		bool* highlight) override;
	int32_t Drag_Leave(int32_t viewID, zRecord* drag, const zPoint& point, uint32_t modifiers) override;
	int32_t Drag_Drop(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		int32_t viewInfo) override;
	void LockRead() override {}
	void UnlockRead() override {}
	void LockWrite() override {}
	void UnlockWrite() override {}
	int32_t RowCount() override;
	int32_t ColCount() override { return 1; }
	bool TooltipForCell(int32_t row, zString* text) override;
	void Select_DeselectAll() override;
	void Select_Row(int32_t row, bool selected) override;
	bool Select_IsRow(int32_t row) override { return row == fSelectedRow; }
	int32_t Cursor_Set(int32_t row, int32_t column) override;
	int32_t Cursor_Get(int32_t* row, int32_t* column) override;
	int32_t Cursor_Next(uint32_t direction) override;
	const char* Cursor_GetString(uint32_t dataID, const char* defaultText) override;
	zColor Cursor_GetColor(uint32_t dataID, zColor defaultColor) override;
	clPicture* Cursor_GetPictureBegin(uint32_t dataID, clPicture* defaultPicture, void** token) override;
	void Cursor_GetPictureEnd(void* token) override;
	int32_t Cursor_GetContextMenu(zRecord* menu) override;
	int32_t Drag_Begin(int32_t viewID, const zPoint& point, zPoint* offset, zRecord* dragRecords,
		clPicture** picture) override;
	int32_t Drag_End(int32_t viewID, zRecord* drag, clPicture* picture, int32_t action) override;

protected:
	int32_t asset_at(int32_t row);  // 0 outside the list
	ePurse& Purse() { return fPurse; }

private:
	int32_t accept_drag(zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		bool* highlight);
	bool has_media_file(const zRecord& drag) const;
	bool moves_block(int32_t dest, int32_t from, int32_t count);
	int32_t selected_media_path(zString* path);

	bAssetList* fList = nullptr;  // one reference
	qoAssetIconService* const fIcons;
	ePurse& fPurse;
	bAssetManager* const fAssets;
	bool fHidden = false;
	int32_t fCursorRow = -1;
	zString fCellText;
	int32_t fSelectedRow = -1;
	int32_t fSelectedAsset = 0;
	float fIconScale = kDefaultIconScale;
	std::unique_ptr<clPicture> fSample;
	zString fDocumentExtension;
};
