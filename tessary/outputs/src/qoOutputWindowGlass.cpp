/*
 * Runs the window that edits a document's list of outputs. The outputs are loaded into the
 * window's own fOutputs, and the selected one is shown by a preset popup and a destination page
 * that suits the preset's format. DataToScreen fills these from the selected record, and
 * ScreenToData writes the page's settings back to it. The document is changed only when the window
 * is saved. Changes to the shared export presets arrive as notifications in handle_Default, which
 * renews the popup, the page and the grid.
 */
#include "qoOutputWindowGlass.h"

#include <cstring>

#include "bAppInterface.h"
#include "bExportPresets.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bOutputLists.h"
#include "bOutputManager.h"
#include "eDialogOptions.h"
#include "ePhoenix.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoOutputWindowText.h"
#include "qoSilentHTTPSession.h"
#include "zFormat.h"
#include "zObserverHandler.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zTable.h"

namespace {

constexpr const char* kGrid = "output_advanced_grid";
constexpr const char* kWindowPresetPopup = "encoder_preset";
constexpr const char* kActionPopup = "enc_action_button";
constexpr const char* kRemoveButton = "loc_rm_button";
constexpr const char* kContainer = "destination_container";
constexpr const char* kPresetSummary = "export_preset_summary";
constexpr const char* kNoSoundView = "output_no_sound";
constexpr const char* kWindowGUI = "/app/gui/*[@name='output_gui']";
constexpr const char* kNoOutputGUI = "/app/gui/*[@name='output_no_output']";
constexpr const char* kLastSelectedRow = "last_selected_row";
constexpr const char* kWindowEncoderFormat = "format";
constexpr zVarID kWindowMenuTitle = 'titl';
// Message the window posts to itself, so that the alert about a missing preset comes after the row
// has been shown.
constexpr uint32_t kShowMissingPreset = 'qoNP';

// The annotation views and the keys they show.
struct AnnotationView {
	const char* view;
	zVarID key;
};
constexpr AnnotationView kAnnotationViews[] = {
	{"output_annote_title", kMoOutTitle},
	{"output_annote_author", kMoOutAuthor},
	{"output_annote_copyright", kMoOutCopyright},
	{"output_annote_info", kMoOutInfo},
};

// Makes a new record that the menu it is added to takes over. An item without a command, such as
// the "---" separator, gets empty command text and no send flag.
zRecord* window_menu_item(const char* title, const char* command)
{
	auto* item = new zRecord;
	item->SetCString(kWindowMenuTitle, title);
	item->SetCString(kRukCommand, command != nullptr ? command : "");
	if (command != nullptr && command[0] != '\0')
		item->SetBool(kRukMenuItemSendsOnlyCommand, true);
	return item;
}

// The pointer stays good only until the next call on the same thread, which overwrites the text.
// It has the form of a plain callback so that refresh_summary can pass it on.
const char* localized_text(const char* key)
{
	thread_local zString text;
	text = bGuiHooks::Current().Lookup(key);
	return text.String();
}

}  // namespace

// fSelection is built from *fListSource, so the class must declare the source first: members are
// initialised in the order of declaration, not of this list.
qoOutputWindowGlass::qoOutputWindowGlass(bAppInterface& owner, qoDocumentSession* session, int32_t jobType,
	bool addOutput, const qoOutputWindowSettings& settings)
	: qoSessionGlass(owner.GetPurse(), session),
	  fOwner(owner),
	  fSettings(settings),
	  fOpenedForJobType(jobType),
	  fAddOutput(addOutput),
	  fListSource(std::make_unique<qoOutputListSource>(fOutputs)),
	  fSelection(std::make_unique<qoOutputGridTarget>(*fListSource))
{
}

qoOutputWindowGlass::~qoOutputWindowGlass()
{
	// Zero means InstallHandlers never began observing, so there is nothing to stop.
	if (fObserverID != 0) {
		bExportPresets& presets = bExportPresets::Default();
		presets.LockWrite();
		presets.StopObserving(fObserverID, presets.PresetRootID(), zTable::kAnyVariable);
		presets.UnlockWrite();
	}
	// A request still running must not reply to a window that is gone.
	if (fStreamKeyRequest)
		fStreamKeyRequest->Stop();
	// The interface was obtained from the movie, so it is let go before the movie.
	fExportGUI.Reset();
	fDestinationMovie.Reset();
}

// Fails without a phoenix, a session or a resource path, and when the descriptions cannot be
// loaded. Otherwise it returns what opening the window gives.
int32_t qoOutputWindowGlass::Open(bAppInterface& owner, const char* resources, qoDocumentSession* session,
	int32_t jobType, bool addOutput, const qoOutputWindowSettings& settings)
{
	ePhoenix* phoenix = owner.GetPhoenix();
	if (phoenix == nullptr || session == nullptr || resources == nullptr)
		return zerr_failed;
	// The descriptions are loaded the first time only: a later load would
	// be hidden by the first anyway.
	zRecord* description = phoenix->BorrowDNA(zString(kWindowGUI));
	const bool loaded = description != nullptr;
	phoenix->ReturnDNA(&description);
	if (!loaded) {
		zString path;
		path.sprintf("%s/export_gui.xml", resources);
		if (phoenix->Load(path, nullptr) < 0)
			return zerr_failed;
	}
	return owner.OpenWindowForGlass("output_window", "output_gui",
		new qoOutputWindowGlass(owner, session, jobType, addOutput, settings), 0);
}

void qoOutputWindowGlass::GetWindowInformation(zRecord& info)
{
	info.SetUInt32(kRukWindowClass, kWindowClass);
	info.SetInt32(kLastSelectedRow, fListSource->SelectedRow());
}

void qoOutputWindowGlass::SetWindowInformation(const zRecord& info)
{
	const int32_t row = info.AsInt32(kLastSelectedRow, -1);
	// The remembered row counts only when load_outputs settled on none. A row past the end is
	// brought back by SelectRow.
	if (fInitialRow == -1 && row >= 0)
		SelectRow(row);
}

// Warns when outputs are already running as the window appears. The alert has no cancel button and
// its answer changes nothing.
void qoOutputWindowGlass::WindowShown(bool shown)
{
	if (shown && fSession != nullptr && fSession->Actions() != nullptr && fSession->Actions()->HasRunningOutputs())
		alert(0, "warn_chg_broadcast_settings", "warn_chg_broadcast_settings2", false);
}

// The order matters: the outputs are loaded before the grid gets its source, and the preset menu
// must exist before DataToScreen looks the row's preset up in it. Observing the presets starts
// last, when the views that a notification refreshes are ready.
void qoOutputWindowGlass::InstallHandlers()
{
	load_outputs();
	if (eView* grid = ViewFindByName(kGrid)) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridList_XI", &found) == 0 && found != nullptr) {
			// fGrid takes over the reference that QueryInterface returned; RemoveHandlers gives it
			// up.
			fGrid.Reset(static_cast<ewGridList_XI*>(found));
			fGrid->SetDataSource(*Purse(), fListSource.get());
		}
	}
	fill_preset_popup();
	AddViewHandler(new zObserverRouterFunctor<qoOutputWindowGlass>(this, &qoOutputWindowGlass::selection_changed),
		kGrid, kRukSelectionChanged);
	AddViewHandler(new zObserverRouterFunctor<qoOutputWindowGlass>(this, &qoOutputWindowGlass::preset_chosen),
		kWindowPresetPopup, kRukCommand);
	DataToScreen();
	SelectRow(fInitialRow < 0 ? 0 : fInitialRow);
	show_sound_notice();
	// Kept so that the destructor can stop observing under the same ID.
	fObserverID = SashObserverID();
	bExportPresets& presets = bExportPresets::Default();
	presets.LockWrite();
	presets.Observe(fObserverID, presets.PresetRootID(), zTable::kAnyVariable);
	presets.UnlockWrite();
}

// Without a sound device every output's sound track carries silence: the
// window says so once, beside its buttons.
void qoOutputWindowGlass::show_sound_notice()
{
	qoAppInterface* app = fSession->AppInterface();
	if (app == nullptr || app->HasSoundDevice())
		return;
	LockWrite();
	if (eView* notice = ViewFindByName(kNoSoundView)) {
		notice->SetVisibility(true);
		notice->ForceReLayout(0, 0);
	}
	UnlockWrite();
}

// From here on the destination page shown is the window's: its view tree
// and sash free it (the sash may be removing the page's glass's handlers
// right after these). The grid lets go of the source before the glass
// goes.
void qoOutputWindowGlass::RemoveHandlers()
{
	fDestinationGlass = nullptr;
	fNoOutputTitle = nullptr;
	if (fGrid) {
		fGrid->SetDataSource(*Purse(), nullptr);
		fGrid.Reset();
	}
}

// An advanced output list is taken as it is; failing that, a simple output preset is converted
// into the list. With neither, the list starts empty and a default output is added below.
void qoOutputWindowGlass::load_outputs()
{
	qoDocument* document = GetDocument();
	if (document != nullptr && document->HasAdvancedOutput()) {
		document->GetAdvancedOutput(fOutputs);
		document->GetOutputAnnotations(fAnnotations);
	} else if (document != nullptr && document->HasOutputPreset()) {
		add_simple_output(*document, fOutputs, fAnnotations);
	}
	fOutputs.SetCString(kVarXMLTag, "output_list");
	if (fAddOutput) {
		add_output();
		// add_output puts the new one at the end. If it could not be made and the list is empty,
		// this is -1.
		fInitialRow = fOutputs.ChildCount() - 1;
	} else {
		fInitialRow = row_for_job(fOpenedForJobType);
	}
}

// The row of the first output of the job's kind: a broadcast's first
// network stream, a recording's first file, one made with the job's
// defaults when there is none. A job of another kind has no row of its
// own while there are outputs: -1.
int32_t qoOutputWindowGlass::row_for_job(int32_t jobType)
{
	const bool ofKind = jobType == qoActions::kJobBroadcast || jobType == qoActions::kJobRecording;
	if (!ofKind && fOutputs.ChildCount() > 0)
		return -1;
	const int32_t type = qoActions::OutputTypeOfJob(jobType);
	for (int32_t row = 0; row < fOutputs.ChildCount(); row++) {
		if (moOutputAccessor(*fOutputs.Child(uint32_t(row))).OutputType() == type)
			return row;
	}
	// So looking for a row can lengthen the list; callers that keep a row count must read it
	// again.
	return add_default_output(jobType) ? fOutputs.ChildCount() - 1 : -1;
}

const char* qoOutputWindowGlass::ShowJobCommand(int32_t jobType)
{
	return jobType == qoActions::kJobBroadcast ? kShowBroadcastCommand : kShowRecordingCommand;
}

// Duplicates the selected output, or makes a default one for the job when nothing is selected.
void qoOutputWindowGlass::add_output()
{
	const zRecord* selected = fListSource->SelectedRecord();
	if (selected == nullptr) {
		add_default_output(fOpenedForJobType);
		return;
	}
	auto output = std::make_unique<zRecord>();
	output->Copy(*selected, true, false);
	// The copy brought the original's ID along, and two outputs with one ID could not be told
	// apart.
	output->SetUInt32(kKeyUniqueID, next_unique_id());
	fOutputs.AddChild(output.release());
}

// Picks the preset from the popup if it exists, else from the last output, else leaves the choice
// to the defaults. While load_outputs runs the popup is not filled yet, so the last output
// decides. Returns false and adds nothing when the settings cannot be made.
bool qoOutputWindowGlass::add_default_output(int32_t jobType)
{
	zString preset;
	const zRecord* last = fOutputs.ChildCount() > 0 ? fOutputs.Child(uint32_t(fOutputs.ChildCount() - 1)) : nullptr;
	if (fPresetPopupID != 0)
		preset = popup_preset();
	else if (last != nullptr && moOutputAccessor(*last).PresetName() != nullptr)
		preset = moOutputAccessor(*last).PresetName();
	// Every job other than a broadcast gets the recording defaults.
	const mo_output mode = jobType == qoActions::kJobBroadcast ? kMoExportModeBroadcast : kMoExportModeRecording;
	auto output = std::make_unique<zRecord>();
	if (default_destination_settings(*output, bExportPresets::Default(), mode,
			preset.Length() != 0 ? preset.String() : nullptr) != 0)
		return false;
	output->SetUInt32(kKeyUniqueID, next_unique_id());
	fOutputs.AddChild(output.release());
	return true;
}

// One more than the largest ID in the list: 3 and 7 give 8, an empty list gives 1. Zero is never
// handed out by ordinary counting, because it is read as "no ID".
uint32_t qoOutputWindowGlass::next_unique_id() const
{
	uint32_t largest = 0;
	for (const zRecord* output : fOutputs.Children())
		largest = std::max(largest, output->AsUInt32(kKeyUniqueID, 0));
	return largest + 1;
}

// Null when no output carries the ID.
zRecord* qoOutputWindowGlass::output_by_id(uint32_t uniqueID)
{
	zRecord* found = nullptr;
	for (zRecord* output : fOutputs.Children()) {
		if (output->AsUInt32(kKeyUniqueID, 0) == uniqueID)
			found = output;
	}
	return found;
}

// Rebuilds the menu from the present presets. This does not keep the popup's choice, so a caller
// that refills it later has to put the choice back, as handle_Default does.
void qoOutputWindowGlass::fill_preset_popup()
{
	fPresetMenu.MakeEmpty();
	bExportPresets::Default().BuildPresetMenu(fPresetMenu, nullptr, bPresetTitles::kNames);
	fPresetMenu.AddChild(window_menu_item("---", nullptr));
	fPresetMenu.AddChild(window_menu_item("edit_dots", kEditEncoderCommand));
	fPresetPopupID = Init_Popup(kWindowPresetPopup, fPresetMenu);
}

zString qoOutputWindowGlass::popup_preset()
{
	LockRead();
	zString preset(ScreenToData_PopupCmd(fPresetPopupID, fPresetMenu, ""));
	UnlockRead();
	// The edit item is a command, not a preset, so it counts as no choice.
	if (same(preset, kEditEncoderCommand))
		preset = "";
	return preset;
}

// Limits the row to the list: 5 of three outputs becomes 2, and any row of an empty list becomes
// -1, which selects nothing. The selection is changed first because the page, the menus and the
// buttons are all derived from it.
void qoOutputWindowGlass::SelectRow(int32_t row)
{
	if (row >= fOutputs.ChildCount())
		row = fOutputs.ChildCount() - 1;
	fListSource->Select_DeselectAll();
	if (row >= 0)
		fListSource->Select_Row(row, true);
	DataToScreen();
	rebuild_action_popup();
	update_buttons();
	reload_grid();
}

// The grid has already changed the selection here, so only the views that depend on it are brought
// up to date.
bool qoOutputWindowGlass::selection_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	DataToScreen();
	rebuild_action_popup();
	update_buttons();
	return true;
}

bool qoOutputWindowGlass::preset_chosen(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	const char* command = newValues != nullptr ? newValues->AsCString(kRukCommand, nullptr) : nullptr;
	if (command == nullptr || command[0] == '\0')
		return false;
	if (same(command, kEditEncoderCommand)) {
		// The item is a command: the popup goes back to the preset.
		zString preset;
		zRecord output;
		// The record still holds the preset from before the edit item was picked.
		if (fSelection->GetOutput(preset, output)) {
			LockWrite();
			DataToScreen_PopupByCmd(fPresetPopupID, fPresetMenu, preset);
			UnlockWrite();
		}
		return false;  // on to HandleCommand
	}
	// The page must fit the new preset before SettingsChanged reads it back into the selected
	// output.
	show_destination(command);
	SettingsChanged();
	if (fExportGUI)
		fExportGUI->DestinationEncoderPresetChanged();
	return true;
}

// Shows the destination page for the preset's format. Presets of one format share a page, so
// switching between them only renews the summary. An unknown preset or a format without an export
// interface leaves the present page in place.
void qoOutputWindowGlass::show_destination(const char* preset)
{
	eView* container = ViewFindByName(kContainer);
	zRecord encoder;
	if (container == nullptr || bExportPresets::Default().GetPreset(preset, &encoder, nullptr) < 0)
		return;
	const zString format(encoder.AsCString(kWindowEncoderFormat, ""));
	if (fExportGUI && same(format, fDestinationFormat)) {
		refresh_summary();
		return;
	}
	xRef<moMovie> movie;
	moXIExportGUI* gui = nullptr;
	if (moFiles::CreateMovieWithName(movie.Out(), format) < 0 || !movie
		|| movie->QueryInterface(kmoXIExportGUI, reinterpret_cast<void**>(&gui)) < 0 || gui == nullptr)
		return;
	// Waits until the new interface is in hand, so that a failure above costs nothing. It also
	// clears the movie and format fields, so they are set after it.
	remove_destination();
	fExportGUI.Reset(gui);
	fDestinationMovie = std::move(movie);
	fDestinationFormat = format;
	ePhoenix* phoenix = fOwner.GetPhoenix();
	if (phoenix != nullptr && fExportGUI->HasDestinationGUI()) {
		eGlass* glass = nullptr;
		if (fExportGUI->GetDestinationGUI(*phoenix, *Purse(), *container, *this, kDestinationMode, nullptr, &glass) == 0
			&& glass != nullptr) {
			EmbedGlass(glass);
			// Remembered so that remove_destination can take the glass out and delete it.
			fDestinationGlass = glass;
		}
		// A new page starts from the output edited, so that reading the page
		// back (a preset of another format chosen) keeps its destination.
		zString ignored;
		zRecord output;
		if (fSelection->GetOutput(ignored, output) && !output.IsEmpty())
			fExportGUI->ChangeDestinationSettings(output);
		LockWrite();
		container->ForceReLayout(0, 0);
		UnlockWrite();
	}
	refresh_summary();
}

// Empties the container and forgets the page, its interface and its format. It can be called when
// nothing is shown.
void qoOutputWindowGlass::remove_destination()
{
	eView* container = OwnerSash() != nullptr ? ViewFindByName(kContainer) : nullptr;
	if (fDestinationGlass != nullptr) {
		// RemoveGlass gives the glass back for deletion. It goes before the views it works on are
		// destroyed.
		delete RemoveGlass(fDestinationGlass);
		fDestinationGlass = nullptr;
	}
	if (container != nullptr) {
		LockWrite();
		// Takes the first child until none is left; each removal moves the next one to index 0.
		while (container->ChildViewCount() > 0) {
			eView* view = container->ChildView(0);
			view->DetachFromWindow();
			container->RemoveChildPtr(view);
			delete view;
		}
		UnlockWrite();
	}
	// The title was one of the children just deleted, so only the pointer needs clearing.
	fNoOutputTitle = nullptr;
	fExportGUI.Reset();
	fDestinationMovie.Reset();
	fDestinationFormat = "";
}

void qoOutputWindowGlass::show_no_output()
{
	remove_destination();
	eView* container = ViewFindByName(kContainer);
	ePhoenix* phoenix = fOwner.GetPhoenix();
	eView* title = nullptr;
	if (container == nullptr || phoenix == nullptr || phoenix->NewGUI(*Purse(), zString(kNoOutputGUI), &title) < 0) {
		// Null if the title was never made, and deleting null does nothing.
		delete title;
		return;
	}
	LockWrite();
	container->AddChildView(title);
	title->AttachToWindow();
	container->ForceReLayout(0, 0);
	UnlockWrite();
	// The container's tree holds the view now; this pointer only tells that the title is showing.
	fNoOutputTitle = title;
}

void qoOutputWindowGlass::refresh_summary()
{
	eView* summary = ViewFindByName(kPresetSummary);
	if (summary == nullptr || !fExportGUI)
		return;
	zRecord encoder;
	zString text;
	// The summary follows the popup, which may already be ahead of the preset stored in the
	// record.
	const zString preset = popup_preset();
	if (bExportPresets::Default().GetPreset(preset, &encoder, nullptr) < 0
		|| fExportGUI->GetDestinationSummary(encoder, text, localized_text) < 0)
		return;
	const zString title = localised_format("enc_encode_as_fmt", {text.String()});
	LockWrite();
	summary->SetCString(kWindowMenuTitle, title, kNotifyAlways);
	UnlockWrite();
}

void qoOutputWindowGlass::annotations_to_screen()
{
	LockWrite();
	for (const AnnotationView& each : kAnnotationViews)
		DataToScreen_Text(ViewIDByName(each.view), fAnnotations.AsCString(each.key, ""));
	UnlockWrite();
}

void qoOutputWindowGlass::annotations_from_screen()
{
	LockRead();
	for (const AnnotationView& each : kAnnotationViews) {
		const int32_t id = ViewIDByName(each.view);
		// Without its view an annotation keeps the value it had, instead of being replaced by
		// empty text.
		if (id != 0)
			fAnnotations.SetCString(each.key, ScreenToData_Text(id, ""));
	}
	UnlockRead();
}

// Shows the selected record, or the "no output" title when there is none. A preset that is no
// longer in the menu is replaced in the record by the popup's first item, and the user is told
// about it afterwards.
void qoOutputWindowGlass::DataToScreen()
{
	annotations_to_screen();
	zString preset;
	zRecord output;
	if (!fSelection->GetOutput(preset, output)) {
		show_no_output();
		return;
	}
	// Keeps the stored name for the alert, since preset is overwritten below.
	const zString missing(preset);
	// An output without a preset name also counts as not listed, but it leads to no alert.
	const bool listed = [&] {
		for (const zRecord* item : fPresetMenu.Children()) {
			if (preset.Length() != 0 && same(item->AsCString(kRukCommand, nullptr), preset))
				return true;
		}
		return false;
	}();
	LockWrite();
	if (listed)
		DataToScreen_PopupByCmd(fPresetPopupID, fPresetMenu, preset);
	else
		DataToScreen_Popup(fPresetPopupID, 0);
	UnlockWrite();
	if (!listed) {
		// The row takes the preset shown in its place, as the alert says,
		// so that the alert comes once.
		preset = popup_preset();
		moOutputAccessor(output).SetPresetName(preset);
		fSelection->SetOutput(preset, output);
	}
	if (!listed && missing.Length() != 0) {
		// A preset of the studio's own is named by its text, one of the
		// operator's by its name.
		const zString title = bGuiHooks::Current().Lookup(missing.String());
		const zString text = localised_format("encoder_preset_not_found", {title.String()});
		// The same text means this alert is already on its way, so it is not posted twice.
		if (!same(text, fMissingPresetText)) {
			fMissingPresetText = text;
			// Asked once the window has shown the output, as a command.
			auto* later = new zRecord;
			later->SetUInt32(kVarWhat, kShowMissingPreset);
			zObserverHandler::PostNotification(SashObserverID(), later);
		}
	}
	// show_destination can return early and would then leave the title standing.
	if (fNoOutputTitle != nullptr)
		remove_destination();
	show_destination(popup_preset());
	// Needed even when the page was kept, because it still shows the row selected before.
	if (!output.IsEmpty() && fExportGUI)
		fExportGUI->ChangeDestinationSettings(output);
}

// Writes the popup's preset and the page's settings to the selected output. Without a preset, or
// when the page gives no settings, the record stays as it is.
void qoOutputWindowGlass::ScreenToData()
{
	const zString preset = popup_preset();
	if (preset.Length() != 0) {
		show_destination(preset);
		zRecord edited;
		if (fExportGUI && fExportGUI->GetDestinationSettings(edited) == 0) {
			// SetOutput replaces the whole record, so an ID the page did not return has to be put
			// back. If the row has ID 4 and the page returns none, the row stays 4; a row without
			// an ID gets a new one.
			if (edited.AsUInt32(kKeyUniqueID, 0) == 0) {
				zString ignored;
				zRecord current;
				const uint32_t id = fSelection->GetOutput(ignored, current) ? current.AsUInt32(kKeyUniqueID, 0) : 0;
				edited.SetUInt32(kKeyUniqueID, id != 0 ? id : next_unique_id());
			}
			fSelection->SetOutput(preset, edited);
		}
	}
	// The entries depend on the transport, which the page may have just changed.
	rebuild_action_popup();
}

// The first entries depend on the selected output's transport. The reference movie entry looks at
// the whole list instead and needs one enabled RTSP announce output, selected or not.
void qoOutputWindowGlass::rebuild_action_popup()
{
	fActionMenu.MakeEmpty();
	zString preset;
	zRecord selected;
	if (fSelection->GetOutput(preset, selected)) {
		const moOutputAccessor output(selected);
		const int32_t transport = output.StreamingTransport();
		if (output.OutputType() == kMoOutputNetworkStream && output.IsRTSPAnnounceTransport()) {
			fActionMenu.AddChild(window_menu_item("open_in_quicktime_player", "cmd_open_in_qt_player"));
			fActionMenu.AddChild(window_menu_item("enc_save_movie", "cmd_save_rtsp_movie"));
		} else if (output.OutputType() == kMoOutputNetworkStream
			&& (transport == kMoTransportUnicast || transport == kMoTransportMulticast)) {
			fActionMenu.AddChild(window_menu_item("enc_save_sdp", "cmd_save_sdp"));
		}
	}
	for (const zRecord* each : fOutputs.Children()) {
		const moOutputAccessor output(*each);
		if (output.OutputEnabled() && output.IsRTSPAnnounceTransport()) {
			// A separator is wanted only when there are entries above it.
			if (fActionMenu.ChildCount() > 0)
				fActionMenu.AddChild(window_menu_item("---", nullptr));
			fActionMenu.AddChild(window_menu_item("enc_save_reference_movie", "cmd_save_reference_movie"));
			break;
		}
	}
	// The popup is never left empty: a dimmed entry says that there is nothing to do.
	if (fActionMenu.ChildCount() == 0) {
		zRecord* none = window_menu_item("no_actions", nullptr);
		none->SetBool(kRukDimmed, true);
		fActionMenu.AddChild(none);
	}
	fActionPopupID = Init_Popup(kActionPopup, fActionMenu);
}

void qoOutputWindowGlass::update_buttons()
{
	// With no row selected, the remove button and both popups have nothing to act on and are
	// ghosted.
	const bool none = fListSource->SelectedRecord() == nullptr;
	LockWrite();
	for (const char* name : {kRemoveButton, kActionPopup, kWindowPresetPopup})
		DataToScreen_Ghost(ViewIDByName(name), none);
	UnlockWrite();
}

void qoOutputWindowGlass::reload_grid()
{
	if (fGrid)
		fGrid->Reload();
}

// Saves the page to the record first, so that the grid, which reads the records, reloads with the
// new values.
void qoOutputWindowGlass::SettingsChanged()
{
	if (fSelection->CanEdit())
		ScreenToData();
	reload_grid();
}

int32_t qoOutputWindowGlass::GetEncoderPreset(zRecord& out)
{
	const zString preset = popup_preset();
	// The popup shows no preset, so there is nothing to look up.
	if (preset.Length() == 0)
		return zerr_failed;
	return bExportPresets::Default().GetPreset(preset, &out, nullptr);
}

int32_t qoOutputWindowGlass::SaveSDPFile(const zRecord& output, const char* path)
{
	// Fetches the texts as they stand on screen, so that the file has the latest annotations
	// without the window being saved.
	annotations_from_screen();
	return bExportPresets::Default().SaveSDPFile(popup_preset(), output, &fAnnotations, path);
}

int32_t qoOutputWindowGlass::SaveRTSPReferenceMovie(const zRecord& output, const char* path)
{
	const moOutputAccessor accessor(output);
	zString url;
	// Only a network stream whose address can be built has something for the movie to point to.
	if (accessor.OutputType() != kMoOutputNetworkStream || create_url_string(accessor, url) < 0)
		return zerr_failed;
	moXIQuickTimeUtils* utils = nullptr;
	if (moFiles::QueryInterface(kmoXIQuickTimeUtils, reinterpret_cast<void**>(&utils)) < 0 || utils == nullptr)
		return zerr_failed;
	// Releases the interface when the method returns.
	xRef<moXIQuickTimeUtils> hold(utils);
	moMediaRecord video;
	// The video track is optional: without one in the preset, the writer is given null.
	const bool hasVideo = bExportPresets::Default().GetPresetTrack(popup_preset(), kMoTypeVideo, video) == 0;
	annotations_from_screen();
	return utils->WriteReferenceMovie(path, url, &fAnnotations, hasVideo ? &video : nullptr);
}

int32_t qoOutputWindowGlass::ShowHelp(const char* book, const char* page)
{
	return fOwner.OpenDocumentation(book, page);
}

int32_t qoOutputWindowGlass::NumberedFileName(const char* path, int32_t* counter, zString& out)
{
	return next_free_file_name(path, counter, out);
}

// Sorts the messages sent to this window: its own posted alert, the replies to its requests, the
// answers of the save panels and the changes in the preset table. What is left goes to the base
// class.
bool qoOutputWindowGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	if (message == nullptr)
		return qoSessionGlass::handle_Default(what, message, newValues, oldValues);
	if (what == kShowMissingPreset)
		return HandleCommand("cmd_show_no_preset_dialogue");
	if (what == kReplyService) {
		service_reply(*message);
		return true;
	}
	if (what == kReplyStreamKey) {
		stream_key_reply(*message);
		return true;
	}
	if (what == kSaveReferenceMovie || what == kSaveRTSPMovie || what == kSaveSDP) {
		saved(what, *message);
		return true;
	}
	bExportPresets& presets = bExportPresets::Default();
	// Records of other tables are sent with the same codes, so the table ID is compared as well.
	if ((what == kRecordModified || what == kRecordAdded)
		&& message->AsInt32(kVarTableID, 0) == int32_t(presets.TableID())) {
		// The menu lists presets, so it is refilled only when one was added or deleted, not for
		// each changed value.
		if (what == kRecordModified && newValues != nullptr
			&& (newValues->ExistsID(kKeyNewPreset) || newValues->ExistsID(kKeyDeletePreset))) {
			// Read before the refill, which would lose the choice.
			const zString current = popup_preset();
			fill_preset_popup();
			LockWrite();
			DataToScreen_PopupByCmd(fPresetPopupID, fPresetMenu, current);
			UnlockWrite();
		}
		if (fExportGUI)
			fExportGUI->DestinationEncoderPresetChanged();
		if (what == kRecordAdded) {
			refresh_summary();
			reload_grid();
		}
		return true;
	}
	return qoSessionGlass::handle_Default(what, message, newValues, oldValues);
}

bool qoOutputWindowGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	// A popup ID of 0 means the popup is not set up, and must not match a view that has no ID
	// either.
	if (fPresetPopupID == 0 || view.RecordID() != fPresetPopupID)
		return false;
	return bExportPresets::Default().DescribePreset(popup_preset(), text) == 0;
}

void qoOutputWindowGlass::WindowModalAlert_Response(int32_t question, int32_t button, bool)
{
	// These two alerts interrupted okay(); the first button means to save all the same. Any other
	// button leaves the window open, and the remaining questions only inform.
	if ((uint32_t(question) == kAskNotUnique || uint32_t(question) == kAskFirewall)
		&& button == eDialogOptions::kButtonFirst)
		save_and_close();
}

void qoOutputWindowGlass::WindowModalRequest_Response(int32_t question, int32_t button, const char* text)
{
	if (button != eDialogOptions::kButtonFirst)
		return;
	// The question number tells which prompt the password was typed into, and so which request to
	// start.
	if (uint32_t(question) == kAskServicePassword)
		request_service_address(text);
	else if (uint32_t(question) == kAskSitePassword)
		request_stream_key(text);
}
