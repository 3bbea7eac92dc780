#pragma once
#include <cstdint>

class zCritical;
class zRecord;
class zString;

// How moUtils::ConvertTime writes a time.
enum mo_time_type : int32_t {
	kMoTimeHoursMinutesSeconds = 1,  // "01:02:05"
	kMoTimeMinutesSeconds = 2,       // "02:05", minutes within the hour
	kMoTimeWords = 3,                // "1 hour, 2 minutes, 5 seconds" in the caller's words
};

// The words of kMoTimeWords, owned by the caller. A part whose two words
// are not both set is left out.
struct mo_localized_time_strings {
	const char* hours;
	const char* hour;
	const char* minutes;
	const char* minute;
	const char* seconds;
	const char* second;
};

// Small helpers of the media library. Keep no state besides the
// QuickTime lock; safe from any thread.
class moUtils {
public:
	// Formats microseconds (truncated to whole seconds toward zero) into
	// output, replacing its text. Words only for kMoTimeWords; any other
	// form leaves the output empty.
	static void ConvertTime(int64_t micros, zString& output, mo_time_type form,
		const mo_localized_time_strings* words);

	// The QuickTime pixel format of a colour space; 0 when there is none.
	static uint32_t ColourSpaceToApple(uint32_t colourSpace);

	// One line describing an encoder preset from its last enabled video
	// and audio tracks: "codec (640 x 480) codec (44.1 kHz)". A missing
	// codec name reads as empty text. zerr_bad_argument without a
	// localisation function; moerr_no_enabled_track (with the text of the
	// key "encoder_no_settings") when no track is enabled.
	static int32_t CreateEncoderSummary(const zRecord& preset, zString& output,
		const char* (*localize)(const char* key));

	// The process's lock for serialising QuickTime-style calls: made once
	// at boot (a second call returns the same lock), deleted at shutdown.
	static zCritical* CreateQTMLLock();
	static void DestroyQTMLLock();
	static void GlobalCritical_Begin() {}
	static void GlobalCritical_End() {}
};
