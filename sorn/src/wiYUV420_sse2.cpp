/*
 * Converts the 32-pixel groups of a row pair with SSE2 and leaves the remaining pixels to the
 * scalar code. For each group convert_group loads the samples, corrects the colours if asked and
 * interleaves them; blend_group then averages the rows, and stream_out writes them past the cache.
 * The arithmetic has to match wiConvertChroma601 and wiConvertPairScalar bit for bit, or a seam
 * would show where the scalar code takes over. Blending passes rows between pairs through the
 * job's line buffer, and the caller must fence after the last pair.
 */
#include <emmintrin.h>

#include "wiYUV420Job.h"

namespace {

// One group: 32 pixels of two rows as four '2vuy' vectors per row.
struct Group {
	__m128i top[4];
	__m128i bottom[4];
};

// 16 chroma pairs as Cb, Cr interleaved: pairs 0-7 and 8-15.
struct ChromaPairs {
	__m128i low;
	__m128i high;
};

// Per-chroma luminance corrections as 16-bit values, each repeated for
// its two luminance samples: for Y bytes 0-7, 8-15, 16-23, 24-31.
struct LumaCorrection {
	__m128i part[4];
};

// Gives (c - 128) * 64 for eight samples, from -8192 to 8128, which fits the signed 16-bit input
// of the multiplication.
__m128i centred_chroma(__m128i bytes, bool high)
{
	const __m128i zero = _mm_setzero_si128();
	const __m128i words = high ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
	return _mm_slli_epi16(_mm_sub_epi16(words, _mm_set1_epi16(128)), 6);
}

// (coefficients . (u, v)) >> 15, saturated to 16 bits, for 8 samples.
__m128i chroma_matrix(__m128i u, __m128i v, int16_t cu, int16_t cv)
{
	// The arguments run from the highest lane down, so cu meets u and cv meets v in the
	// interleaved pairs.
	const __m128i coefficients = _mm_set_epi16(cv, cu, cv, cu, cv, cu, cv, cu);
	const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, v), coefficients), 15);
	const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, v), coefficients), 15);
	return _mm_packs_epi32(low, high);
}

// New chroma bytes from the matrix rows of 16 samples, saturated.
__m128i chroma_bytes(__m128i low, __m128i high)
{
	// 8192 is 128 * 64: it moves the centre back before the shift removes the scale.
	const __m128i centre = _mm_set1_epi16(8192);
	low = _mm_srai_epi16(_mm_adds_epi16(low, centre), 6);
	high = _mm_srai_epi16(_mm_adds_epi16(high, centre), 6);
	return _mm_packus_epi16(low, high);
}

// ((3254 u + 6281 v + 8192) >> 15) >> 6, limited to -128 ... 127.
__m128i luma_delta(__m128i u, __m128i v)
{
	const __m128i coefficients = _mm_set_epi16(6281, 3254, 6281, 3254, 6281, 3254, 6281, 3254);
	const __m128i rounding = _mm_set1_epi32(8192);
	__m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(u, v), coefficients);
	__m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(u, v), coefficients);
	// One arithmetic shift by 21 equals the scalar code's shifts by 15 and then 6, because both
	// round down.
	low = _mm_srai_epi32(_mm_add_epi32(low, rounding), 21);
	high = _mm_srai_epi32(_mm_add_epi32(high, rounding), 21);
	const __m128i delta = _mm_packs_epi32(low, high);
	return _mm_max_epi16(_mm_min_epi16(delta, _mm_set1_epi16(127)), _mm_set1_epi16(-128));
}

// Converts 16 Cb and 16 Cr bytes to BT.601 in place and gives the
// luminance corrections.
LumaCorrection convert_chroma(__m128i& cb, __m128i& cr)
{
	// All four halves are taken before cb is overwritten, since the new cr also depends on the old
	// cb.
	const __m128i uLow = centred_chroma(cb, false);
	const __m128i uHigh = centred_chroma(cb, true);
	const __m128i vLow = centred_chroma(cr, false);
	const __m128i vHigh = centred_chroma(cr, true);
	cb = chroma_bytes(chroma_matrix(uLow, vLow, 32435, -3625),
		chroma_matrix(uHigh, vHigh, 32435, -3625));
	cr = chroma_bytes(chroma_matrix(uLow, vLow, -2374, 32223),
		chroma_matrix(uHigh, vHigh, -2374, 32223));
	const __m128i dLow = luma_delta(uLow, vLow);
	const __m128i dHigh = luma_delta(uHigh, vHigh);
	LumaCorrection out;
	// Unpacking a vector with itself doubles each value: d0 d0 d1 d1, one for each luminance
	// sample of the pair.
	out.part[0] = _mm_unpacklo_epi16(dLow, dLow);
	out.part[1] = _mm_unpackhi_epi16(dLow, dLow);
	out.part[2] = _mm_unpacklo_epi16(dHigh, dHigh);
	out.part[3] = _mm_unpackhi_epi16(dHigh, dHigh);
	return out;
}

// 16 luminance bytes plus their corrections, saturated.
__m128i correct_luma(__m128i y, __m128i dLow, __m128i dHigh)
{
	const __m128i zero = _mm_setzero_si128();
	// The sum is made in 16 bits so that it cannot wrap; 250 with a correction of 9 is 259 and
	// packs to 255.
	const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(y, zero), dLow);
	const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(y, zero), dHigh);
	return _mm_packus_epi16(low, high);
}

// Chroma supplies the even bytes and luminance the odd ones: Cb0 Y0 Cr0 Y1, Cb1 Y2 Cr1 Y3. Each
// output vector holds eight pixels.
void pack_row(const ChromaPairs& chroma, __m128i yLow, __m128i yHigh, __m128i out[4])
{
	out[0] = _mm_unpacklo_epi8(chroma.low, yLow);
	out[1] = _mm_unpackhi_epi8(chroma.low, yLow);
	out[2] = _mm_unpacklo_epi8(chroma.high, yHigh);
	out[3] = _mm_unpackhi_epi8(chroma.high, yHigh);
}

Group convert_group(const wiYUV420Job& job, const wiYUV420Rows& rows, int32_t x)
{
	// x is a multiple of 32, so x / 2 is a multiple of 16 and the chroma loads stay aligned too.
	__m128i cb = _mm_load_si128(reinterpret_cast<const __m128i*>(rows.cb + x / 2));
	__m128i cr = _mm_load_si128(reinterpret_cast<const __m128i*>(rows.cr + x / 2));
	__m128i y0a = _mm_load_si128(reinterpret_cast<const __m128i*>(rows.y0 + x));
	__m128i y0b = _mm_load_si128(reinterpret_cast<const __m128i*>(rows.y0 + x + 16));
	__m128i y1a = _mm_load_si128(reinterpret_cast<const __m128i*>(rows.y1 + x));
	__m128i y1b = _mm_load_si128(reinterpret_cast<const __m128i*>(rows.y1 + x + 16));
	if (job.colour) {
		const LumaCorrection d = convert_chroma(cb, cr);
		// Both rows share one chroma row and therefore the same corrections.
		y0a = correct_luma(y0a, d.part[0], d.part[1]);
		y0b = correct_luma(y0b, d.part[2], d.part[3]);
		y1a = correct_luma(y1a, d.part[0], d.part[1]);
		y1b = correct_luma(y1b, d.part[2], d.part[3]);
	}
	const ChromaPairs chroma{_mm_unpacklo_epi8(cb, cr), _mm_unpackhi_epi8(cb, cr)};
	Group group;
	pack_row(chroma, y0a, y0b, group.top);
	pack_row(chroma, y1a, y1b, group.bottom);
	return group;
}

// The target must be 16-byte aligned. Nothing here reads the destination back; the blend takes its
// rows from the group and the line buffer.
void stream_out(uint8_t* row, int32_t x, const __m128i out[4])
{
	auto* target = reinterpret_cast<__m128i*>(row + 2 * x);
	for (int32_t i = 0; i < 4; i++)
		_mm_stream_si128(target + i, out[i]);
}

// Averages each row with the converted row above it and keeps the pair's
// second row for the next pair.
void blend_group(const wiYUV420Job& job, const wiYUV420Rows& rows, int32_t x, Group& group)
{
	auto* line = reinterpret_cast<__m128i*>(job.line + 2 * x);
	for (int32_t i = 0; i < 4; i++) {
		const __m128i above = (rows.first && job.colour) ? group.top[i] : _mm_load_si128(line + i);
		// Kept because group.top is overwritten before the bottom row needs its unblended value.
		const __m128i top = group.top[i];
		// Stores the bottom row before it is averaged, so the blend does not build up from pair to
		// pair.
		_mm_store_si128(line + i, group.bottom[i]);
		group.top[i] = _mm_avg_epu8(top, above);
		group.bottom[i] = _mm_avg_epu8(group.bottom[i], top);
	}
}

}  // namespace

int32_t wiConvertPairSSE2(const wiYUV420Job& job, const wiYUV420Rows& rows)
{
	// Rounds down to whole groups: 720 gives 704, and a width below 32 gives 0.
	const int32_t groupEnd = job.width & ~31;
	for (int32_t x = 0; x < groupEnd; x += 32) {
		Group group = convert_group(job, rows, x);
		if (job.blend)
			blend_group(job, rows, x, group);
		stream_out(rows.d0, x, group.top);
		stream_out(rows.d1, x, group.bottom);
	}
	return groupEnd;
}

void wiConvertFenceSSE2()
{
	_mm_sfence();
}
