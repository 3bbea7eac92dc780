/*
 * Turns popup commands and file panel answers into changes of the selected shot, of the live
 * camera and microphone, and into new shots. A choice travels as a number at the end of the
 * command: an asset ID for pictures and sounds, a position in fVideoSources or fAudioSources for
 * devices. The popup methods write these commands and handle_source_command takes them apart, so
 * both sides must agree on the prefixes. show_live_input_popup has to fill the two device lists
 * before a device command can find its entry. File panels also work in two halves, open_file_panel
 * and file_panel_answered, joined by a kind from kPanels.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "bAssetManager.h"
#include "bCriteriaMatch.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "eFilePanel.h"
#include "eRukVocabulary.h"
#include "eResources.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoServiceMainGlass.h"
#include "qoSettingsStore.h"
#include "qoShotFactory.h"
#include "zFSPath.h"
#include "zQuonStrings.h"

// The service edition's shot sources: the picture, sound and live-input
// popups of the main window, their commands, the file panels behind them,
// new shots from files and the live shot.

namespace {

constexpr const char* kPictureView = "glimova_modify_picture";
constexpr const char* kSoundView = "glimova_modify_sound";
constexpr const char* kLiveInputView = "glimova_live_input";
constexpr const char* kPicturePrefix = "cmd_glimova_chg_pict_";
constexpr const char* kSoundPrefix = "cmd_glimova_chg_snd_";
constexpr const char* kCameraPrefix = "cmd_glimova_chg_cam_";
constexpr const char* kMicrophonePrefix = "cmd_glimova_chg_mic_";
// Begins with the whole of kCameraPrefix, which is why handle_source_command has to test for it
// first.
constexpr const char* kPixelsPrefix = "cmd_glimova_chg_cam_ar:";
constexpr const char* kSourcesSwitchGo = "cmd_switch_go";
constexpr const char* kPipCriteria = "glimova_available_for_pip";
constexpr zVarID kSourcesTitle = 'titl';
constexpr zVarID kSquarePixelWidth = 'sqPw';
constexpr zVarID kSquarePixelHeight = 'sqPh';
constexpr int32_t kPanelOptions = 1;

bool sources_has_prefix(const char* command, const char* prefix)
{
	return std::strncmp(command, prefix, std::strlen(prefix)) == 0;
}

zString sources_text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}

// Returns the item, still usable after it has joined the menu, so that a caller can hang a submenu
// on it.
zRecord* sources_add_item(zRecord& menu, const char* title, const char* command, bool checked, bool dimmed)
{
	auto* item = new zRecord;
	item->SetCString(kSourcesTitle, title);
	if (command != nullptr)
		item->SetCString(kRukCommand, command);
	item->SetBool(kRukChecked, checked);
	item->SetBool(kRukDimmed, dimmed);
	menu.AddChild(item);
	return item;
}

std::string numbered(const char* prefix, int64_t n)
{
	return prefix + std::to_string(n);
}

// A whole number making up the rest of the text.
bool read_number(const char* text, int64_t* out)
{
	// %n stores how many characters were read and does not count in the result. "12" gives 1 with
	// consumed at 2, the end of the text; "12a" stops at the 'a' and is refused, though out
	// already holds 12, so use out just after a true result.
	int consumed = 0;
	return std::sscanf(text, "%" SCNd64 "%n", out, &consumed) == 1 && text[consumed] == 0;
}

// The assets the criteria select, in list order with their position;
// those whose record cannot be read are counted but not added.
template <typename Add>
void each_listed_asset(bAssetManager* assets, const zRecord& criteria, Add add)
{
	// The list is held by the asset manager until DeleteList, so the loop must not be left by a
	// return.
	const int32_t list = assets->NewList();
	assets->FillList(list, criteria);
	for (int32_t i = 0; i < assets->AssetCount(list); i++) {
		const int32_t id = assets->AssetIdAt(i, list);
		zRecord asset;
		if (assets->GetAsset(id, &asset) == 0)
			add(i, id, asset.AsCString(kKeyName, ""));
	}
	assets->DeleteList(list);
}

// Media files that carry sound.
zRecord sound_criteria()
{
	zRecord criteria;
	criteria.SetInt32(kKeyMediaType, 1);
	auto* withSound = new zRecord;
	// The "not" reverses the child's match on 0 audio tracks: a file with 1 track passes, a file
	// with none does not.
	withSound->SetCString('bfop', "not");
	withSound->SetInt32(kKeyAudioTracks, 0);
	criteria.AddChild(withSound);
	return criteria;
}

// One row ties a panel's code to the command that opens it and to its media. The media number is
// also the index into kFolderKeys, so the two tables must keep the same order.
struct PanelKind {
	uint32_t kind;
	const char* command;
	int media;  // 0 pictures, 1 videos, 2 music
};
// In each pair the first panel makes new shots and the second changes the selected shot.
// file_panel_answered names the first three by code, so a new panel of that sort must be added
// there too.
constexpr PanelKind kPanels[] = {{'imgP', "cmd_glimova_add_image", 0}, {'ChIP', "cmd_change_image_from_file", 0},
	{'vidP', "cmd_glimova_add_video", 1}, {'ChVP', "cmd_change_video_from_file", 1},
	{'musP', "cmd_glimova_add_music", 2}, {'ChSP', "cmd_change_audio_from_file", 2}};
constexpr const char* kFolderKeys[] = {"import_images_default_dir", "import_video_default_dir",
	"import_music_default_dir"};

// Null for a kind that is no panel of ours; otherwise a pointer into the constant table, which no
// one has to free.
const PanelKind* panel_of_kind(uint32_t kind)
{
	for (const PanelKind& panel : kPanels) {
		if (panel.kind == kind)
			return &panel;
	}
	return nullptr;
}

void add_filters(eFilePanel& panel, int media)
{
	static const char* const kImages[][2] = {{"Other", "*"}, {"JPEG Files", "jpeg"}, {"JPG Files", "jpg"},
		{"PNG Files", "png"}, {"GIF Files", "gif"}, {"TIFF Files", "tiff"}, {"TIF Files", "tif"}, {"BMP Files", "bmp"}};
	static const char* const kVideos[][2] = {{"Other", "*"}, {"MOV Movies", "mov"}, {"WMV Movies", "wmv"}};
	static const char* const kMusic[][2] = {{"MP3 Files", "mp3"}, {"AIFF Files", "aiff"}, {"AIF Files", "aif"},
		{"Other", "*"}};
	// Without this the filters of the panel opened before would stay beside the new ones.
	panel.EmptyFilters();
	// The three tables differ in length, so the parameter is auto: the reference keeps each
	// array's size and the range loop can walk it.
	auto add = [&panel](const auto& filters) {
		for (const auto& filter : filters)
			panel.AddFilter(filter[0], filter[1]);
	};
	if (media == 0)
		add(kImages);
	else if (media == 1)
		add(kVideos);
	else
		add(kMusic);
}

}  // namespace

// True means that the command belongs here, even if its number was refused or no shot was
// selected; false leaves it to the caller.
bool qoServiceMainGlass::handle_source_command(const char* command)
{
	int64_t number = 0;
	// Must come before the camera test below, which would also match this command and then fail to
	// read "ar:" as a number.
	if (sources_has_prefix(command, kPixelsPrefix)) {
		set_camera_pixels(command + std::strlen(kPixelsPrefix));
	} else if (sources_has_prefix(command, kPicturePrefix) || sources_has_prefix(command, kSoundPrefix)) {
		const bool picture = sources_has_prefix(command, kPicturePrefix);
		const char* rest = command + std::strlen(picture ? kPicturePrefix : kSoundPrefix);
		const int32_t shot = selected_shot();
		// The range is checked in 64 bits before the number is narrowed. 0 is allowed and means no
		// picture or no sound; -1 is refused.
		if (shot != 0 && read_number(rest, &number) && number >= 0 && number <= INT32_MAX) {
			if (picture)
				set_shot_picture(shot, int32_t(number));
			else
				set_shot_sound(shot, int32_t(number));
		}
		TriggerCommand(kSourcesSwitchGo);
	} else if (sources_has_prefix(command, kCameraPrefix) || sources_has_prefix(command, kMicrophonePrefix)) {
		const bool camera = sources_has_prefix(command, kCameraPrefix);
		const zRecord& sources = camera ? fVideoSources : fAudioSources;
		const char* rest = command + std::strlen(camera ? kCameraPrefix : kMicrophonePrefix);
		// The number is a position in the list as the popup last filled it, so it is checked
		// against the present count before Child is called.
		if (read_number(rest, &number) && number >= 0 && number < sources.ChildCount()) {
			const char* uniqueID = sources.Child(uint32_t(number))->AsCString(kKeyUniqueID, "");
			replace_live_device(uniqueID, camera);
		}
		TriggerCommand(kSourcesSwitchGo);
	} else if (std::strcmp(command, "cmd_glimova_modify_picture") == 0) {
		show_picture_popup();
	} else if (std::strcmp(command, "cmd_glimova_modify_sound") == 0) {
		show_sound_popup();
	} else if (std::strcmp(command, "cmd_glimova_live_input") == 0) {
		show_live_input_popup();
	} else if (std::strcmp(command, "cmd_add_live_shot") == 0) {
		add_live_shot();
	} else {
		for (const PanelKind& panel : kPanels) {
			if (std::strcmp(command, panel.command) == 0) {
				open_file_panel(panel.kind);
				return true;
			}
		}
		return false;
	}
	return true;
}

// The result is true in every case, so that callers can put the alert into the condition that
// makes them return.
bool qoServiceMainGlass::no_shot_alert()
{
	alert(kNoShotAlert, "glimova_select_shot_first", "glimova_select_shot_to_change");
	return true;
}

void qoServiceMainGlass::show_picture_popup()
{
	const int32_t shot = selected_shot();
	if (shot == 0 && no_shot_alert())
		return;
	// The shot's present picture and the live camera decide which item is marked below.
	const int32_t picture = get_shot_sources(fSession, shot).picture;
	const int32_t camera = live_camera_asset(fSession);
	zRecord menu;
	sources_add_item(menu, sources_text_of("glimova_open_video_file"), "cmd_change_video_from_file", false, false);
	sources_add_item(menu, sources_text_of("glimova_open_image_file"), "cmd_change_image_from_file", false, false);
	sources_add_item(menu, "---", nullptr, false, false);
	sources_add_item(menu, sources_text_of("glimova_no_picture"), numbered(kPicturePrefix, 0).c_str(), false, false);
	// Without a camera the command ends in 0, the same as that of "no picture", so the item is
	// dimmed.
	sources_add_item(menu, sources_text_of("glimova_live_camera"), numbered(kPicturePrefix, camera).c_str(), false, camera == 0);
	// The live camera's own item wins over its place in the list.
	int32_t selected = picture == 0 ? 3 : -1;
	if (camera != 0 && camera == picture)
		selected = 4;
	zRecord criteria;
	// Without the actions or the named criteria the popup still opens, with the fixed items alone.
	if (fSession->Actions() != nullptr && fSession->Actions()->CriteriaByName(kPipCriteria, criteria) == 0) {
		each_listed_asset(GetDocument()->AssetManager(), criteria, [&](int32_t i, int32_t id, const char* name) {
			sources_add_item(menu, name, numbered(kPicturePrefix, id).c_str(), false, false);
			// Position 0 of the list becomes item 5. The test against the camera keeps the 4
			// chosen above when the camera is in the list as well.
			if (id == picture && picture != 0 && picture != camera)
				selected = 5 + i;
		});
	}
	pop_up(kPictureView, menu, selected);
}

void qoServiceMainGlass::show_sound_popup()
{
	const int32_t shot = selected_shot();
	if (shot == 0 && no_shot_alert())
		return;
	const int32_t sound = get_shot_sources(fSession, shot).sound;
	const int32_t microphone = live_microphone_asset(fSession);
	// The menu is a member and keeps its items between calls, so it is emptied first or they would
	// pile up.
	fSoundMenu.MakeEmpty();
	sources_add_item(fSoundMenu, sources_text_of("glimova_open_audio_file"), "cmd_change_audio_from_file", false, false);
	sources_add_item(fSoundMenu, "---", nullptr, false, false);
	sources_add_item(fSoundMenu, sources_text_of("glimova_no_sound"), numbered(kSoundPrefix, 0).c_str(), false, false);
	sources_add_item(fSoundMenu, sources_text_of("glimova_live_microphone"), numbered(kSoundPrefix, microphone).c_str(), false,
		microphone == 0);
	// One fixed item fewer than in the picture popup: "no sound" is 2, the live microphone 3, and
	// the list begins at 4. With sound and microphone both 7, item 3 is marked.
	int32_t selected = sound == 0 ? 2 : -1;
	if (microphone != 0 && microphone == sound)
		selected = 3;
	each_listed_asset(GetDocument()->AssetManager(), sound_criteria(), [&](int32_t i, int32_t id, const char* name) {
		sources_add_item(fSoundMenu, name, numbered(kSoundPrefix, id).c_str(), false, false);
		if (id == sound && sound != 0 && sound != microphone)
			selected = 4 + i;
	});
	pop_up(kSoundView, fSoundMenu, selected);
}

// Checks the item whose unique ID equals current; a null current checks none. The number in the
// command is n itself, counting the devices skipped for want of an ID: if device 0 has none,
// device 1 still gets the number 1, which is where handle_source_command looks it up.
void qoServiceMainGlass::add_device_items(zRecord& menu, const zRecord& descriptions, const char* current,
	const char* prefix, bool dimmed)
{
	for (int32_t n = 0; n < descriptions.ChildCount(); n++) {
		const zRecord* description = descriptions.Child(uint32_t(n));
		const char* uniqueID = description->AsCString(kKeyUniqueID, nullptr);
		if (uniqueID == nullptr)
			continue;
		sources_add_item(menu, description->AsCString(kKeyName, ""), numbered(prefix, n).c_str(),
			current != nullptr && std::strcmp(uniqueID, current) == 0, dimmed);
	}
}

void qoServiceMainGlass::show_live_input_popup()
{
	// While outputs run the devices are listed but dimmed, so they can be seen and not switched.
	const bool dimmed = AnyOutputsRunning();
	// Both lists are refilled before any item is made, as the commands carry positions in them.
	list_capture_sources(fVideoSources, fSession, fMolds, "video");
	list_capture_sources(fAudioSources, fSession, fMolds, "audio");
	const bShotModel* model = GetDocument()->LiveModel();
	zRecord menu;
	sources_add_item(menu, sources_text_of("glimova_add_live_shot"), "cmd_add_live_shot", false, false);
	sources_add_item(menu, "---", nullptr, false, false);
	if (fVideoSources.ChildCount() == 0) {
		sources_add_item(menu, sources_text_of("glimova_no_cameras"), nullptr, false, true);
	} else {
		add_device_items(menu, fVideoSources, model->CameraUniqueId(), kCameraPrefix, dimmed);
		sources_add_item(menu, "---", nullptr, false, false);
		// Stays empty without a live camera; width and height then read as 0 and the square pixel
		// entry gets the check mark.
		zRecord asset;
		const int32_t camera = live_camera_asset(fSession);
		if (camera != 0)
			GetDocument()->AssetManager()->GetAsset(camera, &asset);
		const int32_t width = asset.AsInt32(kSquarePixelWidth, 0);
		const int32_t height = asset.AsInt32(kSquarePixelHeight, 0);
		zRecord* shape = sources_add_item(menu, sources_text_of("glimova_camera_aspect"), nullptr, false, false);
		static const struct {
			const char* key;
			int32_t width, height;
		} kShapes[] = {{"glimova_square_pixels", 0, 0}, {"glimova_standard_4_3", 768, 576},
			{"glimova_widescreen_16_9", 1024, 576}};
		// The second entry sends "cmd_glimova_chg_cam_ar:768,576", whose tail set_camera_pixels
		// reads. An entry is checked when both numbers match the camera's, so another size leaves
		// all three unchecked.
		for (const auto& entry : kShapes) {
			const std::string command = std::string(kPixelsPrefix) + std::to_string(entry.width) + ","
				+ std::to_string(entry.height);
			sources_add_item(*shape, sources_text_of(entry.key), command.c_str(), entry.width == width && entry.height == height,
				false);
		}
	}
	sources_add_item(menu, "---", nullptr, false, false);
	add_device_items(menu, fAudioSources, model->MicUniqueId(), kMicrophonePrefix, dimmed);
	pop_up(kLiveInputView, menu, -1);
}

void qoServiceMainGlass::replace_live_device(const char* uniqueID, bool camera)
{
	const int32_t oldID = camera ? live_camera_asset(fSession) : live_microphone_asset(fSession);
	const int32_t newID = GetDocument()->AssetManager()->FindByUniqueId(uniqueID);
	// A device the asset manager does not know gives 0 and changes nothing, nor does choosing the
	// one already live. oldID itself may be 0 when nothing was live before.
	if (newID == 0 || newID == oldID)
		return;
	if (camera)
		replace_shot_source(fSession, oldID, newID);
	else
		replace_microphone(fSession, oldID, newID);
}

// "<w>,<h>", two whole numbers and nothing after them.
void qoServiceMainGlass::set_camera_pixels(const char* size)
{
	int64_t width = 0;
	int64_t height = 0;
	int consumed = 0;
	// For "768,576" two numbers are read and consumed is 7, the end of the text. "768" alone gives
	// 1, and the || then skips the test of consumed.
	if (std::sscanf(size, "%" SCNd64 ",%" SCNd64 "%n", &width, &height, &consumed) != 2 || size[consumed] != 0)
		return;
	// Read as 64 bits so that a size too large for the asset's 32-bit fields is refused and not
	// cut short.
	if (width < INT32_MIN || width > INT32_MAX || height < INT32_MIN || height > INT32_MAX)
		return;
	const int32_t camera = live_camera_asset(fSession);
	if (camera == 0)
		return;
	zRecord update;
	update.SetInt32(kSquarePixelWidth, int32_t(width));
	update.SetInt32(kSquarePixelHeight, int32_t(height));
	// The new size is stored before the refit, which goes over the camera's uses and needs it in
	// place.
	GetDocument()->AssetManager()->UpdateAsset(camera, update);
	refit_asset_everywhere(fSession, camera);
}

// Reads both sources, changes one and writes both back, so the shot keeps its sound. A picture of
// 0 takes the picture away. The name and the icon are refreshed after the sources are written,
// since they follow from them.
void qoServiceMainGlass::set_shot_picture(int32_t shot, int32_t picture)
{
	qoShotSources sources = get_shot_sources(fSession, shot);
	sources.picture = picture;
	set_shot_sources(fSession, shot, sources);
	rename_shot(fSession, shot);
	GetDocument()->AssetManager()->TouchIconState(shot);
}

// The counterpart of set_shot_picture: the picture is read and written back unchanged.
void qoServiceMainGlass::set_shot_sound(int32_t shot, int32_t sound)
{
	qoShotSources sources = get_shot_sources(fSession, shot);
	sources.sound = sound;
	set_shot_sources(fSession, shot, sources);
	rename_shot(fSession, shot);
	GetDocument()->AssetManager()->TouchIconState(shot);
}

// The folder the operator last chose for this kind of media when it
// still exists, else the user's folder for it.
std::string qoServiceMainGlass::start_folder(int media)
{
	const std::string last = fData.AsCString(kFolderKeys[media], "");
	std::error_code error;
	// The overload with an error code reports a vanished or unreadable folder as false, where the
	// other would throw.
	if (!last.empty() && std::filesystem::is_directory(last, error))
		return last;
	zFSPath folder;
	eResources* resources = Resources();
	// An empty result leaves the panel without a folder to start in.
	if (resources == nullptr)
		return "";
	const int32_t found = media == 0   ? resources->GetPicturesDirectory(folder)
						  : media == 1 ? resources->GetMoviesDirectory(folder)
									   : resources->GetMusicDirectory(folder);
	return found == 0 ? std::string(folder.String()) : std::string();
}

void qoServiceMainGlass::open_file_panel(uint32_t kind)
{
	const PanelKind* panel = panel_of_kind(kind);
	eFilePanel* files = FilePanel();
	if (panel == nullptr || files == nullptr)
		return;
	zRecord request;
	// The kind goes along with the request; file_panel_answered gets it back to find the same row
	// of kPanels.
	request.SetUInt32(kVarWhat, kind);
	eFilePanelRecord::SetOptions(request, kPanelOptions);
	add_filters(*files, panel->media);
	const std::string folder = start_folder(panel->media);
	files->OpenFile(request, nullptr, nullptr, folder.c_str());
}

// False means that the kind is not one of our panels. A cancelled panel or a file that cannot be
// added still counts as answered.
bool qoServiceMainGlass::file_panel_answered(uint32_t kind, zRecord& result)
{
	const PanelKind* panel = panel_of_kind(kind);
	if (panel == nullptr)
		return false;
	if (eFilePanelRecord::GetType(result) != eFilePanelRecord::kOpen)
		return true;
	// Kept per media and not per panel: a folder chosen for a new image shot is also where
	// changing an image starts.
	fData.SetCString(kFolderKeys[panel->media], eFilePanelRecord::GetLocation(result, ""));
	if (kind == 'imgP' || kind == 'vidP' || kind == 'musP') {
		add_shots_from_files(result);
		return true;
	}
	// The panels that change a shot use the first file and pass over any others.
	const zString file = eFilePanelRecord::GetFile(result, 0, "");
	int32_t asset = 0;
	if (file.Length() == 0
		|| GetDocument()->AssetManager()->AddMediaFile(file, &bGuiHooks::Current(), &asset, nullptr) != 0)
		return true;
	if (const int32_t shot = selected_shot()) {
		// 'ChSP' is the one sound panel left at this point; images and videos both become the
		// shot's picture.
		if (kind == 'ChSP')
			set_shot_sound(shot, asset);
		else
			set_shot_picture(shot, asset);
		TriggerCommand(kSourcesSwitchGo);
	}
	return true;
}

void qoServiceMainGlass::add_shots_from_files(zRecord& result)
{
	// Sorted before the loop, as the shots are made in the order of the files.
	eFilePanelRecord::Sort(result);
	qoDocument* document = GetDocument();
	int32_t made = 0;
	// A file that gives no shot is passed over and the rest still get theirs.
	for (int32_t i = 0; i < eFilePanelRecord::GetFileCount(result); i++) {
		const zString file = eFilePanelRecord::GetFile(result, i, "");
		int32_t asset = 0;
		if (qoShotFactory::NewShotFromFile(document->AssetManager(), file, document->LiveModel(), &asset,
				document->OneQuadAssetId(), &bGuiHooks::Current(), kLayerNormal, false)
			== 0)
			made++;
	}
	// With no shot made the document is left as it was and not marked as changed.
	if (made == 0)
		return;
	// Once after the loop, so that many files cost a single pass over the shots.
	restructure_all_shots(fSession);
	document->SetDirty(true);
}

void qoServiceMainGlass::add_live_shot()
{
	qoDocument* document = GetDocument();
	int32_t shotID = 0;
	int32_t asset = 0;
	if (qoShotFactory::NewShot(document->AssetManager(), document->LiveModel(), &shotID, &asset, kLayerNormal, false,
			false)
		!= 0)
		return;
	// The new shot starts without its live sources; either may be 0 when there is no camera or
	// microphone. From here on it is addressed by asset, not by shotID.
	qoShotSources sources;
	sources.picture = live_camera_asset(fSession);
	sources.sound = live_microphone_asset(fSession);
	set_shot_sources(fSession, asset, sources);
	rename_shot(fSession, asset);
	document->AssetManager()->TouchIconState(asset);
	document->SetDirty(true);
}
