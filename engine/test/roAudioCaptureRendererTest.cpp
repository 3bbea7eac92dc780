#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roAudioCaptureRenderer.h"
#include "roMediaFrame.h"
#include "wiSession.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

// A session without a device: starting and stopping only flip a flag, and the other actions report
// success without doing anything.
class AudioSession : public wiSession {
public:
	moMediaRecord fFormat;
	bool fRunning = false;
	explicit AudioSession(int32_t channels)
	{
		fFormat.SetUInt32(kMoType, kMoTypeAudio);
		fFormat.SetInt32(kMoSampleRate, 48000);
		fFormat.SetInt32(kMoBitsPerSample, 16);
		fFormat.SetInt32(kMoChannels, channels);
	}
	int32_t InitializeSession(zRecord*, const char*, xCUnknown*, int32_t*) override { return 0; }
	int32_t UpdateDeviceSettings(zRecord*) override { return 0; }
	int32_t SetAction(wiTickAction*, int32_t, int32_t) override { return 0; }
	int32_t Start() override
	{
		fRunning = true;
		return 0;
	}
	int32_t Stop() override
	{
		fRunning = false;
		return 0;
	}
	int32_t CloseStreams() override { return 0; }
	int32_t ReopenStreams() override { return 0; }
	int32_t ReconfigureDeviceOutput(int32_t, zRecord*, const moMediaRecord*) override { return 0; }
	int32_t SetEnable(int32_t, int32_t, bool) override { return 0; }
	bool IsEnabled(int32_t, int32_t) override { return true; }
	// Whichever connection is asked about, the answer is the one format set in the constructor.
	int32_t GetConnectionFormat(int32_t, moMediaRecord* out, int32_t) override
	{
		return out->Copy(fFormat, true, true);
	}
	int32_t GetDescription(zRecord*) override { return 0; }
	bool IsRunning() override { return fRunning; }
	int32_t StreamCount(int32_t) const override { return 1; }
};

moMediaRecord capture_audio_format(int32_t rate, int32_t bits, int32_t channels)
{
	moMediaRecord format;
	format.SetUInt32(kMoType, kMoTypeAudio);
	format.SetInt32(kMoSampleRate, rate);
	format.SetInt32(kMoBitsPerSample, bits);
	format.SetInt32(kMoChannels, channels);
	return format;
}

constexpr int64_t kStart = 5'000'000;  // the injected clock's first tick
constexpr int32_t kTickFrames = 480;   // 10 ms at 48 kHz

class roAudioCaptureRendererTest : public ::testing::Test {
protected:
	// Replaces session and renderer together, so a test may call it again to begin with fresh
	// counters and another channel count. The tick format is copied from the session to keep the
	// two in agreement.
	void make(int32_t channels = 2)
	{
		fSession.Reset(new AudioSession(channels));
		fRenderer.Reset(new roAudioCaptureRenderer(fSession.Get(), 0, 0));
		fTickFormat.Copy(fSession->fFormat, true, true);
	}
	// Tick i of a 1 kHz tone at half scale: stamped i x 10 ms, at position
	// i x 480 (shifted by `early` samples).
	int32_t tick(int64_t i, int32_t early = 0, int32_t flags = 0)
	{
		const int32_t channels = fTickFormat.AsInt32(kMoChannels, 2);
		std::vector<int16_t> samples(size_t(kTickFrames) * size_t(channels));
		for (int32_t f = 0; f < kTickFrames; ++f) {
			// The phase comes from the absolute sample number, so the tone runs on unbroken from
			// tick to tick: tick 1 starts at sample 480, where tick 0 left off.
			const double t = double(i * kTickFrames + f) / 48000.0;
			for (int32_t c = 0; c < channels; ++c)
				samples[size_t(f * channels + c)] = int16_t(16384.0 * std::sin(2 * M_PI * 1000.0 * t));
		}
		// Times are in microseconds and the length is in bytes: 480 stereo frames are 960 samples,
		// 1920 bytes. With early = 2, tick 2 claims position 958 instead of 960.
		return fRenderer->Tick(wiTickAction::kActionAudio, kStart + i * 10'000, samples.data(),
			int32_t(samples.size() * 2), kTickFrames, 100, double(i * kTickFrames - early), flags,
			fTickFormat);
	}
	// One pass at time of `frames` samples of the format; its samples.
	std::vector<uint8_t> pass(int64_t time, const moMediaRecord& format, int32_t frames, int32_t* result = nullptr)
	{
		// The frame is held by a bare pointer here, so its bytes are copied out before the Release
		// at the end.
		roMediaFrame* frame = new roMediaFrame();
		EXPECT_TRUE(frame->Allocate(format, frames));
		moMediaRecord requested(format);
		roFrameRef out;
		out.frame = frame;
		out.format = &requested;
		roRenderContext context;
		context.systemTime = time;
		const int32_t err = fRenderer->Render(nullptr, 0, &out, 1, &context);
		// A caller that passes result judges the error itself and still gets the bytes; otherwise
		// any error fails the test.
		if (result != nullptr)
			*result = err;
		else
			EXPECT_EQ(err, 0);
		auto* data = static_cast<uint8_t*>(frame->LockPixels());
		std::vector<uint8_t> bytes(data, data + frame->DataSize());
		frame->UnlockPixels();
		frame->Release();
		return bytes;
	}
	xRef<AudioSession> fSession;
	xRef<roAudioCaptureRenderer> fRenderer;
	moMediaRecord fTickFormat;
};

// Copies the bytes rather than casting the pointer, which keeps clear of alignment and aliasing
// trouble. Eight bytes give two floats.
std::vector<float> as_floats(const std::vector<uint8_t>& bytes)
{
	std::vector<float> values(bytes.size() / 4);
	std::memcpy(values.data(), bytes.data(), values.size() * 4);
	return values;
}

// 48 kHz ticks come out at 44.1 kHz in step with the pass clock: the
// passes, joined, match sox's conversion of the same tone.
TEST_F(roAudioCaptureRendererTest, ConvertsTo44100InStepWithTheClockAsSoxDoes)
{
	if (std::system("command -v sox >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "sox is not installed";
	make();
	const moMediaRecord output = capture_audio_format(44100, 32, 2);
	std::vector<float> ours;
	const int64_t lagTicks = 5;  // the passes run 50 ms behind the capture
	for (int64_t i = 0; i < 200; ++i) {
		ASSERT_EQ(tick(i), 0);
		// The first five ticks only fill the buffer. At i = 5 the pass time is kStart, and each
		// later pass moves on 10 ms, which is 441 frames at 44.1 kHz.
		if (i >= lagTicks) {
			const std::vector<float> got = as_floats(pass(kStart + i * 10'000 - lagTicks * 10'000, output, 441));
			ours.insert(ours.end(), got.begin(), got.end());
		}
	}
	EXPECT_EQ(fRenderer->LateSamples(), 0);
	// The first pass anchors at the latest tick (tick 5): it reads from
	// input sample 5 x 480 - 50 ms worth, that is 0.
	const std::string folder = std::filesystem::temp_directory_path() / "ro_audio_capture_XXXXXX";
	// mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
	std::vector<char> name(folder.begin(), folder.end());
	name.push_back(0);
	ASSERT_NE(mkdtemp(name.data()), nullptr);
	const std::string dir = name.data();
	{
		FILE* raw = std::fopen((dir + "/in.raw").c_str(), "wbe");
		ASSERT_NE(raw, nullptr);
		// The same formula and rounding as in tick(), over the same 96000 frames, so both
		// converters start from identical samples.
		for (int64_t n = 0; n < 200 * kTickFrames; ++n) {
			const int16_t v = int16_t(16384.0 * std::sin(2 * M_PI * 1000.0 * double(n) / 48000.0));
			const int16_t frame[2] = {v, v};
			std::fwrite(frame, sizeof frame, 1, raw);
		}
		// Closing flushes the buffered samples; sox would otherwise read a shortened file.
		std::fclose(raw);
	}
	ASSERT_EQ(std::system(("sox -t raw -r 48000 -e signed -b 16 -c 2 " + dir + "/in.raw -t raw -r 44100 "
						   "-e floating-point -b 32 -c 2 " + dir + "/out.raw").c_str()),
		0);
	std::vector<float> reference;
	{
		FILE* raw = std::fopen((dir + "/out.raw").c_str(), "rbe");
		ASSERT_NE(raw, nullptr);
		float value = 0;
		while (std::fread(&value, sizeof value, 1, raw) == 1)
			reference.push_back(value * 32768.0f / 32768.0f);
		std::fclose(raw);
	}
	std::filesystem::remove_all(dir);
	// Skip the converter's start; compare a second of stereo frames.
	const size_t from = 2 * 4410, count = 2 * 44100;
	// Both lengths are in floats, two per frame: 8820 skipped plus 88200 compared. The 195 passes
	// give 171990.
	ASSERT_GE(ours.size(), from + count);
	ASSERT_GE(reference.size(), from + count);
	double difference = 0, signal = 0;
	for (size_t k = from; k < from + count; ++k) {
		difference += double(ours[k] - reference[k]) * double(ours[k] - reference[k]);
		signal += double(reference[k]) * double(reference[k]);
	}
	// Relative to the signal, 0.05 is about -26 dB. The limit checks timing as well: at 1 kHz, a
	// shift of one output sample alone would give about 0.14.
	const double ratio = std::sqrt(difference / signal);
	std::printf("RMS difference to sox: %.4f of the signal (%.1f dB)\n", ratio, 20 * std::log10(ratio));
	EXPECT_LT(ratio, 0.05);
}

TEST_F(roAudioCaptureRendererTest, OneSampleEarlyIsContiguousTwoResetTheBuffer)
{
	make();
	ASSERT_EQ(tick(0), 0);
	ASSERT_EQ(tick(1, 1), 0);
	EXPECT_EQ(fRenderer->BufferResets(), 0);
	// Position 958 is one short of 959, where the previous tick ended, but two short of the
	// nominal 960. A reset is expected, so single-sample slips may not add up unnoticed.
	ASSERT_EQ(tick(2, 2), 0);
	EXPECT_EQ(fRenderer->BufferResets(), 1);
	// Positions that fall behind the clock are a gap too, unless flag 4.
	ASSERT_EQ(fRenderer->Tick(wiTickAction::kActionAudio, kStart + 1'000'000, std::vector<int16_t>(960).data(),
				  1920, kTickFrames, 100, 3 * kTickFrames, 4, fTickFormat),
		0);
	// That tick was stamped a full second after the start, though position 1440 is only 30 ms of
	// audio; flag 4 kept the count at 1.
	EXPECT_EQ(fRenderer->BufferResets(), 1);
	// Position 1920 follows directly on 1440, so only the clock, a second further on for 10 ms of
	// samples, can cause this reset.
	ASSERT_EQ(fRenderer->Tick(wiTickAction::kActionAudio, kStart + 2'000'000, std::vector<int16_t>(960).data(),
				  1920, kTickFrames, 100, 4 * kTickFrames, 0, fTickFormat),
		0);
	EXPECT_EQ(fRenderer->BufferResets(), 2);
}

TEST_F(roAudioCaptureRendererTest, WithoutTicksThePassGetsSilenceAndCountsItLate)
{
	make();
	const moMediaRecord same = capture_audio_format(48000, 16, 2);
	ASSERT_EQ(tick(0), 0);
	pass(kStart, same, 480);
	// The single tick held 480 frames and the pass before took them. Nothing is buffered for a
	// time 100 ms on, so all 480 frames come out as zeros and count as late.
	const std::vector<uint8_t> late = pass(kStart + 100'000, same, 480);
	EXPECT_EQ(late, std::vector<uint8_t>(late.size(), 0));
	EXPECT_EQ(fRenderer->LateSamples(), 480);
}

TEST_F(roAudioCaptureRendererTest, TwelveMinutesLaterTheAnchorIsTakenAgainWithoutAReset)
{
	make();
	const moMediaRecord same = capture_audio_format(48000, 16, 2);
	// Twelve minutes at 100 ticks a second is 72000; the 300 extra carry the passes, which lag by
	// five ticks, past that mark.
	const int64_t ticks = 12 * 60 * 100 + 300;
	for (int64_t i = 0; i < ticks; ++i) {
		ASSERT_EQ(tick(i), 0);
		if (i >= 5)
			pass(kStart + (i - 5) * 10'000, same, 480);
	}
	EXPECT_EQ(fRenderer->LateSamples(), 0);
	EXPECT_EQ(fRenderer->BufferResets(), 0);
	// One anchoring from the first pass and one from the twelve-minute mark. The two checks above
	// show that the second neither dropped the buffer nor left a pass short.
	EXPECT_EQ(fRenderer->Anchorings(), 2);
}

TEST_F(roAudioCaptureRendererTest, FormatsAndRefusals)
{
	make(6);
	zRecord format;
	fRenderer->GetFormat(&format, 0);
	// Six captured channels are offered as two, while a mono source below stays mono. Rate and
	// depth are the renderer's own, not the session's 48 kHz and 16 bits.
	EXPECT_EQ(format.AsInt32(kMoChannels, 0), 2);
	EXPECT_EQ(format.AsInt32(kMoSampleRate, 0), 44100);
	EXPECT_EQ(format.AsInt32(kMoBitsPerSample, 0), 32);
	EXPECT_TRUE(format.AsBool(kMoLiveSequence, false));
	make(1);
	fRenderer->GetFormat(&format, 0);
	EXPECT_EQ(format.AsInt32(kMoChannels, 0), 1);
	EXPECT_EQ(fRenderer->Type(), uint32_t('Raud'));

	make(2);
	// A 192 kHz tick is refused before it is adopted: 48 kHz goes on.
	moMediaRecord fast(fTickFormat);
	fast.SetInt32(kMoSampleRate, 192000);
	std::vector<int16_t> samples(960);
	EXPECT_EQ(fRenderer->Tick(wiTickAction::kActionAudio, kStart, samples.data(), 1920, 480, 100, 0, 0, fast), -2005);
	// Succeeds only if the refused tick left the 48 kHz format in place.
	EXPECT_EQ(tick(0), 0);
	// Each kind of bad tick has its own error code: no samples here, then a negative position,
	// then two seconds of audio in one tick.
	EXPECT_EQ(fRenderer->Tick(wiTickAction::kActionAudio, kStart, nullptr, 1920, 480, 100, 0, 0, fTickFormat), -2004);
	EXPECT_EQ(fRenderer->Tick(wiTickAction::kActionAudio, kStart, samples.data(), 1920, 480, 100, -5, 0, fTickFormat), -2007);
	std::vector<int16_t> long_(48000 * 2 * 2);
	// Position 480 continues from tick 0, which leaves the length, 96000 frames, as the reason for
	// refusal.
	EXPECT_EQ(fRenderer->Tick(wiTickAction::kActionAudio, kStart, long_.data(), int32_t(long_.size() * 2), 96000,
				  100, 480, 0, fTickFormat),
		-2006);
	void* buffer = nullptr;
	EXPECT_EQ(fRenderer->PrepareToRecieveTick(wiTickAction::kActionAudio, 0, 0, 0, 0, 0, 0, fTickFormat, &buffer), -28);

	// A converter that cannot be set up gives silence and an error, and is
	// tried again at the next pass.
	ASSERT_EQ(tick(1), 0);
	int32_t result = 0;
	// The error is taken through result because pass() would otherwise expect 0. Asking for 99
	// channels is what makes the converter's set-up fail.
	const std::vector<uint8_t> silent = pass(kStart, capture_audio_format(44100, 32, 99), 441, &result);
	EXPECT_EQ(result, -1);
	EXPECT_EQ(silent, std::vector<uint8_t>(silent.size(), 0));
	// The same time with a usable format must succeed, so the earlier failure may not stick.
	pass(kStart, capture_audio_format(44100, 32, 2), 441, &result);
	EXPECT_EQ(result, 0);
	EXPECT_FLOAT_EQ(roDefaultVolume(), 0.7f);
}

}  // namespace
