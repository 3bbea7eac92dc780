#include "bModule.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "bExportPresets.h"
#include "bKeys.h"
#include "zBoot.h"
#include "zFileStream.h"
#include "zMD5.h"
#include "zQuon.h"
#include "zString.h"
#include "zStringID.h"

namespace {

zBoot gDocumentBoot(bModule_Startup, bModule_Shutdown, 'DROX');

struct FieldName {
	zVarID id;
	const char* name;
};

// In registration order: the first column of the document keys top to
// bottom, then the second.
constexpr FieldName kFieldNames[] = {
	{ kKeyUrl, "url" },
	{ kKeyType, "type" },
	{ kKeyMediaType, "media-type" },
	{ kKeyName, "name" },
	{ kKeyIconState, "icon-changed" },
	{ kKeyResolvedPath, "resolved_path" },
	{ kKeyFilterOperator, "filter_operator" },
	{ kKeyShotID, "shot_id" },
	{ kKeyFilterChanged, "filter_changed" },
	{ kKeyInputCount, "input_count" },
	{ 'fltn', "filter_name" },
	{ kKeyTimestamp, "timestamp" },
	{ 'path', "path" },
	{ kKeyVeilTrackCount, "veil_track_count" },
	{ kKeyAlphaTrackCount, "alpha_track_count" },
	{ kKeyCreatedForLayer, "created_for_layer" },
	{ kKeyBlankShot, "blank_shot" },
	{ 'bPr+', "new_preset" },
	{ 'bPr-', "delete_preset" },
	{ kKeyDontSave, "dont_save" },
	{ kKeyUnavailable, "is_unlinked" },
	{ 'bast', "aliased_to" },
	{ 'bDeA', "default_asset" },
	{ kKeyLazyTracks, "lazy_tracks" },
	{ kKeyDataFlowState, "data_flow_state" },
	{ 'sqPw', "square_pixel_width" },
	{ 'sqPh', "square_pixel_height" },
	{ 'vpCb', "pref_editor_use_background_checkerboard" },
	{ 'vpOL', "pref_open_last_document" },
	{ 'vpAR', "pref_output_aspect_ratio" },
	{ 'vpVS', "pref_default_visual_style" },
	{ 'lxPR', "ko_general_preroll_seconds" },
	{ 'lxFG', "ko_general_prompter_fore_color" },
	{ 'lxBG', "ko_general_prompter_back_color" },
	{ 'vpPS', "performance_drop_shadows" },
	{ 'vpPI', "performance_icons_interpolate" },
	{ 'vpPV', "performance_scale_video" },
	{ 'vpPP', "performance_preview_fps" },
	{ 'vpDR', "pref_video_display_rate" },
	{ 'vpCS', "pref_capture_device_size" },
	{ 'vpDI', "pref_device_deinterlace" },
	{ 'vp-Y', "pref_yuv_texture" },
	{ 'vpGC', "pref_gpu_compression" },
	{ 'pMTx', "pref_multitexturing" },
	{ 'bPNm', "prettyname" },
	{ 'uuid', "uuid" },
	{ 'vpUA', "pref_update_automatic" },
	{ 'vpUL', "pref_update_last_secs_since_1970" },
	{ 'vpUS', "pref_update_seen_version" },
	{ 'vpDU', "pref_direct_download_url" },
	{ 'vpPf', "pref_presenter_fps" },
	{ 'vpPq', "pref_presenter_quality" },
	{ 'vpPE', "pref_prompter_colors_while_editing" },
	{ 'valu', "value" },
};

// The application's own keys, in registration order. The document's
// selected shot and transition duration are among them, so the module
// registers them too: a document is read and written before the
// application has said a word.
constexpr FieldName kApplicationFieldNames[] = {
	{ kKeyLastClickedShot, "qo_last_clicked_shot" },
	{ kKeyTransitionDuration, "qo_duration" },
	{ 'asID', "asset_id" },
	{ 'bkID', "basket_id" },
	{ kKeySortOnText, "sort_on_text" },
	{ kKeySortOnOverlay, "sort_on_overlay" },
	{ kKeySortOnNormal, "sort_on_normal" },
	{ kKeySortOnUnderlay, "sort_on_underlay" },
	{ kKeySortOnAudio, "sort_on_audio" },
	{ 'qoDN', "reassign_display_name" },
	{ 'qoNA', "reassign_new_asset_id" },
	{ 'qoNU', "reassign_new_url" },
	{ 'vDAL', "autoload_device" },
};

constexpr int32_t kDroxErrorsFrom = -11000;
constexpr int32_t kDroxErrorsTo = -8999;

// Mixed into the machine id so that our ids cannot be traced back to it
// nor matched with another program's hash of the same id.
constexpr char kPrefixSalt[] = "Vantrel document unique ids\n";
constexpr size_t kPrefixBytes = 6;

char gIDPrefix[2 * kPrefixBytes + 1];  // written once at start-up
std::atomic<int64_t> gLastIDTime{0};

// The machine id of systemd (/etc/machine-id, or D-Bus's copy): 32
// hexadecimal digits. False when there is none.
bool read_machine_id(char (&out)[33])
{
	for (const char* path : { "/etc/machine-id", "/var/lib/dbus/machine-id" }) {
		FILE* file = zFileStream::os_fopen(path, "r");
		if (file == nullptr)
			continue;
		const size_t got = std::fread(out, 1, 32, file);
		std::fclose(file);
		out[got] = '\0';
		if (got == 32)
			return true;
	}
	return false;
}

void read_id_prefix()
{
	gIDPrefix[0] = '\0';
	char machineID[33];
	if (!read_machine_id(machineID))
		return;
	zMD5Context context;
	zMD5Init(&context);
	zMD5Update(&context, kPrefixSalt, sizeof(kPrefixSalt) - 1);
	zMD5Update(&context, machineID, 32);
	zMD5Final(&context);
	for (size_t i = 0; i < kPrefixBytes; i++)
		std::snprintf(gIDPrefix + 2 * i, 3, "%02X", context.digest[i]);
}

// Microseconds since 1970 by the wall clock, which goes on across boots
// where the monotonic clock starts again.
int64_t wall_micros()
{
	timespec now = {};
	::clock_gettime(CLOCK_REALTIME, &now);
	return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The current time, or one microsecond past the last time handed out:
// the wall clock set back never repeats an id within a run.
int64_t next_id_time()
{
	const int64_t now = wall_micros();
	int64_t last = gLastIDTime.load(std::memory_order_relaxed);
	int64_t next;
	do {
		next = now > last ? now : last + 1;
	} while (!gLastIDTime.compare_exchange_weak(last, next, std::memory_order_relaxed));
	return next;
}

}  // namespace

void bModule_Bind()
{
}

void bModule_Startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	zStringID* ids = zStringID::Default();
	for (const FieldName& field : kFieldNames)
		ids->Add(field.id, field.name);
	bExportPresets::RegisterKeys();
	bModule_RegisterApplicationKeys();
	read_id_prefix();
	zErrCodeManager::RegisterCodeRange(kDroxErrorsFrom, kDroxErrorsTo, "drox errors");
}

void bModule_Shutdown()
{
	bExportPresets::DeleteDefault();
}

void bModule_RegisterApplicationKeys()
{
	zStringID* ids = zStringID::Default();
	for (const FieldName& field : kApplicationFieldNames)
		ids->Add(field.id, field.name);
}

const char* bIDPrefix()
{
	return gIDPrefix;
}

int64_t bUniqueMicros()
{
	return next_id_time();
}

void make_unique_id(zString& out)
{
	const uint64_t time = uint64_t(next_id_time());
	out.sprintf("%s%ld%ld", gIDPrefix, long(int32_t(time >> 32)), long(int32_t(time & 0xFFFFFFFFu)));
}
