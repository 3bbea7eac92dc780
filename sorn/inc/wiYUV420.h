#pragma once
#include <cstdint>

// 4:2:0 planar pictures (Y, Cb, Cr; chroma at half width and half height)
// to packed 4:2:2 '2vuy' (for each pixel pair the bytes Cb, Y0, Cr, Y1).
// Both rows of a pair take the same chroma row.
//
// Arguments, the same for all: the three planes' first rows, the
// destination's first row, width and height in pixels, the three row
// strides {Y, Cb, Cr} in bytes, the destination's bytes per row, and for
// the blending ones a line buffer of at least the destination's bytes per
// row. Every row start (planes, destination, line buffer) lies on a 16-byte
// boundary and every stride is used rounded down to a multiple of 16; the
// width and the height are even. The rows' pixels are read and written,
// nothing beyond them: a width that is not a multiple of 32 finishes its
// rows without touching the bytes after them.
//
// Blending averages each output row, rounding up, with the converted row
// above it, which removes the comb of interlaced pictures. The plain blend
// averages the picture's first row with a zero line; the colour-converting
// blend takes the first row as its own neighbour, so a flat picture stays
// flat.
//
// The 709-to-601 variants convert BT.709 YCbCr to BT.601 per chroma
// sample, both luminance samples of a pair taking their chroma sample's
// correction; every output byte is saturated to 0 ... 255.
//
// 0, or -22 for a missing plane, an odd or non-positive size, a stride too
// small for the width, or a misaligned row (nothing is written then).
// The `_vec` functions use SSE2 and write the destination with
// non-temporal stores; the `_scalar` ones are the same arithmetic a byte
// at a time, byte-identical to them.
extern "C" {

int32_t yuv420p_to_422_packed_vec(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
	uint8_t* dst, int32_t width, int32_t height, const int32_t* strides, int32_t dstRowBytes);
int32_t yuv420p_to_422_packed_blend_vec(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
	uint8_t* dst, int32_t width, int32_t height, const int32_t* strides, int32_t dstRowBytes,
	uint8_t* lineBuffer);
int32_t yuv420p_to_422_packed_709_to_601_vec(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes);
int32_t yuv420p_to_422_packed_709_to_601_blend_vec(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes, uint8_t* lineBuffer);

int32_t yuv420p_to_422_packed_scalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
	uint8_t* dst, int32_t width, int32_t height, const int32_t* strides, int32_t dstRowBytes);
int32_t yuv420p_to_422_packed_blend_scalar(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes, uint8_t* lineBuffer);
int32_t yuv420p_to_422_packed_709_to_601_scalar(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes);
int32_t yuv420p_to_422_packed_709_to_601_blend_scalar(const uint8_t* y, const uint8_t* cb,
	const uint8_t* cr, uint8_t* dst, int32_t width, int32_t height, const int32_t* strides,
	int32_t dstRowBytes, uint8_t* lineBuffer);
}
