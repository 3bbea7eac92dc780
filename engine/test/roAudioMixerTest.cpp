/*
 * Checks the sample loops of the scalar mixer and its vector counterpart: mixing 16-bit and float
 * blocks, converting float to 16-bit and measuring peaks. Tables of fixed cases run through each
 * mixer in turn and are compared with results worked out by hand. A second group feeds random
 * blocks to both mixers and compares their outputs, bit by bit where the samples are floats.
 * Blocks are interleaved stereo except for the mono sources, lengths count frames, and the mixes
 * add to what the destination already holds, so every case sets up its destination first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "roAudioMixer.h"
#include "roAudioMixerVector.h"

namespace {

constexpr float kAudioMixerMinusInfinity = -std::numeric_limits<float>::infinity();

// Mixers are reference counted: the last Release deletes them.
struct AudioMixerReleaseMixer {
	void operator()(roAudioMixer* mixer) const { mixer->Release(); }
};
using AudioMixerPtr = std::unique_ptr<roAudioMixer, AudioMixerReleaseMixer>;

// Every fixed-value case runs on both mixers: they must agree with the
// stated result, not merely with each other.
struct MixerKind {
	// The name goes into the failure trace. The factory is a plain function pointer, so the
	// lambdas that fill it must not capture anything.
	const char* name;
	AudioMixerPtr (*make)();
};

const MixerKind kMixers[] = {
	{ "scalar", [] { return AudioMixerPtr(new roAudioMixer); } },
	{ "vector", [] { return AudioMixerPtr(new roAudioMixerVector); } },
};

// Repeats one stereo frame so that a case reaches the vector loop and the
// scalar remainder alike (4 vector frames + 3 left over, 8 + 3 for peaks).
template <typename T>
std::vector<T> repeat_frame(T left, T right, int32_t frames = 11)
{
	// Interleaves left and right, so the block holds 2 * frames samples.
	std::vector<T> block;
	for (int32_t i = 0; i < frames; ++i) {
		block.push_back(left);
		block.push_back(right);
	}
	return block;
}

// The peak is that of the source after gain, not of the mixed sum, and counts positive samples
// only. In the plain sum the left output is 1200 but the peak 1000, and the right peak is 0
// because the source is negative.
struct Mix16Case {
	const char* what;
	int16_t source[2];
	int16_t destination[2];
	float gain;
	int16_t result[2];
	int16_t peak[2];
};

// Truncation goes towards zero: 3 * 0.5 = 1.5 gives 1 and -1.5 gives -1, where rounding down would
// give -2. The last two rows need the product limited before it becomes an integer: 30000 * 4 =
// 120000 does not fit 16 bits, and 2e30 fits no integer type at all.
const Mix16Case kMix16Cases[] = {
	{ "plain sum", { 1000, -1000 }, { 200, 300 }, 1.0f, { 1200, -700 }, { 1000, 0 } },
	{ "product truncated towards zero", { 3, -3 }, { 0, 0 }, 0.5f, { 1, -1 }, { 1, 0 } },
	{ "full scale clips high", { 32767, 32767 }, { 32767, 1 }, 1.0f, { 32767, 32767 }, { 32767, 32767 } },
	{ "negative overflow clips low", { -32768, -20000 }, { -32768, -20000 }, 1.0f, { -32768, -32768 }, { 0, 0 } },
	{ "loud gain saturates the product", { 30000, -30000 }, { 0, 0 }, 4.0f, { 32767, -32768 }, { 32767, 0 } },
	{ "huge gain cannot wrap", { 2, -2 }, { 0, 0 }, 1e30f, { 32767, -32768 }, { 32767, 0 } },
};

TEST(roAudioMixer, Mix16Into16SumsAndSaturates)
{
	for (const MixerKind& kind : kMixers) {
		auto mixer = kind.make();
		for (const Mix16Case& c : kMix16Cases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			auto source = repeat_frame(c.source[0], c.source[1]);
			auto destination = repeat_frame(c.destination[0], c.destination[1]);
			// No valid peak is negative, so -1 shows a peak that was never written.
			int16_t left = -1, right = -1;
			mixer->Mix16Into16(source.data(), destination.data(), 11, c.gain, &left, &right);
			EXPECT_EQ(destination, repeat_frame(c.result[0], c.result[1]));
			EXPECT_EQ(left, c.peak[0]);
			EXPECT_EQ(right, c.peak[1]);
		}
	}
}

// One peak is enough, since both channels receive the same sample.
struct MonoCase {
	const char* what;
	int16_t sample;
	int16_t destination[2];
	float gain;
	int16_t result[2];
	int16_t peak;
};

// In the second row the fraction survives until after the addition: 10 + 1.5 = 11.5 gives 11 and
// -10 + 1.5 = -8.5 gives -8. Truncating the product first would give -9 on the right.
const MonoCase kMonoCases[] = {
	{ "channels stay independent", 100, { 1000, -1000 }, 1.0f, { 1100, -900 }, 100 },
	{ "sum truncated after adding", 3, { 10, -10 }, 0.5f, { 11, -8 }, 1 },
	{ "clips high", 2000, { 32000, 0 }, 1.0f, { 32767, 2000 }, 2000 },
	{ "clips low", -2000, { -32000, 0 }, 1.0f, { -32768, -2000 }, 0 },
};

TEST(roAudioMixer, Mono16Into16FeedsBothChannels)
{
	for (const MixerKind& kind : kMixers) {
		auto mixer = kind.make();
		for (const MonoCase& c : kMonoCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			// The source has one sample per frame, the destination two.
			std::vector<int16_t> source(5, c.sample);
			auto destination = repeat_frame(c.destination[0], c.destination[1], 5);
			int16_t peak = -1;
			mixer->Mono16Into16(source.data(), destination.data(), 5, c.gain, &peak);
			EXPECT_EQ(destination, repeat_frame(c.result[0], c.result[1], 5));
			EXPECT_EQ(peak, c.peak);
		}
	}
}

struct ToInt16Case {
	float sample;
	int16_t result;
};

const ToInt16Case kToInt16Cases[] = {
	{ 0.0f, 0 },
	{ 0.5f, 16383 },
	{ -0.5f, -16383 },
	{ 1.0f, 32767 },
	{ -1.0f, -32767 },
	{ 1.5f, 32767 },
	{ -1.5f, -32768 },
	{ 1e20f, 32767 },
	{ -1e20f, -32768 },
	{ std::numeric_limits<float>::infinity(), 32767 },
	{ kAudioMixerMinusInfinity, -32768 },
};

TEST(roAudioMixer, FloatToInt16TruncatesAndSaturates)
{
	for (const MixerKind& kind : kMixers) {
		auto mixer = kind.make();
		for (const ToInt16Case& c : kToInt16Cases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + std::to_string(c.sample));
			// The right channel stays at zero, so samples that land in the wrong channel show up.
			auto source = repeat_frame(c.sample, 0.0f);
			// Filled with 7, which no case expects, so that a skipped sample is noticed.
			std::vector<int16_t> destination(source.size(), 7);
			mixer->FloatToInt16(source.data(), destination.data(), 11);
			// The sample type is spelled out because an int16_t and a plain 0 would give the
			// template two different types to deduce.
			EXPECT_EQ(destination, repeat_frame<int16_t>(c.result, 0));
		}
	}
}

TEST(roAudioMixer, FloatToInt16IgnoresMissingBlocks)
{
	for (const MixerKind& kind : kMixers) {
		SCOPED_TRACE(kind.name);
		auto mixer = kind.make();
		std::vector<float> source(8, 0.25f);
		std::vector<int16_t> destination(8, 7);
		// A missing source or a length of 0 must leave the destination as it was; with a missing
		// destination the call only has to return.
		mixer->FloatToInt16(nullptr, destination.data(), 4);
		mixer->FloatToInt16(source.data(), destination.data(), 0);
		mixer->FloatToInt16(source.data(), nullptr, 4);
		EXPECT_EQ(destination, std::vector<int16_t>(8, 7));
	}
}

TEST(roAudioMixer, FloatMixesAddWithGainAndReportPeaks)
{
	for (const MixerKind& kind : kMixers) {
		SCOPED_TRACE(kind.name);
		auto mixer = kind.make();

		// The values are sums of powers of two, so the results are exact and can be compared with
		// EXPECT_EQ: 0.125 + 0.5 * 0.5 = 0.375 on the left and 0.125 - 0.25 * 0.5 = 0 on the
		// right.
		auto stereo = repeat_frame(0.5f, -0.25f);
		auto destination = repeat_frame(0.125f, 0.125f);
		float left = -1, right = -1;
		mixer->Mix32Into32(stereo.data(), destination.data(), 11, 0.5f, &left, &right);
		EXPECT_EQ(destination, repeat_frame(0.375f, 0.0f));
		EXPECT_EQ(left, 0.25f);
		EXPECT_EQ(right, 0.0f);

		// 16-bit samples are divided by 32767, so these are exactly 1.0 and -1.0 before the gain.
		auto pcm = repeat_frame<int16_t>(32767, -32767);
		destination = repeat_frame(0.0f, 0.0f);
		mixer->Mix16Into32(pcm.data(), destination.data(), 11, 0.5f, &left, &right);
		EXPECT_EQ(destination, repeat_frame(0.5f, -0.5f));
		EXPECT_EQ(left, 0.5f);
		EXPECT_EQ(right, 0.0f);
		// The destination is not reset, so the same block is added a second time: 0.5 + 0.5 = 1.0.
		// Callers that want no peaks may pass null for them.
		mixer->Mix16Into32(pcm.data(), destination.data(), 11, 0.5f, nullptr, nullptr);
		EXPECT_EQ(destination, repeat_frame(1.0f, -1.0f));

		// Full scale times 0.25 adds 0.25 to both channels and makes the peak 0.25.
		std::vector<int16_t> mono16(11, 32767);
		destination = repeat_frame(0.25f, -0.25f);
		float peak = -1;
		mixer->Mono16Into32(mono16.data(), destination.data(), 11, 0.25f, &peak);
		EXPECT_EQ(destination, repeat_frame(0.5f, 0.0f));
		EXPECT_EQ(peak, 0.25f);

		// An all-negative source still has to write its peak, as 0 in place of the -1 set before.
		std::vector<float> mono32(11, -0.5f);
		destination = repeat_frame(0.0f, 1.0f);
		peak = -1;
		mixer->Mono32Into32(mono32.data(), destination.data(), 11, 1.0f, &peak);
		EXPECT_EQ(destination, repeat_frame(-0.5f, 0.5f));
		EXPECT_EQ(peak, 0.0f);
	}
}

// Each row gives the same levels as float and as 16-bit samples, with one expected dB value per
// channel for both forms.
struct LevelCase {
	const char* what;
	float left;
	float right;
	int16_t left16;
	int16_t right16;
	float leftDB;
	float rightDB;
};

// Only positive samples count: a block that is all negative reads as silence.
const LevelCase kLevelCases[] = {
	{ "half scale", 0.5f, 0.25f, 16384, 8192, -6.0206f, -12.0412f },
	{ "full scale", 1.0f, 0.1f, 32767, 3277, 0.0f, -20.0f },
	{ "silence", 0.0f, 0.0f, 0, 0, kAudioMixerMinusInfinity, kAudioMixerMinusInfinity },
	{ "negative only", -0.9f, -1.0f, -29491, -32768, kAudioMixerMinusInfinity, kAudioMixerMinusInfinity },
};

// Infinity is compared exactly, because infinity minus infinity is not a number and would never be
// near. The tolerance covers the rounded 16-bit values: 3277 / 32767 is slightly above 0.1 and
// reads about 0.0008 dB above -20.
void expect_level(float actual, float expected)
{
	if (std::isinf(expected))
		EXPECT_EQ(actual, expected);
	else
		EXPECT_NEAR(actual, expected, 1e-3f);
}

TEST(roAudioMixer, LevelsFromPeaks)
{
	for (const MixerKind& kind : kMixers) {
		auto mixer = kind.make();
		for (const LevelCase& c : kLevelCases) {
			// With peaks taken 8 frames at a time, 1 frame runs only the remainder, 8 only the
			// vector loop, and 13 both.
			for (int32_t frames : { 1, 8, 13 }) {
				SCOPED_TRACE(std::string(kind.name) + ": " + c.what + " over " + std::to_string(frames));
				// The loud frame comes last, where the vector loop ends and
				// the remainder takes over.
				auto floats = repeat_frame(0.0f, 0.0f, frames);
				floats[2 * frames - 2] = c.left;
				floats[2 * frames - 1] = c.right;
				// No case here has a level above 0 dB, so a 1 left standing means nothing was
				// written.
				float left = 1, right = 1;
				// The bit count tells PeakDB how to read the block: 32 as float, 16 as integer.
				mixer->PeakDB(floats.data(), frames, 32, &left, &right);
				expect_level(left, c.leftDB);
				expect_level(right, c.rightDB);

				auto ints = repeat_frame<int16_t>(0, 0, frames);
				ints[2 * frames - 2] = c.left16;
				ints[2 * frames - 1] = c.right16;
				left = right = 1;
				mixer->PeakDB(ints.data(), frames, 16, &left, &right);
				expect_level(left, c.leftDB);
				expect_level(right, c.rightDB);
			}
		}
	}
}

TEST(roAudioMixer, PeakDBOfOtherSampleSizesWritesNothing)
{
	for (const MixerKind& kind : kMixers) {
		SCOPED_TRACE(kind.name);
		auto mixer = kind.make();
		auto block = repeat_frame(0.5f, 0.5f);
		// Only 16 and 32 bits are measured; for other sizes the caller's values must stay as they
		// were, here 3 and 4.
		for (int32_t bits : { 8, 24, 64 }) {
			float left = 3, right = 4;
			mixer->PeakDB(block.data(), 11, bits, &left, &right);
			EXPECT_EQ(left, 3);
			EXPECT_EQ(right, 4);
		}
	}
}

// Random blocks at random lengths, offsets and gains: the vector mixer must
// give exactly the scalar mixer's samples and peaks.
class roAudioMixerAgreement : public ::testing::Test {
protected:
	// A fixed seed makes a failing round come back on the next run. Adding or reordering draws
	// changes all the blocks that follow.
	std::mt19937 fRandom{ 20240611 };
	// The two owners must stay declared above the references, since members are initialised in
	// order of declaration and the references are bound through them.
	AudioMixerPtr fScalarMixer{ new roAudioMixer };
	AudioMixerPtr fVectorMixer{ new roAudioMixerVector };
	roAudioMixer& fScalar = *fScalarMixer;
	roAudioMixer& fVector = *fVectorMixer;

	// One draw in ten gives a full tick of 1470 frames, the others 0 to 40, so empty blocks occur
	// too.
	int32_t random_frames()
	{
		// Mostly short blocks that exercise the remainder, sometimes a tick.
		return std::uniform_int_distribution<int32_t>(0, 9)(fRandom) == 0 ? 1470
			: std::uniform_int_distribution<int32_t>(0, 40)(fRandom);
	}
	// Counted in samples, not frames, so blocks also start at addresses that are not aligned for
	// vector loads.
	size_t random_offset() { return std::uniform_int_distribution<size_t>(0, 3)(fRandom); }
	float random_gain()
	{
		// Half of the draws take a special gain: silence, unity, one that clips heavily, or a
		// phase flip. The rest fall anywhere between -2 and 4.
		const float gains[] = { 0.0f, 1.0f, 0.7f, 2.5f, 40.0f, -1.0f };
		if (std::uniform_int_distribution<int>(0, 1)(fRandom))
			return gains[std::uniform_int_distribution<size_t>(0, 5)(fRandom)];
		return std::uniform_real_distribution<float>(-2.0f, 4.0f)(fRandom);
	}
	std::vector<int16_t> random_int16(size_t count)
	{
		// Covers the whole 16-bit range, including -32768, which has no positive counterpart.
		std::uniform_int_distribution<int32_t> any(-32768, 32767);
		std::vector<int16_t> block(count);
		for (int16_t& s : block)
			s = int16_t(any(fRandom));
		return block;
	}
	std::vector<float> random_float(size_t count)
	{
		// Reaches beyond full scale, so that conversions to 16 bits have something to clip.
		std::uniform_real_distribution<float> any(-1.6f, 1.6f);
		std::vector<float> block(count);
		for (float& s : block)
			s = any(fRandom);
		return block;
	}
};

// Compares the bytes, which is stricter than == for floats: 0.0 and -0.0 count as different.
template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b)
{
	return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

bool same_bits(float a, float b)
{
	return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(roAudioMixerAgreement, IntegerMixesAndConversions)
{
	for (int round = 0; round < 400; ++round) {
		const int32_t frames = random_frames();
		const size_t offset = random_offset();
		const float gain = random_gain();
		SCOPED_TRACE(testing::Message() << "round " << round << ", " << frames << " frames, gain " << gain);
		// The extra samples sit in front of the part that is mixed. Comparing whole vectors later
		// also catches a mixer that writes there.
		auto source = random_int16(2 * frames + offset);
		auto destination = random_int16(2 * frames + offset);

		// Both mixers start from copies of the same destination, as they add to it.
		auto scalarOut = destination, vectorOut = destination;
		// The start values differ between the mixers, so a peak that neither writes fails as well.
		// With 0 frames the peaks must therefore still be set.
		int16_t peaks[4] = { -1, -1, -2, -2 };
		fScalar.Mix16Into16(source.data() + offset, scalarOut.data() + offset, frames, gain, &peaks[0], &peaks[1]);
		fVector.Mix16Into16(source.data() + offset, vectorOut.data() + offset, frames, gain, &peaks[2], &peaks[3]);
		EXPECT_EQ(scalarOut, vectorOut);
		EXPECT_EQ(peaks[0], peaks[2]);
		EXPECT_EQ(peaks[1], peaks[3]);

		auto floats = random_float(2 * frames + offset);
		// With a gain of 40 the samples reach 64 times full scale, well into clipping.
		for (float& s : floats)
			s *= gain;
		fScalar.FloatToInt16(floats.data() + offset, scalarOut.data() + offset, frames);
		fVector.FloatToInt16(floats.data() + offset, vectorOut.data() + offset, frames);
		EXPECT_EQ(scalarOut, vectorOut);

		float levels[4] = { 1, 1, 2, 2 };
		fScalar.PeakDB16(source.data() + offset, frames, &levels[0], &levels[1]);
		fVector.PeakDB16(source.data() + offset, frames, &levels[2], &levels[3]);
		EXPECT_TRUE(same_bits(levels[0], levels[2]));
		EXPECT_TRUE(same_bits(levels[1], levels[3]));
	}
}

TEST_F(roAudioMixerAgreement, FloatMixesAndLevels)
{
	for (int round = 0; round < 400; ++round) {
		const int32_t frames = random_frames();
		const size_t offset = random_offset();
		const float gain = random_gain();
		SCOPED_TRACE(testing::Message() << "round " << round << ", " << frames << " frames, gain " << gain);
		auto pcm = random_int16(2 * frames + offset);
		auto floats = random_float(2 * frames + offset);
		auto destination = random_float(2 * frames + offset);

		auto scalarOut = destination, vectorOut = destination;
		float peaks[4] = { -1, -1, -2, -2 };
		fScalar.Mix32Into32(floats.data() + offset, scalarOut.data() + offset, frames, gain, &peaks[0], &peaks[1]);
		fVector.Mix32Into32(floats.data() + offset, vectorOut.data() + offset, frames, gain, &peaks[2], &peaks[3]);
		// Equal bits require the same operations with the same rounding in both mixers. A fused
		// multiply-add in only one of them could change the last bit.
		EXPECT_TRUE(same_bits(scalarOut, vectorOut));
		EXPECT_TRUE(same_bits(peaks[0], peaks[2]));
		EXPECT_TRUE(same_bits(peaks[1], peaks[3]));

		// Mixes on top of the previous result, so the two outputs must also stay equal over
		// successive mixes.
		fScalar.Mix16Into32(pcm.data() + offset, scalarOut.data() + offset, frames, gain, &peaks[0], &peaks[1]);
		fVector.Mix16Into32(pcm.data() + offset, vectorOut.data() + offset, frames, gain, &peaks[2], &peaks[3]);
		EXPECT_TRUE(same_bits(scalarOut, vectorOut));
		EXPECT_TRUE(same_bits(peaks[0], peaks[2]));
		EXPECT_TRUE(same_bits(peaks[1], peaks[3]));

		float levels[4] = { 1, 1, 2, 2 };
		// Each mixer measures its own output, which the checks above require to be identical, so
		// any difference in level comes from the measuring.
		fScalar.PeakDB32(scalarOut.data() + offset, frames, &levels[0], &levels[1]);
		fVector.PeakDB32(vectorOut.data() + offset, frames, &levels[2], &levels[3]);
		EXPECT_TRUE(same_bits(levels[0], levels[2]));
		EXPECT_TRUE(same_bits(levels[1], levels[3]));
	}
}

}  // namespace
