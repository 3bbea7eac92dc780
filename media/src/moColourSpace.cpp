/*
 * Computes row and frame sizes in bytes for the pixel formats known to BitsPerPixel. Rows are
 * rounded up to 64 or 128 bytes, and products are formed in 64 bits and checked against limits
 * before they are narrowed.
 */
#include "moColourSpace.h"

#include "moErrors.h"

namespace {

// A single row may hold at most this many bytes: the widest frame at the
// largest pixel size any caller asks for (16 bytes, 128-bit float RGBA).
constexpr int64_t kMaxRowBytes = int64_t(moColourSpace::kMaxDimension) * 16 + 128;

int32_t round_up(int64_t bytes, bool align128)
{
	const int64_t alignment = align128 ? 128 : 64;
	// 100 bytes become 128 at an alignment of 64, while 64 stays 64.
	return int32_t((bytes + alignment - 1) / alignment * alignment);
}

}  // namespace

int32_t moColourSpace::BitsPerPixel(uint32_t colourSpace)
{
	switch (colourSpace) {
	case 'rgb ':
	case 'RGBA':
	case 'rgba':
		return 32;
	case 'rgb2':
		return 24;
	case '2vuy':
	case 'yuvs':
	case 'rgb6':
		return 16;
	case 'YV12':
		// An average over the luma plane and two smaller chroma planes: a width of 640 gives a row
		// of 960 bytes, more than the luma plane's 640.
		return 12;
	case 'gry8':
	case 'rgb8':
		return 8;
	default:
		return 0;
	}
}

bool moColourSpace::IsYUVFormat(uint32_t colourSpace)
{
	return colourSpace == '2vuy' || colourSpace == 'yuvs' || colourSpace == 'YV12';
}

int32_t moColourSpace::BytesPerRow(int32_t width, uint32_t colourSpace, bool align128)
{
	const int32_t bits = BitsPerPixel(colourSpace);
	// An unknown format answers 0, not a negative error, so callers must test for both.
	if (bits == 0)
		return 0;
	if (width <= 0 || width > kMaxDimension)
		return moerr_bad_size;
	return round_up(int64_t(width) * bits / 8, align128);
}

int32_t moColourSpace::BytesPerRowComponent(int32_t width, int32_t bytesPerPixel, bool align128)
{
	if (width <= 0 || width > kMaxDimension || bytesPerPixel <= 0)
		return moerr_bad_size;
	const int64_t bytes = int64_t(width) * bytesPerPixel;
	if (bytes > kMaxRowBytes)
		return moerr_bad_size;
	return round_up(bytes, align128);
}

int32_t moColourSpace::FrameBytes(int32_t height, int32_t bytesPerRow)
{
	// The 128 spare bytes in kMaxRowBytes let the widest row of 16-byte pixels pass after
	// rounding.
	if (height <= 0 || height > kMaxDimension || bytesPerRow <= 0 || bytesPerRow > kMaxRowBytes)
		return moerr_bad_size;
	const int64_t bytes = int64_t(height) * bytesPerRow;
	if (bytes > kMaxFrameBytes)
		return moerr_bad_size;
	return int32_t(bytes);
}
