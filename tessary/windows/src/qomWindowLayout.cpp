// The main window's panels, its aspect ratio, the layer visibility
// buttons and the command table.
#include <cstring>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "eFilePanel.h"
#include "eDialogOptions.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eWindowBar.h"
#include "eView.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoPreviewModel.h"
#include "qoseMediaControl.h"
#include "qomDocState.h"
#include "qomWindowGlass.h"
#include "zQuonStrings.h"

namespace {

// Exact and case-sensitive. Neither argument may be null, so HandleCommand turns away a null
// command before it gets here.
bool is_layout_command(const char* a, const char* b)
{
	return std::strcmp(a, b) == 0;
}

struct AspectCommand {
	const char* command;
	uint32_t code;
};

// The codes are character constants of four characters, which is why the three-letter names carry
// a dot at the end.
constexpr AspectCommand kAspectCommands[] = {
	{"cmd_aspect_ratio_640x480", 'vga.'},
	{"cmd_aspect_ratio_NTSC", 'ntsc'},
	{"cmd_aspect_ratio_PAL", 'pal.'},
	{"cmd_aspect_ratio_NTSC_169", 'nt19'},
	{"cmd_aspect_ratio_PAL_169", 'pl19'},
	{"cmd_aspect_ratio_HDV_1080", '108V'},
	{"cmd_aspect_ratio_HDV_720", '720V'},
};

// The order is fixed by the visibility buttons: their "layer" value counts from 1 in this
// sequence.
constexpr uint32_t kLayerCodes[] = {'text', 'over', 'norm', 'undr', 'audi'};

}  // namespace

// One panel shown or hidden; with a splitter the window gives up the
// panel's size on hiding and takes it back on showing, and the splitter
// returns to where it was. Called without the view lock held.
bool qomWindowGlass::toggle_panel(const char* viewName, eView* given, const char* splitterName, int32_t wanted,
	bool relayout)
{
	LockWrite();
	// A given view wins over the name, which may then be null; TogglePreview relies on this and
	// has made sure its view exists.
	eView* view = given != nullptr ? given : ViewFindByName(viewName);
	if (view == nullptr) {
		UnlockWrite();
		return false;
	}
	const bool shown = view->IsVisible(false);
	// A negative value flips the panel, 0 hides it and a positive value shows it. If it is already
	// as wanted, nothing is saved or laid out, which protects the remembered splitter value from
	// being overwritten.
	if (wanted >= 0 && (wanted != 0) == shown) {
		UnlockWrite();
		return shown;
	}
	// The parent's direction tells which dimension the panel takes up: height in a vertical parent
	// or without a parent, width in a horizontal one.
	const bool vertical =
		view->Parent() == nullptr || view->Parent()->DirectionAsEnum(eView::kHorizontal) == eView::kVertical;
	int32_t change = 0;
	eView* splitter = splitterName != nullptr ? ViewFindByName(splitterName) : nullptr;
	if (splitter != nullptr) {
		const int32_t size = vertical ? view->Height() : view->Width();
		if (shown) {
			// Saved before the next line overwrites it. A splitter at 0.7 goes to 1.0 on hiding
			// and comes back to 0.7 on showing.
			splitter->SetFloat(kRukSaveValue, splitter->AsFloat(kRukValue, 0.0f));
			splitter->SetFloat(kRukValue, 1.0f);
			// Stored as a negative change: a panel 300 wide leaves -300 here, and showing it again
			// negates that to widen by 300.
			view->SetInt32(kRukResizeBy, -size);
			change = -size;
		} else {
			// A panel that was hidden from the start has no remembered size and uses its present
			// one; likewise the splitter stays where it is if no value was saved.
			change = view->ExistsID(kRukResizeBy) ? -view->AsInt32(kRukResizeBy, 0) : size;
			splitter->SetFloat(kRukValue, splitter->AsFloat(kRukSaveValue, splitter->AsFloat(kRukValue, 0.0f)));
		}
	}
	view->SetVisibility(!shown);
	// The change goes to one dimension only. Without relayout the window keeps its size and just
	// the limits are worked out again, which is what the restoring of saved panels asks for.
	if (relayout)
		view->ForceReLayout(vertical ? 0 : change, vertical ? change : 0);
	else
		view->RecomputeMinMax();
	UnlockWrite();
	// The new state, which callers store or act on; a missing view gave false above.
	return !shown;
}

bool qomWindowGlass::TogglePreview(int32_t wanted, bool relayout)
{
	LockRead();
	eView* container = ViewByID(fPreviewViewId);
	const bool shown = container != nullptr && container->IsVisible(false);
	UnlockRead();
	// Returns before the display is touched, so asking for the present state neither starts nor
	// stops it.
	if (container == nullptr || (wanted >= 0 && (wanted != 0) == shown))
		return shown;
	// Started before the panel appears and stopped only after it is hidden, so a visible panel has
	// a running display behind it.
	if (!shown && fPreviewDisplay != nullptr)
		fPreviewDisplay->Start();
	const bool now = toggle_panel(nullptr, container, nullptr, wanted, relayout);
	if (!now && fPreviewDisplay != nullptr)
		fPreviewDisplay->Stop();
	// The window bar is handed out as a counted reference and has to be released after use.
	if (eWindowBar_XI* bar = WindowBarXI()) {
		bar->SetImageByCommand("cmd_toggle_preview", now ? "preview_on.png" : "preview_off.png");
		bar->Release();
	}
	return now;
}

bool qomWindowGlass::ToggleStats(int32_t wanted)
{
	return toggle_panel("qom_stats_container", nullptr, nullptr, wanted, true);
}

bool qomWindowGlass::ToggleLayerHelpers(int32_t wanted)
{
	const bool now = toggle_panel("qom_live_layers", nullptr, nullptr, wanted, true);
	// Follows the result for the live layers and not the wanted value. With -1 each group would
	// flip by itself, and two that had come apart would stay apart.
	toggle_panel("qom_preview_layers", nullptr, nullptr, now ? 1 : 0, true);
	return now;
}

bool qomWindowGlass::ToggleMasterAudio(int32_t wanted)
{
	const bool now = toggle_panel("qom_master_audio_group", nullptr, nullptr, wanted, true);
	// Runs even if the panel didn't change, so the meters are bound according to what is really
	// shown.
	BindMasterMeters(now);
	return now;
}

bool qomWindowGlass::ToggleShotList(int32_t wanted, bool relayout)
{
	// Of the toggles here this one alone names a splitter, so only it changes the window's size
	// and remembers the splitter's place.
	return toggle_panel("gui_qom_layer_area", nullptr, "qom_main_splitter", wanted, relayout);
}

// The toggle commands store the new layout in the state record.
bool qomWindowGlass::toggle_command(const char* command)
{
	// Each toggle is called with -1 to flip and returns the new state for the record. The shot
	// list is negated because the record holds "hidden".
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	if (is_layout_command(command, "cmd_toggle_preview"))
		state.SetPreviewShown(TogglePreview(-1, true));
	else if (is_layout_command(command, "cmd_toggle_stats"))
		state.SetStatsShown(ToggleStats(-1));
	else if (is_layout_command(command, "cmd_toggle_layer_helpers"))
		state.SetLayerHelpersShown(ToggleLayerHelpers(-1));
	else if (is_layout_command(command, "cmd_toggle_master_audio"))
		state.SetMasterAudioShown(ToggleMasterAudio(-1));
	else if (is_layout_command(command, "cmd_toggle_qomshot"))
		state.SetShotListHidden(!ToggleShotList(-1, true));
	else
		return false;
	// Reached only when a command matched; an unknown one has returned false without dirtying the
	// document.
	GetDocument()->SetDirty(true);
	return true;
}

// The button's values are read under the view lock, which is let go
// before the theater is changed.
bool qomWindowGlass::set_layer_visibility(const zRecord& message)
{
	zRecord values;
	LockRead();
	if (eView* view = ViewByID(message.RecordID()))
		values.Copy(*view, false, false);
	UnlockRead();
	// A button without a layer value gets 3, the normal layer. Values 1 to 5 pick from the table,
	// so 1 is 'text' and 5 is 'audi', and anything outside that range also becomes 'norm'.
	const int32_t index = values.AsInt32("layer", 3);
	const uint32_t code = index >= 1 && index <= 5 ? kLayerCodes[index - 1] : 'norm';
	// A button without a "live" value acts on the preview.
	const int32_t place = values.AsInt32("live", 0) != 0 ? qoActions::kPlaceLive : qoActions::kPlacePreview;
	Session()->Actions()->SetLayerVisible(code, values.AsBool(kRukValue, true), place);
	return true;
}

void qomWindowGlass::ChangeAspectRatio(uint32_t code)
{
	qoActions* actions = Session()->Actions();
	// Outputs that are still starting block the change as much as running ones. Without actions
	// there are no outputs to ask about, and the change goes ahead.
	if (actions != nullptr && (actions->HasRunningOutputs() || actions->HasStartingOutputs())) {
		eDialogOptions options(0, "chg_aspect_ratio_while_output", "chg_aspect_ratio_while_output2");
		WindowModalAlert(options);
		return;
	}
	// Set first, because ApplyAspectRatio reads the ratio back from the document.
	GetDocument()->SetAspectRatioType(code);
	ApplyAspectRatio();
}

// Takes IDs, not accessors, so that callers can gather them under the model's lock and call this
// after releasing it. Each shot is retaken before its icon is asked for, and a shot without a
// source asset gets no icon request.
void qomWindowGlass::refit_shots(const std::vector<int32_t>& shots)
{
	qoDocument* document = GetDocument();
	qoAssetIconService* icons = Session()->AssetIconService();
	for (int32_t shotID : shots) {
		Session()->Actions()->RetakeShot(shotID);
		bShotAccessor shot(shotID, document->Theater(), roEventAccessor::kLockPerCall, nullptr);
		if (icons != nullptr && shot.SourceAsset() != 0)
			icons->RequestIcon(shot.SourceAsset());
	}
}

void qomWindowGlass::ApplyAspectRatio()
{
	qoDocument* document = GetDocument();
	bShotModel* live = document->LiveModel();
	const float ratio = document->AspectRatio();
	// Must be worked out before the live model is given the new ratio, or the two would always be
	// equal and no shot would be refitted.
	const bool changed = ratio != live->AspectRatio();
	if (Session()->EditorModel() != nullptr)
		Session()->EditorModel()->SetAspectRatio(ratio);
	live->SetAspectRatio(ratio);
	LockRead();
	eView* preview = ViewByID(fPreviewViewId);
	const bool previewShown = preview != nullptr && preview->IsVisible(false);
	UnlockRead();
	if (previewShown) {
		// Hiding the panel stops the preview display, so its model changes shape while nothing is
		// drawing it; showing it starts the display again. No relayout is asked for, as the panel
		// ends up where it was.
		TogglePreview(0, false);
		document->PreviewModel()->SetAspectRatio(ratio);
		TogglePreview(1, false);
	}
	if (changed) {
		std::vector<int32_t> shots;
		live->LockWrite();
		live->RefitMedia(-1);
		// The IDs are collected while the lock keeps the shot list steady, and a shot that can't
		// be read is left out.
		for (int32_t i = 0; i < live->ShotCount(); i++) {
			bShotAccessor shot;
			if (live->ShotAt(i, &shot) == 0)
				shots.push_back(shot.GetRecordID());
		}
		live->UnlockWrite();
		refit_shots(shots);
	}
	zString folder;
	// Done even if the ratio is unchanged, but only when the resource folder is found.
	if (eResources* resources = Resources(); resources != nullptr && resources->GetResourcePath(nullptr, &folder, false) == 0)
		Session()->RefreshSplashShot(folder.String());
	// Comes after the models have their new ratio, which the displays are to follow.
	if (changed) {
		if (fLiveDisplay != nullptr)
			fLiveDisplay->UpdateVideoSize();
		if (fPreviewDisplay != nullptr)
			fPreviewDisplay->UpdateVideoSize();
	}
}

// Only looks the code up and changes nothing; 0 stands for a command that is not in the table.
uint32_t qomWindowGlass::aspect_code(const char* command)
{
	for (const AspectCommand& entry : kAspectCommands)
		if (is_layout_command(command, entry.command))
			return entry.code;
	return 0;
}

// Leaves handled untouched when nothing matches, so the caller has to set it to false first. It
// becomes true even if ChangeAspectRatio refused because of an output.
void qomWindowGlass::aspect_ratio_command(const char* command, bool* handled)
{
	for (const AspectCommand& entry : kAspectCommands) {
		if (is_layout_command(command, entry.command)) {
			ChangeAspectRatio(entry.code);
			*handled = true;
			return;
		}
	}
}

// Tries the commands in turn, partly through helpers that report whether the command was theirs.
// True means the command was recognised, even if a missing application interface left nothing to
// do; false leaves it to the caller.
bool qomWindowGlass::HandleCommand(const char* command)
{
	if (command == nullptr || GetDocument() == nullptr)
		return false;
	qoDocument* document = GetDocument();
	qoAppInterface* app = Session()->AppInterface();
	if (master_audio_command(command))
		return true;
	if (is_layout_command(command, "cmd_ask_user_to_open_tutorial")) {
		// Without an application interface the user's earlier choice can't be read, and the
		// tutorial is offered.
		if (app == nullptr || !app->GetDialogCheckbox("dont_offer_tutorial")) {
			eDialogOptions options(kAlertTutorial, "tutorial_alert_message", "tutorial_alert_message2");
			options.buttons[0] = "tutorial_alert_run_it";
			options.buttons[1] = "tutorial_alert_dont_run";
			options.showAgainTitle = "dialog_do_not_offer_again";
			WindowModalAlert(options);
		}
		return true;
	}
	if (is_layout_command(command, "cmd_aspect_ratio_changed")) {
		ApplyAspectRatio();
		return true;
	}
	// Two commands lead to the text layer, so the table is searched by command and not by layer.
	static const struct {
		const char* command;
		uint32_t layer;
	} kLayerWindows[] = {{"cmd_open_text_layer", 'text'}, {"cmd_new_layer_window", 'text'},
		{"cmd_open_fore_layer", 'over'}, {"cmd_open_norm_layer", 'norm'}, {"cmd_open_back_layer", 'undr'},
		{"cmd_open_audio_layer", 'audi'}};
	for (const auto& entry : kLayerWindows) {
		if (is_layout_command(command, entry.command)) {
			if (app != nullptr)
				app->OpenLayerWindow(Session(), entry.layer, nullptr);
			return true;
		}
	}
	if (is_layout_command(command, "cmd_set_document_not_dirty")) {
		document->SetDirty(false);
		return true;
	}
	if (is_layout_command(command, "cmd_open_camera_alias_selector") || is_layout_command(command, "cmd_open_media_alias_selector")) {
		if (app != nullptr) {
			if (is_layout_command(command, "cmd_open_camera_alias_selector"))
				app->OpenCameraAliasSelector(Session());
			else
				app->OpenMediaAliasSelector(Session());
		}
		return true;
	}
	if (is_layout_command(command, "cmd_save_as")) {
		ask_save_as();
		return true;
	}
	bool handled = false;
	aspect_ratio_command(command, &handled);
	if (handled)
		return true;
	if (is_layout_command(command, "cmd_save")) {
		save();
		return true;
	}
	if (is_layout_command(command, "cmd_play_all") || is_layout_command(command, "cmd_pause_all")) {
		qoClockController* clocks = Session()->ClockController();
		qoseMediaControl control(document->LiveModel(), clocks != nullptr ? clocks->CurrentClock() : nullptr,
			qoseMediaControl::kVideo | qoseMediaControl::kAudio);
		if (is_layout_command(command, "cmd_play_all"))
			control.PlayAll();
		else
			control.PauseAll();
		return true;
	}
	if (is_layout_command(command, "cmd_next_marker") || is_layout_command(command, "cmd_prev_marker")) {
		qoClockController* clocks = Session()->ClockController();
		// The second argument is the direction: true for the next marker, false for the previous
		// one.
		if (clocks != nullptr)
			document->LiveModel()->JumpToMarker(clocks->CurrentTime(), is_layout_command(command, "cmd_next_marker"));
		return true;
	}
	if (is_layout_command(command, "cmd_undo"))
		return true;
	// The order matters only if both knew a command: the toggles see just what the transitions
	// have declined.
	if (transition_command(command) || toggle_command(command))
		return true;
	if (is_layout_command(command, "cmd_qom_layer_splitter_bar")) {
		document->SetDirty(true);
		return true;
	}
	if (is_layout_command(command, "cmd_toggle_autolive")) {
		document->SetAutoLive(!document->IsAutoLive());
		return true;
	}
	if (is_layout_command(command, "cmd_edit_transitions")) {
		if (app != nullptr)
			app->OpenTransitionWindow(Session(), fLiveDisplay != nullptr ? fLiveDisplay->GetTickerSet() : nullptr,
				WindowID(), nullptr);
		return true;
	}
	if (device_command(command))
		return true;
	if (is_layout_command(command, "cmd_import")) {
		if (eFilePanel* panel = FilePanel()) {
			// Cleared first so that the filter added next is the only one on offer.
			panel->EmptyFilters();
			panel->AddFilter("Media Files", "*");
			zRecord request;
			// This tag comes back with the answer, and handle_Default uses it to tell an import
			// from a save.
			eFilePanelRecord::SetWhat(request, kPanelImport);
			eFilePanelRecord::SetOptions(request, 1);
			panel->OpenFile(request, nullptr, nullptr, nullptr);
		}
		return true;
	}
	if (is_layout_command(command, "cmd_asset_mgr")) {
		OpenAssetManager(false);
		return true;
	}
	return false;
}

// Sorts messages by origin: answers from the file panels end here, while record changes are acted
// on and then still passed to the base class. A visibility button's command is checked after the
// tables, and it too ends here.
bool qomWindowGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	qoDocument* document = GetDocument();
	if (document == nullptr || message == nullptr)
		return qoSessionGlass::handle_Default(what, message, newValues, oldValues);
	const uint32_t type = eFilePanelRecord::GetType(*message);
	const uint32_t panel = eFilePanelRecord::GetWhat(*message);
	// An import panel that closed with any other answer falls through, whereas the save panel
	// below passes on every answer.
	if (panel == kPanelImport && type == eFilePanelRecord::kOpen) {
		import_answered(*message);
		return true;
	}
	if (panel == kPanelSave) {
		save_panel_answered(*message);
		return true;
	}
	const uint32_t table = message->AsUInt32(kVarTableID, 0);
	if (what == kRecordModified && newValues != nullptr) {
		if (table == document->AssetManager()->TableID()) {
			// Audio layer titles depend on asset names, so a rename refreshes them.
			if (newValues->ExistsID(kKeyName))
				UpdateAudioLayerTitles();
			// An asset whose own ratio changed affects just the shots that use it. They are
			// collected and refitted under the model's lock, and retaken once it is released, as
			// in ApplyAspectRatio.
			if (newValues->ExistsID(kKeyDeviceAspectRatio)) {
				std::vector<int32_t> shots;
				bShotModel* live = document->LiveModel();
				live->LockWrite();
				live->CollectShotsUsingAsset(zTable::Msg_RecordID(message), &shots);
				live->RefitMedia(zTable::Msg_RecordID(message));
				live->UnlockWrite();
				refit_shots(shots);
			}
		} else if (table == document->Table()->TableID()) {
			const int32_t record = zTable::Msg_RecordID(message);
			if (record == document->NameRecordId())
				update_title();
			if (record == document->DirtyRecordId() && Session()->AppInterface() != nullptr)
				Session()->AppInterface()->SetWindowAsDirty(WindowID(), document->IsDirty());
			if (record == document->RecordId(qoDocument::kVolume))
				ApplyMasterVolume(newValues->AsFloat(kRukValue, qoDocument::kDefaultVolume));
		} else {
			// A change in any table other than the assets' and the document's refreshes the audio
			// titles, whatever value it carried.
			UpdateAudioLayerTitles();
		}
	}
	// The empty default keeps the comparison valid for records that carry no command.
	if (newValues != nullptr && is_layout_command(newValues->AsCString(kRukCommand, ""), "cmd_qom_layer_vis"))
		return set_layer_visibility(*message);
	return qoSessionGlass::handle_Default(what, message, newValues, oldValues);
}
