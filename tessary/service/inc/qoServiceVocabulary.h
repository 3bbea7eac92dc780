#pragma once
#include <cstdint>

// The names the streaming service edition's dialogs and status panel
// share with its main window: the settings records the window keeps for
// them and their fields, and the commands they trigger in the window.

// The login settings ("login", posted under the opener's code).
constexpr const char* kLoginRememberMe = "rememberMe";
constexpr const char* kLoginUserName = "userName";

// The window's "settings": where a broadcast is also recorded, and the
// encoder preset of the broadcast.
constexpr const char* kServiceSettings = "settings";
constexpr const char* kSaveToDiskPath = "save_to_disk_path";
constexpr const char* kEncodingPreset = "encoding_preset";
constexpr const char* kDefaultEncodingPreset = "glimova_encoder_std_sd_4_3";
constexpr const char* kDefaultRecordingName = "StreamRecording.f4v";

// The window's "social" settings: a bool per network and the text typed.
constexpr const char* kSocialSettings = "social";
constexpr const char* kUpdateTextKey = "glimova_update_text";

// Commands the window handles.
constexpr const char* kShowLoginCommand = "cmd_glimova_show_login";
constexpr const char* kAspectChangedCommand = "cmd_aspect_ratio_changed";

// The kind of the service settings dialog, the answer the panel reads.
constexpr uint32_t kServiceSettingsDialog = 'setD';
// The kind of the recording metadata dialog.
constexpr uint32_t kMetaDataDialog = 'savR';
