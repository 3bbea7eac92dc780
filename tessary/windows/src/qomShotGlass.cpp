/*
 * Runs the shot grid of a document window, one layer at a time. A click, a command or a restored
 * window state picks a shot or a layer; the pick is written to the document, and with auto-live on
 * it also leads to a live switch. Each layer keeps its own filter criteria and selection in the
 * document, so changing layer stores the old criteria before it loads the new ones. Between
 * InstallHandlers and RemoveHandlers the glass observes the document, the assets and the live
 * model, and handle_Default turns their notes into view updates. Remote presenters are added
 * through a dialog, followed by a background connection check whose answer also arrives in
 * handle_Default.
 */
#include "qomShotGlass.h"

#include <cstring>
#include <string>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "bSilentRPC.h"
#include "eDialogOptions.h"
#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoAssetGridGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoRemoteAddress.h"
#include "qoShotFactory.h"
#include "qomDocState.h"
#include "qomShotGridSource.h"
#include "roTheater.h"
#include "zFormat.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zXMLRPC.h"

namespace {

constexpr char kShotGrid[] = "qom_gridflow";
constexpr char kAutoLive[] = "qom_autolive";
constexpr uint32_t kAskPresenter = 'nRPC';
constexpr uint32_t kAskRename = 'renm';
constexpr int32_t kOperatorAnd = 'and.';

struct LayerNames {
	uint32_t code;
	const char* title;
	const char* button;
	const char* filter;
	const char* goCommand;
	const char* moveCommand;
};

// The order matters. update_layer_window_title takes entry 2 as its fallback title, and
// set_layer_visibility maps a view's layer number 1 to 5 to entries 0 to 4, so a new or moved row
// changes what those numbers mean.
constexpr LayerNames kLayerNames[] = {
	{'text', "layer_win_title_text", "qom_layer_text", "shot_text", "cmd_go_text_layer", "cmd_shot_move_text"},
	{'over', "layer_win_title_overlay", "qom_layer_over", "shot_overlay", "cmd_go_fore_layer", "cmd_shot_move_foreground"},
	{'norm', "layer_win_title_normal", "qom_layer_normal", "shot_normal", "cmd_go_normal_layer", "cmd_shot_move_normal"},
	{'undr', "layer_win_title_underlay", "qom_layer_under", "shot_underlay", "cmd_go_back_layer", "cmd_shot_move_background"},
	{'audi', "layer_win_title_audio", "qom_layer_audio", "shot_audio", "cmd_go_audio_layer", "cmd_shot_move_audio"},
};

bool is(const char* a, const char* b)
{
	return std::strcmp(a, b) == 0;
}

bool starts_with(const char* text, const char* prefix)
{
	return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A layer's grid criteria when it has none: its filter's presets over
// the shots made for the layer.
zRecord default_criteria(qoActions* actions, const LayerNames& layer)
{
	// The presets are left out when there are no actions or the filter isn't found. The base
	// criteria are set either way: the media type must be a shot and the shot must be made for
	// this layer.
	zRecord criteria;
	bCriteriaAccessor set(&criteria);
	zRecord presets;
	if (actions != nullptr && actions->FilterByName(layer.filter, presets) == 0)
		set.SetPresetData(presets);
	zRecord base;
	bCriterionAccessor all(&base);
	all.SetOperator(kOperatorAnd);
	zRecord shots;
	bCriterionAccessor(&shots).SetMediaType(kMediaShot);
	all.AddCriterion(shots);
	zRecord made;
	bCriterionAccessor(&made).SetCreatedForLayer(qomShotGridSource::LayerKindForCode(layer.code));
	all.AddCriterion(made);
	set.SetBaseCriteria(base);
	return criteria;
}

}  // namespace

qomShotGlass::qomShotGlass(ePurse& purse, qoDocumentSession* session, bool inMainWindow)
	: qoSessionGlass(purse, session), fInMainWindow(inMainWindow)
{
	// Without a document the constructor stops here and no grid source is made. Other methods test
	// fGridSource for null to recognise that state.
	qoDocument* document = GetDocument();
	if (document == nullptr)
		return;
	init_layer_criteria();
	fShotList = new bAssetList(document->AssetManager());
	fGridSource = std::make_unique<qomShotGridSource>(document, purse, session->AssetIconService());
	fGridSource->SetCanReorder(true);
	fGridSource->SetDocumentExtension(document->IsServiceDocument() ? "hqtz" : "kbrt");
	fGridSource->SetAssetList(fShotList);
	fGridSource->SetLayer(qomShotGridSource::kDefaultLayer);
}

qomShotGlass::~qomShotGlass()
{
	// The order counts: stop_observing still uses fShotList, and the grid source was given that
	// list, so the list is released last.
	if (fProbe != nullptr)
		fProbe->Stop();
	stop_observing();
	fGridFlow.Reset();
	fGridSource.reset();
	if (fShotList != nullptr)
		fShotList->Release();
}

uint32_t qomShotGlass::GridLayerCode() const
{
	return fGridSource != nullptr ? fGridSource->GetLayer() : qomShotGridSource::kDefaultLayer;
}

// Before the grid glass exists there are no criteria to store and no views to update, so only the
// source's layer is set. Later the full change through SelectLayer is needed, or the old layer's
// criteria would be lost.
void qomShotGlass::SetGridLayerCode(uint32_t code)
{
	if (fGridSource == nullptr)
		return;
	if (fGridGlass == nullptr) {
		fGridSource->SetLayer(code);
		return;
	}
	SelectLayer(code);
}

int32_t qomShotGlass::SelectedShot(int32_t* assetID)
{
	if (fGridSource == nullptr)
		return -1;
	return fGridSource->GetSelectedAssetId(assetID);
}

void qomShotGlass::init_layer_criteria()
{
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	for (const LayerNames& layer : kLayerNames) {
		qomLayerState container;
		// Defaults go only to layers without criteria, so a filter already kept in the document
		// survives reopening the window.
		if (state.GetLayerState(layer.code, &container) == 0 && !container.HasCriteria())
			container.WriteCriteria(default_criteria(Session()->Actions(), layer));
	}
}

void qomShotGlass::store_layer_criteria()
{
	if (fGridGlass == nullptr)
		return;
	zRecord criteria;
	fGridGlass->GetCriteria(&criteria);
	// Empty criteria are not written, so they can't replace what the layer already has.
	if (criteria.IsEmpty())
		return;
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	qomLayerState container;
	// The criteria go to whichever layer the source has now. This must therefore run before the
	// source is switched to another layer.
	if (state.GetLayerState(GridLayerCode(), &container) == 0)
		container.WriteCriteria(criteria);
}

// The layer's button pressed, its criteria in the grid and its kept
// selection found again (row 0 without one).
void qomShotGlass::show_selected_layer()
{
	const uint32_t code = GridLayerCode();
	LockWrite();
	for (const LayerNames& layer : kLayerNames) {
		if (eView* button = ViewFindByName(layer.button))
			button->SetBool(kRukSelected, layer.code == code);
	}
	UnlockWrite();
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	qomLayerState container;
	zRecord criteria;
	// If the layer has no state, the criteria stay empty and the grid is given an empty record.
	if (state.GetLayerState(code, &container) == 0)
		container.ReadCriteria(&criteria);
	if (fGridGlass != nullptr)
		fGridGlass->SetCriteria(criteria);
	// A kept selection of 0 means none. A kept shot that can't be selected, for example because
	// the list doesn't hold it, is treated the same way and falls back to the first row, or to no
	// selection when the list is empty.
	const int32_t kept = GetDocument()->LayerSelection(code, 0);
	if (kept == 0 || fGridSource->SelectAssetId(kept) < 0) {
		fGridSource->Select_DeselectAll();
		if (fShotList->Count() > 0)
			fGridSource->Select_Row(0, true);
	}
	if (fGridFlow)
		fGridFlow->Reload();
}

// Storing comes first because it files the grid's criteria under the current layer code. After
// SetLayer the old layer's filter would be written to the new layer.
void qomShotGlass::SelectLayer(uint32_t code)
{
	store_layer_criteria();
	fGridSource->SetLayer(code);
	show_selected_layer();
	update_layer_window_title();
}

// A layer window is named by its layer; the main window keeps its title.
void qomShotGlass::update_layer_window_title()
{
	if (fInMainWindow)
		return;
	// The normal layer's title stands in when the current code matches no entry.
	const char* key = kLayerNames[2].title;
	for (const LayerNames& layer : kLayerNames)
		if (layer.code == GridLayerCode())
			key = layer.title;
	SetTitle(bGuiHooks::Current().Lookup(key));
}

// The views can be updated only once the glass sits in a sash; before that the call does nothing.
void qomShotGlass::DataToScreen()
{
	if (fGridSource != nullptr && OwnerSash() != nullptr)
		show_selected_layer();
}

void qomShotGlass::InstallHandlers()
{
	if (fGridSource == nullptr)
		return;
	qoDocument* document = GetDocument();
	// The id is kept because stop_observing must pass the same one, and because a nonzero value
	// marks the observers as registered. Each Observe call below has its counterpart there; add or
	// remove them in pairs.
	fObserverID = SashObserverID();
	fShotList->Observe(fObserverID);
	document->Observe(fObserverID, document->RecordId(qoDocument::kAutoLive));
	document->Observe(fObserverID, document->RecordId(qoDocument::kLayerSelection));
	document->LiveModel()->ObserveVisibility(fObserverID);
	document->AssetManager()->Observe(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
	AddViewHandler(new zObserverRouterFunctor<qomShotGlass>(this, &qomShotGlass::selection_changed), kShotGrid,
		kRukSelectionChanged);
	AddViewHandler(new zObserverRouterFunctor<qomShotGlass>(this, &qomShotGlass::double_clicked), kShotGrid,
		kRukDoubleClick);
	AddViewHandler(new zObserverRouterFunctor<qomShotGlass>(this, &qomShotGlass::autolive_clicked), kAutoLive,
		kRukClicks);
	for (const LayerNames& layer : kLayerNames)
		AddViewHandler(new zObserverRouterFunctor<qomShotGlass>(this, &qomShotGlass::layer_pressed), layer.button,
			kRukPartClick);
	// The grid glass works on this glass's list and source, so both must outlive its use. A
	// non-null fGridGlass also tells SetGridLayerCode and store_layer_criteria that a grid is
	// there.
	fGridGlass = new qoAssetGridGlass(*Purse());
	fGridGlass->Configure(fShotList, fGridSource.get(), kShotGrid, "main_filter_searchfield", "main_filter_popup",
		"main_filter_biggger", "main_filter_smaller", "main_filter_helparea", "main_icon_size_slider");
	EmbedGlass(fGridGlass);
	LockWrite();
	if (eView* grid = ViewFindByName(kShotGrid)) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridFlow_XI", &found) == 0 && found != nullptr)
			fGridFlow.Reset(static_cast<ewGridFlow_XI*>(found));
	}
	// The layer area is shown only in a separate layer window.
	if (!fInMainWindow) {
		if (eView* area = ViewFindByName("gui_qom_layer_area"))
			area->SetBool(kRukVisible, true);
	}
	if (ViewFindByName(kAutoLive) != nullptr)
		show_auto_live_state_locked(true);
	// The lock is let go before the calls below, since show_selected_layer takes the write lock
	// itself.
	UnlockWrite();
	ShowAllLayerVisibility();
	SetAutoLiveCheckbox(document->IsAutoLive());
	DataToScreen();
	update_layer_window_title();
}

void qomShotGlass::stop_observing()
{
	// Runs from both RemoveHandlers and the destructor. The id is cleared at the end, so the
	// second call returns here instead of unregistering twice.
	if (fObserverID == 0)
		return;
	qoDocument* document = GetDocument();
	fShotList->StopObserving(fObserverID);
	document->StopObserving(fObserverID, document->RecordId(qoDocument::kAutoLive));
	document->StopObserving(fObserverID, document->RecordId(qoDocument::kLayerSelection));
	document->LiveModel()->StopObservingVisibility(fObserverID);
	document->AssetManager()->StopObserving(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
	fObserverID = 0;
}

void qomShotGlass::RemoveHandlers()
{
	stop_observing();
	fGridGlass = nullptr;
	fGridFlow.Reset();
}

void qomShotGlass::GetWindowInformation(zRecord& info)
{
	// A tag already in the record is kept, so this one is only a default.
	if (!info.ExistsName("xTag"))
		info.SetCString("xTag", "qomShotGlass");
	if (fGridSource != nullptr)
		info.SetFloat("asset_icon_scale", fGridSource->GetIconScale());
	// The four-character layer code is stored as a signed number and cast back in
	// SetWindowInformation.
	info.SetInt32("selected_layer", int32_t(GridLayerCode()));
	if (OwnerSash() != nullptr)
		info.SetBool("layer_panel_open", IsLayerPanelOpen());
}

void qomShotGlass::SetWindowInformation(const zRecord& info)
{
	if (fGridSource == nullptr)
		return;
	// Scale and layer belong to the source and can be restored before the glass is in a sash. The
	// panel and the views need the sash, hence the return further down. Missing names leave the
	// present values alone.
	if (info.ExistsName("asset_icon_scale"))
		fGridSource->SetIconScale(info.AsFloat("asset_icon_scale", 0.5f));
	if (info.ExistsName("selected_layer"))
		SetGridLayerCode(uint32_t(info.AsInt32("selected_layer", 'norm')));
	if (OwnerSash() == nullptr)
		return;
	// A stored false doesn't close a panel that is already open; it is only ever opened here.
	if (info.AsBool("layer_panel_open", false))
		ShowLayerPanel(true);
	DataToScreen();
}

// Picking.

void qomShotGlass::select_shot(bool take)
{
	int32_t asset = 0;
	if (SelectedShot(&asset) != 0)
		asset = 0;
	qoDocument* document = GetDocument();
	document->SetSelectedShot(asset);
	document->SetLayerSelection(GridLayerCode(), asset);
	Session()->Actions()->RestorePreviewSlots();
	if (take && document->IsAutoLive())
		take_live();
}

void qomShotGlass::take_live()
{
	Session()->Actions()->Switch(GridLayerCode(), false, 0, qoActions::kModeAsync, -1);
}

// A click doesn't go live directly: the one-shot timer waits kTakeDelayMs so that a double click,
// which means edit, can still call the take off. Clearing the flag here drops a cancel left over
// from an earlier double click that had no timer running.
bool qomShotGlass::selection_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	select_shot(false);
	fTakeCancelled = false;
	if (GetDocument()->IsAutoLive())
		OneShot_Start(kTakeDelayMs);
	return true;
}

bool qomShotGlass::double_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	fTakeCancelled = true;
	edit_selected_shot(false);
	return true;
}

// The flag is cleared after each firing, so one double click cancels one take at most.
void qomShotGlass::OneShot_Fire()
{
	if (!fTakeCancelled)
		take_live();
	fTakeCancelled = false;
}

// The click's note may carry only the click count: the box itself says
// what it shows now.
bool qomShotGlass::autolive_clicked(uint32_t, zRecord* message, zRecord*, zRecord*)
{
	// Stays false if there is no message or its view isn't found. The box is read under the lock,
	// and the document is changed after the lock is let go.
	bool on = false;
	LockRead();
	if (eView* box = message != nullptr ? ViewByID(message->RecordID()) : nullptr)
		on = box->AsBool(kRukValue, false);
	UnlockRead();
	GetDocument()->SetAutoLive(on);
	ShowAutoLiveNotice();
	return true;
}

bool qomShotGlass::layer_pressed(uint32_t, zRecord* message, zRecord* newValues, zRecord*)
{
	if (message == nullptr)
		return false;
	for (const LayerNames& layer : kLayerNames) {
		if (message->RecordID() != ViewIDByName(layer.button))
			continue;
		// A press on the icon part of the button toggles the layer's visibility in the preview and
		// leaves the grid's layer alone. A press elsewhere on the button selects the layer.
		if (newValues != nullptr && newValues->As4CCCC(kRukPartClick, 0) == 'icon') {
			qoActions* actions = Session()->Actions();
			const int32_t place = qoActions::kPlacePreview;
			actions->SetLayerVisible(layer.code, !actions->IsLayerVisible(layer.code, place), place);
			ShowLayerVisibility(layer.code, place);
		} else {
			SelectLayer(layer.code);
		}
		return true;
	}
	return false;
}

// Used for picks by command rather than by mouse. No double click can follow, so select_shot(true)
// takes the shot live without delay when auto-live is on. A row that yields asset 0 changes
// nothing.
void qomShotGlass::select_row(int32_t row)
{
	const int32_t asset = fShotList->AssetAt(row);
	if (asset == 0)
		return;
	fGridSource->SelectAssetId(asset);
	if (fGridFlow)
		fGridFlow->Reload();
	select_shot(true);
}

void qomShotGlass::StepShot(int32_t delta)
{
	const int32_t count = fShotList->Count();
	if (count == 0)
		return;
	int32_t row = -1;
	fGridSource->GetSelectedRow(&row);
	row += delta;
	// Wraps around the ends: with 5 shots, row 4 plus 1 is 5 and becomes 0, and row 0 minus 1 is
	// -1 and becomes 4. The count is added or taken away once, which is enough for the steps of 1
	// and -1 that HandleCommand passes.
	if (row < 0)
		row += count;
	else if (row >= count)
		row -= count;
	select_row(row);
}

void qomShotGlass::SelectShotByName(const char* text)
{
	bAssetManager* assets = GetDocument()->AssetManager();
	for (int32_t row = 0; row < fShotList->Count(); row++) {
		zRecord asset;
		// Matches any part of the name, case included, and the first hit in list order wins:
		// "Intro" picks "Intro 2" if that comes before "Intro". Assets that can't be read are
		// skipped.
		if (assets->GetAsset(fShotList->AssetAt(row), &asset) == 0 &&
			std::strstr(asset.AsCString(kKeyName, ""), text) != nullptr) {
			select_row(row);
			return;
		}
	}
}

// With open false this needs a selected shot and refuses a blank one with an alert. With open
// true, as the inspector commands pass it, the editor is called even with nothing selected, using
// asset 0, and the blank check is skipped.
void qomShotGlass::edit_selected_shot(bool open)
{
	qoDocument* document = GetDocument();
	// The basic service edition has no shot editor; its pro edition does.
	if (document->DocumentType() == qoDocument::kTypeService)
		return;
	int32_t asset = 0;
	if (SelectedShot(&asset) != 0) {
		if (!open)
			return;
		asset = 0;
	}
	qoAppInterface* app = Session()->AppInterface();
	if (!open && asset != 0 && qoShotFactory::IsBlankShotAsset(document->AssetManager(), asset)) {
		// The alert is left out once its "blankshot_info" checkbox has been ticked; the refusal
		// itself stays.
		if (app == nullptr || !app->GetDialogCheckbox("blankshot_info")) {
			eDialogOptions options('blnk', "app_cant_edit_blank_shot", "app_cant_edit_blank_shot2");
			options.showAgainTitle = "dialog_do_not_tell_again";
			WindowModalAlert(options);
		}
		return;
	}
	if (app != nullptr)
		app->OpenShotEditor(Session(), asset, open, GridLayerCode(), nullptr);
}

// Commands.

void qomShotGlass::move_shot_to_layer(uint32_t code)
{
	int32_t asset = 0;
	if (SelectedShot(&asset) != 0)
		return;
	zRecord record;
	const int32_t kind = qomShotGridSource::LayerKindForCode(code);
	bAssetManager* assets = GetDocument()->AssetManager();
	// A shot already made for that layer is left alone, so the document isn't marked dirty for
	// nothing.
	if (assets->GetAsset(asset, &record) != 0 || record.AsInt32(kKeyCreatedForLayer, 0) == kind)
		return;
	zRecord change;
	change.SetInt32(kKeyCreatedForLayer, kind);
	if (assets->UpdateAsset(asset, change) == 0)
		GetDocument()->SetDirty(true);
}

// Returns true when the command has been dealt with, even if nothing came of it, as when deleting
// without a selection. Rename and duplicate return false without a selection, so HandleCommand
// goes on looking and finally reports the command as not handled.
bool qomShotGlass::shot_command(const char* command)
{
	qoDocument* document = GetDocument();
	int32_t asset = 0;
	const bool selected = SelectedShot(&asset) == 0;
	if (is(command, "cmd_shot_add")) {
		int32_t shot = 0;
		int32_t made = 0;
		qoShotFactory::NewShot(document->AssetManager(), document->LiveModel(), &shot, &made,
			qomShotGridSource::LayerKindForCode(GridLayerCode()), false, false);
		document->SetDirty(true);
		return true;
	}
	if (is(command, "cmd_shot_delete")) {
		if (selected && qoShotFactory::DeleteShotAsset(document->AssetManager(), document->LiveModel(), asset) == 0) {
			document->SetDirty(true);
			// After the delete the selection is read again, so the document no longer keeps the
			// deleted shot as its pick; with auto-live on, a live switch follows.
			select_shot(true);
		}
		return true;
	}
	if (is(command, "cmd_shot_edit")) {
		edit_selected_shot(false);
		return true;
	}
	if (is(command, "cmd_open_inspector") || is(command, "cmd_toggle_inspector")) {
		edit_selected_shot(true);
		return true;
	}
	if (is(command, "cmd_shot_rename")) {
		zRecord record;
		if (!selected || document->AssetManager()->GetAsset(asset, &record) != 0)
			return false;
		// The dialog answers later, when another shot may be selected, so the id is kept for
		// WindowModalRequest_Response.
		fRenameAssetId = asset;
		eDialogOptions options(kAskRename, "rename_shot", "");
		options.requestText = record.AsCString(kKeyName, "");
		options.buttons[1] = "dialog_cancel";
		WindowModalRequest(options);
		return true;
	}
	if (is(command, "cmd_shot_duplicate")) {
		if (!selected)
			return false;
		Session()->Actions()->DuplicateShot(asset);
		document->SetDirty(true);
		return true;
	}
	return false;
}

bool qomShotGlass::HandleCommand(const char* command)
{
	if (command == nullptr || fGridSource == nullptr)
		return false;
	// Shot commands are tried first, then the layer table's move and go commands, then the rest.
	// Only the move and go strings in kLayerNames tie a layer to its commands, so a layer added
	// there needs no new branch here.
	if (shot_command(command))
		return true;
	for (const LayerNames& layer : kLayerNames) {
		if (is(command, layer.moveCommand)) {
			move_shot_to_layer(layer.code);
			return true;
		}
		if (is(command, layer.goCommand)) {
			SelectLayer(layer.code);
			return true;
		}
	}
	if (is(command, "cmd_autolive_toggle")) {
		GetDocument()->SetAutoLive(!GetDocument()->IsAutoLive());
		return true;
	}
	if (is(command, "cmd_toggle_shot_layers")) {
		ShowLayerPanel(!IsLayerPanelOpen());
		return true;
	}
	if (is(command, "cmd_next_shot") || is(command, "cmd_prev_shot")) {
		StepShot(is(command, "cmd_next_shot") ? 1 : -1);
		return true;
	}
	for (const char* prefix : {"cmd_shot_select_option_", "cmd_shot_select_function_"}) {
		if (starts_with(command, prefix)) {
			// What follows the prefix is the text to look for: "cmd_shot_select_option_Intro"
			// searches the shot names for "Intro".
			SelectShotByName(command + std::strlen(prefix));
			return true;
		}
	}
	if (is(command, "cmd_new_loxeran")) {
		ask_presenter_address(nullptr, "");
		return true;
	}
	return false;
}

void qomShotGlass::Menu_RebuildItem(zRecord& menu, const char*, const char* command)
{
	if (command == nullptr)
		return;
	if (is(command, "cmd_toggle_shot_layers")) {
		eMenuRecord item(menu);
		item.SetDimmed(false);
		item.SetChecked(IsLayerPanelOpen());
		return;
	}
	static const char* const kNeedSelection[] = {"cmd_shot_edit", "cmd_shot_rename", "cmd_shot_duplicate",
		"cmd_shot_delete", "cmd_shot_move_text", "cmd_shot_move_foreground", "cmd_shot_move_normal",
		"cmd_shot_move_background", "cmd_shot_move_audio"};
	// These commands act on the selected shot, so their items are dimmed while SelectedShot fails.
	// Commands not listed keep the menu state they came with.
	for (const char* needs : kNeedSelection) {
		if (is(command, needs)) {
			int32_t asset = 0;
			eMenuRecord(menu).SetDimmed(SelectedShot(&asset) != 0);
			return;
		}
	}
}

// The presenter address.

void qomShotGlass::ask_presenter_address(const char* previous, const char* typed)
{
	eDialogOptions options(kAskPresenter, "rv_enter_url", "");
	options.buttons[1] = "dialog_cancel";
	options.requestText = typed;
	// A previous address means the last try failed: the message names it, and a third button then
	// offers to add it unchecked. The first time, that button isn't set.
	if (previous != nullptr) {
		options.secondMessage =
			zFormatChecked(bGuiHooks::Current().Lookup("rv_enter_url_previous_bad").String(), {previous});
		options.buttons[2] = "rv_force_url";
	}
	WindowModalRequest(options);
}

void qomShotGlass::WindowModalRequest_Response(int32_t question, int32_t button, const char* text)
{
	if (question == int32_t(kAskPresenter)) {
		// Null text is passed on as empty, since presenter_entered reads it as a string.
		presenter_entered(button, text != nullptr ? text : "");
	} else if (question == int32_t(kAskRename) && button == eDialogOptions::kButtonFirst && fRenameAssetId != 0 &&
		text != nullptr) {
		bAssetManager* assets = GetDocument()->AssetManager();
		assets->SetAssetName(fRenameAssetId, text);
		// The icon state is touched along with the name change, and the document is marked dirty.
		assets->TouchIconState(fRenameAssetId);
		GetDocument()->SetDirty(true);
	}
}

// OK checks the presenter first; the third button adds it unchecked.
void qomShotGlass::presenter_entered(int32_t button, const char* text)
{
	if (button != eDialogOptions::kButtonFirst && button != eDialogOptions::kButtonThird)
		return;
	zString address;
	// Even the unchecked button goes through this: text that can't be normalized brings the dialog
	// back with what was typed. An address the asset manager already has ends the request without
	// adding it again.
	if (qoNormalizeRemoteAddress(text, address) != 0) {
		ask_presenter_address(text, text);
		return;
	}
	if (GetDocument()->AssetManager()->FindByUrl(address.String()) != 0)
		return;
	if (button == eDialogOptions::kButtonThird) {
		add_presenter(address.String());
		return;
	}
	// One check runs at a time; an address entered while another is still being checked is
	// dropped.
	if (fProbe != nullptr)
		return;
	// This record is the note that comes back with the result. kWhatProbed lets handle_Default
	// recognise it, and the address travels in it so that presenter_answered knows which presenter
	// was checked.
	zRecord answer;
	answer.SetUInt32(kVarWhat, kWhatProbed);
	answer.SetCString(kKeyUrl, address.String());
	zRecord call;
	zXMLRPC(&call).SetMethod("CheckConnection");
	// Kept as typed, because the normalized address can differ and the dialog should offer the
	// user's own text again.
	fProbeTyped = text;
	fProbe = std::make_unique<bSilentRPC>();
	fProbe->Start(address.String(), SashObserverID(), answer, call, kProbeTimeoutSeconds);
}

void qomShotGlass::presenter_answered(const zRecord& answer)
{
	// An answer without a running check is ignored. The check is then cleared before anything else
	// happens, as presenter_entered turns away new addresses while fProbe is set.
	if (fProbe == nullptr)
		return;
	fProbe->Stop();
	fProbe.reset();
	const zRecord* reply = answer.Child(0);
	const char* address = answer.AsCString(kKeyUrl, "");
	// No reply and a fault reply both count as failure and lead back to the dialog, now with the
	// button to add it anyway.
	if (reply == nullptr || zXMLRPC(const_cast<zRecord*>(reply)).IsFault()) {
		ask_presenter_address(address, fProbeTyped.String());
		return;
	}
	add_presenter(address);
}

void qomShotGlass::add_presenter(const char* address)
{
	int32_t quality = 0;
	int32_t fps = 0;
	if (qoAppInterface* app = Session()->AppInterface())
		app->GetPresenterQuality(&quality, &fps);
	qoDocument* document = GetDocument();
	int32_t source = 0;
	// The shot needs the id of the new source, so the source is added first, and no shot is made
	// if that fails.
	if (document->AssetManager()->AddRemoteSource(address, nullptr, &source, quality, float(fps)) != 0)
		return;
	int32_t shot = 0;
	qoShotFactory::NewRemoteSourceShot(document->AssetManager(), document->LiveModel(), &shot, source,
		document->OneQuadAssetId());
}

// The layer's visibility changes outside the view lock: what is needed
// is read under it, and the theater is changed after it is let go.
bool qomShotGlass::set_layer_visibility(const zRecord& values)
{
	const bool visible = values.AsBool(kRukValue, true);
	const int32_t index = values.AsInt32("layer", 3);
	const bool live = values.AsInt32("live", 0) != 0;
	// The view counts layers from 1: 1 gives 'text' and 5 gives 'audi'. A number outside that
	// range, such as 0 or 6, gives 'norm', as does a missing one through the default of 3.
	const uint32_t code = index >= 1 && index <= 5 ? kLayerNames[index - 1].code : 'norm';
	const int32_t place = live ? qoActions::kPlaceLive : qoActions::kPlacePreview;
	Session()->Actions()->SetLayerVisible(code, visible, place);
	// Showing a layer again takes its 'rvis' away, which tells no
	// observer: the views are brought up to date here.
	ShowLayerVisibility(code, place);
	return true;
}

// The auto-live box and the grid follow the document; the visibility
// views follow the live model. Other glasses of the window may need the
// same notes, so none is kept from them.
bool qomShotGlass::document_changed(const zRecord& message, const zRecord& newValues)
{
	qoDocument* document = GetDocument();
	const uint32_t table = message.AsUInt32(kVarTableID, 0);
	// Returns true only for the two records this glass follows. Other changes to the document's
	// table return false and go on through handle_Default.
	if (table == document->TableID()) {
		if (message.RecordID() == document->RecordId(qoDocument::kAutoLive) && newValues.ExistsID(kRukValue)) {
			SetAutoLiveCheckbox(newValues.AsBool(kRukValue, false));
			return true;
		}
		if (message.RecordID() == document->RecordId(qoDocument::kLayerSelection)) {
			follow_layer_selection();
			return true;
		}
		return false;
	}
	// This glass observes only 'rvis' there, but another glass of the
	// window may observe more: any change of the theater counts.
	if (table == document->LiveModel()->Theater()->Table()->TableID()) {
		ShowAllLayerVisibility();
		return true;
	}
	return false;
}

// The record is read again rather than the note: a later pick may have
// changed it since the note was sent.
void qomShotGlass::follow_layer_selection()
{
	if (fGridGlass == nullptr || !fGridFlow)
		return;
	const int32_t kept = GetDocument()->LayerSelection(GridLayerCode(), 0);
	int32_t present = 0;
	if (SelectedShot(&present) != 0)
		present = 0;
	// select_shot writes this record too, so the glass hears of its own picks. Comparing with the
	// grid's present shot stops it from selecting again: after a click on shot 42 both values are
	// 42 and nothing happens. A kept 0 leaves the grid's selection alone.
	if (kept != 0 && kept != present)
		fGridGlass->SelectAsset(kept);
}

bool qomShotGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	if (what == kWhatProbed && message != nullptr) {
		presenter_answered(*message);
		return true;
	}
	// Added and deleted records redraw the grid. Like handled modifications they return false, so
	// the note remains open to others.
	if ((what == kRecordAdded || what == kRecordDeleted) && fGridFlow) {
		fGridFlow->Reload();
		return false;
	}
	if (what == kRecordModified && message != nullptr && newValues != nullptr && document_changed(*message, *newValues))
		return false;
	if (newValues != nullptr && is(newValues->AsCString(kRukCommand, ""), "cmd_qom_layer_vis")) {
		zRecord values;
		LockRead();
		// The view's values are copied under the read lock, because set_layer_visibility runs
		// after it is let go. If the view isn't found the record stays empty, and the defaults
		// there show the normal layer in the preview.
		if (eView* view = message != nullptr ? ViewByID(message->RecordID()) : nullptr)
			values.Copy(*view, false, false);
		UnlockRead();
		return set_layer_visibility(values);
	}
	return qoSessionGlass::handle_Default(what, message, newValues, oldValues);
}
