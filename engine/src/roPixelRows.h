#pragma once
#include <cstdint>
#include <cstring>

#include "roPixelConverter.h"
#include "zPoint.h"
#include "zRect.h"

// Row-level pieces shared by the plain and the SSE2 converters: argument
// checks, rectangle clipping, and the plain row loops, which the vector
// code also runs for the pixels left after its last whole vector step. The
// vector code repeats each formula operation for operation, so both give
// the same bytes.

inline uint32_t ro_load32(const uint8_t* p)
{
	uint32_t word;
	std::memcpy(&word, p, sizeof word);
	return word;
}

inline void ro_store32(uint8_t* p, uint32_t word)
{
	std::memcpy(p, &word, sizeof word);
}

// The first byte of a row; the product is taken in 64 bits.
inline uint8_t* row_at(void* image, int64_t row, int32_t rowBytes)
{
	return static_cast<uint8_t*>(image) + row * rowBytes;
}

inline const uint8_t* row_at(const void* image, int64_t row, int32_t rowBytes)
{
	return static_cast<const uint8_t*>(image) + row * rowBytes;
}

// True when rows of bytesPerRow bytes fit the row bytes and nothing is
// negative; the product is taken in 64 bits.
inline bool ro_row_fits(int32_t rowBytes, int64_t count, int64_t bytesPerUnit)
{
	return rowBytes >= 0 && count >= 0 && count * bytesPerUnit <= rowBytes;
}

// A source rectangle placed in a destination, cut to both images: the
// first source and destination pixels and the size that remains.
struct roClippedCopy {
	int32_t sourceX = 0;
	int32_t sourceY = 0;
	int32_t destinationX = 0;
	int32_t destinationY = 0;
	int32_t width = 0;  // 0 when nothing of the rectangle lands
	int32_t height = 0;
};

// Any values are safe: the arithmetic is 64-bit, an inverted rectangle or
// an empty image clips to nothing.
roClippedCopy ro_clip_copy(int32_t sourceWidth, int32_t sourceHeight, const zRect& sourceRect,
	int32_t destinationWidth, int32_t destinationHeight, const zPoint& destinationPoint);

// The checks and clipping of RGBAToYUV, common to both converters: 0 with
// the pixels to convert (possibly none), or zerr_bad_argument.
int32_t ro_plan_rgba_to_yuv(const void* source, int32_t sourceRowBytes, int32_t sourceWidth,
	int32_t sourceHeight, const zRect& sourceRect, const void* destination,
	int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
	const zPoint& destinationPoint, roClippedCopy* outCopy);

// The checks of the planar routines: 0 or zerr_bad_argument.
int32_t ro_check_yuv422_to_planar(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, const void* yPlane, const void* crPlane, const void* cbPlane,
	int32_t yRowBytes, int32_t crRowBytes, int32_t cbRowBytes);
int32_t ro_check_halve_plane(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, const void* destination, int32_t destinationRowBytes);
int32_t ro_check_average_chroma(const void* source, const void* destination,
	int32_t unitsPerRow, int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes);

// One '2vuy' word (two pixels) and its plane bytes, from pair `first` on.
void ro_yuv422_to_planar_row(const uint8_t* source, int32_t first, int32_t pairs, uint8_t* y,
	uint8_t* cr, uint8_t* cb);
void ro_planar_to_yuv422_row(const uint8_t* y, const uint8_t* cr, const uint8_t* cb,
	int32_t first, int32_t pairs, uint8_t* destination);
// (a + b) >> 1 for bytes first .. count - 1.
void ro_average_row(const uint8_t* a, const uint8_t* b, int32_t first, int32_t count,
	uint8_t* destination);
// One averaged row of count bytes; the plain and the vector one.
using roAverageRow = void (*)(const uint8_t* a, const uint8_t* b, int32_t count,
	uint8_t* destination);
// AverageChroma's frame after its checks: every destination row through
// averageRow, the last one a copy of the row before it.
void ro_average_chroma_rows(const void* source, void* destination, int32_t unitsPerRow,
	int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes, roRowOrder order,
	roAverageRow averageRow);
// Bytes 0, 2, 4 ... of a row of width bytes, from byte `first` (even) on:
// (width + 1) / 2 bytes out.
void ro_halve_row(const uint8_t* source, int32_t first, int32_t width, uint8_t* destination);
// Pairs first .. pairs - 1 of 32-bit source pixels over '2vuy' words.
void ro_rgba_to_yuv_row(const uint8_t* source, int32_t first, int32_t pairs,
	uint8_t* destination);

// The coefficients of RGBAToYUV (studio-range Rec.601).
constexpr double kYFromR = 0.256788;
constexpr double kYFromG = 0.504129;
constexpr double kYFromB = 0.097906;
constexpr double kCbFromR = 0.148223;  // subtracted
constexpr double kCbFromG = 0.290993;  // subtracted
constexpr double kCbFromB = 0.439216;
constexpr double kCrFromR = 0.439216;
constexpr double kCrFromG = 0.367789;  // subtracted
constexpr double kCrFromB = 0.071427;  // subtracted
