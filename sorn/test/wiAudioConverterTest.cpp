#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiAudioConverter.h"

namespace {

moMediaRecord audio_format(int32_t rate, int32_t channels, int32_t bits)
{
	moMediaRecord format(kMoTypeAudio);
	format.SetInt32(kMoSampleRate, rate);
	format.SetInt32(kMoChannels, channels);
	format.SetInt32(kMoBitsPerSample, bits);
	return format;
}

TEST(wiAudioConverter, BaseDropsAboutOneFrameInTwelveAndRepeatsNone)
{
	wiAudioConverter base;
	ASSERT_EQ(base.Init(audio_format(48000, 1, 16), audio_format(44100, 1, 16)), 0);
	EXPECT_EQ(base.PreferredExtraInputBytes(), 0);
	EXPECT_EQ(base.PreferredExtraInputFrames(), 0.0);
	constexpr int32_t kIn = 4800;
	constexpr int32_t kOut = 4410;
	std::vector<int16_t> in(kIn);
	for (int32_t i = 0; i < kIn; i++)
		in[size_t(i)] = int16_t(i);
	std::vector<int16_t> out(kOut);
	int32_t frames = -7;
	ASSERT_EQ(base.Convert(in.data(), out.data(), kIn * 2, kIn * 2, kOut * 2, &frames), 0);
	EXPECT_EQ(frames, -7);
	int32_t dropped = 0;
	for (int32_t i = 1; i < kOut; i++) {
		const int32_t step = out[size_t(i)] - out[size_t(i - 1)];
		ASSERT_GE(step, 1) << "frame " << i << " repeats";
		ASSERT_LE(step, 2);
		dropped += step - 1;
	}
	EXPECT_EQ(out[0], 0);
	EXPECT_NEAR(double(dropped) / kOut, 1.0 / 12.0, 0.01);
}

// Output that asks for more than the input holds ends on the last input
// frame, read again, and never beyond it (the address sanitizer watches
// the exact input allocation).
TEST(wiAudioConverter, BaseNeverReadsPastItsInput)
{
	wiAudioConverter base;
	ASSERT_EQ(base.Init(audio_format(48000, 2, 16), audio_format(44100, 2, 16)), 0);
	constexpr int32_t kIn = 100;
	auto in = std::make_unique<int16_t[]>(kIn * 2);
	for (int32_t i = 0; i < kIn * 2; i++)
		in[size_t(i)] = int16_t(i);
	std::vector<int16_t> out(1000 * 2);
	ASSERT_EQ(base.Convert(in.get(), out.data(), kIn * 4, kIn * 4, 1000 * 4, nullptr), 0);
	EXPECT_EQ(out[out.size() - 2], (kIn - 1) * 2);
	EXPECT_EQ(out.back(), (kIn - 1) * 2 + 1);
}

TEST(wiAudioConverter, EightBitInputFailsAndWritesNothing)
{
	std::unique_ptr<wiAudioConverter> platform(wiAudioConverter::Factory());
	wiAudioConverter base;
	ASSERT_EQ(base.Init(audio_format(48000, 1, 8), audio_format(44100, 1, 8)), 0);
	std::vector<uint8_t> in(480, 3);
	std::vector<uint8_t> out(441, 0xEE);
	EXPECT_EQ(base.Convert(in.data(), out.data(), 480, 480, 441, nullptr), -1);
	EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), 441);
	EXPECT_EQ(base.Convert(nullptr, out.data(), 480, 480, 441, nullptr), -22);
	EXPECT_EQ(platform->Convert(in.data(), out.data(), 480, 480, 441, nullptr), -1);
	EXPECT_EQ(platform->Init(audio_format(48000, 0, 16), audio_format(44100, 2, 32)), -1);
}

// The platform converter as the audio capture renderer drives it: 48 kHz
// 16-bit stereo capture to the engine's 44.1 kHz float, in windows of 512
// to 2048 output frames, each read from the capture position that the
// output so far stands for, rounded to a whole frame, with the converter's
// look-ahead after it.
constexpr double kToneHz = 1000.0;
constexpr double kAmplitude = 0.5;
constexpr int32_t kInRate = 48000;
constexpr int32_t kOutRate = 44100;

struct Windows {
	std::vector<float> out;       // left channel of every window, in order
	std::vector<double> ideal;    // the tone at each output frame's exact input time
};

std::vector<int16_t> make_tone(int32_t frames)
{
	std::vector<int16_t> tone(size_t(frames) * 2);
	for (int32_t i = 0; i < frames; i++) {
		const double value = kAmplitude * std::sin(2.0 * M_PI * kToneHz * i / kInRate);
		tone[size_t(2 * i)] = tone[size_t(2 * i + 1)] = int16_t(std::lround(value * 32767.0));
	}
	return tone;
}

Windows convert_in_windows(const std::vector<int16_t>& tone, int32_t outFrames)
{
	std::unique_ptr<wiAudioConverter> converter(wiAudioConverter::Factory());
	EXPECT_EQ(converter->Init(audio_format(kInRate, 2, 16), audio_format(kOutRate, 2, 32)), 0);
	EXPECT_EQ(converter->PreferredExtraInputBytes(), 320);
	const double extraFrames = converter->PreferredExtraInputFrames();
	EXPECT_EQ(extraFrames, 80.0);
	const double ratio = double(kInRate) / kOutRate;
	std::mt19937 random(44);
	Windows result;
	int32_t done = 0;
	while (done < outFrames) {
		const int32_t n = std::min(512 + int32_t(random() % 1537), outFrames - done);
		const int32_t start = int32_t(std::lround(done * ratio));
		const int32_t samples = int32_t(std::floor(ratio * n + 0.5) + extraFrames);
		const int32_t readBytes = samples * 4;
		if (size_t(start + samples) * 2 > tone.size()) {
			ADD_FAILURE() << "tone too short";
			break;
		}
		std::vector<float> out(size_t(n) * 2, 99.0f);
		int32_t used = 0;
		const int32_t err = converter->Convert(tone.data() + size_t(start) * 2, out.data(),
			readBytes - converter->PreferredExtraInputBytes(), readBytes, n * 8, &used);
		EXPECT_EQ(err, 0) << "window at " << done;
		EXPECT_EQ(used, samples);
		for (int32_t j = 0; j < n; j++) {
			result.out.push_back(out[size_t(2 * j)]);
			EXPECT_EQ(out[size_t(2 * j)], out[size_t(2 * j + 1)]);
			const double t = double(start) / kInRate + double(j) / kOutRate;
			result.ideal.push_back(kAmplitude * std::sin(2.0 * M_PI * kToneHz * t));
		}
		done += n;
	}
	return result;
}

double snr_db(const std::vector<float>& out, const std::vector<double>& ideal, size_t skip)
{
	double signal = 0.0;
	double noise = 0.0;
	for (size_t i = skip; i + skip < out.size(); i++) {
		signal += ideal[i] * ideal[i];
		noise += (out[i] - ideal[i]) * (out[i] - ideal[i]);
	}
	return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

// sox's conversion of the whole tone at once, the left channel; empty when
// sox cannot be run.
std::vector<float> sox_conversion(const std::vector<int16_t>& tone)
{
	char folder[] = "/tmp/wiAudioConverterTest.XXXXXX";
	if (mkdtemp(folder) == nullptr)
		return {};
	const std::string in = std::string(folder) + "/in.raw";
	const std::string out = std::string(folder) + "/out.raw";
	std::vector<float> left;
	if (FILE* file = std::fopen(in.c_str(), "wbe")) {
		std::fwrite(tone.data(), 2, tone.size(), file);
		std::fclose(file);
		const std::string command = "sox -t raw -r 48000 -e signed -b 16 -c 2 " + in +
			" -t raw -r 44100 -e floating-point -b 32 -c 2 " + out + " 2>/dev/null";
		if (std::system(command.c_str()) == 0) {
			if (FILE* result = std::fopen(out.c_str(), "rbe")) {
				float frame[2];
				while (std::fread(frame, sizeof(frame), 1, result) == 1)
					left.push_back(frame[0]);
				std::fclose(result);
			}
		}
	}
	std::filesystem::remove_all(folder);
	return left;
}

TEST(wiAudioConverter, ToneConvertedInWindowsHasExactSizesAndNoClicks)
{
	constexpr int32_t kOutFrames = kOutRate * 2;
	const std::vector<int16_t> tone = make_tone(kInRate * 2 + 4096);
	const Windows windows = convert_in_windows(tone, kOutFrames);
	ASSERT_EQ(windows.out.size(), size_t(kOutFrames));

	// No jump between neighbouring frames is larger than the tone's own
	// step between the instants they were read at, plus a small margin
	// (a window begun on zeros would jump by up to the amplitude). Window
	// starts are rounded to whole capture frames, as the renderer reads
	// them, so across a window edge the tone's own step may be up to one
	// capture frame's worth larger than between two frames inside.
	double worstExcess = 0.0;
	double largest = 0.0;
	for (size_t i = 1; i < windows.out.size(); i++) {
		const double step = std::fabs(windows.out[i] - windows.out[i - 1]);
		const double own = std::fabs(windows.ideal[i] - windows.ideal[i - 1]);
		worstExcess = std::max(worstExcess, step - own);
		largest = std::max(largest, step);
	}
	EXPECT_LT(worstExcess, 0.01);
	const double toneStep = 2.0 * kAmplitude * std::sin(M_PI * kToneHz / kOutRate);
	const double captureFrameStep = kAmplitude * 2.0 * M_PI * kToneHz / kInRate;
	EXPECT_LE(largest, toneStep + captureFrameStep + 0.01);

	const double ours = snr_db(windows.out, windows.ideal, 0);
	EXPECT_GT(ours, 50.0);
	std::vector<double> continuous(static_cast<size_t>(kOutFrames));
	for (int32_t j = 0; j < kOutFrames; j++)
		continuous[size_t(j)] = kAmplitude * std::sin(2.0 * M_PI * kToneHz * j / kOutRate);
	std::vector<float> sox = sox_conversion(std::vector<int16_t>(tone.begin(),
		tone.begin() + size_t(kInRate) * 2 * 2));
	if (sox.size() >= size_t(kOutFrames)) {
		sox.resize(size_t(kOutFrames));
		const double theirs = snr_db(sox, continuous, 200);
		RecordProperty("snr_db", std::to_string(ours));
		RecordProperty("sox_snr_db", std::to_string(theirs));
		std::printf("1 kHz tone 48 kHz -> 44.1 kHz: windows %.1f dB SNR, sox (whole tone) %.1f dB\n",
			ours, theirs);
	}
}

}  // namespace
