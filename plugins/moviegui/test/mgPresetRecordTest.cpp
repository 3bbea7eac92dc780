/*
 * Checks how video and audio settings travel between their structs and a zRecord tree in which
 * each track is a child marked by kMoType. Some tests build a tree by hand and give it to
 * mgReadPreset, others fill the structs and look at what mgWritePreset adds. The last test joins
 * both halves through an XML file, which xmllint judges before it is parsed back, so that tool
 * must be installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "mgPresetRecord.h"
#include "moMediaKeys.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

zRecord* preset_record_add_track(zRecord& root, uint32_t type)
{
	auto* track = new zRecord;
	track->SetUInt32(kMoType, type);
	root.AddChild(track);
	return track;
}

// Replaces the output with what the command prints. Only standard output comes through popen, so a
// caller that wants error messages too adds 2>&1 to the command.
bool run(const std::string& command, std::string* output)
{
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return false;
	char buffer[4096];
	size_t got = 0;
	output->clear();
	while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
		output->append(buffer, got);
	// pclose waits for the command and gives its wait status, which is 0 only for a normal exit
	// with code 0.
	return pclose(pipe) == 0;
}

TEST(mgPresetRecord, AnEmptyRootReadsAsTheDefaults)
{
	const zRecord root;
	mgVideoSettings video;
	mgAudioSettings audio;
	mgReadPreset(root, &video, &audio);
	// Flags, integers, rates and four-character codes all widen to double without loss, so one
	// table can compare them exactly.
	struct Expect {
		const char* what;
		double got;
		double want;
	};
	const Expect kDefaults[] = {
		{"video enabled", double(video.enabled), 0},
		{"width", double(video.width), 320},
		{"height", double(video.height), 240},
		{"fps", video.fps, 15.0},
		{"quality", video.QualitySlider(), 0.5},
		{"profile", double(video.profile), 'main'},
		{"audio enabled", double(audio.enabled), 0},
		{"bits", double(audio.bitsPerSample.value_or(0)), 16},
		{"channels", double(audio.channels), 2},
		{"rate", double(audio.sampleRate), 44100},
	};
	for (const Expect& e : kDefaults)
		EXPECT_EQ(e.got, e.want) << e.what;
	EXPECT_EQ(video.codec, "MPEG-4 Video");
	EXPECT_EQ(audio.codec, "None");
	EXPECT_TRUE(video.specific.empty());
	EXPECT_FALSE(video.packetizer.has_value());
}

TEST(mgPresetRecord, TheLastChildOfEachKindWinsAndOthersAreIgnored)
{
	zRecord root;
	preset_record_add_track(root, kMoTypeVideo)->SetInt32(kMoWidth, 640);
	preset_record_add_track(root, 'junk')->SetInt32(kMoWidth, 1);
	preset_record_add_track(root, kMoTypeAudio)->SetInt32(kMoSampleRate, 22050);
	// The width of this later video track replaces the 640 of the first, though two tracks of
	// other types stand between them.
	preset_record_add_track(root, kMoTypeVideo)->SetInt32(kMoWidth, 1280);
	mgVideoSettings video;
	mgAudioSettings audio;
	mgReadPreset(root, &video, &audio);
	EXPECT_EQ(video.width, 1280);
	EXPECT_EQ(video.height, 240);  // the second child's, missing
	EXPECT_EQ(audio.sampleRate, 22050);
}

TEST(mgPresetRecord, SettingsThatAreNotHexadecimalAreAbsent)
{
	zRecord root;
	// One bad digit voids the whole string: the good pairs 00 and ff are not kept either.
	preset_record_add_track(root, kMoTypeVideo)->SetCString(kMgSpecific, "00ff0g");
	// Five good digits make two bytes, 0a and ff, and the odd last digit is dropped.
	preset_record_add_track(root, kMoTypeAudio)->SetCString(kMgSpecific, "0aff1");
	mgVideoSettings video;
	mgAudioSettings audio;
	mgReadPreset(root, &video, &audio);
	EXPECT_TRUE(video.specific.empty());
	EXPECT_EQ(audio.specific, (std::vector<uint8_t>{0x0A, 0xFF}));
}

TEST(mgPresetRecord, WritingLeavesOutWhatIsNotSet)
{
	mgVideoSettings video;
	mgAudioSettings audio;
	audio.bitsPerSample.reset();  // neither sample-size button on
	zRecord root;
	// A variable and a child present beforehand show that writing adds to the root and does not
	// clear it. The tracks therefore follow at 1 and 2.
	root.SetCString("kept", "yes");
	root.AddChild(new zRecord("other"));
	ASSERT_EQ(mgWritePreset(video, audio, root), 0);
	ASSERT_EQ(root.ChildCount(), 3);
	EXPECT_STREQ(root.AsCString("kept", ""), "yes");
	const zRecord* videoTrack = root.Child(1);
	const zRecord* audioTrack = root.Child(2);
	EXPECT_FALSE(videoTrack->ExistsName(kMgSpecific));
	EXPECT_FALSE(videoTrack->ExistsName(kMgPacketizer4CC));
	EXPECT_FALSE(audioTrack->ExistsID(kMoBitsPerSample));
	// Here and in the next check the fallback is the opposite of the expected value, so a missing
	// key fails instead of passing unnoticed.
	EXPECT_TRUE(videoTrack->AsBool(kMoCompressed, false));
	EXPECT_FALSE(audioTrack->AsBool(kMoCompressed, true));  // "None"
	EXPECT_EQ(videoTrack->AsUInt32(kMoColourSpace, 0), uint32_t('rgb '));
}

TEST(mgPresetRecord, TheTimescaleIsTheRateTimesAHundredInSinglePrecision)
{
	// 29.97f is slightly below 29.97. Times 100 in double it gives 2996.99993, which truncates to
	// 2996, while in float the product rounds to exactly 2997.
	const struct {
		float fps;
		int32_t timescale;
	} kRates[] = {{29.97f, 2997}, {8.33f, 833}, {23.98f, 2398}, {59.94f, 5994}, {15.0f, 1500}, {6.25f, 625}};
	for (const auto& rate : kRates)
		EXPECT_EQ(mgTimescaleForRate(rate.fps), rate.timescale) << rate.fps;
}

TEST(mgPresetRecord, RoundTripsThroughXML)
{
	// Sizes, rates, profile, channels and codec names differ from the defaults, so a value lost on
	// the way would show up as its default.
	mgVideoSettings video;
	video.enabled = true;
	video.codec = "H.264";
	video.code = 'avc1';
	video.specific = {0x01, 0xAB};
	video.width = 640;
	video.height = 360;
	video.fps = 29.97f;
	video.limitEnabled = true;
	video.limitKbps = 300;
	video.profile = kMgProfileBaseline;
	video.packetizer = 'h264';
	video.maxPacketSize = 1438;
	mgAudioSettings audio;
	audio.enabled = true;
	audio.codec = "MPEG-4 Audio";
	audio.channels = 1;
	audio.sampleRate = 32000;
	zRecord root;
	ASSERT_EQ(mgWritePreset(video, audio, root), 0);

	// The process ID keeps test runs going on at the same time from sharing a file.
	const std::string path = (std::filesystem::temp_directory_path() /
		("mgPreset" + std::to_string(getpid()) + ".xml")).string();
	ASSERT_EQ(zXML::WriteFile(zXML::kOptAttributes, &root, path.c_str(), "\n", 0), 0);
	std::string output;
	ASSERT_TRUE(run("xmllint --noout '" + path + "' 2>&1", &output)) << output;
	// XPath counts from 1, so track[1] is the video and track[2] the audio. The bytes 0x01 and
	// 0xAB must appear as lower-case hexadecimal.
	ASSERT_TRUE(run("xmllint --xpath 'concat(/movie/@format, \",\", count(/movie/track), \",\", "
		"/movie/track[1]/@codecname, \",\", /movie/track[1]/@qt_specific, \",\", /movie/track[2]/@samplerate)' '" +
		path + "'", &output));
	EXPECT_EQ(output, "QuickTime,2,H.264,01ab,32000\n");  // xmllint ends the line

	zRecord back;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &back, path.c_str()), 0);
	std::filesystem::remove(path);
	mgVideoSettings readVideo;
	mgAudioSettings readAudio;
	mgReadPreset(back, &readVideo, &readAudio);
	EXPECT_TRUE(readVideo.enabled);
	EXPECT_EQ(readVideo.codec, "H.264");
	EXPECT_EQ(readVideo.code, uint32_t('avc1'));
	EXPECT_EQ(readVideo.specific, video.specific);
	EXPECT_EQ(readVideo.width, 640);
	EXPECT_EQ(readVideo.height, 360);
	// The rate has been through text, so a few units in the last place are allowed.
	EXPECT_FLOAT_EQ(readVideo.fps, 29.97f);
	EXPECT_TRUE(readVideo.limitEnabled);
	EXPECT_EQ(readVideo.limitKbps, 300);
	EXPECT_EQ(readVideo.profile, kMgProfileBaseline);
	EXPECT_EQ(readVideo.packetizer.value_or(0), uint32_t('h264'));
	EXPECT_EQ(readVideo.maxPacketSize.value_or(0), 1438);
	EXPECT_TRUE(readAudio.enabled);
	EXPECT_EQ(readAudio.codec, "MPEG-4 Audio");
	EXPECT_EQ(readAudio.channels, 1);
	EXPECT_EQ(readAudio.sampleRate, 32000);
	EXPECT_EQ(back.Child(0)->AsInt32(kMoTimescale, 0), 2997);
}

}  // namespace
