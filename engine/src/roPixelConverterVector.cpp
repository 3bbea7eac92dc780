/*
 * Speeds up the row work of roPixelConverterVImage with SSE2. Each method that walks rows runs the
 * same check or plan function as its plain counterpart, then calls a row function from here once a
 * row. That function passes the index it reached to the matching ro_ function, which finishes the
 * row. One row can thus come from two pieces of code, so both must give the same bytes or the
 * right edge would differ from the rest; a change to either has to be made in both.
 */
#include "roPixelConverterVector.h"

#include <emmintrin.h>

#include "roPixelRows.h"
#include "roPixelScaler.h"

// Each vector loop takes whole steps and leaves the rest of the row to the
// plain row loop; loads and stores are unaligned, so any buffer and row
// bytes work, and nothing is read or written past a row's pixels.

namespace {

__m128i load16(const uint8_t* p)
{
	return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void store16(uint8_t* p, __m128i v)
{
	_mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Sixteen pairs (64 bytes of '2vuy') a step, then eight.
void yuv422_to_planar_row(const uint8_t* source, int32_t pairs, uint8_t* y, uint8_t* cr,
	uint8_t* cb)
{
	// Seen as 16-bit lanes, '2vuy' has chroma in the low byte and luma in the high one. Shifting
	// right by 8 leaves luma and this mask leaves chroma. Both stay within 0 to 255, so the
	// saturation of packus changes nothing.
	const __m128i lowBytes = _mm_set1_epi16(0x00FF);
	const __m128i zero = _mm_setzero_si128();
	int32_t j = 0;
	for (; j + 16 <= pairs; j += 16) {
		const __m128i a = load16(source + 4 * j);
		const __m128i b = load16(source + 4 * j + 16);
		const __m128i c = load16(source + 4 * j + 32);
		const __m128i d = load16(source + 4 * j + 48);
		store16(y + 2 * j, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
		store16(y + 2 * j + 16, _mm_packus_epi16(_mm_srli_epi16(c, 8), _mm_srli_epi16(d, 8)));
		// The 32 chroma bytes still alternate Cb and Cr, so mask and shift are applied a second
		// time, giving 16 bytes of each.
		const __m128i chromaLow = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
		const __m128i chromaHigh = _mm_packus_epi16(_mm_and_si128(c, lowBytes), _mm_and_si128(d, lowBytes));
		store16(cb + j, _mm_packus_epi16(_mm_and_si128(chromaLow, lowBytes),
			_mm_and_si128(chromaHigh, lowBytes)));
		store16(cr + j, _mm_packus_epi16(_mm_srli_epi16(chromaLow, 8), _mm_srli_epi16(chromaHigh, 8)));
	}
	for (; j + 8 <= pairs; j += 8) {
		const __m128i first = load16(source + 4 * j);
		const __m128i second = load16(source + 4 * j + 16);
		store16(y + 2 * j, _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8)));
		// Cb Cr Cb Cr ..., then split by the same trick.
		const __m128i chroma = _mm_packus_epi16(_mm_and_si128(first, lowBytes),
			_mm_and_si128(second, lowBytes));
		// Stores eight bytes only, as this step covers eight pairs and a full store could run past
		// the end of the plane row.
		_mm_storel_epi64(reinterpret_cast<__m128i*>(cb + j),
			_mm_packus_epi16(_mm_and_si128(chroma, lowBytes), zero));
		_mm_storel_epi64(reinterpret_cast<__m128i*>(cr + j),
			_mm_packus_epi16(_mm_srli_epi16(chroma, 8), zero));
	}
	// At most seven pairs are left here; j tells the plain loop where to go on.
	ro_yuv422_to_planar_row(source, j, pairs, y, cr, cb);
}

// Sixteen pairs a step, then eight.
void planar_to_yuv422_row(const uint8_t* y, const uint8_t* cr, const uint8_t* cb, int32_t pairs,
	uint8_t* destination)
{
	int32_t j = 0;
	for (; j + 16 <= pairs; j += 16) {
		const __m128i lumaLow = load16(y + 2 * j);
		const __m128i lumaHigh = load16(y + 2 * j + 16);
		const __m128i blue = load16(cb + j);
		const __m128i red = load16(cr + j);
		// Two rounds of interleaving undo the split: first Cb0 Cr0 Cb1 Cr1, then, with luma put
		// between, Cb0 Y0 Cr0 Y1. That is the order ro_planar_to_yuv422_row writes.
		const __m128i chromaLow = _mm_unpacklo_epi8(blue, red);
		const __m128i chromaHigh = _mm_unpackhi_epi8(blue, red);
		store16(destination + 4 * j, _mm_unpacklo_epi8(chromaLow, lumaLow));
		store16(destination + 4 * j + 16, _mm_unpackhi_epi8(chromaLow, lumaLow));
		store16(destination + 4 * j + 32, _mm_unpacklo_epi8(chromaHigh, lumaHigh));
		store16(destination + 4 * j + 48, _mm_unpackhi_epi8(chromaHigh, lumaHigh));
	}
	for (; j + 8 <= pairs; j += 8) {
		const __m128i luma = load16(y + 2 * j);
		// Half loads take just the eight chroma bytes of this step, and the low unpack uses no
		// more than those.
		const __m128i chroma = _mm_unpacklo_epi8(
			_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + j)),
			_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + j)));
		store16(destination + 4 * j, _mm_unpacklo_epi8(chroma, luma));
		store16(destination + 4 * j + 16, _mm_unpackhi_epi8(chroma, luma));
	}
	ro_planar_to_yuv422_row(y, cr, cb, j, pairs, destination);
}

// pavgb rounds up; taking back the lost low bit rounds down like (a + b) >> 1.
void average_row(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* destination)
{
	const __m128i one = _mm_set1_epi8(1);
	int32_t i = 0;
	for (; i + 16 <= count; i += 16) {
		const __m128i x = load16(a + i);
		const __m128i z = load16(b + i);
		// For 3 and 4 pavgb gives 4; their xor is 7 with the low bit set, so 4 - 1 = 3. For 3 and
		// 5 the xor is 6, nothing is taken off and 4 stays.
		store16(destination + i,
			_mm_sub_epi8(_mm_avg_epu8(x, z), _mm_and_si128(_mm_xor_si128(x, z), one)));
	}
	ro_average_row(a, b, i, count, destination);
}

// Bytes 0, 2, 4 ... of 64 source bytes a step.
void halve_row(const uint8_t* source, int32_t width, uint8_t* destination)
{
	const __m128i evenBytes = _mm_set1_epi16(0x00FF);
	int32_t x = 0;
	// Width 127 gets one step, and bytes 64 to 126 go to the plain loop.
	for (; x + 64 <= width; x += 64) {
		// Clearing the odd bytes leaves one kept byte in each 16-bit lane, which packus then
		// closes up without saturating.
		const __m128i a = _mm_and_si128(load16(source + x), evenBytes);
		const __m128i b = _mm_and_si128(load16(source + x + 16), evenBytes);
		const __m128i c = _mm_and_si128(load16(source + x + 32), evenBytes);
		const __m128i d = _mm_and_si128(load16(source + x + 48), evenBytes);
		store16(destination + x / 2, _mm_packus_epi16(a, b));
		store16(destination + x / 2 + 16, _mm_packus_epi16(c, d));
	}
	// x is a multiple of 64 and so even, which the plain loop needs to carry on with the even
	// bytes.
	ro_halve_row(source, x, width, destination);
}

// _mm_cvtepi32_pd converts only the two low lanes, so lanes 2 and 3 are moved down first.
__m128d high_lanes(__m128i v)
{
	return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
}

// Adds red and green, then blue, then the offset, as blend_pair does. Another grouping could
// change the last bit of a double and, after truncation, the stored byte.
__m128d luma(__m128d r, __m128d g, __m128d b)
{
	__m128d sum = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kYFromR), r), _mm_mul_pd(_mm_set1_pd(kYFromG), g));
	sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(kYFromB), b));
	return _mm_add_pd(sum, _mm_set1_pd(16.0));
}

// Red with its negated factor comes first and green is subtracted from it, matching the order of
// cb0 and cb1 in blend_pair.
__m128d blue_difference(__m128d r, __m128d g, __m128d b)
{
	__m128d sum = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(-kCbFromR), r), _mm_mul_pd(_mm_set1_pd(kCbFromG), g));
	sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(kCbFromB), b));
	return _mm_add_pd(sum, _mm_set1_pd(128.0));
}

// Follows cr0 and cr1 in blend_pair: green and then blue are subtracted from red before the offset
// is added.
__m128d red_difference(__m128d r, __m128d g, __m128d b)
{
	__m128d sum = _mm_sub_pd(_mm_mul_pd(_mm_set1_pd(kCrFromR), r), _mm_mul_pd(_mm_set1_pd(kCrFromG), g));
	sum = _mm_sub_pd(sum, _mm_mul_pd(_mm_set1_pd(kCrFromB), b));
	return _mm_add_pd(sum, _mm_set1_pd(128.0));
}

// The average of a pair: the first pixel's value rounded to float first,
// the sum and half in double, then rounded again.
__m128 pair_average(__m128d first, __m128d second)
{
	// Stands for cb0 and cr0 in blend_pair, which are floats there while cb1 and cr1 stay double.
	// Averaging the two doubles directly could round differently.
	const __m128d firstRounded = _mm_cvtps_pd(_mm_cvtpd_ps(first));
	return _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(firstRounded, second), _mm_set1_pd(0.5)));
}

// Two pairs: source pixels p0 p1 of pair A then of pair B, and the two
// destination words in the low half. Float lanes run A0 B0 A1 B1 for luma
// and A B A B (Cb, then Cr) for chroma.
__m128i blend_two_pairs(__m128i pixels, __m128i words)
{
	const __m128i byteMask = _mm_set1_epi32(0xFF);
	// Turns A0 A1 B0 B1 into A0 B0 A1 B1, so the low half holds the first pixel of both pairs and
	// the high half the second.
	const __m128i firstThenSecond = _mm_shuffle_epi32(pixels, _MM_SHUFFLE(3, 1, 2, 0));
	const __m128i b = _mm_and_si128(firstThenSecond, byteMask);
	const __m128i g = _mm_and_si128(_mm_srli_epi32(firstThenSecond, 8), byteMask);
	const __m128i r = _mm_and_si128(_mm_srli_epi32(firstThenSecond, 16), byteMask);
	// The shift brings in zeros, so alpha needs no mask and arrives as 0 to 255.
	const __m128 alpha = _mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(firstThenSecond, 24)),
		_mm_set1_ps(255.0f));
	// Swapping the halves adds the two alphas of a pair in each lane. The result runs A B A B and
	// is the chroma weight, m in blend_pair.
	const __m128 half = _mm_mul_ps(_mm_set1_ps(0.5f),
		_mm_add_ps(alpha, _mm_shuffle_ps(alpha, alpha, _MM_SHUFFLE(1, 0, 3, 2))));

	const __m128d r0 = _mm_cvtepi32_pd(r), g0 = _mm_cvtepi32_pd(g), b0 = _mm_cvtepi32_pd(b);
	const __m128d r1 = high_lanes(r), g1 = high_lanes(g), b1 = high_lanes(b);
	// Each conversion to float fills just two lanes; movelh joins them into A0 B0 A1 B1, the lane
	// order of alpha.
	const __m128 y = _mm_movelh_ps(_mm_cvtpd_ps(luma(r0, g0, b0)), _mm_cvtpd_ps(luma(r1, g1, b1)));
	const __m128 chroma = _mm_movelh_ps(
		pair_average(blue_difference(r0, g0, b0), blue_difference(r1, g1, b1)),
		pair_average(red_difference(r0, g0, b0), red_difference(r1, g1, b1)));

	// The old words are spread into the same lane orders as the new values: Y0 of A and B, then
	// Y1, and below Cb of A and B, then Cr.
	const __m128i oldY = _mm_unpacklo_epi64(_mm_and_si128(_mm_srli_epi32(words, 8), byteMask),
		_mm_srli_epi32(words, 24));
	const __m128i oldChroma = _mm_unpacklo_epi64(_mm_and_si128(words, byteMask),
		_mm_and_si128(_mm_srli_epi32(words, 16), byteMask));
	const __m128 one = _mm_set1_ps(1.0f);
	// Luma is weighted by its own pixel's alpha and chroma by the mean of the pair, since the two
	// pixels share it.
	const __m128 newY = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(oldY), _mm_sub_ps(one, alpha)),
		_mm_mul_ps(y, alpha));
	const __m128 newChroma = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(oldChroma), _mm_sub_ps(one, half)),
		_mm_mul_ps(chroma, half));

	// Lanes Cb|Y0<<8 of A and B, then Cr|Y1<<8; fold the second half in.
	const __m128i halves = _mm_or_si128(_mm_and_si128(_mm_cvttps_epi32(newChroma), byteMask),
		_mm_slli_epi32(_mm_and_si128(_mm_cvttps_epi32(newY), byteMask), 8));
	// Lanes 2 and 3 move onto 0 and 1, 16 bits up, which completes both words in the low half. The
	// upper half holds leftovers that the caller does not store.
	return _mm_or_si128(halves, _mm_slli_epi32(_mm_shuffle_epi32(halves, _MM_SHUFFLE(3, 2, 3, 2)), 16));
}

void rgba_to_yuv_row(const uint8_t* source, int32_t pairs, uint8_t* destination)
{
	int32_t j = 0;
	// A step reads 16 source bytes and both reads and writes 8 destination bytes, because the new
	// colour is blended into what is there. A single last pair goes to the plain loop.
	for (; j + 2 <= pairs; j += 2) {
		__m128i* words = reinterpret_cast<__m128i*>(destination + 4 * j);
		_mm_storel_epi64(words, blend_two_pairs(load16(source + 8 * j), _mm_loadl_epi64(words)));
	}
	ro_rgba_to_yuv_row(source, j, pairs, destination);
}

}  // namespace

// The scaling code is inherited; only the kernels given to the scaler differ.
roPixelConverterVector::roPixelConverterVector() : roPixelConverterVImage(kVectorScaleKernels)
{
}

// Opens the halving route in Scale2vuy.
bool roPixelConverterVector::IsVectorized() const
{
	return true;
}

int32_t roPixelConverterVector::AverageChroma(const void* source, void* destination,
	int32_t unitsPerRow, int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes,
	roRowOrder order)
{
	if (int32_t err = ro_check_average_chroma(source, destination, unitsPerRow, rows,
			sourceRowBytes, destinationRowBytes); err < 0)
		return err;
	ro_average_chroma_rows(source, destination, unitsPerRow, rows, sourceRowBytes,
		destinationRowBytes, order, average_row);
	return 0;
}

int32_t roPixelConverterVector::YUV422ToPlanar(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, void* yPlane, void* crPlane, void* cbPlane, int32_t yRowBytes,
	int32_t crRowBytes, int32_t cbRowBytes)
{
	if (int32_t err = ro_check_yuv422_to_planar(source, width, height, sourceRowBytes, yPlane,
			crPlane, cbPlane, yRowBytes, crRowBytes, cbRowBytes); err < 0)
		return err;
	// An odd last column is left out, as in the plain version.
	for (int32_t r = 0; r < height; ++r)
		yuv422_to_planar_row(row_at(source, r, sourceRowBytes), width / 2,
			row_at(yPlane, r, yRowBytes), row_at(crPlane, r, crRowBytes),
			row_at(cbPlane, r, cbRowBytes));
	return 0;
}

int32_t roPixelConverterVector::PlanarToYUV422(const void* yPlane, const void* crPlane,
	const void* cbPlane, int32_t yRowBytes, int32_t crRowBytes, int32_t cbRowBytes,
	void* destination, int32_t width, int32_t height, int32_t destinationRowBytes)
{
	if (int32_t err = ro_check_yuv422_to_planar(destination, width, height, destinationRowBytes,
			yPlane, crPlane, cbPlane, yRowBytes, crRowBytes, cbRowBytes); err < 0)
		return err;
	for (int32_t r = 0; r < height; ++r)
		planar_to_yuv422_row(row_at(yPlane, r, yRowBytes), row_at(crPlane, r, crRowBytes),
			row_at(cbPlane, r, cbRowBytes), width / 2, row_at(destination, r, destinationRowBytes));
	return 0;
}

int32_t roPixelConverterVector::RGBAToYUV(const void* source, int32_t sourceRowBytes,
	int32_t sourceWidth, int32_t sourceHeight, const zRect& sourceRect, void* destination,
	int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
	const zPoint& destinationPoint)
{
	roClippedCopy copy;
	if (int32_t err = ro_plan_rgba_to_yuv(source, sourceRowBytes, sourceWidth, sourceHeight,
			sourceRect, destination, destinationRowBytes, destinationWidth, destinationHeight,
			destinationPoint, &copy); err < 0)
		return err;
	// Source pixels take four bytes and destination pixels two, hence the different factors for
	// the column offsets.
	for (int32_t r = 0; r < copy.height; ++r)
		rgba_to_yuv_row(row_at(source, copy.sourceY + r, sourceRowBytes) + 4 * copy.sourceX,
			copy.width / 2,
			row_at(destination, copy.destinationY + r, destinationRowBytes) + 2 * copy.destinationX);
	return 0;
}

// Gives the same bytes as the plain HalvePlane; only the row loop differs.
int32_t roPixelConverterVector::HalvePlane(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, void* destination, int32_t destinationRowBytes)
{
	if (int32_t err = ro_check_halve_plane(source, width, height, sourceRowBytes, destination,
			destinationRowBytes); err < 0)
		return err;
	for (int32_t r = 0; r < (height + 1) / 2; ++r)
		halve_row(row_at(source, 2 * r, sourceRowBytes), width,
			row_at(destination, r, destinationRowBytes));
	return 0;
}
