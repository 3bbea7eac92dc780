/*
 * Checks key names, colour formats, row and frame sizes, media records, time texts and encoder
 * summaries against exact expected answers. Tables of cases drive much of it: a loop takes each
 * row under SCOPED_TRACE, so a failure names the row it came from. Sizes and error codes come back
 * through the same int32_t, which is why the tables mix both in one column. The key test reads a
 * shared registry, while the record tests build their own data and also check what a failed call
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "moColourSpace.h"
#include "moErrors.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "moUtils.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zString.h"
#include "zStringID.h"

namespace {

struct KeyCase {
	const char* name;
	zVarID id;
};

// The test looks up each pair in both directions, so a name or code changed on one side only shows
// up as a failure.
const KeyCase kKeys[] = {
	{"compressed", 'momp'}, {"type", 'type'}, {"timescale", 'tmsc'}, {"duration", 'dura'},
	{"time", 'mtim'}, {"quality", 'mqua'}, {"mo_width", 'mwid'}, {"mo_height", 'mhei'},
	{"bpr", 'mbpr'}, {"colourspace", 'mcol'}, {"fps", 'mfps'}, {"display_rect", 'mdiR'},
	{"samplerate", 'msmr'}, {"channels", 'mcha'}, {"bps", 'mbps'},
	{"target_bit_rate", 'mtbr'}, {"limit_bit_rate", 'mlbr'}, {"profile", 'mpro'},
	{"video_tracks", 'mvid'}, {"audio_tracks", 'maut'}, {"still_image_tracks", 'mvit'},
	{"multicast_video_address", 'mVMA'}, {"multicast_audio_address", 'mAMA'},
	{"multicast_ttl", 'mAMT'}, {"codecname", 'mcon'}, {"sequence", 'mseq'},
	{"live_sequence", 'mleq'}, {"key_sequence", 'mkeq'}, {"mo_enabled", 'mena'},
	{"output_username", 'musr'}, {"output_password", 'mpas'}, {"output_location", 'mloc'},
	{"output_nettimeout", 'mtmO'}, {"output_transport", 'mtra'}, {"output_url", 'mURL'},
	{"output_type", 'mOyp'}, {"output_branding", 'mObr'}, {"output_enabled", 'mOen'},
	{"output_streamingaction", 'mSSa'}, {"output_videodataport", 'mVdP'},
	{"output_audiodataport", 'mAdP'}, {"output_title", 'mMTi'}, {"output_info", 'mMIn'},
	{"output_copyright", 'mMCo'}, {"output_author", 'mMAu'}, {"output_presetname", 'mPRS'},
	{"output_wm_pull_port", 'mWMp'}, {"output_wm_pull_connections", 'mWpC'},
	{"output_wm_push_auto_remove", 'mWaR'}, {"output_autoinfilename", 'mAiF'},
	{"output_hintfile", 'moHf'}, {"output_index_asf", 'mWIf'},
};

TEST(moPilt, BootRegistersEveryKeyByNameAndID)
{
	// Nothing here fills the registry first: the pairs must already be in it when the loop runs,
	// before the string_defines call further down.
	zStringID* registry = zStringID::Default();
	for (const KeyCase& key : kKeys) {
		SCOPED_TRACE(key.name);
		EXPECT_EQ(registry->IDForString(key.name, true), key.id);
		EXPECT_STREQ(registry->StringForID(key.id, nullptr), key.name);
	}
	// Booting again (a second registration of the same pairs) is accepted.
	moPilt::string_defines();
	// Add takes the code first and the name second. Repeating a known pair directly gives a result
	// to check, which the string_defines call above does not.
	EXPECT_EQ(registry->Add('mMTi', "output_title"), 0);
}

TEST(moPilt, QuickTimeLockIsMadeOnceAtBoot)
{
	zCritical* lock = moUtils::CreateQTMLLock();
	ASSERT_NE(lock, nullptr);
	// The same pointer comes back on a second call, so callers share one lock and must not delete
	// it as their own.
	EXPECT_EQ(moUtils::CreateQTMLLock(), lock);
	zCriticalLocker hold(lock);
}

// Unknown codes have 0 bits. A known one can still lack an Apple counterpart: 'rgb8' has 8 bits
// but apple is 0.
struct ColourCase {
	uint32_t space;
	int32_t bits;
	bool yuv;
	uint32_t apple;
};

// The trailing space counts: 'rgb ' is a 32-bit format, while the three-character 'rgb' is
// unknown.
const ColourCase kColours[] = {
	{'rgb ', 32, false, 'BGRA'}, {'RGBA', 32, false, 'BGRA'}, {'rgba', 32, false, 'BGRA'},
	{'2vuy', 16, true, '2vuy'}, {'yuvs', 16, true, 'yuvs'}, {'YV12', 12, true, 'y420'},
	{'gry8', 8, false, 40}, {'rgb8', 8, false, 0}, {'rgb2', 24, false, '24BG'},
	{'rgb6', 16, false, 0}, {'rgb', 0, false, 0}, {0, 0, false, 0},
};

TEST(moColourSpace, KnowsEachColourSpace)
{
	for (const ColourCase& c : kColours) {
		// The trace prints the code as a decimal number, not as its four characters.
		SCOPED_TRACE(c.space);
		EXPECT_EQ(moColourSpace::BitsPerPixel(c.space), c.bits);
		EXPECT_EQ(moColourSpace::IsYUVFormat(c.space), c.yuv);
		EXPECT_EQ(moUtils::ColourSpaceToApple(c.space), c.apple);
	}
}

struct RowCase {
	int32_t width;
	uint32_t space;
	bool align128;
	int32_t bytes;
};

// Rows round up to a multiple of 64 bytes, or of 128 with align128. For example 641 pixels of 4
// bytes are 2564 bytes, giving 41 * 64 = 2624 or 21 * 128 = 2688. YV12 counts 12 bits a pixel, so
// 720 pixels are 1080 bytes, rounded to 1088. An unknown format gives 0, whereas a bad width gives
// an error code.
const RowCase kRows[] = {
	{641, 'rgb ', false, 2624},
	{641, 'rgb ', true, 2688},
	{720, 'YV12', false, 1088},
	{720, '2vuy', false, 1472},
	{1, 'gry8', false, 64},
	{640, 'abcd', false, 0},                    // unknown colour space
	{0, 'rgb ', false, moerr_bad_size},
	{-640, 'rgb ', false, moerr_bad_size},
	{moColourSpace::kMaxDimension, 'rgb ', true, moColourSpace::kMaxDimension * 4},
	{moColourSpace::kMaxDimension + 1, 'rgb ', false, moerr_bad_size},
	{INT32_MAX, 'rgb ', false, moerr_bad_size},  // would wrap in 32 bits
	{INT32_MIN, '2vuy', false, moerr_bad_size},
};

TEST(moColourSpace, BytesPerRowRoundsUpAndRefusesAbsurdWidths)
{
	for (const RowCase& c : kRows) {
		SCOPED_TRACE(testing::Message() << c.width << " " << c.align128);
		EXPECT_EQ(moColourSpace::BytesPerRow(c.width, c.space, c.align128), c.bytes);
	}
}

struct SizeCase {
	int32_t a;
	int32_t b;
	int32_t component;  // BytesPerRowComponent(a, b, false)
	int32_t frame;      // FrameBytes(a, b)
};

// The same pair goes to both functions, which read it differently. As a row, 720 * 2 = 1440 is
// rounded up to 1472; as a frame it stays 1440. 32768 * 131072 is exactly 2^32, which would wrap
// to 0 in 32 bits and look like a valid small size.
const SizeCase kSizes[] = {
	{720, 2, 1472, 1440},
	{480, 1472, moerr_bad_size, 706560},  // a row of 706,560 bytes is beyond any plane
	{0, 4, moerr_bad_size, moerr_bad_size},
	{4, 0, moerr_bad_size, moerr_bad_size},
	{-1, 4, moerr_bad_size, moerr_bad_size},
	{4, -1, moerr_bad_size, moerr_bad_size},
	{32768, 32768 * 4, moerr_bad_size, moerr_bad_size},  // 4 GiB: would wrap
	{INT32_MAX, INT32_MAX, moerr_bad_size, moerr_bad_size},
};

TEST(moColourSpace, PlaneAndFrameSizesRefuseWhatWouldOverflow)
{
	for (const SizeCase& c : kSizes) {
		SCOPED_TRACE(testing::Message() << c.a << " x " << c.b);
		EXPECT_EQ(moColourSpace::BytesPerRowComponent(c.a, c.b, false), c.component);
		EXPECT_EQ(moColourSpace::FrameBytes(c.a, c.b), c.frame);
	}
	// 100 * 3 = 300 bytes, rounded up to 3 * 128.
	EXPECT_EQ(moColourSpace::BytesPerRowComponent(100, 3, true), 384);
}

TEST(moMediaRecord, EightKeysLiveInTheRecordAndCopyByValue)
{
	moMediaRecord video(kMoTypeVideo);
	EXPECT_EQ(video.AsInt32(kMoType, 0), int32_t(kMoTypeVideo));
	// The type given to the constructor is stored as an ordinary variable and is counted as one.
	EXPECT_EQ(video.VariableCount(), 1);
	video.SetInt32(kMoWidth, 641);
	video.SetInt32(kMoColourSpace, int32_t('rgb '));
	video.SetCString(kMoCodecName, "h264");
	// The row size is worked out from the width and colour space already in the record, so both
	// must be set before this call.
	ASSERT_EQ(video.SetBytesPerRowBasedOnFormat(), 0);
	EXPECT_EQ(video.AsInt32(kMoBytesPerRow, 0), 2624);

	const moMediaRecord copy(video);
	EXPECT_EQ(copy.AsInt32(kMoWidth, 0), 641);
	EXPECT_STREQ(copy.AsCString(kMoCodecName, nullptr), "h264");

	// Building from a plain zRecord must bring over its children as well as its values.
	zRecord plain;
	plain.SetInt32(kMoSampleRate, 48000);
	plain.SetInt32(kMoChannels, 2);
	plain.AddChild(new zRecord("child"));
	const moMediaRecord fromPlain(plain);
	EXPECT_EQ(fromPlain.AsInt32(kMoSampleRate, 0), 48000);
	EXPECT_EQ(fromPlain.ChildCount(), 1);

	// A failed call keeps the earlier row size, so a caller that ignores the result is left with
	// 2624 beside a width of -5.
	video.SetInt32(kMoWidth, -5);
	EXPECT_EQ(video.SetBytesPerRowBasedOnFormat(), moerr_bad_size);
	EXPECT_EQ(video.AsInt32(kMoBytesPerRow, 0), 2624);  // unchanged
}

TEST(moMediaRecord, FindFirstByTypeTakesTheFirstInChildOrder)
{
	zRecord preset;
	// Returns the new child so that the test can compare pointers and not just contents.
	auto add = [&preset](uint32_t type, int32_t channels) {
		auto* track = new zRecord;
		track->SetInt32(kMoType, int32_t(type));
		track->SetInt32(kMoChannels, channels);
		preset.AddChild(track);
		return track;
	};
	// A video track goes in first, so the search has to pass over a child of another type; the
	// channel counts 1 and 2 tell the audio tracks apart.
	add(kMoTypeVideo, 0);
	zRecord* first = add(kMoTypeAudio, 1);
	add(kMoTypeAudio, 2);

	zRecord* found = nullptr;
	EXPECT_EQ(moMediaRecord::FindFirstByType(preset, kMoTypeAudio, &found), 0);
	// This form hands out the child itself, not a copy, and sets the pointer to null when there is
	// no match.
	EXPECT_EQ(found, first);
	EXPECT_EQ(moMediaRecord::FindFirstByType(preset, 'text', &found), moerr_no_child_of_type);
	EXPECT_EQ(found, nullptr);
	EXPECT_EQ(moMediaRecord::FindFirstByType(preset, kMoTypeAudio, nullptr), zerr_bad_argument);

	// The form that fills a record behaves differently on failure: it leaves the record as it was,
	// hence the 9 that must survive.
	moMediaRecord out;
	out.SetInt32(kMoChannels, 9);
	EXPECT_EQ(moMediaRecord::FindFirstByType(preset, 'text', out), moerr_no_child_of_type);
	EXPECT_EQ(out.AsInt32(kMoChannels, 0), 9);
	EXPECT_EQ(moMediaRecord::FindFirstByType(preset, kMoTypeAudio, out), 0);
	EXPECT_EQ(out.AsInt32(kMoChannels, 0), 1);
}

// Each unit lists its plural before its singular.
const mo_localized_time_strings kWords = {"hours", "hour", "minutes", "minute", "seconds", "second"};

struct TimeCase {
	int64_t micros;
	mo_time_type form;
	const mo_localized_time_strings* words;
	const char* text;
};

// Only the plural for minutes is missing, so a time with 2 minutes drops that part and the rest is
// still written.
const mo_localized_time_strings kNoMinuteWords = {"hours", "hour", nullptr, "minute", "seconds", "second"};

// 3725000000 microseconds are 3725 seconds: 1 hour, 2 minutes, 5 seconds. The minutes form drops
// the hour and does not fold it into 62 minutes. Fractions are cut towards zero, and a negative
// time carries its sign in each part. Spaces in the word form are compared exactly, including
// those at the end.
const TimeCase kTimes[] = {
	{3725000000, kMoTimeHoursMinutesSeconds, nullptr, "01:02:05"},
	{3725000000, kMoTimeMinutesSeconds, nullptr, "02:05"},
	{-3725999999, kMoTimeHoursMinutesSeconds, nullptr, "-1:-2:-5"},
	{3600000000, kMoTimeWords, &kWords, "1 hour  "},
	{3725000000, kMoTimeWords, &kWords, "1 hour , 2 minutes, 5 seconds"},
	{61000000, kMoTimeWords, &kWords, "1 minute, 1 second"},
	{120000000, kMoTimeWords, &kWords, "2 minutes "},
	{3725000000, kMoTimeWords, &kNoMinuteWords, "1 hour , 5 seconds"},
	{3725000000, kMoTimeWords, nullptr, ""},
	{3725000000, mo_time_type(7), &kWords, ""},
};

TEST(moUtils, ConvertTimeWritesEachForm)
{
	for (const TimeCase& c : kTimes) {
		SCOPED_TRACE(testing::Message() << c.micros << " form " << c.form);
		// Old content shows that the text is replaced, even when the answer is empty for missing
		// words or an unknown form.
		zString text("old");
		moUtils::ConvertTime(c.micros, text, c.form, c.words);
		EXPECT_STREQ(text.String(), c.text);
	}
}

// Hands the key back, so a localized text shows up in the result as its key.
const char* localize(const char* key)
{
	return key;
}

// Sets the size and sample rate whatever the type, so the summary has to choose by type which of
// them to print.
zRecord* track(uint32_t type, bool enabled, const char* codec, bool compressed)
{
	auto* record = new zRecord;
	record->SetInt32(kMoType, int32_t(type));
	record->SetBool(kMoEnabled, enabled);
	// A null codec leaves the key out of the record altogether, which differs from storing an
	// empty name.
	if (codec != nullptr)
		record->SetCString(kMoCodecName, codec);
	record->SetBool(kMoCompressed, compressed);
	record->SetInt32(kMoWidth, 640);
	record->SetInt32(kMoHeight, 480);
	record->SetFloat(kMoSampleRate, 44100.0f);
	return record;
}

TEST(moUtils, EncoderSummaryNamesTheEnabledTracks)
{
	struct Case {
		const char* name;
		std::vector<zRecord*> tracks;
		int32_t result;
		const char* text;
	};
	// Uncompressed audio shows only its rate, without "pcm". A missing codec name still leaves the
	// space before the bracket. Of tracks "a", "b" and the disabled "c", the summary names "b".
	const Case cases[] = {
		{"uncompressed audio", {track(kMoTypeAudio, true, "pcm", false)}, 0, "44.1 kHz"},
		{"compressed audio", {track(kMoTypeAudio, true, "aac", true)}, 0, "aac (44.1 kHz)"},
		{"video and audio", {track(kMoTypeVideo, true, "h264", true), track(kMoTypeAudio, true, "aac", true)},
			0, "h264 (640 x 480) aac (44.1 kHz)"},
		{"video without a codec name", {track(kMoTypeVideo, true, nullptr, true)}, 0, " (640 x 480)"},
		{"the last enabled wins", {track(kMoTypeVideo, true, "a", true), track(kMoTypeVideo, true, "b", true),
			track(kMoTypeVideo, false, "c", true)}, 0, "b (640 x 480)"},
		{"nothing enabled", {track(kMoTypeVideo, false, "h264", true)}, moerr_no_enabled_track,
			"encoder_no_settings"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		zRecord preset;
		for (zRecord* t : c.tracks)
			preset.AddChild(t);
		zString text;
		EXPECT_EQ(moUtils::CreateEncoderSummary(preset, text, localize), c.result);
		EXPECT_STREQ(text.String(), c.text);
	}
	zRecord preset;
	zString text;
	EXPECT_EQ(moUtils::CreateEncoderSummary(preset, text, nullptr), zerr_bad_argument);
}

}  // namespace
