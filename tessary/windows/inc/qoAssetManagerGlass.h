#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "eDialogGlass.h"
#include "eRecordDataSource.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

class bAssetList;
class bSilentRPC;
class ePopup_XI;
class ewGridList_XI;
class qoDocumentSession;

// The working rows' own variables (the rest of a row is a copy of its asset).
constexpr zVarID kReassignDisplayName = 'qoDN';  // the row's text in the grid
constexpr zVarID kReassignNewAsset = 'qoNA';     // the asset that replaces it; -1 no media
constexpr zVarID kReassignNewURL = 'qoNU';       // a remote source's new address

// The grid of the asset manager: copies of the working rows, the rows
// that still need a working replacement shown in red (each copy says
// whether its row was resolved when the grid was filled).
class qoAssetManagerSource : public eRecordDataSource {
public:
	static constexpr zVarID kRowResolved = 'qoRR';

	zColor Cursor_GetColor(uint32_t dataID, zColor defaultColor) override;
};

// Whether a working row is settled: marked valid, or unchanged in address,
// not waiting for a check and available.
bool qoAssetRowIsResolved(const zRecord& row);
// Whether the row asks for a change: another asset, address or size.
bool qoAssetRowChanged(const zRecord& row);

// The asset manager dialog: the operator re-points the document's
// missing or silent assets to other assets, to newly chosen files or (a
// remote screen) to another address, which it checks with
// "CheckConnection" before trusting it, and gives a camera another
// square-pixel size. Nothing changes in the document until "cmd_apply".
// Opened as the window-modal custom dialog 'qoAM' of the main window;
// flags 1 when the main window found missing media on showing. Main
// thread; the address check runs on a thread of its own and answers on
// the main thread.
class qoAssetManagerGlass : public eDialogGlass {
public:
	static constexpr uint32_t kDialogCode = 'qoAM';
	static constexpr uint32_t kFlagMissingMedia = 1;
	static constexpr int32_t kTickMilliseconds = 300;
	static constexpr int32_t kNoMedia = -1;

	qoAssetManagerGlass(ePurse& purse, int32_t observerID, qoDocumentSession* session, uint32_t flags);
	~qoAssetManagerGlass() override;

	// Shows the dialog as a sheet of the owner's window ("cmd_asset_mgr":
	// flags 0; missing media found when the document showed: flags 1).
	// 0, or -1 when the owner has no window.
	static int32_t Open(eGlass& owner, qoDocumentSession* session, uint32_t flags);

	int32_t State_CloseRequest() override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Ticker_Tick(int64_t milliseconds) override;

	// For the window's tests: the working rows, the grid's source, the
	// status shown, whether an address check is in flight.
	const zRecord& WorkingRows() const { return *fRows; }
	qoAssetManagerSource& Source() { return *fSource; }
	const zString& Status() const { return fStatus; }
	bool Probing() const { return fProbe != nullptr; }
	// Apply without closing; the document's changes as the button makes them.
	void Apply();

private:
	zRecord* row_of(int32_t assetID) const;
	zRecord* selected_row() const;
	void add_working_row(int32_t assetID);
	void refill_grid();
	void update_controls(bool hasSelection);
	void show_no_media_choice();
	void fill_asset_choices();
	void select_item(const char* viewName, const zRecord& menu, const char* command, const char* fallback);
	bool grid_selection_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool address_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void show_assignment(int32_t assetID);
	void set_address_text(const char* text);
	void show_area(const char* name, bool shown);
	void show_capture_aspect(const zRecord* row);
	void browse();
	void files_chosen(zRecord& answer);
	void resync(int32_t assetID);
	void check_answered(const zRecord& answer);
	void apply_remote_sources(std::vector<int32_t>* repointed);

	qoDocumentSession* const fSession;
	const uint32_t fFlags;
	bAssetList* fList = nullptr;  // one reference
	std::unique_ptr<qoAssetManagerSource> fSource;
	xRef<ewGridList_XI> fGrid;
	xRef<ePopup_XI> fPopup;
	xRef<ePopup_XI> fAspectPopup;
	std::unique_ptr<zRecord> fRows;
	std::unordered_map<int32_t, zRecord*> fRowIndex;  // asset id to its row of fRows
	zRecord fMenu;        // the replacement popup's items
	zRecord fAspectMenu;  // the aspect popup's items
	std::unique_ptr<bSilentRPC> fProbe;
	zString fStatus;
	int32_t fObserverID = 0;  // observing the asset table while set
	int32_t fTableID = 0;
};
