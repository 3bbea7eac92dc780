#pragma once
#include <cstdint>

#include "eDialogGlass.h"
#include "zRecord.h"

class qoDocumentSession;
class qoServiceWindowServices;

// The controller of the streaming service edition's settings dialog
// ("glimova_settings_dialog.xml", a window-modal custom dialog): the
// quality preset of the broadcast (ten, or twelve in the professional
// edition, each with a picture and a description from the edition's
// preset-settings file), the file a broadcast is also recorded into, and
// the live camera. The result carries "save_to_disk_path" and
// "encoding_preset" unless cancelled; a camera change applies at once.
//
// Views: the popups "glimova_settings_popup" and "glimova_camera_popup",
// the text "glimova_settings_description" and the path field
// "glimova_settings_path".
//
// Main thread, as the dialog window's sash, the session and the window's
// services are.
class qoServiceSettingsGlass : public eDialogGlass {
public:
	static constexpr uint32_t kBrowseRequest = 'brws';

	// One quality preset of the popup.
	struct Preset {
		const char* title;
		const char* command;
		const char* uniqueID;  // the encoder preset the broadcast uses
		const char* icon;
	};
	// The twelve presets in popup order; the last two are the
	// professional edition's.
	static const Preset kPresets[12];

	// settings ("save_to_disk_path", "encoding_preset") is copied. The
	// session (may be null: the standard edition) and services are
	// borrowed and outlive the dialog.
	qoServiceSettingsGlass(ePurse& purse, int32_t ownerID, uint32_t dialogKind, const zRecord& settings,
		qoDocumentSession* session, qoServiceWindowServices& services);

	void WindowShown(bool shown) override;
	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	zRecord* BuildResultRecord() override;

private:
	bool IsProfessional() const;
	int32_t fill_popup(const char* name, const zRecord& menu);  // the view's record ID, or 0
	int32_t selected_index(int32_t popupID);                      // -1 for none
	bool selection_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void read_descriptions();
	void build_quality_popup();
	void build_camera_popup();
	void show_description();
	void browse();
	void change_camera(const char* number);
	zString selected_preset();

	qoDocumentSession* const fSession;  // borrowed
	bool fCancelled = false;
	qoServiceWindowServices& fServices;
	const uint32_t fDialogKind;
	zRecord fSettings;
	zRecord fDescriptions;  // the preset-settings file
	zRecord fCameras;       // the video capture sources, in the engine's order
	zRecord fQualityMenu;
	zRecord fCameraMenu;
	int32_t fQualityPopupID = 0;
	int32_t fCameraPopupID = 0;
};
