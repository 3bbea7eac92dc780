/*
 * Mixes, measures and converts interleaved stereo blocks with SSE2, keeping nothing between calls.
 * Samples are loaded into vectors, scaled by a gain, added into the destination, and tracked in a
 * vector of running peaks that split_peaks folds into one value per channel. The mixing and
 * converting routines pass their last frames to the roAudioMixer routine of the same name, while
 * the two level routines finish them in place. Blocks need no 16-byte alignment, because each
 * access to them is an unaligned load or store, and a null peak pointer is skipped.
 */
#include "roAudioMixerVector.h"

#include <emmintrin.h>

#include "roAudioSample.h"

// Each vector loop mirrors its scalar routine operation for operation (the
// same float products in the same order, the same clamps), so that the
// results agree bit for bit; the frames past the last whole vector step go
// through the scalar routine and their peaks are merged.

namespace {

// Lanes alternate left, right: the even lanes hold the left channel.
void split_peaks(__m128 peaks, float* left, float* right)
{
	// Lanes 0 and 2 are left, 1 and 3 right: {0.2, 0.5, 0.7, 0.1} gives left 0.7 and right 0.5.
	// The aligned store needs the alignas.
	alignas(16) float lanes[4];
	_mm_store_ps(lanes, peaks);
	*left = ro_max_like_sse(lanes[2], lanes[0]);
	*right = ro_max_like_sse(lanes[3], lanes[1]);
}

void split_peaks(__m128i peaks, int16_t* left, int16_t* right)
{
	alignas(16) int16_t lanes[8];
	_mm_store_si128(reinterpret_cast<__m128i*>(lanes), peaks);
	*left = 0;
	*right = 0;
	// Steps over left-right pairs, four for each channel. Both results start at 0, so they cannot
	// come out negative.
	for (int i = 0; i < 8; i += 2) {
		*left = lanes[i] > *left ? lanes[i] : *left;
		*right = lanes[i + 1] > *right ? lanes[i + 1] : *right;
	}
}

// Eight 16-bit samples to two vectors of four floats, in order.
void widen(__m128i samples, __m128* low, __m128* high)
{
	*low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16));
	*high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16));
}

// Four floats to 16 bits the way ro_float_to_int16 does: saturate as floats,
// then truncate.
__m128i float_to_int32_saturated(__m128 x)
{
	// The minimum has to come first: _mm_min_ps returns its second operand for a NaN, which makes
	// it 32767 as in the scalar code. Without the clamp a value such as 3e9 would not fit the
	// integer conversion, which then gives the lowest int32, and the pack would turn a loud
	// positive sample into -32768.
	x = _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(kInt16MaxFloat)), _mm_set1_ps(kInt16MinFloat));
	return _mm_cvttps_epi32(x);
}

// Whole vector steps of four frames; the rest is left to the scalar code.
// Adds four gained stereo frames (low: frames 0-1, high: frames 2-3) into
// the float destination and keeps the running peaks.
void add_into(float* d, __m128 low, __m128 high, __m128* peaks)
{
	// The peaks follow the gained source that is being added, not the sum that ends up in the
	// destination.
	_mm_storeu_ps(d, _mm_add_ps(_mm_loadu_ps(d), low));
	_mm_storeu_ps(d + 4, _mm_add_ps(_mm_loadu_ps(d + 4), high));
	*peaks = _mm_max_ps(low, *peaks);
	*peaks = _mm_max_ps(high, *peaks);
}

// Rounds down to a multiple of four: 10 frames give 8, and 3 give 0. A zero or negative count
// gives 0, so the vector loops do not run.
int32_t whole_steps(int32_t frames)
{
	return frames > 0 ? frames - frames % 4 : 0;
}

}  // namespace

void roAudioMixerVector::PeakDB16(const int16_t* block, int32_t frames, float* outLeft, float* outRight)
{
	// This loop takes two vectors of four frames per step, hence the multiple of 8: with 21 frames
	// it covers 0 to 15 and the scalar loop takes 16 to 20.
	const int32_t vectorFrames = frames > 0 ? frames - frames % 8 : 0;
	__m128i peaks = _mm_setzero_si128();
	for (int32_t i = 0; i < vectorFrames; i += 8) {
		const __m128i* p = reinterpret_cast<const __m128i*>(block + 2 * i);
		peaks = _mm_max_epi16(peaks, _mm_loadu_si128(p));
		peaks = _mm_max_epi16(peaks, _mm_loadu_si128(p + 1));
	}
	int16_t left, right;
	split_peaks(peaks, &left, &right);
	// Carries on from the vector peaks, so no merge is needed afterwards.
	for (int32_t i = vectorFrames; i < frames; ++i) {
		left = block[2 * i] > left ? block[2 * i] : left;
		right = block[2 * i + 1] > right ? block[2 * i + 1] : right;
	}
	// A peak of 16384 is half of 32768 and gives about -6.02 dB. A peak still at 0 gives minus
	// infinity.
	ro_store_peak(outLeft, ro_level_of_int16_peak(left));
	ro_store_peak(outRight, ro_level_of_int16_peak(right));
}

void roAudioMixerVector::PeakDB32(const float* block, int32_t frames, float* outLeft, float* outRight)
{
	const int32_t vectorFrames = whole_steps(frames);
	__m128 peaks = _mm_setzero_ps();
	for (int32_t i = 0; i < vectorFrames; i += 4) {
		// The order of the operands matters: _mm_max_ps returns the second one when either is a
		// NaN, so a NaN sample leaves the running peak as it was. Swapped, the NaN would enter the
		// peak.
		peaks = _mm_max_ps(_mm_loadu_ps(block + 2 * i), peaks);
		peaks = _mm_max_ps(_mm_loadu_ps(block + 2 * i + 4), peaks);
	}
	float left, right;
	split_peaks(peaks, &left, &right);
	for (int32_t i = vectorFrames; i < frames; ++i) {
		left = ro_max_like_sse(block[2 * i], left);
		right = ro_max_like_sse(block[2 * i + 1], right);
	}
	ro_store_peak(outLeft, ro_level_of_float_peak(left));
	ro_store_peak(outRight, ro_level_of_float_peak(right));
}

void roAudioMixerVector::Mix16Into16(const int16_t* source, int16_t* destination, int32_t frames,
	float gain, int16_t* outLeftPeak, int16_t* outRightPeak)
{
	const int32_t vectorFrames = whole_steps(frames);
	const __m128 gains = _mm_set1_ps(gain);
	__m128i peaks = _mm_setzero_si128();
	for (int32_t i = 0; i < vectorFrames; i += 4) {
		__m128i* d = reinterpret_cast<__m128i*>(destination + 2 * i);
		__m128 low, high;
		// One load holds four stereo frames, that is eight samples; low receives frames 0 and 1,
		// high frames 2 and 3.
		widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i)), &low, &high);
		// Both halves are already within the 16-bit range, so this pack only narrows them and puts
		// the samples back in order.
		__m128i c = _mm_packs_epi32(float_to_int32_saturated(_mm_mul_ps(low, gains)),
			float_to_int32_saturated(_mm_mul_ps(high, gains)));
		// The sum saturates too: 30000 plus 10000 stays at 32767 instead of wrapping to a negative
		// value.
		_mm_storeu_si128(d, _mm_adds_epi16(_mm_loadu_si128(d), c));
		peaks = _mm_max_epi16(peaks, c);
	}
	int16_t left, right, restLeft, restRight;
	split_peaks(peaks, &left, &right);
	// The factor 2 turns frames into samples: with 10 frames the tail starts at sample 16 and has
	// 2 frames. Both rest peaks are read below even when the tail is empty, so the scalar routine
	// must set them for zero frames as well.
	roAudioMixer::Mix16Into16(source + 2 * vectorFrames, destination + 2 * vectorFrames,
		frames - vectorFrames, gain, &restLeft, &restRight);
	ro_store_peak(outLeftPeak, restLeft > left ? restLeft : left);
	ro_store_peak(outRightPeak, restRight > right ? restRight : right);
}

void roAudioMixerVector::Mix16Into32(const int16_t* source, float* destination, int32_t frames,
	float gain, float* outLeftPeak, float* outRightPeak)
{
	const int32_t vectorFrames = whole_steps(frames);
	// Joins the gain and the conversion to float in one factor, so that a sample of 32767 at gain
	// 1 adds about 1.0. The tail call gets the plain gain, since the scalar routine takes 16-bit
	// samples itself.
	const __m128 scale = _mm_set1_ps(gain / kInt16MaxFloat);
	__m128 peaks = _mm_setzero_ps();
	for (int32_t i = 0; i < vectorFrames; i += 4) {
		float* d = destination + 2 * i;
		__m128 low, high;
		widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i)), &low, &high);
		add_into(d, _mm_mul_ps(low, scale), _mm_mul_ps(high, scale), &peaks);
	}
	float left, right, restLeft, restRight;
	split_peaks(peaks, &left, &right);
	roAudioMixer::Mix16Into32(source + 2 * vectorFrames, destination + 2 * vectorFrames,
		frames - vectorFrames, gain, &restLeft, &restRight);
	ro_store_peak(outLeftPeak, ro_max_like_sse(restLeft, left));
	ro_store_peak(outRightPeak, ro_max_like_sse(restRight, right));
}

void roAudioMixerVector::Mix32Into32(const float* source, float* destination, int32_t frames,
	float gain, float* outLeftPeak, float* outRightPeak)
{
	const int32_t vectorFrames = whole_steps(frames);
	const __m128 gains = _mm_set1_ps(gain);
	__m128 peaks = _mm_setzero_ps();
	for (int32_t i = 0; i < vectorFrames; i += 4) {
		float* d = destination + 2 * i;
		add_into(d, _mm_mul_ps(gains, _mm_loadu_ps(source + 2 * i)),
			_mm_mul_ps(gains, _mm_loadu_ps(source + 2 * i + 4)), &peaks);
	}
	float left, right, restLeft, restRight;
	split_peaks(peaks, &left, &right);
	roAudioMixer::Mix32Into32(source + 2 * vectorFrames, destination + 2 * vectorFrames,
		frames - vectorFrames, gain, &restLeft, &restRight);
	ro_store_peak(outLeftPeak, ro_max_like_sse(restLeft, left));
	ro_store_peak(outRightPeak, ro_max_like_sse(restRight, right));
}

void roAudioMixerVector::FloatToInt16(const float* source, int16_t* destination, int32_t frames)
{
	// Tested before the tail call, because the offset added there would turn a null pointer into
	// one that no longer compares as null.
	if (source == nullptr || destination == nullptr)
		return;
	const int32_t vectorFrames = whole_steps(frames);
	const __m128 scale = _mm_set1_ps(kInt16MaxFloat);
	for (int32_t i = 0; i < vectorFrames; i += 4) {
		// 1.0 becomes 32767 and -1.0 becomes -32767; -32768 is reached only by samples below -1.0.
		// Fractions are cut towards zero.
		__m128i low = float_to_int32_saturated(_mm_mul_ps(_mm_loadu_ps(source + 2 * i), scale));
		__m128i high = float_to_int32_saturated(_mm_mul_ps(_mm_loadu_ps(source + 2 * i + 4), scale));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 2 * i), _mm_packs_epi32(low, high));
	}
	roAudioMixer::FloatToInt16(source + 2 * vectorFrames, destination + 2 * vectorFrames,
		frames - vectorFrames);
}
