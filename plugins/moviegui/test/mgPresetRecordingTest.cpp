// Presets edited in the editor, recorded and sent by the real movie
// writer, and judged by ffprobe and a UDP receiver of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "eRukVocabulary.h"
#include "ffMarkWriter.h"
#include "ffTestPeer.h"
#include "ffTestSupport.h"
#include "mgCodecCatalogue.h"
#include "mgEditorTestSupport.h"
#include "mgExportGlass.h"
#include "mgPresetRecord.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

constexpr int kSeconds = 10;
constexpr int kRate = 44100;

// The program as the engine's test pictures it: bars that move each frame
// over a fixed grain, and a tone with noise, for the frames given; pictures at 29.97 (100 in
// the track's 2997) and sound in samples.
class ProgramWriter {
public:
	// noisy: every pixel's luma drawn at random, a picture no rate makes
	// small, so that even a key frame cut into one slice per encoder thread
	// leaves units larger than any packet.
	explicit ProgramWriter(const zRecord& preset, bool noisy = false)
		: fNoisy(noisy)
	{
		if (moFiles::CreateMovieWithName(fMovie.Out(), "QuickTime") != 0 || fMovie->CreateStreams(preset) != 0 ||
			fMovie->GetWriteStreamForType(kMoTypeVideo, fVideo.Out()) != 0 ||
			fMovie->GetWriteStreamForType(kMoTypeAudio, fAudio.Out()) != 0)
			return;
		moMediaRecord picture(*fVideo->CreationFormat());
		picture.SetInt32(kMoColourSpace, int32_t('2vuy'));
		picture.SetBytesPerRowBasedOnFormat();
		fWidth = picture.AsInt32(kMoWidth, 0);
		fHeight = picture.AsInt32(kMoHeight, 0);
		fBytesPerRow = picture.AsInt32(kMoBytesPerRow, 0);
		moMediaRecord sound(kMoTypeAudio);
		sound.SetInt32(kMoSampleRate, kRate);
		sound.SetInt32(kMoChannels, 2);
		sound.SetInt32(kMoBitsPerSample, 32);
		fReady = fVideo->SetFormat(picture) == 0 && fAudio->SetFormat(sound) == 0;
	}
	bool Ready() const { return fReady; }
	moMovie* Movie() { return fMovie.Get(); }

	// The frame; 0 or the first failure.
	int32_t Frame(int i)
	{
		const int64_t timescale = fVideo->Timescale();
		std::vector<uint8_t> frame(size_t(fBytesPerRow) * size_t(fHeight));
		for (int32_t y = 0; y < fHeight; y++) {
			uint8_t* row = frame.data() + size_t(y) * size_t(fBytesPerRow);
			for (int32_t x = 0; x < fWidth; x++) {
				row[x * 2] = uint8_t(128 + ((y / 40) * 16) % 96);
				const uint32_t grain = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 27;
				row[x * 2 + 1] = uint8_t(((x + i * 6) / 80) * 28 % 200 + 16 + grain);
				if (fNoisy) {
					fNoise = fNoise * 1664525u + 1013904223u;
					row[x * 2 + 1] = uint8_t(16 + (fNoise >> 24) * 219 / 255);
				}
			}
		}
		zRecord extra;
		const int64_t step = timescale * 100 / 2997;
		if (int32_t err = fVideo->WriteSample(frame.data(), uint32_t(frame.size()), i * step, 1, step, extra); err < 0)
			return err;
		const int64_t first = int64_t(i) * kRate * 100 / 2997;
		const int64_t last = int64_t(i + 1) * kRate * 100 / 2997;
		std::vector<float> sound(size_t(last - first) * 2);
		for (int64_t s = first; s < last; s++) {
			fNoise = fNoise * 1664525u + 1013904223u;
			const float value = float(0.3 * std::sin(2 * M_PI * 440.0 * double(s) / kRate)) +
				(float(fNoise >> 8) / float(1 << 24) - 0.5f) * 0.4f;
			sound[size_t(s - first) * 2] = sound[size_t(s - first) * 2 + 1] = value;
		}
		return fAudio->WriteSample(sound.data(), uint32_t(sound.size() * sizeof(float)), first,
			uint32_t(last - first), uint32_t(last - first), extra);
	}

private:
	xRef<moMovie> fMovie;
	xRef<moStream> fVideo;
	xRef<moStream> fAudio;
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	int32_t fBytesPerRow = 0;
	uint32_t fNoise = 1;
	const bool fNoisy;
	bool fReady = false;
};

// The editor over the installed encoders, for a stream.
class mgPresetRecordingTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ffLoadPlugins();
		fGlass = new mgExportGlass(fPurse, zRecord("movie"), mgExportGlass::kOutputStream, mgExportGlass::kAspect16By9,
			mgCodecCatalogue::Installed());
		fWindow = std::make_unique<mgTestWindow>(fPurse, "quicktime_gui.xml", "quicktime_gui", fGlass);
	}
	void Choose(const char* popup, const char* title)
	{
		const std::vector<std::string> titles = fWindow->Popup(popup)->Titles();
		for (size_t i = 0; i < titles.size(); i++) {
			if (titles[i] == title) {
				fWindow->SetInt(popup, kRukSelected, int32_t(i));
				return;
			}
		}
		ADD_FAILURE() << title << " is not offered in " << popup;
	}
	// H.264 640x360 at 29.97 with the profile, AAC at 44100 Hz stereo at
	// 96 kbit/s from the MPEG-4 audio dialog.
	zRecord Edit(bool baseline, const char* kbps = "600")
	{
		fWindow->SetBool("video_enabled", kRukValue, true);
		Choose("video_compressor_popup", "H.264");
		fWindow->SetInt("profile_popup", kRukSelected, baseline ? 0 : 1);
		fWindow->SetBool("lock_aspect", kRukValue, true);
		fWindow->Set("video_height", kRukText, "360");
		Choose("video_fps_combo", "29.97");
		fWindow->SetBool("limit_dr_cb", kRukValue, true);
		fWindow->Set("limit_data_rate", kRukText, kbps);
		fWindow->SetBool("audio_enabled", kRukValue, true);
		Choose("audio_compressor_popup", "MPEG-4 Audio");
		Choose("audio_rate_popup", "44.100");
		zRecord answer;
		answer.SetInt32(kRukButton, 1);
		auto* media = new zRecord;
		media->SetInt32(kMoSampleRate, 44100);
		media->SetInt32(kMoBitsPerSample, 96);
		media->SetInt32("qtQuality", 96);
		answer.AddChild(media);
		fGlass->WindowModalCustom_Response(int32_t(mgExportGlass::kMPEG4Audio), answer);
		zRecord preset;
		fGlass->WriteSettingsTo(preset);
		return preset;
	}

	ePurse fPurse;
	std::unique_ptr<mgTestWindow> fWindow;
	mgExportGlass* fGlass = nullptr;  // the window's
};

// A recording of the preset: ten seconds of the program, written unpaced.
void record(const zRecord& preset, const std::string& path, int frames)
{
	ProgramWriter writer(preset);
	ASSERT_TRUE(writer.Ready());
	zRecord destination;
	destination.AddChild(new zRecord(ffFileOutputRecord(path)));
	zRecord result;
	ASSERT_EQ(writer.Movie()->BeginWritingFromDestination(destination, nullptr, result), 0);
	for (int i = 0; i < frames; i++)
		ASSERT_EQ(writer.Frame(i), 0) << "frame " << i;
	EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
}

}  // namespace

TEST_F(mgPresetRecordingTest, AnEditedPresetRecordsWhatItSays)
{
	const struct {
		bool baseline;
		const char* profile;
	} cases[] = {{false, "Main"}, {true, "Constrained Baseline"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.profile);
		const zRecord preset = Edit(c.baseline);
		const std::string path = ffTempPath(std::string("edited_") + (c.baseline ? "baseline" : "main") + ".mov");
		record(preset, path, kSeconds * 2997 / 100);
		if (HasFatalFailure())
			return;
		const auto probe = ffProbe(path);
		EXPECT_EQ(probe.at("streams.0.codec_name"), "h264");
		EXPECT_EQ(probe.at("streams.0.profile"), c.profile);
		EXPECT_EQ(probe.at("streams.0.width"), "640");
		EXPECT_EQ(probe.at("streams.0.height"), "360");
		const std::string rate = probe.at("streams.0.r_frame_rate");
		EXPECT_TRUE(rate == "2997/100" || rate == "30000/1001") << rate;
		EXPECT_EQ(probe.at("streams.1.codec_name"), "aac");
		EXPECT_EQ(probe.at("streams.1.sample_rate"), "44100");
		EXPECT_EQ(probe.at("streams.1.channels"), "2");
		EXPECT_NEAR(std::atof(probe.at("streams.1.bit_rate").c_str()), 96000, 9600);
		RecordProperty(std::string("audio_bit_rate_") + (c.baseline ? "baseline" : "main"), probe.at("streams.1.bit_rate"));
		EXPECT_NEAR(std::atof(probe.at("streams.1.duration").c_str()), kSeconds, 0.1);
	}
}

// The largest UDP datagram an RTP unicast output of the preset sends, as a
// receiver on 127.0.0.1 sees it over three seconds of the program.
int largest_datagram(const zRecord& preset)
{
	const int32_t ports = ffFreePorts(4);
	EXPECT_GT(ports, 0);
	const std::string report = ffTempPath("datagrams_" + std::to_string(ports) + ".txt");
	const std::string ready = report + ".ready";
	ffPeerProcess receiver("python3 -c '\n"
		"import socket, sys\n"
		"s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
		"s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)\n"
		"s.bind((\"127.0.0.1\", " + std::to_string(ports) + "))\n"
		"open(sys.argv[2], \"w\").close()\n"
		"s.settimeout(3)\n"
		"largest = count = 0\n"
		"try:\n"
		"    while True:\n"
		"        largest = max(largest, len(s.recv(65536)))\n"
		"        count += 1\n"
		"except socket.timeout:\n"
		"    pass\n"
		"open(sys.argv[1], \"w\").write(\"%d %d\" % (count, largest))\n"
		"' '" + report + "' '" + ready + "'");
	for (int i = 0; i < 500 && !std::ifstream(ready).good(); i++)
		usleep(10000);
	EXPECT_TRUE(std::ifstream(ready).good()) << "the receiver did not start";
	{
		ProgramWriter writer(preset, true);
		EXPECT_TRUE(writer.Ready());
		zRecord destination;
		auto* output = new zRecord(ffNetworkOutputRecord(kMoTransportUnicast, "127.0.0.1", nullptr));
		moOutputAccessor(*output).SetVideoDataPort(ports);
		moOutputAccessor(*output).SetAudioDataPort(ports + 2);
		destination.AddChild(output);
		zRecord result;
		EXPECT_EQ(writer.Movie()->BeginWritingFromDestination(destination, nullptr, result), 0);
		for (int i = 0; i < 90; i++)
			EXPECT_EQ(writer.Frame(i), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	}
	EXPECT_EQ(receiver.WaitExit(15000), 0);
	int count = 0;
	int largest = 0;
	std::ifstream(report) >> count >> largest;
	EXPECT_GT(count, 30);
	return largest;
}

TEST_F(mgPresetRecordingTest, TheChosenPacketSizeBoundsEveryDatagram)
{
	// A rate high enough for NAL units above any packet size.
	zRecord preset = Edit(false, "6000");
	const int before = largest_datagram(preset);
	EXPECT_GT(before, 1400);  // the muxer's own size
	RecordProperty("largest_without_choice", before);
	fGlass->UpdateFormat(preset);  // the dialog's answer goes into the preset held
	zRecord answer;
	answer.SetUInt32(kMgPacketizer4CC, 'h264');
	answer.SetInt32(kMgMaxPacketSize, 1400);
	fGlass->WindowModalCustom_Response(int32_t(mgExportGlass::kVideoPacketizer), answer);
	zRecord chosen;
	fGlass->WriteSettingsTo(chosen);
	EXPECT_EQ(chosen.Child(0)->AsInt32(kMgMaxPacketSize, 0), 1400);
	const int largest = largest_datagram(chosen);
	RecordProperty("largest_with_1400", largest);
	EXPECT_LE(largest, 1400);
	EXPECT_GT(largest, 1000);
}

// Key frames come at the editor's interval only when it turned the
// interval on; shipped presets give the interval alone. Otherwise the
// writer's two seconds hold (59 frames at 29.97), never every frame. The
// encoder may add a key frame of its own at a change of scene.
TEST(mgPresetRecording, KeyFramesFollowTheIntervalOnlyWhenItIsOn)
{
	ffLoadPlugins();
	const struct {
		const char* name;
		int enabled;  // -1: no switch, as shipped presets
		int32_t interval;
		int longest;  // frames from one key frame to the next, or to the end, at most
		size_t most;  // key frames at most
	} cases[] = {
		{"off_0", 0, 0, 59, 4}, {"off_10", 0, 10, 59, 4}, {"on_30", 1, 30, 30, 6}, {"on_0", 1, 0, 59, 4},
		{"shipped_45", -1, 45, 45, 4},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		mgVideoSettings video;
		video.enabled = true;
		video.codec = "H.264";
		video.fps = 29.97f;
		mgAudioSettings audio;
		audio.enabled = true;
		audio.codec = "MPEG-4 Audio";
		zRecord preset;
		ASSERT_EQ(mgWritePreset(video, audio, preset), 0);
		zRecord* track = preset.Child(0);
		track->SetInt32(kMgKeyFrameInterval, c.interval);
		if (c.enabled < 0)
			track->RemoveVariable(kMgKeyFramesEnabled);
		else
			track->SetBool(kMgKeyFramesEnabled, c.enabled == 1);
		const std::string path = ffTempPath(std::string("keys_") + c.name + ".mov");
		record(preset, path, 90);
		if (HasFatalFailure())
			return;
		std::string flags;
		ASSERT_TRUE(ffRun("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'",
			&flags));
		std::istringstream lines(flags);
		std::set<int> keys;
		std::string line;
		for (int frame = 0; std::getline(lines, line); frame++) {
			if (line.find('K') != std::string::npos)
				keys.insert(frame);
		}
		keys.insert(90);
		EXPECT_EQ(keys.count(0), 1u);
		int longest = 0;
		for (auto it = std::next(keys.begin()); it != keys.end(); ++it)
			longest = std::max(longest, *it - *std::prev(it));
		EXPECT_LE(longest, c.longest);
		EXPECT_LE(keys.size() - 1, c.most);
		RecordProperty(std::string("key_frames_") + c.name, int(keys.size() - 1));
	}
}

// Without a data-rate limit or a target the editor's quality sets how
// much the pictures take.
TEST(mgPresetRecording, TheQualityDecidesWithoutARate)
{
	ffLoadPlugins();
	const struct {
		const char* codec;
		const char* name;
	} codecs[] = {{"H.264", "h264"}, {"MPEG-4 Video", "mpeg4"}};
	for (const auto& codec : codecs) {
		SCOPED_TRACE(codec.codec);
		int64_t sizes[2] = {0, 0};
		const int32_t qualities[2] = {128, 1000};
		for (int i = 0; i < 2; i++) {
			mgVideoSettings video;
			video.enabled = true;
			video.codec = codec.codec;
			video.fps = 29.97f;
			video.quality = qualities[i];
			mgAudioSettings audio;
			audio.enabled = true;
			audio.codec = "MPEG-4 Audio";
			zRecord preset;
			ASSERT_EQ(mgWritePreset(video, audio, preset), 0);
			const std::string path = ffTempPath("quality_" + std::string(codec.name) + std::to_string(i) + ".mov");
			record(preset, path, 30);
			if (HasFatalFailure())
				return;
			std::string text;
			ASSERT_TRUE(ffRun("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" + path +
				"' | awk '{ s += $1 } END { print s }'", &text));
			sizes[i] = std::atoll(text.c_str());
		}
		EXPECT_GT(sizes[1], sizes[0] * 3 / 2) << sizes[0] << " " << sizes[1];
		RecordProperty(std::string("video_bytes_") + codec.name,
			std::to_string(sizes[0]) + " at 128, " + std::to_string(sizes[1]) + " at 1000");
	}
}
