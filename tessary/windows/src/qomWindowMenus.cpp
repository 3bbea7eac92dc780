// The main window's menus: the switch menu's transitions, the capture
// devices with settings windows of their own, the external monitors, and
// which of the window's items are enabled and checked.
#include "qomWindowGlass.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bAssetManager.h"
#include "bKeys.h"
#include "eMenuRecord.h"
#include "eView.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "roCapturePlugs.h"
#include "roMediaBuffer.h"
#include "roXIDisplay.h"
#include "wiSession.h"
#include "wiSorn.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// Item commands carry a decimal id after these prefixes, as in "cmd_chgdev_17"; the menu builders
// write them and device_command reads them back, so both sides must keep the same form.
constexpr char kDevicePrefix[] = "cmd_chgdev_";
constexpr char kDisplayPrefix[] = "cmd_chgdisplay_";
constexpr char kDisplayOff[] = "cmd_deactive_external";
constexpr char kNoneAvailable[] = "none_available";

bool is_menu_command(const char* a, const char* b)
{
	return a != nullptr && std::strcmp(a, b) == 0;
}

bool menu_starts_with(const char* text, const char* prefix)
{
	return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The whole id after the prefix; false for anything else.
bool id_after(const char* command, const char* prefix, int64_t* id)
{
	// The caller must have matched the prefix already, since this skips its length without looking
	// at the text.
	const char* digits = command + std::strlen(prefix);
	char* end = nullptr;
	// strtoll would accept leading spaces and a sign; asking for a digit first refuses
	// "cmd_chgdev_-3" and an empty id.
	if (*digits < '0' || *digits > '9')
		return false;
	*id = std::strtoll(digits, &end, 10);
	// "12x" stops at the x and is refused although *id already holds 12, so callers must test the
	// result before using the id. A number too large for 64 bits comes back as the largest int64_t
	// and is left to the callers' range check.
	return end != nullptr && *end == '\0';
}

void empty_menu(zRecord& menu)
{
	// RemoveChild hands the record over to the caller, so each one is deleted here.
	while (menu.ChildCount() > 0)
		delete menu.RemoveChild(0);
}

void add_none_available(zRecord& menu)
{
	eMenuRecord items(menu);
	items.Item_Add(kNoneAvailable, false, "", nullptr, zRecord::kAppend);
	// The item just appended is the last child, hence the count minus one; this dims that item,
	// not the menu itself.
	items.Item_SetDimmed(menu.ChildCount() - 1, true);
}

xRef<roXICapturePlugs> capture_plugs(bAssetManager* assets, int32_t assetID)
{
	void* found = nullptr;
	// A failed query and a null pointer both give an empty reference, which callers must test
	// before use.
	if (assets->QueryAssetInterface(assetID, 0, kroXICapturePlugs, &found) != 0 || found == nullptr)
		return xRef<roXICapturePlugs>();
	return xRef<roXICapturePlugs>(static_cast<roXICapturePlugs*>(found));
}

// Items enabled and nothing more.
constexpr const char* kEnabled[] = {"cmd_switch_go", "cmd_switch_1", "cmd_switch_2", "cmd_switch_3",
	"cmd_open_text_layer", "cmd_new_layer_window", "cmd_open_fore_layer", "cmd_open_norm_layer",
	"cmd_open_back_layer", "cmd_open_audio_layer", "cmd_set_document_not_dirty", "cmd_qom_master_out_mute",
	"cmd_qom_master_mute", "cmd_open_camera_alias_selector", "cmd_open_media_alias_selector", "cmd_save_as",
	"cmd_save", "cmd_play_all", "cmd_pause_all", "cmd_next_marker", "cmd_prev_marker", "cmd_export",
	"cmd_advanced_export", "cmd_import", "cmd_edit_encoder", "cmd_asset_mgr", kDisplayOff, "cmd_window_minimize",
	"cmd_window_zoom"};
constexpr const char* kEnabledPrefixes[] = {kDevicePrefix, kDisplayPrefix, "cmd_main_go_"};

}  // namespace

// The name chooses a submenu to rebuild and the command chooses an item's state; the two are
// tested independently. An item that neither matches keeps the dimming and check mark it came
// with.
void qomWindowGlass::Menu_RebuildItem(zRecord& menu, const char* name, const char* command)
{
	if (GetDocument() == nullptr)
		return;
	eMenuRecord item(menu);
	if (is_menu_command(name, "switch")) {
		if (Session()->Actions() != nullptr)
			Session()->Actions()->BuildSwitchMenu(menu);
	} else if (is_menu_command(name, "configure_dev")) {
		build_capture_device_menu(menu);
		item.SetDimmed(false);
	} else if (is_menu_command(name, "menu_ExternalDisplay")) {
		build_external_display_menu(menu);
		item.SetDimmed(false);
	} else if (is_menu_command(name, "menu_AspectRatio")) {
		item.SetDimmed(false);
	}
	if (command == nullptr)
		return;
	for (const char* enabled : kEnabled)
		if (is_menu_command(command, enabled))
			item.SetDimmed(false);
	for (const char* prefix : kEnabledPrefixes)
		if (menu_starts_with(command, prefix))
			item.SetDimmed(false);
	// A code of 0 means the command names no aspect ratio, and the toggles below are tried
	// instead.
	if (const uint32_t code = aspect_code(command); code != 0) {
		item.SetDimmed(false);
		item.SetChecked(GetDocument()->AspectRatioType() == code);
	} else if (is_menu_command(command, "cmd_toggle_autolive")) {
		item.SetDimmed(false);
		item.SetChecked(GetDocument()->IsAutoLive());
	} else if (is_menu_command(command, "cmd_toggle_preview")) {
		item.SetDimmed(false);
		item.SetChecked(view_visible(fPreviewViewId, false));
	} else {
		const struct {
			const char* command;
			int32_t viewID;
		} kPanels[] = {{"cmd_toggle_stats", fStatsViewId}, {"cmd_toggle_layer_helpers", fLiveLayersViewId},
			{"cmd_toggle_master_audio", fMasterAudioViewId}, {"cmd_toggle_qomshot", fShotListViewId}};
		for (const auto& panel : kPanels) {
			if (is_menu_command(command, panel.command)) {
				item.SetDimmed(false);
				item.SetChecked(view_visible(panel.viewID, true));
			}
		}
	}
}

bool qomWindowGlass::view_visible(int32_t viewID, bool withParents)
{
	// The view pointer is used only while the read lock is held; just the bool leaves it. A view
	// that is not found counts as hidden.
	LockRead();
	eView* view = ViewByID(viewID);
	const bool shown = view != nullptr && view->IsVisible(withParents);
	UnlockRead();
	return shown;
}

// The monitors after the main one, "off" first; the live view's target
// must be there, else the menu stays as it was.
void qomWindowGlass::build_external_display_menu(zRecord& menu)
{
	roMediaBuffer* target = live_video_target();
	if (target == nullptr)
		return;
	empty_menu(menu);
	void* found = nullptr;
	xRef<roXIExternalDisplay> external;
	if (target->QueryInterface(kroXIExternalDisplay, &found) == 0 && found != nullptr)
		external = xRef<roXIExternalDisplay>(static_cast<roXIExternalDisplay*>(found));
	eMenuRecord items(menu);
	// Displays are numbered from 0, and the first index that fails ends the list. Without the
	// interface the loop does not run at all.
	for (int32_t i = 0; external; i++) {
		zString displayName;
		int32_t displayID = 0;
		if (external->GetDisplay(i, &displayName, &displayID) != 0)
			break;
		// "off" is added only once a first monitor has been found, so with no monitors the menu
		// stays empty and gets the dimmed entry below.
		if (i == 0)
			items.Item_Add("off", fExternalDisplayId == 0, kDisplayOff, nullptr, zRecord::kAppend);
		const std::string command = kDisplayPrefix + std::to_string(displayID);
		items.Item_Add(displayName.String(), fExternalDisplayId == displayID, command.c_str(), nullptr,
			zRecord::kAppend);
	}
	if (menu.ChildCount() == 0)
		add_none_available(menu);
}

void qomWindowGlass::build_capture_device_menu(zRecord& menu)
{
	empty_menu(menu);
	bAssetManager* assets = GetDocument()->AssetManager();
	eMenuRecord items(menu);
	const int32_t count = assets->AssetCount(0);
	for (int32_t n = 0; n < count; n++) {
		const int32_t assetID = assets->AssetIdAt(n, 0);
		int32_t type = 0;
		// Only assets whose media type can be read and is 2, 3 or 4 go on to the interface query.
		if (assets->GetMediaType(assetID, &type) != 0 || type < 2 || type > 4)
			continue;
		xRef<roXICapturePlugs> plugs = capture_plugs(assets, assetID);
		if (!plugs || !plugs->HasCustomWindowInterface())
			continue;
		zRecord asset;
		assets->GetAsset(assetID, &asset);
		const std::string command = kDevicePrefix + std::to_string(assetID);
		items.Item_Add(asset.AsCString(kKeyName, ""), false, command.c_str(), nullptr, zRecord::kAppend);
	}
	if (menu.ChildCount() == 0)
		add_none_available(menu);
}

// The values the device's dialog confirmed go into its asset, which the
// document saves; the capture library applies them when it opens the
// device again.
void qomWindowGlass::keep_device_settings(int32_t assetID, roXICapturePlugs* plugs)
{
	wiSession* session = plugs->GetSession();
	zRecord description;
	if (session == nullptr || session->GetDescription(&description) != 0)
		return;
	const char* settings = description.AsCString(kWiDeviceSettings, nullptr);
	if (settings == nullptr)
		return;
	zRecord change;
	change.SetCString(kWiDeviceSettings, settings);
	// The document becomes dirty only when the asset took the change.
	if (GetDocument()->AssetManager()->UpdateAsset(assetID, change) == 0)
		GetDocument()->SetDirty(true);
}

// True means the command was of a kind handled here, even when its id was malformed or nothing
// could be done with it; false leaves it to the caller.
bool qomWindowGlass::device_command(const char* command)
{
	int64_t id = 0;
	if (menu_starts_with(command, kDevicePrefix)) {
		// The range check must come before the cast: 4294967301 would narrow to 5 and open the
		// dialog of another asset.
		if (id_after(command, kDevicePrefix, &id) && id <= INT32_MAX) {
			bAssetManager* assets = GetDocument()->AssetManager();
			xRef<roXICapturePlugs> plugs = capture_plugs(assets, int32_t(id));
			// When the dialog call returns false, neither the stored settings nor the shot icons
			// are touched.
			if (plugs && plugs->ShowCustomWindowInterface()) {
				keep_device_settings(int32_t(id), plugs.Get());
				if (Session()->AssetIconService() != nullptr)
					Session()->AssetIconService()->RefreshShotsOfAsset(int32_t(id));
			}
		}
		return true;
	}
	if (menu_starts_with(command, kDisplayPrefix)) {
		if (id_after(command, kDisplayPrefix, &id) && id <= INT32_MAX)
			ActivateDisplay(id);
		return true;
	}
	// This command lacks the display prefix, so it needs a test of its own. Id 0 stands for no
	// external monitor, the same value that checks the "off" item.
	if (is_menu_command(command, kDisplayOff)) {
		ActivateDisplay(0);
		return true;
	}
	return false;
}
