#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roAudioBufferGroup.h"
#include "roAudioInterfaces.h"
#include "roAudioMixer.h"
#include "roAudioOutputBuffer.h"
#include "roAudioOutputDevice.h"
#include "roErrors.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roTestFormats.h"
#include "zErrors.h"

namespace {

constexpr double kAudioOutputPi = 3.14159265358979323846;
constexpr int32_t kAudioOutputTick = 1470;

struct AudioOutputReleaseObject {
	template <typename T>
	void operator()(T* object) const { object->Release(); }
};

// Records what an output buffer hands the device.
class FakeDevice : public roAudioOutputDevice {
public:
	int32_t GetDeviceTime(int64_t* outTime) override { *outTime = 1000; return 0; }
	int64_t GetLatency() override { return 3 * kAudioOutputTick; }
	int32_t WriteSamples(int32_t, int64_t time, const void*, int64_t* outNextTime, bool restart) override
	{
		writes.push_back({ time, restart });
		*outNextTime = (time <= 0 || restart ? 1000 : time) + kAudioOutputTick;
		return answer;
	}
	int32_t GetActiveSource() override { return active; }
	void SetActiveSource(int32_t id) override { active = id; }
	void ClearActiveSource(int32_t id) override { active = active == id ? 0 : active; }
	int32_t Start() override { ++starts; return 0; }
	void Stop() override { ++stops; }

	struct Write {
		int64_t time;
		bool restart;
	};
	std::vector<Write> writes;
	int32_t active = 0;
	int32_t starts = 0;
	int32_t stops = 0;
	int32_t answer = 0;
};

class roAudioOutputBufferTest : public ::testing::Test {
protected:
	FakeDevice fDevice;
	std::unique_ptr<roAudioOutputBuffer, AudioOutputReleaseObject> fBuffer{ make_buffer(&fDevice) };

	static roAudioOutputBuffer* make_buffer(roAudioOutputDevice* device)
	{
		auto* buffer = new roAudioOutputBuffer(device, 44100, 8, nullptr);
		const moMediaRecord format = audio_format(32, 2, 44100);
		buffer->Copy(format, true, true);
		return buffer;
	}
	void fill(float value)
	{
		auto* s = static_cast<float*>(fBuffer->LockPixels());
		for (int32_t i = 0; i < 2 * kAudioOutputTick; ++i)
			s[i] = value;
		fBuffer->UnlockPixels();
	}
};

TEST_F(roAudioOutputBufferTest, SizesAndReadingOut)
{
	EXPECT_EQ(fBuffer->GetSampleCount(), kAudioOutputTick);
	EXPECT_EQ(fBuffer->DataSize(), 44100 * 8);
	fill(0.5f);

	std::vector<char> out(kAudioOutputTick * 8 + 16, 'x');
	int32_t length = 0;
	EXPECT_EQ(fBuffer->ReadOutput(out.data(), kAudioOutputTick * 8 - 1, &length), zerr_bad_argument);
	EXPECT_EQ(out[0], 'x');
	EXPECT_EQ(fBuffer->ReadOutput(nullptr, 1 << 20, &length), roerr_audio_no_samples);
	ASSERT_EQ(fBuffer->ReadOutput(out.data(), int32_t(out.size()), &length), 0);
	EXPECT_EQ(length, kAudioOutputTick * 8);
	EXPECT_EQ(reinterpret_cast<float*>(out.data())[2 * kAudioOutputTick - 1], 0.5f);
	EXPECT_EQ(out[kAudioOutputTick * 8], 'x');

	moMediaRecord mono16 = audio_format(16, 1, 44100);
	EXPECT_EQ(fBuffer->SetOutputFormat(&mono16), zerr_not_implemented);
	moMediaRecord stereo16 = audio_format(16, 2, 44100);
	ASSERT_EQ(fBuffer->SetOutputFormat(&stereo16), 0);
	EXPECT_EQ(fBuffer->ReadOutput(out.data(), kAudioOutputTick * 4 - 1, &length), zerr_bad_argument);
	ASSERT_EQ(fBuffer->ReadOutput(out.data(), kAudioOutputTick * 4, &length), 0);
	EXPECT_EQ(length, kAudioOutputTick * 4);
	EXPECT_EQ(reinterpret_cast<int16_t*>(out.data())[2 * kAudioOutputTick - 1], 16383);
	moMediaRecord own = audio_format(32, 2, 44100);
	EXPECT_EQ(fBuffer->SetOutputFormat(&own), 0);
	EXPECT_EQ(fBuffer->SetOutputFormat(nullptr), zerr_not_implemented);
}

TEST_F(roAudioOutputBufferTest, SkippedTicksRestartTheNextWrite)
{
	fBuffer->AddOutputUser();
	fill(0.5f);
	fBuffer->Flush();  // the first write always restarts
	mo_time_rec time;
	for (const int64_t sequence : { 1, 2, 5, 6 }) {
		time.tick_sequence = sequence;
		fBuffer->SetRenderParams(time);
		fBuffer->Flush();
	}
	ASSERT_EQ(fDevice.writes.size(), 5u);
	const bool restarts[] = { true, false, false, true, false };
	for (size_t i = 0; i < 5; ++i)
		EXPECT_EQ(fDevice.writes[i].restart, restarts[i]) << i;
}

TEST_F(roAudioOutputBufferTest, FlushWritesStartsAndMeasures)
{
	fBuffer->AddOutputUser();
	fill(0.5f);
	for (int32_t i = 0; i < 3; ++i) {
		fBuffer->Flush();
		EXPECT_EQ(fDevice.starts, i == 2 ? 1 : 0) << i;
	}
	ASSERT_EQ(fDevice.writes.size(), 3u);
	EXPECT_TRUE(fDevice.writes[0].restart);
	EXPECT_FALSE(fDevice.writes[1].restart);
	EXPECT_EQ(fDevice.writes[2].time, 1000 + 2 * kAudioOutputTick);
	float left = 0.0f;
	float right = 0.0f;
	fBuffer->GetLevels(&left, &right);
	EXPECT_NEAR(left, -6.0206f, 1e-3);

	// Levels off; then a failed write measures nothing either.
	fBuffer->SetLevelFlags(roXIAudioLevels::kLevelsOff);
	fill(0.25f);
	fBuffer->Flush();
	fBuffer->GetLevels(&left, &right);
	EXPECT_NEAR(left, -6.0206f, 1e-3);
	fBuffer->SetLevelFlags(0);
	fDevice.answer = -1;
	fBuffer->Flush();
	EXPECT_EQ(fBuffer->FlushResult(), -1);
	fBuffer->GetLevels(&left, &right);
	EXPECT_NEAR(left, -6.0206f, 1e-3);

	// Stopped, the buffer no longer reaches the device.
	fDevice.answer = 0;
	fBuffer->StopOutput();
	const size_t writes = fDevice.writes.size();
	const int64_t next = fBuffer->GetNextSampleTime();
	fBuffer->Flush();
	EXPECT_EQ(fDevice.writes.size(), writes);
	EXPECT_EQ(fBuffer->GetNextSampleTime(), next);
	fBuffer->RemoveOutputUser();
	EXPECT_EQ(fDevice.stops, 1);
}

// The application's faders and meters reach the mixer that renders the
// buffer and the buffer's own levels; each interface keeps its object
// alive after the buffer is released.
TEST_F(roAudioOutputBufferTest, VolumeAndLevelsInterfaces)
{
	roXIVolume* volume = nullptr;
	ASSERT_EQ(fBuffer->QueryInterface(kroXIVolume, reinterpret_cast<void**>(&volume)), 0);
	roXIAudioLevels* levels = nullptr;
	ASSERT_EQ(fBuffer->QueryInterface(kroXIAudioLevels, reinterpret_cast<void**>(&levels)), 0);
	void* none = &none;
	EXPECT_EQ(fBuffer->QueryInterface("roXIDisplay", &none), -1);
	EXPECT_EQ(none, nullptr);
	roXIVolume* direct = nullptr;
	ASSERT_EQ(fBuffer->GetMixer()->QueryInterface(kroXIVolume, reinterpret_cast<void**>(&direct)), 0);
	EXPECT_EQ(direct, volume);
	direct->Release();

	volume->SetFaderPosition(0.5);
	EXPECT_FLOAT_EQ(fBuffer->GetMixer()->GetMultiplier(), 0.5f);
	EXPECT_EQ(volume->GetGainDB(), fBuffer->GetMixer()->GetGainDB());
	volume->SetGainDB(-6.0);
	EXPECT_EQ(fBuffer->GetMixer()->GetGainDB(), -6.0);
	volume->SetFaderPosition(0.5);

	// One tick of a source at volume 1.0 through the buffer's own mixer.
	std::unique_ptr<roMediaFrame, AudioOutputReleaseObject> source(new roMediaFrame);
	ASSERT_TRUE(source->Allocate(audio_format(32, 2, 44100), kAudioOutputTick));
	auto* s = static_cast<float*>(source->LockPixels());
	std::fill(s, s + 2 * kAudioOutputTick, 0.5f);
	source->UnlockPixels();
	zRecord event;
	event.SetFloat(kRoFieldVolume, 1.0f);
	roFrameRef input;
	input.frame = source.get();
	input.sourceID = 7;
	input.eventRecord = &event;
	roFrameRef target;
	target.frame = fBuffer.get();
	fBuffer->ClearPixels();
	ASSERT_EQ(fBuffer->GetProgramRenderer()->Render(&input, 1, &target, 1, nullptr), 0);
	fBuffer->Flush();
	const float quarter = 20.0f * std::log10(0.25f);
	float left = 0.0f;
	float right = 0.0f;
	ASSERT_EQ(volume->GetSourceLevels(7, &left, &right), 0);
	EXPECT_NEAR(left, quarter, 1e-4);
	levels->GetLevels(&left, &right);
	EXPECT_NEAR(left, quarter, 1e-4);
	EXPECT_NEAR(right, quarter, 1e-4);

	// Meters off: a louder tick leaves the levels where they were.
	levels->SetFlags(roXIAudioLevels::kLevelsOff);
	fill(0.5f);
	fBuffer->Flush();
	levels->GetLevels(&left, &right);
	EXPECT_NEAR(left, quarter, 1e-4);
	volume->SetMute(true);
	EXPECT_TRUE(fBuffer->GetMixer()->GetMute());

	fBuffer.reset();
	EXPECT_TRUE(volume->GetMute());
	EXPECT_EQ(volume->GetSourceLevels(8, &left, &right), roerr_audio_no_level);
	levels->GetLevels(&left, &right);
	EXPECT_NEAR(left, quarter, 1e-4);
	volume->Release();
	levels->Release();
}

// An ALSA configuration of the test's own: "default" is a file PCM that
// takes float frames as they come; "rate48" only takes 48 kHz 16-bit
// (ALSA may convert the sample format for us, never the rate); "mulaw"
// takes nothing we can feed.
class AlsaFileConfig {
public:
	AlsaFileConfig()
	{
		char pattern[] = "/tmp/roaudio-test-XXXXXX";
		const char* dir = mkdtemp(pattern);
		EXPECT_NE(dir, nullptr);
		fDir = dir != nullptr ? dir : "/tmp";
		std::ofstream out(fDir + "/asound.conf");
		out << "pcm.!default {\n  type file\n  slave.pcm { type null }\n"
		       "  file \"" << File() << "\"\n  format raw\n}\n"
		       "pcm.rate48 {\n  type plug\n  slave {\n"
		       "    pcm { type file slave.pcm { type null } file \"" << Rate48File() << "\" format raw }\n"
		       "    rate 48000\n    format S16_LE\n    channels 2\n  }\n}\n"
		       "pcm.mulaw {\n  type mulaw\n  slave { pcm { type null } format S16_LE }\n}\n";
		out.close();
		setenv("ALSA_CONFIG_PATH", (fDir + "/asound.conf").c_str(), 1);
	}
	~AlsaFileConfig()
	{
		unsetenv("ALSA_CONFIG_PATH");
		if (std::getenv("RO_KEEP_AUDIO") == nullptr) {
			std::remove(File().c_str());
			std::remove(Rate48File().c_str());
		}
		std::remove((fDir + "/asound.conf").c_str());
		rmdir(fDir.c_str());
	}
	std::string File() const { return fDir + "/out.raw"; }
	std::string Rate48File() const { return fDir + "/rate48.raw"; }

private:
	std::string fDir;
};

// What sox measures of a raw file (`format` gives its type, rate and
// channels) after the leading and trailing silence are cut: each figure of
// `effect` ("stats" or "stat") by its name.
std::map<std::string, double> sox_measure(const std::string& file, const std::string& format,
	const std::string& effect)
{
	const std::string command = "sox " + format + " '" + file
		+ "' -n remix 1 silence 1 1 0.01% reverse silence 1 1 0.01% reverse " + effect + " 2>&1";
	std::map<std::string, double> figures;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return figures;
	char line[256];
	while (std::fgets(line, sizeof line, pipe) != nullptr) {
		std::string text(line);
		const size_t split = text.find_first_of("-0123456789", 10);
		if (split == std::string::npos)
			continue;
		std::string name = text.substr(0, split);
		name.erase(name.find_last_not_of(' ') + 1);
		figures[name] = std::strtod(text.c_str() + split, nullptr);
	}
	pclose(pipe);
	return figures;
}

// A device that cannot play 44,100 Hz stereo, even converted, fails to open
// with its own code, and the group then makes no output buffers; so does
// a device that is not there.
TEST(roAudioBufferGroup, DeviceWithoutUsableFormat)
{
	AlsaFileConfig config;
	std::unique_ptr<roAudioBufferGroup, AudioOutputReleaseObject> group(new roAudioBufferGroup("mulaw"));
	EXPECT_EQ(group->Open(), zerr_audio_unsupported_format);
	roMediaBuffer* media = nullptr;
	EXPECT_EQ(group->CreateOutputDevice(nullptr, nullptr, 0, &media), roerr_audio_unknown_rate);
	EXPECT_EQ(media, nullptr);
	int64_t next = 5;
	float samples[2] = {};
	EXPECT_EQ(group->WriteSamples(1, 0, samples, &next, true), roerr_audio_no_buffer);
	EXPECT_EQ(group->Start(), zerr_audio_bad_state);

	std::unique_ptr<roAudioBufferGroup, AudioOutputReleaseObject> missing(new roAudioBufferGroup("no_such_pcm"));
	EXPECT_EQ(missing->Open(), roerr_audio_no_device);
}

// Before the device starts its time stands at the latency: a source's
// first tick lands there, the next ones follow on, and a tick that would
// overlap what was written is dropped with next time 0. Only the active
// source reaches the device.
TEST(roAudioBufferGroup, WritesFollowTheActiveSource)
{
	AlsaFileConfig config;
	std::unique_ptr<roAudioBufferGroup, AudioOutputReleaseObject> group(new roAudioBufferGroup);
	ASSERT_EQ(group->Open(), 0);
	EXPECT_EQ(group->GetLatency(), 3 * kAudioOutputTick);
	int64_t now = 0;
	ASSERT_EQ(group->GetDeviceTime(&now), 0);
	EXPECT_EQ(now, 3 * kAudioOutputTick);

	std::vector<float> tick(2 * kAudioOutputTick, 0.25f);
	group->SetActiveSource(7);
	struct Write {
		int32_t source;
		int64_t time;
		int64_t next;
	};
	const Write kWrites[] = {
		{ 8, 0, 5 },                  // not the active source: nothing
		{ 7, -1, 4 * kAudioOutputTick },         // first tick at the device time
		{ 7, 4 * kAudioOutputTick, 5 * kAudioOutputTick },  // the next one follows on
		{ 7, 1000, 0 },               // overlaps: dropped
		{ 7, 0, 0 },                  // the device time is still behind
		{ 7, 6 * kAudioOutputTick, 7 * kAudioOutputTick },  // a gap is fine
	};
	for (const Write& w : kWrites) {
		SCOPED_TRACE(w.time);
		int64_t next = 5;
		EXPECT_EQ(group->WriteSamples(w.source, w.time, tick.data(), &next, false), 0);
		EXPECT_EQ(next, w.next);
	}
	group->ClearActiveSource(8);
	EXPECT_EQ(group->GetActiveSource(), 7);
	group->ClearActiveSource(7);
	EXPECT_EQ(group->GetActiveSource(), 0);
}

// Drives a group on `pcm` (null: the platform's group on "default") as a
// session's audio ticker does: `render` fills each tick of the output
// buffer, which is then flushed, never more than six ticks ahead of the
// device. Returns once the device has played past the last tick and the
// group is gone, so the file is complete.
void play_ticks(const char* pcm, int32_t ticks,
	const std::function<void(roAudioOutputBuffer* output, int32_t tick)>& render)
{
	roBufferGroup* made = nullptr;
	if (pcm == nullptr)
		ASSERT_EQ(roPlatform::CreateAudioBufferGroup(&made), 0);
	else
		made = new roAudioBufferGroup(pcm);
	std::unique_ptr<roAudioBufferGroup, AudioOutputReleaseObject> group(static_cast<roAudioBufferGroup*>(made));
	roMediaBuffer* media = nullptr;
	EXPECT_EQ(group->CreateOutputDevice(nullptr, nullptr, 0, &media), roerr_audio_unknown_rate);
	ASSERT_EQ(group->Open(), 0);
	moMediaRecord request(kMoTypeAudio);
	request.SetFloat(kMoFPS, 30.0f);
	ASSERT_EQ(group->CreateOutputDevice(nullptr, &request, 0, &media), 0);
	std::unique_ptr<roAudioOutputBuffer, AudioOutputReleaseObject> output(static_cast<roAudioOutputBuffer*>(media));
	// Whatever the device runs at, the engine's audio is 44,100 Hz.
	EXPECT_EQ(output->AsInt32(kMoSampleRate, 0), 44100);
	EXPECT_EQ(output->GetSampleCount(), kAudioOutputTick);
	EXPECT_EQ(output->AsFloat(kMoFPS, 0.0f), 30.0f);

	output->StartOutput();
	output->AddOutputUser();
	for (int32_t t = 0; t < ticks; ++t) {
		output->ClearPixels();
		render(output.get(), t);
		output->Flush();
		ASSERT_EQ(output->FlushResult(), 0);
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		int64_t now = 0;
		while (group->GetDeviceTime(&now) == 0 && output->GetNextSampleTime() - now > 6 * kAudioOutputTick) {
			ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device stopped reading";
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	int64_t now = 0;
	while (group->GetDeviceTime(&now) == 0 && now < output->GetNextSampleTime() + 2 * group->GetLatency()) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device stopped reading";
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

std::vector<float> read_floats(const std::string& file)
{
	std::ifstream in(file, std::ios::binary);
	std::vector<float> samples;
	float sample = 0.0f;
	while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
		samples.push_back(sample);
	return samples;
}

// Every frame of a run reaches the device once and in order, the first
// and last included, though the device reads whole cycles of 1024 frames
// that the run's two ends cover only in part. The first tick lands one
// latency (three ticks) after the device's time.
TEST(roAudioBufferGroup, PlaysEveryFrameOfARun)
{
	AlsaFileConfig config;
	const int32_t ticks = 12;
	const auto value = [](int64_t frame) { return float(frame + 1) * 1e-6f; };
	play_ticks(nullptr, ticks, [&](roAudioOutputBuffer* output, int32_t tick) {
		auto* s = static_cast<float*>(output->LockPixels());
		for (int32_t i = 0; i < kAudioOutputTick; ++i) {
			s[2 * i] = value(int64_t(tick) * kAudioOutputTick + i);
			s[2 * i + 1] = -s[2 * i];
		}
		output->UnlockPixels();
	});
	ASSERT_FALSE(testing::Test::HasFatalFailure());

	const std::vector<float> samples = read_floats(config.File());
	const int64_t lead = 3 * kAudioOutputTick;
	const int64_t frames = int64_t(ticks) * kAudioOutputTick;
	ASSERT_GE(int64_t(samples.size()), 2 * (lead + frames));
	int64_t misplaced = 0;
	for (int64_t i = 0; i < int64_t(samples.size()) / 2; ++i) {
		const int64_t k = i - lead;
		const float expected = k >= 0 && k < frames ? value(k) : 0.0f;
		if (samples[2 * i] != expected || samples[2 * i + 1] != -expected)
			++misplaced;
	}
	EXPECT_EQ(misplaced, 0);
}

// Ten seconds of a 1 kHz tone through the mixer, the output buffer and the
// device into a file, as fast as the device's pacing lets the ticks go.
TEST(roAudioBufferGroup, ToneEndToEndWithoutGap)
{
	AlsaFileConfig config;
	std::unique_ptr<roMediaFrame, AudioOutputReleaseObject> tone(new roMediaFrame);
	ASSERT_TRUE(tone->Allocate(audio_format(32, 2, 44100), kAudioOutputTick));
	zRecord event;  // volume 0.7 at the fader's 0.7
	roFrameRef input;
	input.frame = tone.get();
	input.sourceID = 5;
	input.eventRecord = &event;
	roRenderContext context;

	play_ticks(nullptr, 300, [&](roAudioOutputBuffer* output, int32_t t) {
		auto* s = static_cast<float*>(tone->LockPixels());
		for (int32_t i = 0; i < kAudioOutputTick; ++i)
			s[2 * i] = s[2 * i + 1] = float(0.5 * std::sin(2.0 * kAudioOutputPi * 1000.0 * double(int64_t(t) * kAudioOutputTick + i) / 44100.0));
		tone->UnlockPixels();
		roFrameRef target;
		target.frame = output;
		ASSERT_EQ(output->GetProgramRenderer()->Render(&input, 1, &target, 1, &context), 0);
	});
	ASSERT_FALSE(testing::Test::HasFatalFailure());

	const std::map<std::string, double> stats = sox_measure(config.File(), "-t f32 -r 44100 -c 2", "stats");
	ASSERT_TRUE(stats.count("Length s")) << "sox gave no statistics";
	const double peak = 20.0 * std::log10(0.5 * 0.7 * 0.7);
	EXPECT_NEAR(stats.at("Length s"), 10.0, 0.001);
	EXPECT_NEAR(stats.at("Pk lev dB"), peak, 0.05);
	EXPECT_NEAR(stats.at("RMS lev dB"), peak - 3.0103, 0.05);
	EXPECT_NEAR(stats.at("RMS Tr dB"), peak - 3.0103, 0.2);  // no window is quieter: no gap
}

// A device that only runs at 48 kHz gets the engine's 44,100 Hz converted:
// the tone keeps its pitch and its length.
TEST(roAudioBufferGroup, DeviceAtAnotherRateKeepsTheSpeed)
{
	AlsaFileConfig config;
	play_ticks("rate48", 60, [](roAudioOutputBuffer* output, int32_t t) {
		auto* s = static_cast<float*>(output->LockPixels());
		for (int32_t i = 0; i < kAudioOutputTick; ++i)
			s[2 * i] = s[2 * i + 1] = float(0.25 * std::sin(2.0 * kAudioOutputPi * 1000.0 * double(int64_t(t) * kAudioOutputTick + i) / 44100.0));
		output->UnlockPixels();
	});
	ASSERT_FALSE(testing::Test::HasFatalFailure());

	const std::map<std::string, double> stat = sox_measure(config.Rate48File(), "-t s16 -r 48000 -c 2", "stat");
	ASSERT_TRUE(stat.count("Rough   frequency:")) << "sox gave no statistics";
	EXPECT_NEAR(stat.at("Rough   frequency:"), 1000.0, 10.0);
	EXPECT_NEAR(stat.at("Length (seconds):"), 2.0, 0.002);
	EXPECT_NEAR(stat.at("Maximum amplitude:"), 0.25, 0.01);
}

} // namespace
