/*
 * Runs a dialog in which the user picks an encoding preset, a recording path and the live camera.
 * InstallHandlers fills the views from the settings passed in, commands and the popup observer
 * react to the user, and BuildResultRecord reads path and preset back at the end. The popups hold
 * only an index or a numbered command, so the menu and camera records are kept as members to
 * translate these back. A camera change takes effect at once through fServices and is not part of
 * the result.
 */
#include "qoServiceSettingsGlass.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "eDataGlass.h"
#include "eFilePanel.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoServiceVocabulary.h"
#include "qoServiceWindowServices.h"
#include "xRef.h"
#include "zObserverRouter.h"
#include "zTable.h"
#include "zXML.h"

namespace {

constexpr const char* kQualityPopup = "glimova_settings_popup";
constexpr const char* kDescriptionView = "glimova_settings_description";
constexpr const char* kPathView = "glimova_settings_path";
constexpr const char* kCameraPopup = "glimova_camera_popup";
constexpr const char* kStandardDescriptions = "glimova_preset_settings.xml";
constexpr const char* kProfessionalDescriptions = "glimova_preset_settings_pro.xml";
constexpr const char* kCameraCommand = "cmd_glimova_chg_cam_";
constexpr const char* kMicrophoneCommand = "cmd_glimova_chg_mic_";
constexpr const char* kUniqueID = "unique_id";
constexpr const char* kIcon = "icon";
constexpr const char* kName = "name";
constexpr const char* kDescription = "description";
constexpr const char* kPathWithoutView = "StreamRecording";
constexpr zVarID kSettingsTitle = 'titl';
constexpr zVarID kSourceUniqueID = 'runi';
constexpr uint32_t kAnyDepth = UINT32_MAX;
// Documents that are not professional are offered the first ten entries of kPresets, so the two HD
// presets must stay behind the SD ones.
constexpr int32_t kStandardPresetCount = 10;

bool is_settings_command(const char* command, const char* wanted)
{
	return std::strcmp(command, wanted) == 0;
}

bool starts_with(const char* text, const char* prefix)
{
	return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// The order here is the order in the popup. The unique ID is what the settings store, what the
// result returns and what the descriptions are searched by; the title is only shown.
const qoServiceSettingsGlass::Preset qoServiceSettingsGlass::kPresets[12] = {
	{"Lowest SD Quality 4:3", "cmd_glimova_lowest_sd_4_3", "glimova_encoder_lowest_sd_4_3",
		"glimova_settings_popup_lowest_sd_4_3.png"},
	{"Lowest SD Quality 16:9", "cmd_glimova_lowest_sd_16_9", "glimova_encoder_lowest_sd_16_9",
		"glimova_settings_popup_lowest_sd_16_9.png"},
	{"Basic SD Quality 4:3", "cmd_glimova_basic_sd_4_3", "glimova_encoder_basic_sd_4_3",
		"glimova_settings_popup_basic_sd_4_3.png"},
	{"Basic SD Quality 16:9", "cmd_glimova_basic_sd_16_9", "glimova_encoder_basic_sd_16_9",
		"glimova_settings_popup_basic_sd_16_9.png"},
	{"Standard SD Quality 4:3", "cmd_glimova_std_sd_4_3", "glimova_encoder_std_sd_4_3",
		"glimova_settings_popup_std_sd_4_3.png"},
	{"Standard SD Quality 16:9", "cmd_glimova_std_sd_16_9", "glimova_encoder_std_sd_16_9",
		"glimova_settings_popup_std_sd_16_9.png"},
	{"High SD Quality 4:3", "cmd_glimova_high_sd_4_3", "glimova_encoder_high_sd_4_3",
		"glimova_settings_popup_high_sd_4_3.png"},
	{"High SD Quality 16:9", "cmd_glimova_high_sd_16_9", "glimova_encoder_high_sd_16_9",
		"glimova_settings_popup_high_sd_16_9.png"},
	{"Best SD Quality 4:3", "cmd_glimova_best_sd_4_3", "glimova_encoder_best_sd_4_3",
		"glimova_settings_popup_best_sd_4_3.png"},
	{"Best SD Quality 16:9", "cmd_glimova_best_sd_16_9", "glimova_encoder_best_sd_16_9",
		"glimova_settings_popup_best_sd_16_9.png"},
	{"Standard HD Quality 16:9", "cmd_glimova_std_hd_16_9", "glimova_encoder_std_hd",
		"glimova_settings_popup_std_hd.png"},
	{"High HD Quality 16:9", "cmd_glimova_high_hd_16_9", "glimova_encoder_high_hd",
		"glimova_settings_popup_high_hd.png"},
};

qoServiceSettingsGlass::qoServiceSettingsGlass(ePurse& purse, int32_t ownerID, uint32_t dialogKind,
	const zRecord& settings, qoDocumentSession* session, qoServiceWindowServices& services)
	: eDialogGlass(purse, ownerID), fSession(session), fServices(services), fDialogKind(dialogKind),
	  fSettings(settings)
{
}

// Without a session or a document the answer is no, which selects the standard descriptions and
// the shorter preset list.
bool qoServiceSettingsGlass::IsProfessional() const
{
	return fSession != nullptr && fSession->Document() != nullptr
		&& fSession->Document()->DocumentType() == qoDocument::kTypeServicePro;
}

void qoServiceSettingsGlass::WindowShown(bool shown)
{
	if (shown)
		fServices.RestoreLiveInput();
}

// The order matters: show_description needs the descriptions read and the quality popup built,
// since it asks that popup for the current preset.
void qoServiceSettingsGlass::InstallHandlers()
{
	read_descriptions();
	AddViewHandler(
		new zObserverRouterFunctor<qoServiceSettingsGlass>(this, &qoServiceSettingsGlass::selection_changed),
		kQualityPopup, kRukSelected);
	LockWrite();
	if (eView* path = ViewFindByName(kPathView))
		path->SetCString(kRukText, fSettings.AsCString(kSaveToDiskPath, kDefaultRecordingName), kNotifyNever);
	UnlockWrite();
	build_quality_popup();
	build_camera_popup();
	// The popup's first selection is set with kNotifyNever, so selection_changed does not run for
	// it and the text has to be shown from here.
	show_description();
}

bool qoServiceSettingsGlass::HandleCommand(const char* command)
{
	if (is_settings_command(command, "cmd_cancel")) {
		// Set before the window is told to close, so that BuildResultRecord finds it whenever the
		// result is asked for.
		fCancelled = true;
		TriggerCloseWindow();
	} else if (is_settings_command(command, "cmd_glimova_save")) {
		TriggerCloseWindow();
	} else if (is_settings_command(command, "cmd_glimova_settings_browse")) {
		browse();
	} else if (starts_with(command, kCameraCommand)) {
		// What follows the prefix is the camera's position as text: "cmd_glimova_chg_cam_2" passes
		// on "2".
		change_camera(command + std::strlen(kCameraCommand));
	} else if (!starts_with(command, kMicrophoneCommand)) {
		// Microphone commands fall through to true without any action. The preset items' own
		// commands end here, as a preset is picked up through the popup's selection instead.
		return false;
	}
	return true;
}

// Receives the file panel's answer, recognised by the code that browse put into the request. An
// answer without a chosen file counts as handled and leaves the path alone.
bool qoServiceSettingsGlass::handle_Default(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	if (what != kBrowseRequest || message == nullptr)
		return false;
	if (eFilePanelRecord::GetType(*message) == eFilePanelRecord::kSave
		&& eFilePanelRecord::GetFileCount(*message) > 0) {
		const zString file = eFilePanelRecord::GetFile(*message, 0, "");
		LockWrite();
		if (eView* path = ViewFindByName(kPathView))
			path->SetCString(kRukText, file, kNotifyAlways);
		UnlockWrite();
	}
	return true;
}

// After a cancel the record has neither path nor preset. If the dialog has no path view, a fixed
// name stands in for the path.
zRecord* qoServiceSettingsGlass::BuildResultRecord()
{
	zRecord* result = eDialogGlass::BuildResultRecord();
	if (fCancelled)
		return result;
	LockRead();
	eView* path = ViewFindByName(kPathView);
	result->SetCString(kSaveToDiskPath, path != nullptr ? path->AsCString(kRukText, "") : kPathWithoutView);
	UnlockRead();
	// selected_preset takes the read lock itself, so it is called after the one above is released.
	result->SetCString(kEncodingPreset, selected_preset());
	return result;
}

// If the file cannot be found or parsed the record stays empty; show_description then finds no
// text and leaves the view unchanged.
void qoServiceSettingsGlass::read_descriptions()
{
	fDescriptions.MakeEmpty();
	eResources* resources = Resources();
	zString path;
	const char* name = IsProfessional() ? kProfessionalDescriptions : kStandardDescriptions;
	if (resources == nullptr || resources->GetResourcePath(name, &path, false) != 0)
		return;
	// A failed parse may already have added part of the file, so the record is emptied again.
	if (zXML::ParseFile(zXML::kOptAttributes, &fDescriptions, path) != 0)
		fDescriptions.MakeEmpty();
}

// Returns the view's ID, or 0 if there is no such view or it is not a popup. Callers test for 0
// before they use the ID.
int32_t qoServiceSettingsGlass::fill_popup(const char* name, const zRecord& menu)
{
	eView* view = ViewFindByName(name);
	void* found = nullptr;
	if (view == nullptr || view->QueryInterface("ePopup_XI", &found) != 0)
		return 0;
	xRef<ePopup_XI>(static_cast<ePopup_XI*>(found))->FillFromMenu(menu);
	return view->RecordID();
}

// Returns -1 for a missing popup as well as for one without a selection. The caller holds the
// lock.
int32_t qoServiceSettingsGlass::selected_index(int32_t popupID)
{
	eView* view = popupID != 0 ? ViewByID(popupID) : nullptr;
	return view != nullptr ? view->AsInt32(kRukSelected, -1) : -1;
}

void qoServiceSettingsGlass::build_quality_popup()
{
	fQualityMenu.MakeEmpty();
	const int32_t count = IsProfessional() ? int32_t(std::size(kPresets)) : kStandardPresetCount;
	const char* wanted = fSettings.AsCString(kEncodingPreset, kDefaultEncodingPreset);
	// The first entry stays selected if the stored preset is not on offer. A standard document
	// with "glimova_encoder_std_hd" in its settings sees ten entries, matches none and shows
	// "Lowest SD Quality 4:3".
	int32_t selected = 0;
	for (int32_t i = 0; i < count; i++) {
		const Preset& preset = kPresets[i];
		auto* item = new zRecord;
		item->SetCString(kSettingsTitle, preset.title);
		item->SetCString(kRukCommand, preset.command);
		item->SetCString(kUniqueID, preset.uniqueID);
		item->SetCString(kIcon, preset.icon);
		fQualityMenu.AddChild(item);
		if (std::strcmp(preset.uniqueID, wanted) == 0)
			selected = i;
	}
	fQualityPopupID = fill_popup(kQualityPopup, fQualityMenu);
	LockWrite();
	if (eView* popup = fQualityPopupID != 0 ? ViewByID(fQualityPopupID) : nullptr)
		popup->SetInt32(kRukSelected, selected, kNotifyNever);
	UnlockWrite();
}

// Sources without a unique ID are left out of the menu but still counted in position, because
// change_camera looks the number up in fCameras. If the second of three has no ID, the third is
// menu entry 1 while its command ends in 2.
void qoServiceSettingsGlass::build_camera_popup()
{
	fCameras.MakeEmpty();
	fCameraMenu.MakeEmpty();
	fServices.VideoCaptureSources(fCameras);
	const zString live = fServices.LiveInput();
	int32_t selected = 0;
	int32_t position = 0;
	for (const zRecord* camera : fCameras.Children()) {
		const char* unique = camera->AsCString(kSourceUniqueID, nullptr);
		if (unique != nullptr) {
			const bool isLive = live.Length() > 0 && std::strcmp(unique, live) == 0;
			// The count before the item is added is the index the item will have.
			if (isLive)
				selected = fCameraMenu.ChildCount();
			auto* item = new zRecord;
			item->SetCString(kSettingsTitle, camera->AsCString(kName, ""));
			item->SetCString(kRukCommand, (std::string(kCameraCommand) + std::to_string(position)).c_str());
			item->SetBool(kRukChecked, isLive);
			fCameraMenu.AddChild(item);
		}
		position++;
	}
	fCameraPopupID = fill_popup(kCameraPopup, fCameraMenu);
	LockWrite();
	if (eView* popup = fCameraPopupID != 0 ? ViewByID(fCameraPopupID) : nullptr)
		popup->SetInt32(kRukSelected, selected, kNotifyNever);
	UnlockWrite();
}

bool qoServiceSettingsGlass::selection_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	show_description();
	return true;
}

// Looks for a description record whose name equals the preset's unique ID, at any depth. If there
// is none, the text already in the view remains.
void qoServiceSettingsGlass::show_description()
{
	const zString preset = selected_preset();
	zRecord* found =
		fDescriptions.FindChildByStrVariable(zStringID::ID(kName), preset, true, kAnyDepth, zRecord::kMatchEqual);
	const char* text = found != nullptr ? found->AsCString(kDescription, nullptr) : nullptr;
	if (text == nullptr)
		return;
	LockWrite();
	if (eView* view = ViewFindByName(kDescriptionView)) {
		view->SetCString(kSettingsTitle, text);
		// The new text can need a different amount of room than the old one.
		view->RecomputeMinMax();
	}
	UnlockWrite();
}

zString qoServiceSettingsGlass::selected_preset()
{
	LockRead();
	const int32_t index = selected_index(fQualityPopupID);
	UnlockRead();
	// An index outside the menu, including -1 for no selection, gives the default preset. Index 3
	// gives "glimova_encoder_basic_sd_16_9".
	const zRecord* item = index >= 0 && index < fQualityMenu.ChildCount() ? fQualityMenu.Child(uint32_t(index)) : nullptr;
	return zString(item != nullptr ? item->AsCString(kUniqueID, kDefaultEncodingPreset) : kDefaultEncodingPreset);
}

void qoServiceSettingsGlass::browse()
{
	eFilePanel* panel = FilePanel();
	if (panel == nullptr)
		return;
	LockRead();
	eView* view = ViewFindByName(kPathView);
	// Copied into a string because it is used after the lock is released.
	const std::string current = view != nullptr ? view->AsCString(kRukText, "") : "";
	UnlockRead();
	// Splits at the last slash, which stays with the folder: "/shows/a.f4v" gives "a.f4v" and
	// "/shows/". A bare name gives no folder, and the panel is passed null for it.
	const size_t slash = current.rfind('/');
	const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
	const std::string folder = slash == std::string::npos ? "" : current.substr(0, slash + 1);
	zRecord request;
	eFilePanelRecord::SetWhat(request, kBrowseRequest);
	// Emptied first, so that browsing again does not add the same filter twice.
	panel->EmptyFilters();
	panel->AddFilter("Flash Movie", "f4v");
	panel->SaveFile(request, name.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str());
}

// The number is a position in fCameras as it was when the popup was built, so that list must not
// be refilled without rebuilding the menu.
void qoServiceSettingsGlass::change_camera(const char* number)
{
	char* end = nullptr;
	const long position = std::strtol(number, &end, 10);
	// The whole text has to be a number in range: an empty text, "2x" or a position past the last
	// camera is ignored.
	if (end == number || *end != '\0' || position < 0 || position >= fCameras.ChildCount())
		return;
	const char* unique = fCameras.Child(uint32_t(position))->AsCString(kSourceUniqueID, nullptr);
	// Choosing the camera that is already live does nothing, so the input is not replaced by
	// itself.
	if (unique == nullptr || std::strcmp(unique, fServices.LiveInput()) == 0)
		return;
	fServices.ReplaceLiveInput(unique);
}
