/*
 * Builds one working row for each listed asset, holding its present state beside the replacement,
 * address and size the operator wants, and keeps those edits out of the document until Apply. The
 * grid shows flagged copies of these rows, so handlers take only the id from the selection and go
 * back to the working row by row_of. Picking a replacement goes through show_assignment, and
 * typing an address through address_changed, which leaves the row waiting for the ticker to probe
 * it; check_answered then marks it valid. Changes in the asset table come in through
 * handle_Default and resync. Apply settles remote addresses first, then reassigns the shots, then
 * writes the new sizes.
 */
#include "qoAssetManagerGlass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "bSilentRPC.h"
#include "eDataGlass.h"
#include "eFilePanel.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoRemoteAddress.h"
#include "zFormat.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"
#include "zXMLRPC.h"

namespace {

constexpr zVarID kTitle = 'titl';
// These two codes mark the file panel's answer and the probe's answer, which both arrive in
// handle_Default.
constexpr uint32_t kWhatFiles = 'vAAG';
constexpr uint32_t kWhatChecked = 'vAAr';
constexpr int32_t kProbeTimeoutSeconds = 5;
// Either bit in the data flow state is enough to make an asset count as unavailable, even when its
// unavailable flag is clear.
constexpr int32_t kUnavailableFlow = 0x2 | 0x8;

constexpr const char* kGrid = "asset_manager_gridlist";
constexpr const char* kPopup = "asset_popup";
constexpr const char* kAspectPopup = "amgr_capture_aspect_ratio";
constexpr const char* kAddressArea = "rv_tcp_ip_flow";
constexpr const char* kAddressField = "rv_ip_addr";
constexpr const char* kAspectArea = "amgr_source_aspect_ratio";
constexpr const char* kPickPrefix = "cmd_asset_mgr_pop_";
constexpr const char* kNoMediaCommand = "cmd_no_media_selected";
// The assets the dialog can repair.
constexpr const char* kListCriteria = "asset_manager_glass_criteria";
constexpr const char* kSizePrefix = "cmd_capture_square_pixel_size:";

// The square-pixel sizes a camera can be given.
struct Size {
	int32_t width;
	int32_t height;
	const char* titleKey;
};
// The width and height become part of the popup command, such as
// "cmd_capture_square_pixel_size:1280,720", and show_capture_aspect builds the same text to find
// the current item, so both must keep one format.
constexpr Size kSizes[] = {{640, 480, "amgr_size_640_480"}, {768, 576, "amgr_size_768_576"},
	{854, 480, "amgr_size_854_480"}, {1024, 576, "amgr_size_1024_576"}, {1280, 720, "amgr_size_1280_720"},
	{1920, 1080, "amgr_size_1920_1080"}};

zVarID key(const char* name)
{
	return zStringID::ID(name);
}
zVarID width_key()
{
	return key("square_pixel_width");
}
zVarID height_key()
{
	return key("square_pixel_height");
}
// The wanted size is kept apart from the asset's own, so that a difference between the two marks
// the row as changed.
zVarID new_width_key()
{
	return key("new_square_pixel_width");
}
zVarID new_height_key()
{
	return key("new_square_pixel_height");
}
// Set when an address is typed and cleared as its probe starts. A row with this flag clear, no
// valid flag and a moved address is therefore being checked or has failed its check.
zVarID pending_key()
{
	return key("check_assigned_media");
}
// Set by a probe that answered without a fault or by picking a resolved replacement; cleared when
// another address is typed.
zVarID valid_key()
{
	return key("assigned_to_valid_media");
}
zVarID format_key()
{
	return key("format");
}

bool is_type(const zRecord& row, const char* type)
{
	return std::strcmp(row.AsCString(kKeyType, ""), type) == 0;
}

bool is_remote(const zRecord& row)
{
	return is_type(row, "rpc");
}

// Both signs must be good: a row with its unavailable flag clear but a flow state of 0x8 is still
// not available.
bool is_available(const zRecord& row)
{
	return !row.AsBool(kKeyUnavailable, false) && (row.AsInt32(kKeyDataFlowState, 0) & kUnavailableFlow) == 0;
}

// The comparison is by exact spelling, so address_changed puts back the stored spelling when the
// typed address means the same place.
bool new_location_moved(const zRecord& row)
{
	return std::strcmp(row.AsCString(kReassignNewURL, ""), row.AsCString(kKeyUrl, "")) != 0;
}

zString text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}

zString pick_command(int32_t assetID)
{
	zString command;
	command.sprintf("%s%ld", kPickPrefix, long(assetID));
	return command;
}

// The number after the prefix, and nothing after the number.
bool number_after(const char* text, const char* prefix, long* value)
{
	const size_t length = std::strlen(prefix);
	// A bare prefix is refused here, since strtol would turn the empty rest into 0.
	if (std::strncmp(text, prefix, length) != 0 || text[length] == '\0')
		return false;
	char* end = nullptr;
	*value = std::strtol(text + length, &end, 10);
	// For "cmd_asset_mgr_pop_12" the parse stops at the end and gives 12; for
	// "cmd_asset_mgr_pop_12x" it stops at the x and the command is refused.
	return end != nullptr && *end == '\0';
}

zRecord* add_item(zRecord& menu, const char* title, const char* command)
{
	auto* item = new zRecord;
	item->SetCString(kTitle, title);
	item->SetCString(kRukCommand, command);
	menu.AddChild(item);
	return item;
}


}  // namespace

zColor qoAssetManagerSource::Cursor_GetColor(uint32_t, zColor defaultColor)
{
	// refill_grid puts the flag on the grid's copies; a row without it counts as resolved and
	// keeps the default colour.
	return Cursor_GetCheckbox(kRowResolved, true) ? defaultColor : zColor(200, 0, 0, 255);
}

// A valid flag settles the matter even for a missing asset. Otherwise the row must have no check
// waiting, be available and keep its address, so a newly typed address stays unresolved from the
// edit until its probe succeeds.
bool qoAssetRowIsResolved(const zRecord& row)
{
	return row.AsBool(valid_key(), false)
		|| (!row.AsBool(pending_key(), false) && is_available(row) && !new_location_moved(row));
}

// Compares the wanted asset, address and size with the row's own. A row without a wanted asset
// counts as pointing to itself. This decides whether the Apply button is enabled.
bool qoAssetRowChanged(const zRecord& row)
{
	return row.AsInt32(kReassignNewAsset, row.RecordID()) != row.RecordID() || new_location_moved(row)
		|| row.AsInt32(new_width_key(), 0) != row.AsInt32(width_key(), 0)
		|| row.AsInt32(new_height_key(), 0) != row.AsInt32(height_key(), 0);
}

qoAssetManagerGlass::qoAssetManagerGlass(ePurse& purse, int32_t observerID, qoDocumentSession* session,
	uint32_t flags)
	: eDialogGlass(purse, observerID), fSession(session), fFlags(flags), fSource(std::make_unique<qoAssetManagerSource>()),
	  fRows(std::make_unique<zRecord>())
{
}

qoAssetManagerGlass::~qoAssetManagerGlass()
{
	// A running probe would still answer to this window, so it is stopped before the members go.
	if (fProbe != nullptr)
		fProbe->Stop();
	if (fList != nullptr)
		fList->Release();
}

// Answers -1 when the owner is in no sash, before anything is made. Otherwise the new glass is
// handed to the modal request, whose result is returned.
int32_t qoAssetManagerGlass::Open(eGlass& owner, qoDocumentSession* session, uint32_t flags)
{
	if (owner.OwnerSash() == nullptr)
		return -1;
	auto* glass = new qoAssetManagerGlass(*owner.Purse(), owner.SashObserverID(), session, flags);
	return owner.WindowModalCustom_Request(kDialogCode, "asset_manager_window", "asset_manager", glass, nullptr);
}

int32_t qoAssetManagerGlass::State_CloseRequest()
{
	// Agrees to the close at once and without a question; edits that were not applied end with the
	// working rows.
	return State_CloseResponse(true);
}

void qoAssetManagerGlass::InstallHandlers()
{
	AddViewHandler(new zObserverRouterFunctor<qoAssetManagerGlass>(this, &qoAssetManagerGlass::grid_selection_changed),
		kGrid, kRukSelectionChanged);
	AddViewHandler(new zObserverRouterFunctor<qoAssetManagerGlass>(this, &qoAssetManagerGlass::address_changed),
		kAddressField, kRukText);
	bAssetManager* assets = fSession != nullptr ? fSession->Document()->AssetManager() : nullptr;
	if (assets != nullptr) {
		fList = new bAssetList(assets);
		zRecord criteria;
		// When the criteria can't be had the list stays empty, and the dialog opens without rows.
		if (fSession->Actions() != nullptr && fSession->Actions()->CriteriaByName(kListCriteria, criteria) == 0)
			fList->Fill(criteria);
		// Available assets first, each group in id order.
		for (const bool unlinked : {false, true}) {
			for (int32_t i = 0; i < fList->Count(); i++) {
				zRecord asset;
				const int32_t id = fList->AssetAt(i);
				if (assets->GetAsset(id, &asset) == 0 && asset.AsBool(kKeyUnavailable, false) == unlinked)
					add_working_row(id);
			}
		}
	}
	// The grid is not attached yet, so this only fills the source; the grid then receives a source
	// that already has its rows.
	refill_grid();
	if (assets != nullptr) {
		fObserverID = SashObserverID();
		fTableID = int32_t(assets->TableID());
		assets->LockWrite();
		// Watches the whole table, because an asset may turn available or appear while the dialog
		// is open; resync drops the records that don't concern it.
		assets->Observe(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
		assets->UnlockWrite();
	}
	LockWrite();
	if (eView* grid = ViewFindByName(kGrid)) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridList_XI", &found) == 0 && found != nullptr) {
			fGrid.Reset(static_cast<ewGridList_XI*>(found));
			fGrid->SetDataSource(*Purse(), fSource.get());
		}
	}
	bool unlinked = false;
	for (const zRecord* row : fRows->Children())
		unlinked = unlinked || row->AsBool(kKeyUnavailable, false);
	auto message = [this](const char* view, const char* title) {
		if (eView* found = ViewFindByName(view)) {
			found->SetCString(kTitle, title);
			found->SetVisibility(true);
		}
	};
	if (unlinked) {
		message("dialog_msg", "app_missing_media");
		// The text about colours is shown only when a row is flagged unavailable. Without one, the
		// missing-media mode gets the general reassign text instead.
		message("dialog_msg2", "app_media_not_found_colors");
	} else if ((fFlags & kFlagMissingMedia) != 0) {
		message("dialog_msg", "app_reassign_media");
	}
	fPopup = ePopupOf(ViewFindByName(kPopup));
	fAspectPopup = ePopupOf(ViewFindByName(kAspectPopup));
	if (fAspectPopup) {
		zRecord menu;
		for (const Size& size : kSizes) {
			zString command;
			command.sprintf("%s%ld,%ld", kSizePrefix, long(size.width), long(size.height));
			add_item(menu, size.titleKey, command);
		}
		fAspectPopup->FillFromMenu(menu);
		// A copy of the menu is kept because select_item needs the item order to turn a command
		// into an index.
		fAspectMenu.Copy(menu, true, false);
	}
	// Both areas start hidden, which also records the height each must take back when show_area
	// shows it later.
	show_area(kAddressArea, false);
	show_capture_aspect(nullptr);
	UnlockWrite();
	update_controls(false);
	Ticker_Start(kTickMilliseconds);
}

void qoAssetManagerGlass::RemoveHandlers()
{
	// The ticker stops first so that no tick starts a probe or writes to views while the handlers
	// go.
	Ticker_Stop();
	if (fObserverID != 0 && fSession != nullptr) {
		bAssetManager* assets = fSession->Document()->AssetManager();
		assets->LockWrite();
		assets->StopObserving(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
		assets->UnlockWrite();
		fObserverID = 0;
	}
	if (fGrid) {
		// The grid holds a plain pointer to the source this glass owns, so it must let go before
		// the glass is destroyed.
		fGrid->SetDataSource(*Purse(), nullptr);
		fGrid.Reset();
	}
	fPopup.Reset();
	fAspectPopup.Reset();
	eDialogGlass::RemoveHandlers();
}

// Answers true for the commands it knows, including a size command that is malformed or comes
// without a selection, which changes nothing. Apply runs before the close is triggered because it
// reads the working rows.
bool qoAssetManagerGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	long value = 0;
	long width = 0;
	long height = 0;
	char rest = 0;
	if (std::strcmp(command, "cmd_cancel") == 0) {
		TriggerCloseWindow();
	} else if (std::strcmp(command, "cmd_apply") == 0) {
		Apply();
		TriggerCloseWindow();
	} else if (std::strcmp(command, "cmd_browse") == 0) {
		browse();
	} else if (std::strcmp(command, kNoMediaCommand) == 0) {
		show_assignment(kNoMedia);
	} else if (number_after(command, kPickPrefix, &value)) {
		show_assignment(int32_t(value));
	} else if (std::strncmp(command, kSizePrefix, std::strlen(kSizePrefix)) == 0) {
		zRecord* row = selected_row();
		if (row != nullptr
			&& std::sscanf(command + std::strlen(kSizePrefix), "%ld,%ld%c", &width, &height, &rest) == 2) {
			row->SetInt32(new_width_key(), int32_t(width));
			row->SetInt32(new_height_key(), int32_t(height));
			update_controls(true);
		}
	} else {
		return false;
	}
	return true;
}

bool qoAssetManagerGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord*)
{
	if (message == nullptr)
		return false;
	// The test for 0 matters because a message without a table id also reads as 0 and would match
	// before the table is known.
	if ((what == 'Rmod' || what == 'Rnew') && message->AsInt32(kVarTableID, 0) == fTableID && fTableID != 0) {
		// A change of nothing but the icon state can't alter a row's availability, so it is
		// dropped before resync.
		const bool iconOnly = what == 'Rmod' && newValues != nullptr && newValues->VariableCount() == 1
			&& newValues->ExistsID(kKeyIconState);
		if (!iconOnly)
			resync(message->RecordID());
	} else if (what == kWhatFiles) {
		files_chosen(*message);
	} else if (what == kWhatChecked) {
		check_answered(*message);
	}
	return false;
}

// Runs at most one probe at a time and shows its progress. A typed address is first reported as
// being validated; if the check fails, the row is still unresolved on a later tick and the
// bad-address text appears. It is not probed again until the address is edited.
void qoAssetManagerGlass::Ticker_Tick(int64_t)
{
	if (fProbe != nullptr)
		return;
	zString status = fStatus;
	for (zRecord* row : fRows->Children()) {
		if (qoAssetRowIsResolved(*row) || !is_remote(*row))
			continue;
		const zString location(row->AsCString(kReassignNewURL, ""));
		if (location.Length() > 0 && new_location_moved(*row))
			status = text_of("p_amgr_status_bad_rv");
		if (!row->AsBool(pending_key(), false) || location.Length() == 0)
			continue;
		// Cleared before the probe starts; otherwise the next tick after a failed answer would
		// check the same address again.
		row->SetBool(pending_key(), false);
		status = zFormatChecked(text_of("p_amgr_validating"), {location.String()});
		zRecord reply;
		reply.SetUInt32(kVarWhat, kWhatChecked);
		// The address travels with the reply so that check_answered can find the rows it belongs
		// to, even if the selection has moved on.
		reply.SetCString(kKeyUrl, location);
		zRecord call;
		zXMLRPC(&call).SetMethod("CheckConnection");
		fProbe = std::make_unique<bSilentRPC>();
		fProbe->Start(location, SashObserverID(), reply, call, kProbeTimeoutSeconds);
		break;
	}
	// Views are locked and written only when the text differs, not on each tick.
	if (status == fStatus)
		return;
	fStatus = status;
	LockWrite();
	if (eView* line = ViewFindByName("amgr_status"))
		line->SetCString(kTitle, fStatus);
	UnlockWrite();
}

zRecord* qoAssetManagerGlass::row_of(int32_t assetID) const
{
	const auto found = fRowIndex.find(assetID);
	return found != fRowIndex.end() ? found->second : nullptr;
}

// The source holds copies, and edits to them would be lost at the next refill. Only the id is
// taken from the selection, and the row returned is the working one, or null without a selection.
zRecord* qoAssetManagerGlass::selected_row() const
{
	zRecord chosen;
	if (fSource->GetFirstSelectedRecord(&chosen) != 0)
		return nullptr;
	return row_of(chosen.RecordID());
}

// Ids that are not positive, already have a row or can't be read are passed over, so callers may
// offer the same asset twice.
void qoAssetManagerGlass::add_working_row(int32_t assetID)
{
	zRecord asset;
	if (assetID <= 0 || row_of(assetID) != nullptr || fSession == nullptr
		|| fSession->Document()->AssetManager()->GetAsset(assetID, &asset) != 0)
		return;
	auto row = std::make_unique<zRecord>();
	row->Copy(asset, false, true);
	// The wanted values start equal to the asset's own, so a fresh row doesn't count as changed.
	row->SetCString(kReassignDisplayName, asset.AsCString(kKeyName, ""));
	row->SetInt32(kReassignNewAsset, assetID);
	row->SetCString(kReassignNewURL, asset.AsCString(kKeyUrl, ""));
	row->SetInt32(new_width_key(), asset.AsInt32(width_key(), 0));
	row->SetInt32(new_height_key(), asset.AsInt32(height_key(), 0));
	// The index borrows the record that fRows receives on the next line, so a row must leave the
	// index before it ever leaves fRows.
	fRowIndex[assetID] = row.get();
	fRows->AddChild(row.release());
}

// Must run after a change to a working row that the grid should show. In missing-media mode
// available rows are left out here but stay in fRows, where they serve as replacements. A missing
// asset that has been given a replacement still shows.
void qoAssetManagerGlass::refill_grid()
{
	zRecord shown;
	for (const zRecord* row : fRows->Children()) {
		const bool bad = row->AsBool(kKeyUnavailable, false)
			|| (row->AsInt32(kKeyDataFlowState, 0) & kUnavailableFlow) != 0;
		if ((fFlags & kFlagMissingMedia) != 0 && !bad)
			continue;
		auto* copy = new zRecord;
		copy->Copy(*row, true, true);
		copy->SetBool(qoAssetManagerSource::kRowResolved, qoAssetRowIsResolved(*row));
		shown.AddChild(copy);
	}
	fSource->SetRecord(shown);
	if (fGrid)
		fGrid->Reload();
}

// The choice controls depend on the selection, but Apply depends on the whole set of rows, so an
// edit to one row keeps it enabled while another is selected.
void qoAssetManagerGlass::update_controls(bool hasSelection)
{
	LockWrite();
	for (const char* name : {"asset_title", kPopup, "asset_button"}) {
		if (const int32_t id = ViewIDByName(name))
			ghost_view(id, !hasSelection);
	}
	if (hasSelection)
		fill_asset_choices();
	else
		show_no_media_choice();
	bool changed = false;
	for (const zRecord* row : fRows->Children())
		changed = changed || qoAssetRowChanged(*row);
	if (const int32_t id = ViewIDByName("btn_apply"))
		ghost_view(id, !changed);
	UnlockWrite();
}

void qoAssetManagerGlass::show_no_media_choice()
{
	if (!fPopup)
		return;
	zRecord menu;
	add_item(menu, "p_no_media", kNoMediaCommand);
	fPopup->FillFromMenu(menu);
	fMenu.MakeEmpty();
	fMenu.Copy(menu, true, false);
	select_item(kPopup, fMenu, kNoMediaCommand, nullptr);
}

// The menu of replacements, its current item the selected row's.
void qoAssetManagerGlass::fill_asset_choices()
{
	if (!fPopup)
		return;
	zRecord menu;
	add_item(menu, "p_no_media", kNoMediaCommand);
	bool separated = false;
	for (const zRecord* row : fRows->Children()) {
		// A missing asset is not offered as a replacement, not even for itself.
		if (!is_available(*row))
			continue;
		// The separator comes with the first available asset, so a menu with only the no-media
		// item has none.
		if (!separated)
			add_item(menu, "---", "");
		separated = true;
		const char* title = is_remote(*row) ? row->AsCString(kReassignNewURL, "") : row->AsCString(kKeyName, "");
		add_item(menu, title, pick_command(row->RecordID()));
	}
	LockWrite();
	fPopup->FillFromMenu(menu);
	fMenu.MakeEmpty();
	fMenu.Copy(menu, true, false);
	const zRecord* row = selected_row();
	const int32_t target = row != nullptr ? row->AsInt32(kReassignNewAsset, 0) : kNoMedia;
	// If row 7 is missing and still points to itself, "cmd_asset_mgr_pop_7" is not in the menu, so
	// the fallback makes the no-media item current.
	select_item(kPopup, fMenu, pick_command(target), kNoMediaCommand);
	UnlockWrite();
}

// Makes the item with the command current, or else the item with the
// fallback command; nothing when neither is there.
void qoAssetManagerGlass::select_item(const char* viewName, const zRecord& menu, const char* command,
	const char* fallback)
{
	eView* view = ViewFindByName(viewName);
	int32_t index = -1;
	for (int32_t i = 0; view != nullptr && i < menu.ChildCount(); i++) {
		const char* itemCommand = menu.Child(uint32_t(i))->AsCString(kRukCommand, "");
		if (std::strcmp(itemCommand, command) == 0) {
			index = i;
			break;
		}
		// The first fallback is only remembered; the search goes on, because an exact match
		// further down takes its place.
		if (fallback != nullptr && index < 0 && std::strcmp(itemCommand, fallback) == 0)
			index = i;
	}
	// Set without notification, so that showing the current choice is not taken for the operator
	// picking it.
	if (index >= 0)
		view->SetInt32(kRukSelected, index, kNotifyNever);
}

bool qoAssetManagerGlass::grid_selection_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	zRecord* row = selected_row();
	update_controls(row != nullptr);
	LockWrite();
	show_capture_aspect(row);
	UnlockWrite();
	// Passes the row's present target, so selecting a row shows its assignment again without
	// changing it. Without a selection no row is written.
	show_assignment(row != nullptr ? row->AsInt32(kReassignNewAsset, row->RecordID()) : kNoMedia);
	return true;
}

// Shows a replacement and also stores it in the selected row. With row 7 "Cam" selected and asset
// 12 "Clip" picked, the row reads "Cam -> Clip" and wants asset 12. An id without a row is treated
// as no media.
void qoAssetManagerGlass::show_assignment(int32_t assetID)
{
	zRecord* target = assetID == kNoMedia ? nullptr : row_of(assetID);
	zRecord* selected = selected_row();
	zString shown = text_of("p_no_media");
	const bool remote = target != nullptr && is_remote(*target);
	if (remote) {
		// When the selected row already points to this remote asset, its own wanted address is
		// shown, since it may hold an edit the target row lacks.
		const zRecord& from =
			selected != nullptr && selected->AsInt32(kReassignNewAsset, 0) == assetID ? *selected : *target;
		shown = from.AsCString(kReassignNewURL, "");
	} else if (target != nullptr && target->AsCString(kKeyName, "")[0] != '\0') {
		shown = target->AsCString(kKeyName, "");
	}
	if (remote)
		set_address_text(shown);
	if (selected != nullptr) {
		zString display(selected->AsCString(kKeyName, ""));
		if (assetID != selected->RecordID()) {
			display += " -> ";
			display += shown;
		} else if (new_location_moved(*selected)) {
			display += " -> ";
			display += selected->AsCString(kReassignNewURL, "");
		}
		selected->SetCString(kReassignDisplayName, display);
		selected->SetInt32(kReassignNewAsset, target != nullptr ? assetID : kNoMedia);
		// A sound replacement resolves the row although its own asset may still be missing, which
		// ends its red colour.
		if (target != nullptr && qoAssetRowIsResolved(*target))
			selected->SetBool(valid_key(), true);
		refill_grid();
	}
	LockWrite();
	show_area(kAddressArea, remote);
	UnlockWrite();
	update_controls(selected != nullptr);
}

void qoAssetManagerGlass::set_address_text(const char* text)
{
	LockWrite();
	if (eView* field = ViewFindByName(kAddressField))
		field->SetCString(kRukText, text);
	UnlockWrite();
}

bool qoAssetManagerGlass::address_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	zRecord* row = selected_row();
	LockRead();
	const eView* field = ViewFindByName(kAddressField);
	// The text is copied while the read lock is held, and the lock is released before
	// update_controls takes the write lock.
	const zString typed(field != nullptr ? field->AsCString(kRukText, "") : "");
	UnlockRead();
	if (row != nullptr && typed.Length() > 0) {
		const char* url = row->AsCString(kKeyUrl, "");
		zString location;
		zString known;
		// Text that can't be normalised is kept as typed, so the row still counts as moved and
		// gets checked.
		if (qoNormalizeRemoteAddress(typed, location) != 0)
			location = typed;
		// Another spelling of the asset's own address is replaced by the stored one, so the row
		// doesn't look changed.
		if (qoNormalizeRemoteAddress(url, known) == 0 && known == location)
			location = url;
		zString display(row->AsCString(kKeyName, ""));
		if (!(location == url)) {
			display += " -> ";
			display += location;
		}
		row->SetCString(kReassignDisplayName, display);
		row->SetCString(kReassignNewURL, location);
		row->SetBool(pending_key(), true);
		// An earlier good answer was for the previous address and no longer counts.
		row->SetBool(valid_key(), false);
	}
	refill_grid();
	update_controls(row != nullptr);
	return true;
}

// Hiding an area gives its height (and the gap before it) back to the
// window; showing it takes that height again.
void qoAssetManagerGlass::show_area(const char* name, bool shown)
{
	eView* view = ViewFindByName(name);
	// Leaving early when nothing changes keeps the height from being given back or taken twice.
	// Callers hold the view write lock.
	if (view == nullptr || view->IsVisible(false) == shown)
		return;
	eView* parent = view->Parent();
	const int32_t gap = parent != nullptr && parent->ChildCount() > 1 ? parent->AsInt32(kRukGap, 0) : 0;
	if (!shown) {
		// With a height of 40 and a gap of 8, the window gives back 48; the stored 48 is what
		// showing the area takes again.
		const int32_t by = view->Height() + gap;
		view->SetInt32(kRukResizeBy, by, kNotifyNever);
		view->ForceReLayout(0, -by);
	} else {
		view->ForceReLayout(0, view->AsInt32(kRukResizeBy, view->Height()));
	}
	// The window's size may follow later (or not at all); the views are
	// laid out again in the frame they have now.
	view->SetVisibility(shown);
	view->ForceReLayout(0, 0);
}

void qoAssetManagerGlass::show_capture_aspect(const zRecord* row)
{
	const bool camera = row != nullptr && is_type(*row, "capture")
		&& std::strcmp(row->AsCString(format_key(), ""), "video") == 0;
	show_area(kAspectArea, camera);
	if (!camera || !fAspectPopup)
		return;
	zString command;
	command.sprintf("%s%ld,%ld", kSizePrefix, long(row->AsInt32(new_width_key(), 0)),
		long(row->AsInt32(new_height_key(), 0)));
	// A size that is not in the table matches no item, and the popup's selection is left as it
	// was.
	select_item(kAspectPopup, fAspectMenu, command, nullptr);
}

void qoAssetManagerGlass::browse()
{
	eFilePanel* panel = FilePanel();
	if (panel == nullptr)
		return;
	// Emptied first so that filters from an earlier use of the panel don't add up.
	panel->EmptyFilters();
	panel->AddFilter(text_of("p_file_panel_media_filter"), "*");
	zRecord request;
	eFilePanelRecord::SetWhat(request, kWhatFiles);
	panel->OpenFile(request, nullptr, "p_select_replacement_media", nullptr);
}

void qoAssetManagerGlass::files_chosen(zRecord& answer)
{
	if (eFilePanelRecord::GetType(answer) != eFilePanelRecord::kOpen || fSession == nullptr)
		return;
	eFilePanelRecord::Sort(answer);
	bAssetManager* assets = fSession->Document()->AssetManager();
	for (int32_t i = 0; i < eFilePanelRecord::GetFileCount(answer); i++) {
		const zString path = eFilePanelRecord::GetFile(answer, i, "");
		int32_t id = 0;
		if (assets->AddMediaFile(path, &bGuiHooks::Current(), &id, nullptr) != 0 || id <= 0)
			continue;
		add_working_row(id);
		fill_asset_choices();
		// With several files, each accepted one is assigned to the selected row in turn, so the
		// last one stays; the others remain available as choices.
		show_assignment(id);
		// The asset joined the document when the file was added, before Apply, so the document is
		// dirty already.
		fSession->Document()->SetDirty(true);
	}
}

// One asset of the table changed or came: its row follows it. A record
// that is no asset of the list (a part of one, another list's) changes
// nothing, and the rest of the rows are not looked at.
void qoAssetManagerGlass::resync(int32_t assetID)
{
	if (fList == nullptr || assetID <= 0)
		return;
	zRecord* row = row_of(assetID);
	if (row == nullptr) {
		if (fList->IndexOf(assetID) < 0)
			return;
		add_working_row(assetID);
		if (row_of(assetID) != nullptr)
			refill_grid();
		return;
	}
	zRecord asset;
	if (fSession->Document()->AssetManager()->GetAsset(assetID, &asset) != 0)
		return;
	// Leaving when neither value differs avoids rebuilding the grid for unrelated changes to the
	// asset.
	if (asset.AsBool(kKeyUnavailable, false) == row->AsBool(kKeyUnavailable, false)
		&& asset.AsInt32(kKeyDataFlowState, 0) == row->AsInt32(kKeyDataFlowState, 0))
		return;
	// Only the availability is taken over, so the operator's pending replacement, address and size
	// survive.
	row->SetBool(kKeyUnavailable, asset.AsBool(kKeyUnavailable, false));
	row->SetInt32(kKeyDataFlowState, asset.AsInt32(kKeyDataFlowState, 0));
	refill_grid();
}

void qoAssetManagerGlass::check_answered(const zRecord& answer)
{
	// The probe is let go whatever the answer, since the ticker starts no other while one is held.
	if (fProbe != nullptr) {
		fProbe->Stop();
		fProbe.reset();
	}
	const zRecord* reply = answer.Child(0);
	const char* url = answer.AsCString(kKeyUrl, nullptr);
	if (reply == nullptr || url == nullptr || zXMLRPC(reply).IsFault())
		return;
	for (zRecord* row : fRows->Children()) {
		// Matching by address means that a row edited since the probe began is not marked by the
		// late answer.
		if (std::strcmp(row->AsCString(kReassignNewURL, ""), url) != 0)
			continue;
		row->SetBool(valid_key(), true);
		refill_grid();
	}
}

// A remote row given another address gets the asset of that address,
// found (in any of its spellings) or made.
void qoAssetManagerGlass::apply_remote_sources(std::vector<int32_t>* repointed)
{
	bAssetManager* assets = fSession->Document()->AssetManager();
	for (zRecord* row : fRows->Children()) {
		const int32_t target = row->AsInt32(kReassignNewAsset, row->RecordID());
		// Left alone are rows that point to themselves, unless they are remote and their address
		// moved.
		if (target == row->RecordID() && !(is_remote(*row) && new_location_moved(*row)))
			continue;
		const zRecord* targetRow = row_of(target);
		const zString location(row->AsCString(kReassignNewURL, ""));
		if (targetRow == nullptr || !is_remote(*targetRow) || location.Length() == 0)
			continue;
		int32_t id = 0;
		for (const zRecord* other : fRows->Children()) {
			zString known;
			// The known address is normalised before the comparison, and the first match is kept.
			// The asset manager is asked only if no row has the address, and a source is made only
			// if that finds nothing either.
			if (id == 0 && is_remote(*other) && qoNormalizeRemoteAddress(other->AsCString(kKeyUrl, ""), known) == 0
				&& known == location)
				id = other->RecordID();
		}
		if (id == 0)
			id = assets->FindByUrl(location);
		if (id == 0) {
			// These values hold when there is no application to supply its own presenter settings.
			int32_t quality = 1;
			int32_t fps = 30;
			if (qoAppInterface* app = fSession->AppInterface())
				app->GetPresenterQuality(&quality, &fps);
			if (assets->AddRemoteSource(location, nullptr, &id, quality, float(fps)) != 0)
				id = 0;
		}
		if (id <= 0)
			continue;
		row->SetInt32(kReassignNewAsset, id);
		if (is_remote(*row))
			repointed->push_back(row->RecordID());
	}
}

// The order matters: remote addresses must be turned into asset ids before the pairs are
// collected. The working rows are not brought up to date afterwards; HandleCommand closes the
// window next.
void qoAssetManagerGlass::Apply()
{
	if (fSession == nullptr)
		return;
	qoDocument* document = fSession->Document();
	bAssetManager* assets = document->AssetManager();
	std::vector<int32_t> repointed;
	apply_remote_sources(&repointed);
	std::vector<int32_t> removed;
	for (int32_t id : repointed) {
		bool pointedTo = false;
		// Another row may have chosen this asset as its replacement, and then it must stay.
		for (const zRecord* row : fRows->Children())
			pointedTo = pointedTo || row->AsInt32(kReassignNewAsset, 0) == id;
		if (!pointedTo && assets->RemoveAsset(id) == 0)
			removed.push_back(id);
	}
	std::vector<std::pair<int32_t, int32_t>> pairs;
	for (const zRecord* row : fRows->Children()) {
		const int32_t target = row->AsInt32(kReassignNewAsset, row->RecordID());
		// A pair is the old id and the new one, such as 7 and 12; a row set to no media gives a
		// pair too.
		if (target != row->RecordID())
			pairs.emplace_back(row->RecordID(), target);
	}
	qoAssetIconService* icons = fSession->AssetIconService();
	// Requests for assets gone or replaced are stale; the changed shots'
	// icons are asked for after.
	if (icons != nullptr)
		icons->ClearQueue();
	if (!pairs.empty()) {
		std::vector<int32_t> shots;
		bShotModel* model = document->LiveModel();
		model->LockWrite();
		const int32_t result = model->ReassignAssets(pairs, &shots);
		model->UnlockWrite();
		if (result == 0) {
			for (const auto& pair : pairs) {
				const zRecord* row = row_of(pair.first);
				// Assets removed above are not removed a second time. Originals that are still
				// available stay in the document after being replaced.
				const bool gone = std::find(removed.begin(), removed.end(), pair.first) != removed.end();
				if (row != nullptr && row->AsBool(kKeyUnavailable, false) && !gone)
					assets->RemoveAsset(pair.first);
			}
			for (int32_t shot : shots) {
				if (icons != nullptr)
					icons->RequestIcon(shot);
			}
			document->SetDirty(true);
		}
	}
	for (const zRecord* row : fRows->Children()) {
		const int32_t width = row->AsInt32(new_width_key(), 0);
		const int32_t height = row->AsInt32(new_height_key(), 0);
		// Sizes are handled apart from the reassignment and go to the row's own asset, not to its
		// replacement.
		if (width == row->AsInt32(width_key(), 0) && height == row->AsInt32(height_key(), 0))
			continue;
		zRecord size;
		size.SetInt32(width_key(), width);
		size.SetInt32(height_key(), height);
		assets->UpdateAsset(row->RecordID(), size);
		document->SetDirty(true);
		bShotModel* model = document->LiveModel();
		model->LockWrite();
		// Follows the asset's update, so that the shots using it are refitted with the new size in
		// place.
		model->RefitMedia(row->RecordID());
		model->UnlockWrite();
	}
}
