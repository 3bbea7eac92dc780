#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "bFormatTestSupport.h"
#include "bKeys.h"
#include "bOutputManager.h"
#include "ffTestPeer.h"
#include "moClock.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "xRef.h"
#include "zRecord.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int32_t kFps = 30;
constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 10;
constexpr int kStopMillis = 10000;

// The program's picture: grey with a bright column that moves each frame,
// in whatever of '2vuy' and 'rgb ' the consumer asks for.
class PictureSource : public roMediaBuffer {
public:
	PictureSource()
	{
		SetUInt32(kMoType, kMoTypeVideo, kNotifyNever);
		SetInt32(kMoWidth, kWidth, kNotifyNever);
		SetInt32(kMoHeight, kHeight, kNotifyNever);
		SetUInt32(kMoColourSpace, '2vuy', kNotifyNever);
		SetInt32(kMoBytesPerRow, kWidth * 2, kNotifyNever);
	}
	int32_t SetOutputFormat(zRecord* format) override
	{
		fColourSpace = format->AsUInt32(kMoColourSpace, 0);
		fBytesPerRow = format->AsInt32(kMoBytesPerRow, 0);
		return fColourSpace == '2vuy' || fColourSpace == 'rgb ' ? 0 : -1;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		if (int64_t(fBytesPerRow) * kHeight > bytes)
			return -1;
		auto* pixels = static_cast<uint8_t*>(destination);
		const int32_t column = (fFrame++ * 8) % kWidth;
		for (int32_t y = 0; y < kHeight; y++) {
			uint8_t* row = pixels + size_t(y) * size_t(fBytesPerRow);
			for (int32_t x = 0; x < kWidth; x++) {
				const uint8_t luma = x / 8 == column / 8 ? 235 : 96;
				if (fColourSpace == '2vuy') {
					row[x * 2] = 128;
					row[x * 2 + 1] = luma;
				} else {
					row[x * 4] = 255;
					row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = luma;
				}
			}
		}
		*outLength = fBytesPerRow * kHeight;
		return 0;
	}

private:
	uint32_t fColourSpace = '2vuy';
	int32_t fBytesPerRow = kWidth * 2;
	int32_t fFrame = 0;
};

// The program's sound: quiet stereo at 44.1 kHz, 32-bit float or 16-bit.
class SoundSource : public roMediaBuffer {
public:
	SoundSource()
	{
		SetUInt32(kMoType, kMoTypeAudio, kNotifyNever);
		SetInt32(kMoBitsPerSample, 32, kNotifyNever);
		SetInt32(kMoSampleRate, kRate, kNotifyNever);
		SetInt32(kMoChannels, 2, kNotifyNever);
	}
	int32_t SetOutputFormat(zRecord* format) override
	{
		const int32_t bits = format->AsInt32(kMoBitsPerSample, 32);
		return bits == 16 || bits == 32 ? 0 : -1;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		std::fill_n(static_cast<uint8_t*>(destination), bytes, 0);
		*outLength = bytes;
		return 0;
	}
};

// Tickers that feed the consumers they are given at 30 ticks a second on
// the test's thread, as the session's tickers would on theirs.
class PacedTickers : public bOutputTickers {
public:
	roMediaBuffer* VideoTarget() override { return fPicture.Get(); }
	roMediaBuffer* AudioTarget() override { return fSound.Get(); }
	void SetStartTime(uint32_t type, roMediaConsumer* consumer, int64_t) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		(type == kMoTypeVideo ? fVideo : fAudio) = consumer;
	}
	void GetClockTimes(mo_time_rec* video, mo_time_rec* audio) override
	{
		video->media_time = 0;
		audio->media_time = 0;
	}

	// Ticks for the seconds, on the clock.
	void Run(int32_t seconds)
	{
		const auto begin = std::chrono::steady_clock::now();
		for (int32_t tick = 0; tick < seconds * kFps; tick++) {
			const int64_t micros = int64_t(tick) * 1000000 / kFps;
			mo_time_rec time{};
			time.media_time = micros;
			time.tick_sequence = tick;
			std::lock_guard<std::mutex> hold(fLock);
			if (fVideo != nullptr && fVideo->NeedsSample(micros))
				fVideo->PushSample(micros, time);
			if (fAudio != nullptr)
				fAudio->PushSample(micros, time);
			std::this_thread::sleep_until(begin + std::chrono::microseconds(micros + 1000000 / kFps));
		}
	}

private:
	xRef<PictureSource> fPicture{ new PictureSource };
	xRef<SoundSource> fSound{ new SoundSource };
	std::mutex fLock;
	roMediaConsumer* fVideo = nullptr;  // guarded by fLock
	roMediaConsumer* fAudio = nullptr;  // guarded by fLock
};

zRecord quicktime_encoder()
{
	zRecord encoder("encoder");
	encoder.SetCString("format", "QuickTime");
	auto* video = new moMediaRecord(kMoTypeVideo);
	video->SetBool(kMoEnabled, true);
	video->SetCString(kMoCodecName, "H.264");
	video->SetInt32(kMoWidth, kWidth);
	video->SetInt32(kMoHeight, kHeight);
	video->SetFloat(kMoFPS, float(kFps));
	encoder.AddChild(video);
	auto* audio = new moMediaRecord(kMoTypeAudio);
	audio->SetBool(kMoEnabled, true);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetInt32(kMoSampleRate, kRate);
	audio->SetInt32(kMoChannels, 2);
	encoder.AddChild(audio);
	return encoder;
}

// What ffprobe reads of a movie: "codec_name", "width" ... of each stream
// (the video's first) and the file's "duration".
std::multimap<std::string, std::string> probe(const std::string& path)
{
	std::multimap<std::string, std::string> found;
	const std::string command = "ffprobe -v error -show_entries "
		"stream=codec_name,width,height,r_frame_rate,sample_rate,channels:format=duration -of default=nw=1 '" +
		path + "' 2>/dev/null";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return found;
	char line[256];
	while (std::fgets(line, sizeof(line), pipe) != nullptr) {
		std::string text(line);
		while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
			text.pop_back();
		const size_t equals = text.find('=');
		if (equals != std::string::npos)
			found.emplace(text.substr(0, equals), text.substr(equals + 1));
	}
	pclose(pipe);
	return found;
}

bool has(const std::multimap<std::string, std::string>& found, const std::string& key, const std::string& value)
{
	const auto range = found.equal_range(key);
	for (auto entry = range.first; entry != range.second; ++entry) {
		if (entry->second == value)
			return true;
	}
	return false;
}

double duration_of(const std::multimap<std::string, std::string>& found)
{
	const auto entry = found.find("duration");
	return entry != found.end() ? std::atof(entry->second.c_str()) : 0.0;
}

void expect_ten_seconds(const std::string& path)
{
	SCOPED_TRACE(path);
	const auto found = probe(path);
	EXPECT_TRUE(has(found, "codec_name", "h264"));
	EXPECT_TRUE(has(found, "codec_name", "aac"));
	EXPECT_TRUE(has(found, "width", std::to_string(kWidth)));
	EXPECT_TRUE(has(found, "height", std::to_string(kHeight)));
	const auto rate = found.find("r_frame_rate");
	ASSERT_NE(rate, found.end());
	EXPECT_EQ(rate->second, "30/1");
	EXPECT_TRUE(has(found, "sample_rate", std::to_string(kRate)));
	EXPECT_NEAR(duration_of(found), kSeconds, 0.5);
}

zRecord output_of(int32_t type, uint32_t id, const std::string& url)
{
	zRecord record("output");
	moOutputAccessor output(record);
	output.SetOutputType(type);
	output.SetOutputEnabled(true);
	output.SetURL(url.c_str());
	output.SetLocationOnServer("key");
	output.SetMilliTimeout(5000);
	record.SetUInt32(kKeyUniqueID, id);
	return record;
}

class bOutputWriterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		bLoadTestFormats();
		fs::create_directories(fFolder);
	}
	void TearDown() override { fs::remove_all(fFolder); }

	// Starts the outputs on one job, ticks ten seconds and stops them.
	void Record(const std::vector<zRecord>& outputs)
	{
		bOutputManager manager;
		int32_t id = 0;
		ASSERT_EQ(manager.CreateEmptySession(&fTickers, &id, 0), 0);
		const zRecord encoder = quicktime_encoder();
		zRecord encoders;
		encoders.AddChild(new zRecord(encoder));
		manager.SetSessionRecord(id, encoders);
		ASSERT_EQ(manager.CreateJob(id, encoder, "uuid-q"), 0);
		for (const zRecord& output : outputs) {
			zRecord result;
			ASSERT_EQ(manager.StartStopOutput(id, "uuid-q", moOutputAccessor(output), nullptr, kMoOutputAdd, result,
						  nullptr), 0);
		}
		EXPECT_EQ(manager.JobCount(id), 1);
		ASSERT_EQ(manager.StartSession(id, 0), 0);
		fTickers.Run(kSeconds);
		bOutputStatistics statistics;
		EXPECT_EQ(manager.GetStatistics(id, &statistics), 0);
		EXPECT_GT(statistics.framesPerSecond, 0.0f);
		for (const zRecord& output : outputs) {
			zRecord result;
			EXPECT_EQ(manager.StartStopOutput(id, "uuid-q", moOutputAccessor(output), nullptr, kMoOutputRemove,
						  result, nullptr), 0);
		}
		EXPECT_EQ(manager.JobCount(id), 0);
		EXPECT_EQ(manager.DestroySession(id), 0);
	}

	const fs::path fFolder = fs::temp_directory_path() / ("writer-" + std::to_string(getpid()));
	PacedTickers fTickers;
};

// Through the engine's consumers into the real writer: a recording, a
// broadcast that nginx records, and both from one job, each ten seconds
// that ffprobe reads back whole.
TEST_F(bOutputWriterTest, ARecordingABroadcastAndBothFromOneJob)
{
	const struct {
		const char* name;
		bool file;
		bool broadcast;
	} cases[] = { { "recording", true, false }, { "broadcast", false, true }, { "both", true, true } };
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const fs::path folder = fFolder / c.name;
		fs::create_directories(folder);
		ffRTMPServer nginx(folder.string());
		ASSERT_GT(nginx.Port(), 0);
		std::vector<zRecord> outputs;
		const std::string file = (folder / "recording.mov").string();
		if (c.file)
			outputs.push_back(output_of(kMoOutputDiskFile, 31, file));
		if (c.broadcast)
			outputs.push_back(output_of(kMoOutputNetworkStream, 32, nginx.URL()));
		Record(outputs);
		EXPECT_EQ(nginx.Stop(kStopMillis), 0);
		if (c.file)
			expect_ten_seconds(file);
		if (c.broadcast)
			expect_ten_seconds((folder / "key.flv").string());
	}
}

// Numbered recordings: with movie.mov and movie_0.mov there the start
// looks at movie_1.mov; another writer takes that name before the file is
// made, and the recording goes to movie_2.mov, leaving the other's bytes.
TEST_F(bOutputWriterTest, ANumberedNameTakenMeanwhileGoesToTheNextOne)
{
	for (const char* name : { "movie.mov", "movie_0.mov" })
		std::ofstream(fFolder / name) << "taken";
	bOutputManager manager;
	int32_t id = 0;
	ASSERT_EQ(manager.CreateEmptySession(&fTickers, &id, 0), 0);
	ASSERT_EQ(manager.CreateJob(id, quicktime_encoder(), "uuid-q"), 0);
	zRecord output = output_of(kMoOutputDiskFile, 41, (fFolder / "movie.mov").string());
	moOutputAccessor(output).SetAutoIncrementFileName(true);

	bOutputStart start;
	ASSERT_EQ(manager.BeginStart(id, "uuid-q", moOutputAccessor(output), &start), 0);
	EXPECT_EQ(std::string(moOutputAccessor(start.output).URL()), (fFolder / "movie_1.mov").string());
	std::ofstream(fFolder / "movie_1.mov") << "other";
	zRecord result;
	EXPECT_EQ(manager.FinishStart(start, bOutputManager::RunStart(start, nullptr, result)), 0);
	EXPECT_EQ(std::string(moOutputAccessor(start.output).URL()), (fFolder / "movie_2.mov").string());
	EXPECT_EQ(manager.RunningCount(id), 1);
	EXPECT_EQ(manager.StartStopOutput(id, "uuid-q", moOutputAccessor(output), nullptr, kMoOutputRemove, result,
				  nullptr), 0);
	std::ifstream other(fFolder / "movie_1.mov");
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "other");
	EXPECT_TRUE(fs::exists(fFolder / "movie_2.mov"));
	for (const char* name : { "movie.mov", "movie_0.mov" }) {
		std::ifstream kept(fFolder / name);
		EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "taken") << name;
	}
}

}  // namespace
