#pragma once
#include <cstddef>
#include <cstdint>

#include "zString.h"

class bExportPresets;
class qoServiceAccount;
class zRecord;

// What the streaming service edition's main window hands to the output
// machinery when a broadcast starts, the service's encoder presets and the
// recording's metadata. Free functions over plain records; main thread
// (they touch the account and the preset table), except make_rpin and
// preset_file_digest_matches, which are safe anywhere.

// The window's "settings" record: keys and their defaults.
constexpr const char* kBroadcastPresetKey = "encoding_preset";
constexpr const char* kBroadcastDefaultPreset = "glimova_encoder_lowest_sd_4_3";
constexpr const char* kRecordingPathKey = "save_to_disk_path";
constexpr const char* kDefaultRecordingPath = "StreamRecording";
constexpr const char* kRpinKey = "rpin";

// The 'what' of the module's notices, as the network output carries it.
constexpr uint32_t kModuleNoticeWhat = 'glCB';

// A one-time connection value "rpin.<a>.<b>" from two values of the
// kernel's random source (each 0 to 2^31 - 1): 0, or zerr_unavailable
// when the kernel gives none (out is then empty).
int32_t make_rpin(zString& out);

// The two outputs of a broadcast into outputs (emptied first): the network
// output to the account's server, then the file output that keeps a local
// copy. Neither holds a value of this run (the web session id, the "rpin",
// the notices' observer): those go into runValues, which the output job
// puts into the network output when it starts it (put_run_values), so that
// a saved document never holds them. The "rpin" is the setting's when
// there is one, else a new one for this broadcast only. 0, or the failure
// of the random source (outputs then empty).
int32_t build_broadcast_outputs(const zRecord& settings, const qoServiceAccount& account, int32_t observerID,
	zRecord& outputs, zRecord& runValues);

// Copies the run values (those runValues holds) into every output of the
// list that publishes to the service (network type, transport 7); the
// others are left alone.
void put_run_values(const zRecord& runValues, zRecord& outputs);

// Empties the metadata and describes the recording as made on the day of
// now (seconds since 1970), in the locale's short date style.
void reset_recording_metadata(zRecord& metadata, int64_t now);

// The service's preset file of a document type and its expected MD5 (32
// lower-case hexadecimal digits, taken from the file at build time).
struct qoServicePresetFile {
	const char* name;
	const char* digest;
};
qoServicePresetFile service_preset_file(uint32_t documentType);

// Whether the MD5 of the bytes, as 32 lower-case hexadecimal digits, is
// the expected text (the whole text: a longer or shorter one differs).
bool preset_file_digest_matches(const void* bytes, size_t length, const char* expected);

// Enters the presets of the file at path into the table: each child of the
// file's root with a "name" and a first child replaces the table's preset
// of that name, the child being its encoder record; other children are
// skipped. 0; zerr_not_found for a file that cannot be read, zerr_failed
// for one whose digest differs or that does not parse. On a failure the
// table is left as it was and the caller shows the presets alert.
int32_t load_service_presets(const char* path, const char* expectedDigest, bExportPresets& presets);

// The alert of a failed load, the same for both files.
constexpr const char* kServicePresetsAlertTitle = "Cannot read application resources [glimova_preset_settings.xml].";
constexpr const char* kServicePresetsAlertMessage = "Please re-install the application.";
