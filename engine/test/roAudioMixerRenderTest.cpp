/*
 * Checks the fader law, then renders one-tick blocks through the scalar and the vector mixer and
 * compares output samples and per-source meters with values computed by hand. The fader tests need
 * no frames; the others share a fixture that builds a fresh mixer and a silent output frame for
 * each test. A test wraps frames and event records into input references, renders them into that
 * one output, then reads its peak and asks the mixer for each source's level. The mixer keeps
 * meter slots and fade gains between renders, so the order of renders within a test matters, and
 * the output must be cleared before a second render whose samples are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "moMediaRecord.h"
#include "roAudioMixer.h"
#include "roAudioMixerVector.h"
#include "roErrors.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roTestFormats.h"

namespace {

constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
// 1470 frames at 44,100 Hz last a thirtieth of a second.
constexpr int32_t kTick = 1470;
constexpr double kPi = 3.14159265358979323846;

// Both pointer types drop their reference through Release instead of delete, as the objects are
// reference counted.
struct ReleaseObject {
	template <typename T>
	void operator()(T* object) const { object->Release(); }
};
using MixerPtr = std::unique_ptr<roAudioMixer, ReleaseObject>;
using FramePtr = std::unique_ptr<roMediaFrame, ReleaseObject>;

TEST(roAudioMixerFader, KneesAndPlacesOnTheScale)
{
	struct Case {
		float dB;
		float position;
	};
	// The rows sit on and between the knees of a piecewise linear law: 2 positions per dB from 12
	// down to -12 dB, 18 positions per 14 dB down to -40, 0.6 per dB down to -60, then only 4
	// positions for the last 140 dB. So -26 dB gives 52 - 14 * 18 / 14 = 34.
	const Case kCases[] = {
		{ 12.0f, 100.0f }, { 20.0f, 100.0f }, { 0.0f, 76.0f }, { -12.0f, 52.0f },
		{ -26.0f, 34.0f }, { -40.0f, 16.0f }, { -50.0f, 10.0f }, { -60.0f, 4.0f },
		{ -130.0f, 2.0f }, { -200.0f, 0.0f }, { -250.0f, 0.0f }, { kMinusInfinity, 0.0f },
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.dB);
		EXPECT_NEAR(roAudioMixer::FaderPositionForDB(c.dB), c.position, 1e-4);
		// Only -200 to 12 dB can be read back. Values outside are clamped to an end of the scale,
		// so 20 dB gives position 100, which reads back as 12.
		if (c.dB >= -200.0f && c.dB <= 12.0f) {
			EXPECT_NEAR(roAudioMixer::DBForFaderPosition(c.position), c.dB, 1e-4);
		}
	}
	EXPECT_EQ(roAudioMixer::FaderPositionForDB(std::nanf("")), 0.0f);
	EXPECT_EQ(roAudioMixer::DBForFaderPosition(-3.0), -200.0);
	EXPECT_EQ(roAudioMixer::DBForFaderPosition(140.0), 12.0);
}

// The law has no jumps: every position reads back from its dB and every
// dB from its position, and a higher position is always louder.
TEST(roAudioMixerFader, RoundTripsAndRisesEverywhere)
{
	// Starts below the -200 dB floor, so that the first position passes the rising check too.
	double previous = -1000.0;
	// A step of 0.125 is exact in binary, so the loop lands on 100.0 itself and covers the top
	// end.
	for (double position = 0.0; position <= 100.0; position += 0.125) {
		const double dB = roAudioMixer::DBForFaderPosition(position);
		EXPECT_GT(dB, previous) << position;
		previous = dB;
		EXPECT_NEAR(roAudioMixer::FaderPositionForDB(float(dB)), position, 1e-3) << position;
	}
	for (double dB = -199.5; dB <= 12.0; dB += 0.25)
		EXPECT_NEAR(roAudioMixer::DBForFaderPosition(roAudioMixer::FaderPositionForDB(float(dB))), dB, 1e-3) << dB;
}

TEST(roAudioMixerFader, GainFaderAndMute)
{
	MixerPtr mixer(new roAudioMixer);
	EXPECT_FLOAT_EQ(mixer->GetMultiplier(), 0.7f);
	// Position 70 lies 6 below the 0 dB knee at 76, at 2 positions per dB, so the default fader
	// reads -3 dB.
	EXPECT_NEAR(mixer->GetGainDB(), roAudioMixer::DBForFaderPosition(70.0), 1e-9);
	EXPECT_FALSE(mixer->GetMute());

	// The setter takes 0 to 1 where the static law takes 0 to 100. The multiplier is the position
	// itself, while the dB figure comes from the law: 50 is 2 below the knee at 52, hence -12 - 2
	// * 28 / 36, about -13.56 dB. The two are not conversions of each other.
	mixer->SetFaderPosition(0.5);
	EXPECT_FLOAT_EQ(mixer->GetMultiplier(), 0.5f);
	EXPECT_NEAR(mixer->GetGainDB(), -12.0 - 2.0 * 28.0 / 36.0, 1e-9);

	// Set by dB, the multiplier is the true linear gain, 10^(-6/20) = 0.501187, and the dB value
	// must read back exactly.
	mixer->SetGainDB(-6.0);
	EXPECT_NEAR(mixer->GetMultiplier(), 0.501187f, 1e-5);
	EXPECT_EQ(mixer->GetGainDB(), -6.0);
	EXPECT_EQ(roAudioMixer::LinearToDB(0.0f), kMinusInfinity);
	EXPECT_NEAR(roAudioMixer::DBToLinear(roAudioMixer::LinearToDB(0.25f)), 0.25f, 1e-6);

	mixer->SetMute(true);
	EXPECT_TRUE(mixer->GetMute());
	EXPECT_EQ(mixer->Type(), uint32_t('Rami'));
	EXPECT_TRUE(mixer->IsProgramTarget());
}

// Sources as the render program hands them over: one tick of stereo float
// (or other) samples, an event record with the source's volume.
class roAudioMixerRender : public ::testing::TestWithParam<bool> {
protected:
	void SetUp() override
	{
		// The parameter picks the mixer: false for scalar, true for vector. Each test gets a new
		// one, so no meter slot or fade carries over.
		fMixer.reset(GetParam() ? new roAudioMixerVector : new roAudioMixer);
		fOutput = make_frame(32, 2, kTick);
		clear_output();  // new frames hold whatever the memory held
	}

	static FramePtr make_frame(int32_t bits, int32_t channels, int32_t frames)
	{
		FramePtr frame(new roMediaFrame);
		// An ASSERT macro returns void and cannot stand in a function that returns a value, so a
		// failed allocation is only recorded here.
		EXPECT_TRUE(frame->Allocate(audio_format(bits, channels, 44100), frames));
		return frame;
	}

	// A 1 kHz tone of the amplitude, the same on both channels.
	static FramePtr tone(float amplitude, int32_t frames = kTick)
	{
		FramePtr frame = make_frame(32, 2, frames);
		auto* samples = static_cast<float*>(frame->LockPixels());
		for (int32_t i = 0; i < frames; ++i)
			samples[2 * i] = samples[2 * i + 1] = float(amplitude * std::sin(2.0 * kPi * 1000.0 * i / 44100.0));
		frame->UnlockPixels();
		return frame;
	}

	// Takes the highest positive sample of both channels, starting from 0, so an all-negative
	// block would give 0. GetSampleCount counts frames, hence the factor 2.
	static float peak_of(roMediaFrame* frame)
	{
		auto* samples = static_cast<float*>(frame->LockPixels());
		float peak = 0.0f;
		for (int32_t i = 0; i < 2 * frame->GetSampleCount(); ++i)
			peak = std::max(peak, samples[i]);
		frame->UnlockPixels();
		return peak;
	}

	// The reference holds plain pointers, so the frame and the event must outlive the render. With
	// the defaults the input belongs to no transition.
	roFrameRef input(roMediaFrame* frame, int32_t sourceID, zRecord* event, int32_t index = 0,
		int32_t transition = 0)
	{
		roFrameRef ref;
		ref.frame = frame;
		ref.sourceID = sourceID;
		ref.eventRecord = event;
		ref.inputIndex = index;
		ref.transitionID = transition;
		return ref;
	}

	int32_t render(std::vector<roFrameRef> inputs, float progress = 0.0f, int32_t seed = 0)
	{
		roFrameRef output;
		output.frame = fOutput.get();
		roRenderContext context;
		context.progress = progress;
		context.transitionSeed = seed;
		return fMixer->Render(inputs.data(), int32_t(inputs.size()), &output, 1, &context);
	}

	void clear_output()
	{
		auto* s = static_cast<float*>(fOutput->LockPixels());
		std::fill(s, s + 2 * kTick, 0.0f);
		fOutput->UnlockPixels();
	}

	float level(int32_t sourceID)
	{
		// The two start values differ, so a call that succeeds without writing them fails the
		// comparison below.
		float left = 1.0f;
		float right = 2.0f;
		EXPECT_EQ(fMixer->GetSourceLevels(sourceID, &left, &right), 0) << sourceID;
		EXPECT_EQ(left, right);
		return left;
	}

	MixerPtr fMixer;
	FramePtr fOutput;
	zRecord fEvent;  // no fields: volume 0.7, not muted
};

TEST_P(roAudioMixerRender, SourcesAtTheirVolumeTimesTheFader)
{
	FramePtr a = tone(0.5f);
	// The crest of a 1 kHz tone falls between samples (the first at 11.025), so the sampled peak
	// stays just under 0.5 and has to be measured.
	const float top = peak_of(a.get());
	zRecord loud;
	loud.SetFloat(kRoFieldVolume, 1.0f);
	zRecord muted;
	muted.SetBool(kRoFieldMute, true);
	fMixer->SetFaderPosition(0.5);

	// The same source three times is mixed once; a muted event not at all.
	ASSERT_EQ(render({ input(a.get(), 7, &fEvent), input(a.get(), 7, &fEvent), input(a.get(), 7, &fEvent),
		input(a.get(), 8, &muted) }), 0);
	// Event volume 0.7 times fader 0.5 gives 0.35; mixing source 7 three times would give 1.05.
	const float gain = 0.7f * 0.5f;
	EXPECT_FLOAT_EQ(peak_of(fOutput.get()), gain * top);
	EXPECT_NEAR(level(7), 20.0f * std::log10(gain * top), 1e-4);
	// Source 8 was muted from the start and never got a meter, so asking for it is an error, not
	// silence.
	EXPECT_EQ(fMixer->GetSourceLevels(8, nullptr, nullptr), roerr_audio_no_level);

	clear_output();
	ASSERT_EQ(render({ input(a.get(), 9, &loud), input(a.get(), 10, nullptr) }), 0);
	EXPECT_FLOAT_EQ(peak_of(fOutput.get()), 0.5f * top);
	EXPECT_EQ(level(10), kMinusInfinity);  // no event record: gain 0, no level
	EXPECT_EQ(fMixer->GetSourceLevels(0, nullptr, nullptr), roerr_audio_no_source);

	// Muted after playing, a source's meter falls to silence.
	clear_output();
	// Source 9 got its meter in the render before, so muting it now reads as silence, where source
	// 8 had no level at all.
	ASSERT_EQ(render({ input(a.get(), 9, &muted) }), 0);
	EXPECT_EQ(peak_of(fOutput.get()), 0.0f);
	EXPECT_EQ(level(9), kMinusInfinity);
}

// Bad input mixes nothing and never reads or writes past a block.
TEST_P(roAudioMixerRender, UnsupportedOrOversizedInputs)
{
	FramePtr wide = make_frame(24, 2, kTick);
	FramePtr sixteenIntoFloat = make_frame(16, 2, kTick);
	auto* s = static_cast<int16_t*>(sixteenIntoFloat->LockPixels());
	std::fill(s, s + 2 * kTick, int16_t(16384));
	sixteenIntoFloat->UnlockPixels();
	// Three ticks long for an output of one tick: only the frames that fit may be mixed.
	FramePtr longer = tone(0.5f, 3 * kTick);

	// Inputs that cannot be mixed do not make the render fail, and the usable ones beside them are
	// still mixed.
	ASSERT_EQ(render({ input(wide.get(), 1, &fEvent), input(nullptr, 2, &fEvent),
		input(longer.get(), 3, &fEvent), input(sixteenIntoFloat.get(), 4, &fEvent) }), 0);
	EXPECT_EQ(level(1), kMinusInfinity);
	EXPECT_EQ(level(2), kMinusInfinity);
	// 0.49 is the event's 0.7 times the default fader's 0.7. The tone repeats every 441 frames, so
	// its first tick peaks as high as all three.
	EXPECT_NEAR(level(3), 20.0f * std::log10(0.49f * peak_of(longer.get())), 1e-4);
	EXPECT_NEAR(level(4), 20.0f * std::log10(16384.0f / 32767.0f * 0.49f), 1e-4);
	EXPECT_EQ(render({}), 0);
	roFrameRef in = input(longer.get(), 3, &fEvent);
	// No outputs and a null context are accepted as well.
	EXPECT_EQ(fMixer->Render(&in, 1, nullptr, 0, nullptr), 0);
}

TEST_P(roAudioMixerRender, MutedMixerLeavesTheOutput)
{
	FramePtr a = tone(0.5f);
	fMixer->SetMute(true);
	ASSERT_EQ(render({ input(a.get(), 7, &fEvent) }), 0);
	EXPECT_EQ(peak_of(fOutput.get()), 0.0f);
	// A muted mixer takes no meter slot for its inputs either.
	EXPECT_EQ(fMixer->GetSourceLevels(7, nullptr, nullptr), roerr_audio_no_level);
}

TEST_P(roAudioMixerRender, TwentyFirstSourceTakesTheOldestSlot)
{
	FramePtr a = tone(0.5f);
	// Each render brings one new source, and absent sources keep their slots, so the last id must
	// push out id 1 and leave the rest.
	for (int32_t id = 1; id <= roAudioMixer::kLevelSlots + 1; ++id)
		ASSERT_EQ(render({ input(a.get(), id, &fEvent) }), 0);
	EXPECT_EQ(fMixer->GetSourceLevels(1, nullptr, nullptr), roerr_audio_no_level);
	for (int32_t id = 2; id <= roAudioMixer::kLevelSlots + 1; ++id)
		EXPECT_EQ(fMixer->GetSourceLevels(id, nullptr, nullptr), 0) << id;
}

// Tone A (input index 0) hands over to tone B (index 1) across a
// transition, tick by tick; a source on both sides keeps its full gain.
// When the progress runs back, the fade resumes from the gains reached.
TEST_P(roAudioMixerRender, CrossFadeGainPerTick)
{
	FramePtr a = tone(0.5f);
	FramePtr b = tone(0.25f);
	FramePtr c = tone(0.125f);
	const float peakA = peak_of(a.get());
	const float peakB = peak_of(b.get());
	const float peakC = peak_of(c.get());
	const float base = 0.7f * 0.7f;
	// Gains are relative to the base of 0.49, which applies to all three sources.
	struct Tick {
		float progress;
		float gainA;
		float gainB;
	};
	// The rows depend on their order. Going from 0.6 back to 0.2 starts a new fade from the gains
	// reached: A gets 0.8 * 0.4 = 0.32 and B 0.6 + 0.4 * 0.2 = 0.68, which still add up to 1.
	const Tick kTicks[] = {
		{ 0.0f, 1.0f, 0.0f }, { 0.25f, 0.75f, 0.25f }, { 0.5f, 0.5f, 0.5f }, { 0.6f, 0.4f, 0.6f },
		// Back to 0.2: A fades on from 0.4, B from 0.6.
		{ 0.2f, 0.8f * 0.4f, 0.6f + 0.4f * 0.2f }, { 1.0f, 0.0f, 1.0f },
	};
	for (const Tick& t : kTicks) {
		SCOPED_TRACE(t.progress);
		clear_output();
		// Source 3 is given on both sides with the same ID, and must be mixed once, not faded out
		// and in.
		ASSERT_EQ(render({ input(a.get(), 1, &fEvent, 0, 99), input(c.get(), 3, &fEvent, 0, 99),
			input(b.get(), 2, &fEvent, 1, 99), input(c.get(), 3, &fEvent, 1, 99) }, t.progress, 42), 0);
		// A gain of 0 needs an exact comparison, because the difference of two infinities is not a
		// number and would fail EXPECT_NEAR.
		const auto expect_level = [&](int32_t id, float gain, float peak) {
			if (gain == 0.0f)
				EXPECT_EQ(level(id), kMinusInfinity) << id;
			else
				EXPECT_NEAR(level(id), 20.0f * std::log10(base * gain * peak), 1e-3) << id;
		};
		expect_level(1, t.gainA, peakA);
		expect_level(2, t.gainB, peakB);
		expect_level(3, 1.0f, peakC);
		auto* out = static_cast<float*>(fOutput->LockPixels());
		auto* sa = static_cast<float*>(a->LockPixels());
		// B is half of A and C a quarter, sample by sample, so the whole mix can be stated in
		// terms of A: at progress 0.25 it is 0.75 + 0.125 + 0.25 = 1.125 times A times the base.
		for (int32_t i : { 11, 100, 777 })
			EXPECT_NEAR(out[2 * i], sa[2 * i] * base * (t.gainA + t.gainB / 2.0f + 0.25f), 1e-5) << i;
		a->UnlockPixels();
		fOutput->UnlockPixels();
	}
	// Outside the transition every source is at its full gain again.
	clear_output();
	// Source 1 ended the fade at gain 0; that must not stick once its input carries no transition.
	ASSERT_EQ(render({ input(a.get(), 1, &fEvent) }), 0);
	EXPECT_NEAR(level(1), 20.0f * std::log10(base * peakA), 1e-3);
}

// The name function makes the runs show up as scalar and vector instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Mixers, roAudioMixerRender, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool>& info) { return info.param ? "vector" : "scalar"; });

} // namespace
