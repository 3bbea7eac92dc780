/*
 * Formats times and encoder presets as text, maps colour space codes to Apple's pixel format
 * codes, and owns one process-wide lock. The conversions keep no state between calls: they write
 * to the caller's string or return a code. The lock pointer is the only shared state, so its
 * creation must come before other threads use it and its destruction after they are done.
 */
#include "moUtils.h"

#include "moMediaKeys.h"
#include "moErrors.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// Boot and shutdown run on the main thread before and after every user.
zCritical* gQTMLLock = nullptr;

// The words of one part of a time, or null when the part is left out.
const char* pick_word(int64_t count, const char* plural, const char* singular)
{
	if (count == 0 || plural == nullptr || singular == nullptr)
		return nullptr;
	return count == 1 ? singular : plural;
}

void append_words(int64_t h, int64_t m, int64_t r, zString& output,
	const mo_localized_time_strings& words)
{
	zString part;
	if (const char* word = pick_word(h, words.hours, words.hour)) {
		output += part.sprintf("%lld %s ", (long long)h, word);
		output += m != 0 ? ", " : " ";
	}
	if (const char* word = pick_word(m, words.minutes, words.minute)) {
		output += part.sprintf("%lld %s", (long long)m, word);
		output += r != 0 ? ", " : " ";
	}
	if (const char* word = pick_word(r, words.seconds, words.second))
		output += part.sprintf("%lld %s", (long long)r, word);
}

}  // namespace

void moUtils::ConvertTime(int64_t micros, zString& output, mo_time_type form,
	const mo_localized_time_strings* words)
{
	// Cleared first, so an unknown form, or the words form without a word table, leaves an empty
	// string.
	output = "";
	// The fraction of a second is dropped. 3725000000 gives s = 3725, h = 1, m = 62 - 60 = 2 and r
	// = 3725 - 3600 - 120 = 5, so 01:02:05.
	const int64_t s = micros / 1000000;
	const int64_t h = s / 3600;
	const int64_t m = s / 60 - h * 60;
	const int64_t r = s - h * 3600 - m * 60;
	switch (form) {
	case kMoTimeHoursMinutesSeconds:
		output.sprintf("%02lld:%02lld:%02lld", (long long)h, (long long)m, (long long)r);
		break;
	case kMoTimeMinutesSeconds:
		output.sprintf("%02lld:%02lld", (long long)m, (long long)r);
		break;
	case kMoTimeWords:
		if (words != nullptr)
			append_words(h, m, r, output, *words);
		break;
	}
}

uint32_t moUtils::ColourSpaceToApple(uint32_t colourSpace)
{
	// The codes are case-sensitive, so both spellings of rgba are listed. 0 means no counterpart.
	switch (colourSpace) {
	case 'rgb ':
	case 'RGBA':
	case 'rgba':
		return 'BGRA';
	case '2vuy':
		return '2vuy';
	case 'yuvs':
		return 'yuvs';
	case 'YV12':
		return 'y420';
	case 'gry8':
		return 40;  // 8-bit indexed grey
	case 'rgb2':
		return '24BG';
	default:
		return 0;
	}
}

int32_t moUtils::CreateEncoderSummary(const zRecord& preset, zString& output,
	const char* (*localize)(const char* key))
{
	if (localize == nullptr)
		return zerr_bad_argument;
	const zRecord* video = nullptr;
	const zRecord* audio = nullptr;
	// A track without the enabled flag counts as off, and of several enabled tracks of one type
	// the last one wins.
	for (int32_t i = 0; i < preset.ChildCount(); i++) {
		const zRecord* track = preset.Child(uint32_t(i));
		if (!track->AsBool(kMoEnabled, false))
			continue;
		const uint32_t type = uint32_t(track->AsInt32(kMoType, 0));
		if (type == kMoTypeVideo)
			video = track;
		else if (type == kMoTypeAudio)
			audio = track;
	}
	if (video == nullptr && audio == nullptr) {
		// The caller gets a text to show along with the error.
		const char* text = localize("encoder_no_settings");
		output = text != nullptr ? text : "";
		return moerr_no_enabled_track;
	}

	output = "";
	if (video != nullptr)
		output.sprintf("%s (%d x %d)", video->AsCString(kMoCodecName, ""),
			video->AsInt32(kMoWidth, 0), video->AsInt32(kMoHeight, 0));
	if (audio != nullptr) {
		zString rate;
		// 44100 becomes "44.1 kHz". The codec name joins it only for a track marked compressed.
		rate.sprintf("%.1f kHz", double(audio->AsFloat(kMoSampleRate, 0.0f) / 1000.0f));
		const char* codec = audio->AsCString(kMoCodecName, nullptr);
		zString text;
		if (codec != nullptr && audio->AsBool(kMoCompressed, false))
			text.sprintf("%s (%s)", codec, rate.String());
		else
			text = rate;
		if (video != nullptr)
			output += " ";
		output += text;
	}
	return 0;
}

zCritical* moUtils::CreateQTMLLock()
{
	if (gQTMLLock == nullptr)
		gQTMLLock = zCritical::Factory(1);
	return gQTMLLock;
}

void moUtils::DestroyQTMLLock()
{
	delete gQTMLLock;
	// Null again, so a later CreateQTMLLock makes a new lock instead of handing out the deleted
	// one.
	gQTMLLock = nullptr;
}
