/*
 * Converts planar 4:2:0 pictures to packed Cb Y Cr Y, optionally turning the colours from BT.709
 * to BT.601 and averaging each row with the one above. Each exported function fills a job through
 * make_job and gives it to run, which has settle_job check it and then walks the picture two rows
 * at a time. The vector code takes the whole 32-pixel groups of a pair and the scalar code the
 * rest, so both must compute the same bytes. When blending, the job's line buffer carries the last
 * converted row from one pair to the next, so pairs must run from top to bottom.
 */
#include "wiYUV420.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "wiYUV420Job.h"
#include "zErrors.h"

namespace {

constexpr int32_t kAlign = 16;

bool aligned(const void* pointer)
{
	return (reinterpret_cast<uintptr_t>(pointer) & (kAlign - 1)) == 0;
}

// Fills the fields make_job leaves zero, the source strides and the blend flag, and refuses a job
// before any row is touched.
int32_t settle_job(wiYUV420Job& job, const int32_t* strides, bool blend)
{
	if (job.y == nullptr || job.cb == nullptr || job.cr == nullptr || job.dst == nullptr ||
		strides == nullptr || (blend && job.line == nullptr))
		return zerr_bad_argument;
	if (job.width <= 0 || job.height <= 0 || (job.width & 1) != 0 || (job.height & 1) != 0)
		return zerr_bad_argument;
	// Source strides round down to a multiple of 16 and rows are addressed with the result: 1930
	// becomes 1920, which then fails for a width of 1922.
	job.yStride = strides[0] & ~(kAlign - 1);
	job.cbStride = strides[1] & ~(kAlign - 1);
	job.crStride = strides[2] & ~(kAlign - 1);
	const int32_t chromaWidth = job.width / 2;
	// The destination stride is not rounded but must already be a multiple of 16.
	if (job.yStride < job.width || job.cbStride < chromaWidth || job.crStride < chromaWidth ||
		job.dstStride < job.width * 2 || (job.dstStride & (kAlign - 1)) != 0)
		return zerr_bad_argument;
	// Aligned starts and strides together keep every row start aligned, which the SSE2 loads and
	// stores need; the scalar entries are held to the same rule.
	if (!aligned(job.y) || !aligned(job.cb) || !aligned(job.cr) || !aligned(job.dst) ||
		(blend && !aligned(job.line)))
		return zerr_bad_argument;
	job.blend = blend;
	return 0;
}

int32_t run(wiYUV420Job job, const int32_t* strides, bool blend, bool vector)
{
	// Only a negative result stops the run, so the error codes of settle_job have to be negative.
	if (int32_t err = settle_job(job, strides, blend); err < 0)
		return err;
	// The plain blend's first row meets a zero line; the colour blend's
	// first row is its own neighbour (wiConvertPair*).
	if (blend && !job.colour)
		std::memset(job.line, 0, size_t(job.dstStride));
	for (int32_t pair = 0; pair < job.height / 2; pair++) {
		wiYUV420Rows rows{};
		// The index is widened before the multiplication, so large pictures do not overflow 32
		// bits.
		rows.y0 = job.y + ptrdiff_t(2 * pair) * job.yStride;
		rows.y1 = rows.y0 + job.yStride;
		rows.cb = job.cb + ptrdiff_t(pair) * job.cbStride;
		rows.cr = job.cr + ptrdiff_t(pair) * job.crStride;
		rows.d0 = job.dst + ptrdiff_t(2 * pair) * job.dstStride;
		rows.d1 = rows.d0 + job.dstStride;
		rows.first = pair == 0;
		// For a width of 720 the vector code reports 704 and the scalar code finishes pixels 704
		// to 719; without vectors it starts at 0.
		const int32_t done = vector ? wiConvertPairSSE2(job, rows) : 0;
		if (done < job.width)
			wiConvertPairScalar(job, rows, done);
	}
	// Streaming stores are weakly ordered; the fence makes them visible before any store that
	// follows the return.
	if (vector)
		wiConvertFenceSSE2();
	return 0;
}

wiYUV420Job make_job(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst,
	int32_t width, int32_t height, int32_t dstRowBytes, uint8_t* line, bool colour)
{
	wiYUV420Job job{};
	job.y = y;
	job.cb = cb;
	job.cr = cr;
	job.dst = dst;
	job.line = line;
	job.width = width;
	job.height = height;
	job.dstStride = dstRowBytes;
	job.colour = colour;
	return job;
}

// Rounds halves up as _mm_avg_epu8 does: 10 and 13 give 12.
uint8_t average(uint8_t a, uint8_t b)
{
	return uint8_t((a + b + 1) >> 1);
}

uint8_t saturate8(int32_t value)
{
	return uint8_t(std::clamp(value, 0, 255));
}

int32_t saturate16(int32_t value)
{
	return std::clamp(value, -32768, 32767);
}

}  // namespace

// Works on chroma centred on 0 and scaled by 64, then adds 8192 (128 * 64) to centre it again. Cb
// 228, Cr 128 gives u 6400, v 0, and so Cb 226, Cr 120 and dy 9; neutral 128, 128 stays as it is
// with dy 0.
wiChroma601 wiConvertChroma601(uint8_t cb, uint8_t cr)
{
	const int32_t u = (int32_t(cb) - 128) * 64;
	const int32_t v = (int32_t(cr) - 128) * 64;
	wiChroma601 out{};
	out.cb = saturate8((saturate16((32435 * u - 3625 * v) >> 15) + 8192) >> 6);
	out.cr = saturate8((saturate16((-2374 * u + 32223 * v) >> 15) + 8192) >> 6);
	out.dy = std::clamp(((3254 * u + 6281 * v + 8192) >> 15) >> 6, -128, 127);
	return out;
}

// xStart must be even, since each step turns one chroma pair and two luminance samples per row
// into four bytes.
void wiConvertPairScalar(const wiYUV420Job& job, const wiYUV420Rows& rows, int32_t xStart)
{
	for (int32_t x = xStart; x < job.width; x += 2) {
		const int32_t k = x / 2;
		uint8_t cb = rows.cb[k];
		uint8_t cr = rows.cr[k];
		uint8_t top[4] = {cb, rows.y0[x], cr, rows.y0[x + 1]};
		uint8_t bottom[4] = {cb, rows.y1[x], cr, rows.y1[x + 1]};
		if (job.colour) {
			const wiChroma601 c = wiConvertChroma601(cb, cr);
			top[0] = bottom[0] = c.cb;
			top[2] = bottom[2] = c.cr;
			for (int32_t i : {1, 3}) {
				top[i] = saturate8(top[i] + c.dy);
				bottom[i] = saturate8(bottom[i] + c.dy);
			}
		}
		uint8_t* out0 = rows.d0 + 2 * x;
		uint8_t* out1 = rows.d1 + 2 * x;
		if (!job.blend) {
			std::memcpy(out0, top, 4);
			std::memcpy(out1, bottom, 4);
			continue;
		}
		uint8_t* above = job.line + 2 * x;
		for (int32_t i = 0; i < 4; i++) {
			// In the colour blend's first pair the top row is averaged with itself, which leaves
			// it unchanged.
			const uint8_t over = (rows.first && job.colour) ? top[i] : above[i];
			out0[i] = average(top[i], over);
			out1[i] = average(bottom[i], top[i]);
			// Replaced only after out0 has used the old value, and with the unblended byte: above
			// 100, top 110 and bottom 121 write 105 and 116 and keep 121.
			above[i] = bottom[i];
		}
	}
}

extern "C" {

int32_t yuv420p_to_422_packed_vec(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
	uint8_t* dst, int32_t width, int32_t height, const int32_t* strides, int32_t dstRowBytes)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, nullptr, false), strides,
		false, true);
}

// The line buffer must be 16-byte aligned and hold dstRowBytes bytes, all of which are zeroed
// first.
int32_t yuv420p_to_422_packed_blend_vec(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
	uint8_t* dst, int32_t width, int32_t height, const int32_t* strides, int32_t dstRowBytes,
	uint8_t* lineBuffer)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, lineBuffer, false), strides,
		true, true);
}

int32_t yuv420p_to_422_packed_709_to_601_vec(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, nullptr, true), strides,
		false, true);
}

int32_t yuv420p_to_422_packed_709_to_601_blend_vec(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes, uint8_t* lineBuffer)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, lineBuffer, true), strides,
		true, true);
}

int32_t yuv420p_to_422_packed_scalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
	uint8_t* dst, int32_t width, int32_t height, const int32_t* strides, int32_t dstRowBytes)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, nullptr, false), strides,
		false, false);
}

int32_t yuv420p_to_422_packed_blend_scalar(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes, uint8_t* lineBuffer)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, lineBuffer, false), strides,
		true, false);
}

int32_t yuv420p_to_422_packed_709_to_601_scalar(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, nullptr, true), strides,
		false, false);
}

int32_t yuv420p_to_422_packed_709_to_601_blend_scalar(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes, uint8_t* lineBuffer)
{
	return run(make_job(y, cb, cr, dst, width, height, dstRowBytes, lineBuffer, true), strides,
		true, false);
}
}
