/*
 * Checks the export editor from the preset it is given to the record it writes. A test builds a
 * preset, Open shows it in a window, and the controls are then read, or changed through fWindow or
 * Choose; those changes are pumped, so the editor has reacted when the call returns. Written
 * collects the result in an empty record, and WrittenTrack picks a track from it by type. Opening
 * again replaces the window and the glass, so a view or glass pointer from before is no longer
 * valid.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clTovar.h"
#include "eRukVocabulary.h"
#include "mgAACParameters.h"
#include "mgCodecCatalogue.h"
#include "mgEditorTestSupport.h"
#include "mgExportDialogs.h"
#include "mgExportGlass.h"
#include "mgHex.h"
#include "mgPresetRecord.h"
#include "moMediaKeys.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

using Strings = std::vector<std::string>;

// The preset owns the new track; the pointer handed back is for setting more keys while the preset
// lives.
zRecord* add_track(zRecord& preset, uint32_t type)
{
	auto* track = new zRecord("track");
	track->SetUInt32(kMoType, type);
	preset.AddChild(track);
	return track;
}

// Returns a pointer into the record: the last track of the type when there are several, null when
// there is none.
const zRecord* last_of(const zRecord& preset, uint32_t type)
{
	const zRecord* found = nullptr;
	for (const zRecord* child : preset.Children()) {
		if (child->AsUInt32(kMoType, 0) == type)
			found = child;
	}
	return found;
}

mgCodecEntry audio_entry(const char* name, uint32_t code, uint32_t flags, std::vector<int32_t> rates = {})
{
	mgCodecEntry entry;
	entry.kind = kMoTypeAudio;
	entry.name = name;
	entry.code = code;
	entry.audioFlags = flags;
	entry.sampleRates = std::move(rates);
	return entry;
}

mgCodecEntry video_entry(const char* name, uint32_t code, uint32_t depths)
{
	mgCodecEntry entry;
	entry.kind = kMoTypeVideo;
	entry.name = name;
	entry.code = code;
	entry.depthFlags = depths;
	entry.compressFlags = kMgCompressTemporal;
	return entry;
}

// The editor on a window of "quicktime_gui.xml" over the fake catalogue
// unless a test gives its own.
class mgExportGlassTest : public ::testing::Test {
protected:
	void Open(const zRecord& preset, int32_t output = mgExportGlass::kOutputStream,
		int32_t aspect = mgExportGlass::kAspect4By3, const mgCodecCatalogue& catalogue = mgCodecCatalogue::Fake())
	{
		fWindow.reset();
		fGlass = new mgExportGlass(fPurse, preset, output, aspect, catalogue);
		fGlass->SetResourceFolder(zTestPath("MOVIEGUI_RESOURCES_DIR"));
		fWindow = std::make_unique<mgTestWindow>(fPurse, "quicktime_gui.xml", "quicktime_gui", fGlass);
	}
	void OpenEmpty() { Open(zRecord("movie")); }
	zRecord Written()
	{
		// The record starts empty, so whatever is in it afterwards came from the editor.
		zRecord out;
		fGlass->WriteSettingsTo(out);
		return out;
	}
	// Takes a named record by reference: the track points into it, and a temporary from Written
	// would be gone at the end of the statement.
	const zRecord* WrittenTrack(zRecord& written, uint32_t type) { return last_of(written, type); }
	mgFakePopup* Popup(const char* name) { return fWindow->Popup(name); }
	void Choose(const char* popup, const char* title)
	{
		// Looks the title up so that tests do not depend on positions. The first match counts; a
		// missing title is noted as a failure and the test goes on with the old selection.
		const Strings titles = Popup(popup)->Titles();
		for (size_t i = 0; i < titles.size(); i++) {
			if (titles[i] == title) {
				fWindow->SetInt(popup, kRukSelected, int32_t(i));
				return;
			}
		}
		ADD_FAILURE() << title << " is not offered in " << popup;
	}

	ePurse fPurse;
	std::unique_ptr<mgTestWindow> fWindow;
	mgExportGlass* fGlass = nullptr;  // the window's
};

}  // namespace

TEST_F(mgExportGlassTest, APresetWithoutTracksShowsTheDefaults)
{
	// With no track of a kind, its switch is off and its group ghosted, but the controls inside
	// still hold defaults.
	OpenEmpty();
	EXPECT_FALSE(fWindow->On("video_enabled"));
	EXPECT_TRUE(fWindow->Ghosted("video_ghost_group"));
	EXPECT_EQ(Popup("video_compressor_popup")->CurrentTitle(), "MPEG-4 Video");
	EXPECT_EQ(Popup("video_fps_combo")->CurrentTitle(), "15");
	EXPECT_EQ(fWindow->Text("video_width"), "320");
	EXPECT_EQ(fWindow->Text("video_height"), "240");
	EXPECT_FLOAT_EQ(fWindow->View("video_quality")->AsFloat(kRukValue, 0), 0.5f);
	EXPECT_EQ(Popup("profile_popup")->CurrentTitle(), "enc_profile_main");
	EXPECT_FALSE(fWindow->On("lock_aspect"));

	EXPECT_FALSE(fWindow->On("audio_enabled"));
	EXPECT_TRUE(fWindow->Ghosted("audio_ghost_group"));
	EXPECT_EQ(Popup("audio_compressor_popup")->CurrentTitle(), "None");
	EXPECT_TRUE(fWindow->On("audio_bps_16"));
	EXPECT_FALSE(fWindow->On("audio_bps_8"));
	EXPECT_TRUE(fWindow->On("audio_channels_2"));
	EXPECT_EQ(Popup("audio_rate_popup")->Titles(),
		(Strings{"8.000", "11.025", "16.000", "22.050", "32.000", "44.100", "48.000"}));
	EXPECT_EQ(Popup("audio_rate_popup")->CurrentTitle(), "44.100");
	EXPECT_TRUE(fWindow->Ghosted("audio_options"));
	// The fake's 16-bit PCM is not offered: "None" stands for it.
	EXPECT_EQ(Popup("audio_compressor_popup")->Titles(), (Strings{"None", "MPEG-4 Audio", "Eight Bit"}));
	EXPECT_EQ(Popup("video_compressor_popup")->Titles(), (Strings{"H.264", "MPEG-4 Video", "Lossless"}));
}

TEST_F(mgExportGlassTest, TheAspectLockKeepsTheRatioAndAnEvenWidth)
{
	// The expected values come from the ratio. A height of 480 at 16:9 gives a width of 853.33,
	// raised to the even 854; 241 at 4:3 gives 321.33 and so 322. Heights lose their fraction: a
	// width of 854 gives 480.375 and so 480, and 321 gives 240.75 and so 240.
	const struct {
		int32_t aspect;
		const char* typed;  // "video_width" or "video_height"
		const char* value;
		const char* other;
		const char* expected;
	} cases[] = {
		{mgExportGlass::kAspect16By9, "video_height", "480", "video_width", "854"},
		{mgExportGlass::kAspect16By9, "video_width", "854", "video_height", "480"},
		{mgExportGlass::kAspect4By3, "video_height", "241", "video_width", "322"},
		{mgExportGlass::kAspect4By3, "video_width", "321", "video_height", "240"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.typed) + " " + c.value);
		Open(zRecord("movie"), mgExportGlass::kOutputStream, c.aspect);
		// The lock goes on first, because the other side is worked out when a size is typed.
		fWindow->SetBool("lock_aspect", kRukValue, true);
		fWindow->Set(c.typed, kRukText, c.value);
		EXPECT_EQ(fWindow->Text(c.other), c.expected);
	}
	// Unlocked, the other field stays.
	fWindow->SetBool("lock_aspect", kRukValue, false);
	// The last case left 321 by 240; with the lock still on, 100 would give a height of 75.
	fWindow->Set("video_width", kRukText, "100");
	EXPECT_EQ(fWindow->Text("video_height"), "240");
	EXPECT_EQ(fWindow->View("lock_aspect")->AsCString(kTovarTitle, ""), std::string("lock_to_aspect_43"));
	Open(zRecord("movie"), mgExportGlass::kOutputStream, mgExportGlass::kAspect16By9);
	EXPECT_EQ(fWindow->View("lock_aspect")->AsCString(kTovarTitle, ""), std::string("lock_to_aspect_169"));
}

TEST_F(mgExportGlassTest, TheFrameRateIsChosenExactlyAndWrittenInSinglePrecision)
{
	// 14 is not in the list, so entry 0 is chosen and its rate of 1 is written. The timescale is
	// the rate times 100: 29.97 gives 2997. The single-precision 8.33 lies slightly under the
	// decimal one, and the product must still come out as 833, not 832.
	const struct {
		float rate;
		int32_t index;
		float written;
		int32_t timescale;
	} cases[] = {
		{14.0f, 0, 1.0f, 100}, {29.97f, 13, 29.97f, 2997}, {8.33f, 5, 8.33f, 833}, {60.0f, 16, 60.0f, 6000},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.rate);
		zRecord preset("movie");
		add_track(preset, kMoTypeVideo)->SetFloat(kMoFPS, c.rate);
		Open(preset);
		EXPECT_EQ(fWindow->View("video_fps_combo")->AsInt32(kRukSelected, -1), c.index);
		zRecord written = Written();
		EXPECT_EQ(WrittenTrack(written, kMoTypeVideo)->AsFloat(kMoFPS, 0), c.written);
		EXPECT_EQ(WrittenTrack(written, kMoTypeVideo)->AsInt32(kMoTimescale, 0), c.timescale);
	}
	EXPECT_EQ(Popup("video_fps_combo")->Titles()[4], "7.5");
}

TEST_F(mgExportGlassTest, TheDepthsFollowTheEncodersFormatFlags)
{
	// Each bit offers one depth. Bits 0x20 and 0x40 have titles of their own, but when one of them
	// is the only colour depth it is called "enc_color", with grays beside it or not, as in 0x400
	// | 0x40. Selected is 0x40 when it is offered, else 0x20, else the first entry, as with the
	// three grays.
	const struct {
		uint32_t flags;
		Strings titles;
		const char* selected;
	} cases[] = {
		{0x40, {"enc_color"}, "enc_color"},
		{0x20, {"enc_color"}, "enc_color"},
		{0x60, {"enc_millions_of_colors", "enc_millions_of_colors_plus"}, "enc_millions_of_colors"},
		{0x10 | 0x20, {"enc_thousands_of_colors", "enc_millions_of_colors_plus"}, "enc_millions_of_colors_plus"},
		{0x100 | 0x200 | 0x400, {"enc_4_grays", "enc_16_grays", "enc_256_grays"}, "enc_4_grays"},
		{0x400 | 0x40, {"enc_256_grays", "enc_color"}, "enc_color"},
		{0x2 | 0x8 | 0x40,
			{"enc_4_colors", "enc_256_colors", "enc_millions_of_colors"}, "enc_millions_of_colors"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.flags);
		// The catalogue holds one video codec: with no preset track naming a codec, the editor
		// falls back on it.
		const mgCodecCatalogue catalogue({video_entry("Codec", 'mp4v', c.flags)});
		Open(zRecord("movie"), mgExportGlass::kOutputStream, mgExportGlass::kAspect4By3, catalogue);
		EXPECT_EQ(Popup("video_depth_popup")->Titles(), c.titles);
		EXPECT_EQ(Popup("video_depth_popup")->CurrentTitle(), c.selected);
	}
}

TEST_F(mgExportGlassTest, TheCodecDecidesTheControls)
{
	zRecord preset("movie");
	zRecord* video = add_track(preset, kMoTypeVideo);
	video->SetCString(kMoCodecName, "H.264");
	// The preset turns the limit on but says nothing of key frames, hence the empty, ghosted key
	// frame field below.
	video->SetBool(kMgLimitEnabled, true);
	video->SetInt32(kMgLimitKbps, 800);
	Open(preset);
	EXPECT_TRUE(fWindow->Visible("profile_popup"));
	EXPECT_FALSE(fWindow->Visible("video_options"));
	EXPECT_TRUE(fWindow->Ghosted("qt_quality_flow"));
	EXPECT_FALSE(fWindow->Ghosted("limit_bitrate_flow"));
	EXPECT_FALSE(fWindow->Ghosted("datarate_flow"));
	EXPECT_FALSE(fWindow->Ghosted("limit_data_rate"));
	EXPECT_EQ(fWindow->Text("limit_data_rate"), "800");
	EXPECT_EQ(fWindow->Text("key_frame_every"), "");
	EXPECT_TRUE(fWindow->Ghosted("key_frame_every"));

	// The limit turned off gives the quality back.
	fWindow->SetBool("limit_dr_cb", kRukValue, false);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_qt_limit_dr"));
	EXPECT_FALSE(fWindow->Ghosted("qt_quality_flow"));
	EXPECT_TRUE(fWindow->Ghosted("limit_bitrate_flow"));
	EXPECT_TRUE(fWindow->Ghosted("limit_data_rate"));

	Choose("video_compressor_popup", "MPEG-4 Video");
	EXPECT_FALSE(fWindow->Visible("profile_popup"));
	EXPECT_TRUE(fWindow->Visible("video_options"));
	EXPECT_TRUE(fWindow->Ghosted("video_options"));  // no encoder has a settings dialog
	// A lossless encoder has no quality to choose and cannot hold a rate.
	Choose("video_compressor_popup", "Lossless");
	EXPECT_TRUE(fWindow->Ghosted("qt_quality_flow"));
	EXPECT_TRUE(fWindow->Ghosted("datarate_flow"));
	EXPECT_TRUE(fWindow->Ghosted("keyframe_flow"));

	// Sizes reach the editor as changes of the text fields, as in the aspect test, and it does not
	// take these commands.
	EXPECT_FALSE(fGlass->HandleCommand("cmd_qt_width"));
	EXPECT_FALSE(fGlass->HandleCommand("cmd_qt_height"));
	EXPECT_FALSE(fGlass->HandleCommand("cmd_something_else"));
}

// Every key of a preset comes back from the editor unchanged when nothing
// was edited, those the editor does not know included.
TEST_F(mgExportGlassTest, WritingWhatWasShownKeepsEveryKey)
{
	// The order is sample rate, kbit/s, channels, quality, so the two 96s are different things.
	const std::vector<uint8_t> aac = mgAACParametersToBytes({32000, 96, 2, 96});
	zRecord preset("movie");
	preset.SetCString(kMgFormat, "QuickTime");
	preset.SetCString("preset_note", "kept");
	zRecord* video = add_track(preset, kMoTypeVideo);
	video->SetBool(kMoEnabled, true);
	video->SetCString(kMoCodecName, "H.264");
	video->SetBool(kMoCompressed, true);
	video->SetUInt32(kMgCodec4CC, 'avc1');
	video->SetCString(kMgSpecific, "00ff10");
	video->SetUInt32(kMgPacketizer4CC, 'h26s');
	video->SetInt32(kMgMaxPacketSize, 1300);
	video->SetInt32(kMoWidth, 640);
	// 640 by 360 is not 4:3, though the editor is opened for 4:3 and the lock is set further down.
	// Showing a preset must not apply the ratio, or the height would become 480.
	video->SetInt32(kMoHeight, 360);
	video->SetInt32(kMgQuality, 768);
	video->SetBool(kMgKeyFramesEnabled, true);
	video->SetInt32(kMgKeyFrameInterval, 60);
	video->SetBool(kMgLimitEnabled, true);
	video->SetInt32(kMgLimitKbps, 900);
	video->SetBool(kMgHardLimit, true);
	video->SetBool(kMgLockAspect, true);
	video->SetFloat(kMoFPS, 29.97f);
	// Values that depend on others agree with them here: 2997 is 29.97 times 100, the target rates
	// 900 and 96 repeat the limit and the AAC bit rate, and the audio timescale is the sample
	// rate. A preset at odds with itself could come back changed.
	video->SetInt32(kMoTimescale, 2997);
	video->SetUInt32(kMoColourSpace, 'rgb ');
	video->SetUInt32(kMoProfile, 'base');
	video->SetInt32(kMoTargetBitRate, 900);
	zRecord* audio = add_track(preset, kMoTypeAudio);
	audio->SetBool(kMoEnabled, true);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetBool(kMoCompressed, true);
	audio->SetUInt32(kMgCodec4CC, 'mp4a');
	audio->SetCString(kMgSpecific, mgEncodeHex(aac.data(), aac.size()).c_str());
	audio->SetInt32(kMoBitsPerSample, 16);
	audio->SetInt32(kMoChannels, 2);
	audio->SetInt32(kMoSampleRate, 32000);
	audio->SetInt32(kMoTimescale, 32000);
	audio->SetInt32(kMoTargetBitRate, 96);
	OpenEmpty();
	// The preset comes to an editor that already shows the defaults, so none of those may remain
	// where the preset has a value.
	fGlass->UpdateFormat(preset);
	zRecord written = Written();
	ASSERT_EQ(written.ChildCount(), 2);
	// Compared from the preset's side: its keys must come back equal, while keys that the editor
	// adds pass unnoticed. The tracks are compared the same way.
	for (int32_t i = 0; i < preset.VariableCount(); i++)
		EXPECT_EQ(written.VariableCompare(preset, preset.VariableID(i)), 0) << preset.VariableName(i);
	for (uint32_t type : {kMoTypeVideo, kMoTypeAudio}) {
		const zRecord* from = last_of(preset, type);
		const zRecord* to = last_of(written, type);
		for (int32_t i = 0; i < from->VariableCount(); i++) {
			EXPECT_EQ(to->VariableCompare(*from, from->VariableID(i)), 0)
				<< type << " " << from->VariableName(i) << " " << to->AsCString(from->VariableID(i), "?");
		}
	}
}

TEST_F(mgExportGlassTest, TheHostsRecordKeepsWhatItHad)
{
	OpenEmpty();
	// WriteSettingsTo adds to the record it gets. A track of a foreign type keeps its place and
	// the editor's two follow, video before audio; both are written even though the preset had no
	// tracks.
	zRecord given("movie");
	given.SetCString("host_key", "kept");
	add_track(given, 'othr');
	fGlass->WriteSettingsTo(given);
	EXPECT_EQ(std::string(given.AsCString("host_key", "")), "kept");
	ASSERT_EQ(given.ChildCount(), 3);
	EXPECT_EQ(given.Child(0)->AsUInt32(kMoType, 0), uint32_t('othr'));
	EXPECT_EQ(given.Child(1)->AsUInt32(kMoType, 0), kMoTypeVideo);
	EXPECT_EQ(given.Child(2)->AsUInt32(kMoType, 0), kMoTypeAudio);
	EXPECT_EQ(std::string(given.AsCString(kMgFormat, "")), "QuickTime");
}

TEST_F(mgExportGlassTest, AnEncoderNotInstalledFallsBack)
{
	// The fake catalogue offers neither codec, so the MPEG-4 ones take over, and the audio code
	// written is the replacement's.
	zRecord preset("movie");
	add_track(preset, kMoTypeVideo)->SetCString(kMoCodecName, "Cinepak");
	add_track(preset, kMoTypeAudio)->SetCString(kMoCodecName, "IMA 4:1");
	Open(preset);
	EXPECT_EQ(Popup("video_compressor_popup")->CurrentTitle(), "MPEG-4 Video");
	EXPECT_EQ(Popup("audio_compressor_popup")->CurrentTitle(), "MPEG-4 Audio");
	zRecord written = Written();
	EXPECT_EQ(WrittenTrack(written, kMoTypeAudio)->AsUInt32(kMgCodec4CC, 0), uint32_t('mp4a'));

	// Without the MPEG-4 codecs, video takes the entry there is, while audio goes to "None" and
	// not to "Eight Bit", though the catalogue has it.
	const mgCodecCatalogue withoutAAC({video_entry("Other", 'xxxx', 0x40), audio_entry("Eight Bit", 'raw ', 0x100)});
	Open(preset, mgExportGlass::kOutputStream, mgExportGlass::kAspect4By3, withoutAAC);
	EXPECT_EQ(Popup("video_compressor_popup")->CurrentTitle(), "Other");
	EXPECT_EQ(Popup("audio_compressor_popup")->CurrentTitle(), "None");
}

TEST_F(mgExportGlassTest, NoneAndBackOpensTheEncoderAgain)
{
	zRecord preset("movie");
	add_track(preset, kMoTypeAudio)->SetCString(kMoCodecName, "MPEG-4 Audio");
	Open(preset);
	EXPECT_FALSE(fWindow->Ghosted("audio_options"));
	EXPECT_EQ(Popup("audio_rate_popup")->Titles(), (Strings{"48.000", "44.100", "32.000"}));
	Choose("audio_compressor_popup", "None");
	zRecord none = Written();
	// The default of 1 makes a missing key fail: a zero code has to be written. The default of
	// true works the same way for kMoCompressed below.
	EXPECT_EQ(WrittenTrack(none, kMoTypeAudio)->AsUInt32(kMgCodec4CC, 1), 0u);
	EXPECT_FALSE(WrittenTrack(none, kMoTypeAudio)->ExistsName(kMgSpecific));
	EXPECT_FALSE(WrittenTrack(none, kMoTypeAudio)->AsBool(kMoCompressed, true));
	EXPECT_TRUE(fWindow->Ghosted("audio_options"));
	Choose("audio_compressor_popup", "MPEG-4 Audio");
	zRecord again = Written();
	EXPECT_EQ(WrittenTrack(again, kMoTypeAudio)->AsUInt32(kMgCodec4CC, 0), uint32_t('mp4a'));
	EXPECT_TRUE(WrittenTrack(again, kMoTypeAudio)->ExistsName(kMgSpecific));
	EXPECT_FALSE(fWindow->Ghosted("audio_options"));
}

TEST_F(mgExportGlassTest, TheRadiosFollowWhatTheEncoderCanMake)
{
	zRecord preset("movie");
	zRecord* audio = add_track(preset, kMoTypeAudio);
	audio->SetCString(kMoCodecName, "Eight Bit");  // mono, 8-bit only
	// Stereo and 16 bits are asked of an encoder that makes neither; the radios and the written
	// track both move to what it can do.
	audio->SetInt32(kMoChannels, 2);
	audio->SetInt32(kMoBitsPerSample, 16);
	Open(preset);
	EXPECT_TRUE(fWindow->On("audio_channels_1"));
	EXPECT_FALSE(fWindow->On("audio_channels_2"));
	EXPECT_TRUE(fWindow->Ghosted("audio_channels_2"));
	EXPECT_TRUE(fWindow->On("audio_bps_8"));
	EXPECT_TRUE(fWindow->Ghosted("audio_bps_16"));
	zRecord written = Written();
	EXPECT_EQ(WrittenTrack(written, kMoTypeAudio)->AsInt32(kMoChannels, 0), 1);
	EXPECT_EQ(WrittenTrack(written, kMoTypeAudio)->AsInt32(kMoBitsPerSample, 0), 8);
	// "None" can make anything again.
	Choose("audio_compressor_popup", "None");
	EXPECT_FALSE(fWindow->Ghosted("audio_channels_2"));
	EXPECT_FALSE(fWindow->Ghosted("audio_bps_16"));
}

TEST_F(mgExportGlassTest, ARateNotListedSelectsTheUsualOne)
{
	// With "None", an unlisted rate falls back on 44.100, which is neither first nor last in its
	// list. With the MPEG-4 encoder 12345 selects the last entry, 32.000, though 44.100 is offered
	// there too.
	const struct {
		const char* codec;
		int32_t rate;
		const char* shown;
	} cases[] = {
		{"None", 12345, "44.100"}, {"None", 22050, "22.050"}, {"None", 48000, "48.000"},
		{"MPEG-4 Audio", 12345, "32.000"},  // the encoder's own list: its last rate
		{"MPEG-4 Audio", 44100, "44.100"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate));
		zRecord preset("movie");
		zRecord* audio = add_track(preset, kMoTypeAudio);
		audio->SetCString(kMoCodecName, c.codec);
		audio->SetInt32(kMoSampleRate, c.rate);
		Open(preset);
		EXPECT_EQ(Popup("audio_rate_popup")->CurrentTitle(), c.shown);
	}
}

TEST_F(mgExportGlassTest, AChannelChangeRewritesTheMPEG4Parameters)
{
	const std::vector<uint8_t> stereo = mgAACParametersToBytes({44100, 96, 2, 64});
	zRecord preset("movie");
	zRecord* audio = add_track(preset, kMoTypeAudio);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetCString(kMgSpecific, mgEncodeHex(stereo.data(), stereo.size()).c_str());
	Open(preset);
	// RegisterViews builds radio buttons as plain views, so the test turns the one off and the
	// other on itself.
	fWindow->SetBool("audio_channels_2", kRukValue, false);
	fWindow->SetBool("audio_channels_1", kRukValue, true);
	zRecord written = Written();
	std::vector<uint8_t> bytes;
	ASSERT_TRUE(mgDecodeHex(WrittenTrack(written, kMoTypeAudio)->AsCString(kMgSpecific, ""), &bytes));
	mgAACParameters read;
	ASSERT_TRUE(mgAACParametersFromBytes(bytes.data(), bytes.size(), &read));
	EXPECT_EQ(read.channels, 1);
	EXPECT_EQ(read.bitRateKbps, 96);
	EXPECT_EQ(read.quality, 64);
	EXPECT_EQ(bytes[67] << 8 | bytes[68], 0x1208);
	EXPECT_EQ(WrittenTrack(written, kMoTypeAudio)->AsInt32(kMoChannels, 0), 1);
}

// The MPEG-4 parameters, and with them the bit rates its options offer,
// follow a rate chosen after the encoder opened.
TEST_F(mgExportGlassTest, ARateChangeRewritesTheMPEG4Parameters)
{
	const std::vector<uint8_t> stereo = mgAACParametersToBytes({44100, 96, 2, 64});
	zRecord preset("movie");
	zRecord* audio = add_track(preset, kMoTypeAudio);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetInt32(kMoSampleRate, 44100);
	audio->SetCString(kMgSpecific, mgEncodeHex(stereo.data(), stereo.size()).c_str());
	Open(preset);
	// Both changes go to the same editor, so the second starts from 32000 and not from the
	// preset's 44100.
	for (const auto& [title, rate] : {std::pair{"32.000", 32000}, std::pair{"48.000", 48000}}) {
		SCOPED_TRACE(title);
		Choose("audio_rate_popup", title);
		zRecord written = Written();
		std::vector<uint8_t> bytes;
		ASSERT_TRUE(mgDecodeHex(WrittenTrack(written, kMoTypeAudio)->AsCString(kMgSpecific, ""), &bytes));
		mgAACParameters read;
		ASSERT_TRUE(mgAACParametersFromBytes(bytes.data(), bytes.size(), &read));
		// The rate stands in two places, inside the hex parameters and as a key of the track, and
		// the two must agree.
		EXPECT_EQ(read.sampleRate, rate);
		EXPECT_EQ(read.channels, 2);
		EXPECT_EQ(WrittenTrack(written, kMoTypeAudio)->AsInt32(kMoSampleRate, 0), rate);
	}
}

TEST_F(mgExportGlassTest, StreamsOfferNoLosslessAudioAndFilesNoPacketizers)
{
	// One catalogue serves both outputs, so the differences below come from the output alone.
	// 'alac' is offered to files only; 'sowt' and 'twos' are in neither list.
	const mgCodecCatalogue catalogue({video_entry("MPEG-4 Video", 'mp4v', 0x40),
		audio_entry("MPEG-4 Audio", 'mp4a', kMgAudioStereo | kMgAudio16Bit),
		audio_entry("Apple Lossless", 'alac', kMgAudioStereo | kMgAudio16Bit),
		audio_entry("Little Endian", 'sowt', kMgAudioStereo | kMgAudio16Bit),
		audio_entry("Big Endian", 'twos', kMgAudioStereo | kMgAudio16Bit)});
	Open(zRecord("movie"), mgExportGlass::kOutputStream, mgExportGlass::kAspect4By3, catalogue);
	EXPECT_EQ(Popup("audio_compressor_popup")->Titles(), (Strings{"None", "MPEG-4 Audio"}));
	EXPECT_NE(fWindow->View("qt_video_packetizer"), nullptr);
	EXPECT_NE(fWindow->View("qt_audio_packetizer_flow"), nullptr);
	Open(zRecord("movie"), mgExportGlass::kOutputFile, mgExportGlass::kAspect4By3, catalogue);
	EXPECT_EQ(Popup("audio_compressor_popup")->Titles(), (Strings{"None", "MPEG-4 Audio", "Apple Lossless"}));
	// Null means that the view is out of the tree, not just hidden.
	EXPECT_EQ(fWindow->View("qt_video_packetizer"), nullptr);
	EXPECT_EQ(fWindow->View("qt_audio_packetizer"), nullptr);
}
