#include <emmintrin.h>

#include <cstring>

#include "roPixelScaler.h"

// SSE2 kernels of the scaler. pmaddwd multiplies 16-bit pairs and adds
// them in 32 bits exactly, so interleaving two taps (or two rows) and
// their weights gives the same sums as the plain loops.
//
// An output's horizontal sum is a pair of 6-fraction-bit values within
// 16 bits (at most 255 << 6 plus rounding), so packing it saturates nothing.

namespace {

__m128i load_pixel(const uint8_t* row, int32_t index)
{
	int32_t word;
	std::memcpy(&word, row + 4 * size_t(index), sizeof word);
	return _mm_cvtsi32_si128(word);
}

// One 32-bit pixel: its four channels summed over the taps.
__m128i horizontal_pixel(const uint8_t* row, const int32_t* index, const int32_t* pairWeight,
	int32_t pairs)
{
	const __m128i zero = _mm_setzero_si128();
	__m128i sum = _mm_set1_epi32(1 << (kScaleMiddleShift - 1));
	for (int32_t k = 0; k < pairs; ++k) {
		// Bytes a0 b0 a1 b1 a2 b2 a3 b3 of the two taps, widened to 16 bits.
		__m128i ab = _mm_unpacklo_epi8(load_pixel(row, index[2 * k]), load_pixel(row, index[2 * k + 1]));
		ab = _mm_unpacklo_epi8(ab, zero);
		sum = _mm_add_epi32(sum, _mm_madd_epi16(ab, _mm_set1_epi32(pairWeight[k])));
	}
	return _mm_srai_epi32(sum, kScaleMiddleShift);
}

void horizontal4_sse2(const uint8_t* row, const roScaleFilter& filter, int16_t* out)
{
	const int32_t taps = filter.taps;
	const int32_t pairs = taps / 2;
	int32_t x = 0;
	for (; x + 2 <= filter.destinationSize; x += 2) {
		const size_t at = size_t(x) * taps;
		__m128i first = horizontal_pixel(row, &filter.index[at], &filter.pairWeight[at / 2], pairs);
		__m128i second = horizontal_pixel(row, &filter.index[at + taps],
			&filter.pairWeight[(at + taps) / 2], pairs);
		_mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(first, second));
	}
	if (x < filter.destinationSize) {
		const size_t at = size_t(x) * taps;
		__m128i last = horizontal_pixel(row, &filter.index[at], &filter.pairWeight[at / 2], pairs);
		_mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(last, last));
	}
}

uint16_t load_two(const uint8_t* p)
{
	uint16_t two;
	std::memcpy(&two, p, sizeof two);
	return two;
}

// Four outputs of an 8-bit plane at a time: the two bytes of each output's
// tap pair side by side (as one 16-bit load where the taps are consecutive),
// against their weights side by side.
void horizontal1_sse2(const uint8_t* row, const roScaleFilter& filter, int16_t* out)
{
	const int32_t taps = filter.taps;
	const int32_t pairs = taps / 2;
	const __m128i zero = _mm_setzero_si128();
	int32_t x = 0;
	for (; x + 4 <= filter.destinationSize; x += 4) {
		const int32_t* i0 = &filter.index[size_t(x) * taps];
		const int32_t* i1 = i0 + taps;
		const int32_t* i2 = i1 + taps;
		const int32_t* i3 = i2 + taps;
		const int32_t* weights = &filter.groupedPairWeight[size_t(x) * pairs];
		const bool consecutive = filter.groupConsecutive[x / 4] != 0;
		__m128i sum = _mm_set1_epi32(1 << (kScaleMiddleShift - 1));
		for (int32_t k = 0; k < pairs; ++k) {
			const int32_t a = 2 * k, b = 2 * k + 1;
			__m128i bytes;
			if (consecutive) {
				bytes = _mm_setr_epi16(int16_t(load_two(row + i0[a])), int16_t(load_two(row + i1[a])),
					int16_t(load_two(row + i2[a])), int16_t(load_two(row + i3[a])), 0, 0, 0, 0);
				bytes = _mm_unpacklo_epi8(bytes, zero);
			} else {
				bytes = _mm_setr_epi16(row[i0[a]], row[i0[b]], row[i1[a]], row[i1[b]], row[i2[a]],
					row[i2[b]], row[i3[a]], row[i3[b]]);
			}
			const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * k));
			sum = _mm_add_epi32(sum, _mm_madd_epi16(bytes, w));
		}
		sum = _mm_srai_epi32(sum, kScaleMiddleShift);
		_mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(sum, sum));
	}
	ro_horizontal_plain1(row, filter, x, out);
}

__m128i load8(const int16_t* p)
{
	return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void vertical_sse2(const int16_t* const* rows, const int16_t* weights, int32_t taps,
	int32_t count, uint8_t* out)
{
	constexpr int32_t kShift = 14 + 14 - kScaleMiddleShift;
	const __m128i rounding = _mm_set1_epi32(1 << (kShift - 1));
	int32_t k = 0;
	for (; k + 16 <= count; k += 16) {
		__m128i sum0 = rounding, sum1 = rounding, sum2 = rounding, sum3 = rounding;
		for (int32_t t = 0; t < taps; t += 2) {
			const __m128i w = _mm_set1_epi32(
				int32_t(uint16_t(weights[t]) | uint32_t(uint16_t(weights[t + 1])) << 16));
			const __m128i a0 = load8(rows[t] + k), a1 = load8(rows[t] + k + 8);
			const __m128i b0 = load8(rows[t + 1] + k), b1 = load8(rows[t + 1] + k + 8);
			sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi16(a0, b0), w));
			sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi16(a0, b0), w));
			sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi16(a1, b1), w));
			sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi16(a1, b1), w));
		}
		const __m128i low = _mm_packs_epi32(_mm_srai_epi32(sum0, kShift), _mm_srai_epi32(sum1, kShift));
		const __m128i high = _mm_packs_epi32(_mm_srai_epi32(sum2, kShift), _mm_srai_epi32(sum3, kShift));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
	}
	ro_vertical_plain(rows, weights, taps, k, count, out);
}

}  // namespace

const roScaleKernels kVectorScaleKernels = {
	horizontal4_sse2,
	horizontal1_sse2,
	vertical_sse2,
};
