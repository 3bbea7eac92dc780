/*
 * Holds what the plain and vector converters share: clipping, argument checks and plain row loops.
 * A check or plan function runs once before any row is touched and returns 0 or an error. The row
 * loops then trust the lengths they are given and test nothing. Besides the end they take a first
 * index, so a vector loop can do the front of a row and leave them the rest, while plain callers
 * pass 0.
 */
#include "roPixelRows.h"

#include <algorithm>

#include "zErrors.h"

// Works in 64 bits so that differences of extreme 32-bit coordinates do not overflow. For a source
// 100 wide, columns 10 to 49, placed at -5 in a destination 30 wide: left becomes 15, x becomes 0,
// right becomes 15 + 29 = 44, and the copy is 30 columns wide.
roClippedCopy ro_clip_copy(int32_t sourceWidth, int32_t sourceHeight, const zRect& sourceRect,
	int32_t destinationWidth, int32_t destinationHeight, const zPoint& destinationPoint)
{
	// Cut to the source, carry the cut over to the placement, then cut the
	// placement to the destination and carry that back.
	int64_t left = std::max<int64_t>(sourceRect.left, 0);
	int64_t top = std::max<int64_t>(sourceRect.top, 0);
	// right and bottom name the last column and row inside the rectangle, hence the - 1 here and
	// the + 1 in the final width and height.
	int64_t right = std::min<int64_t>(sourceRect.right, int64_t(sourceWidth) - 1);
	int64_t bottom = std::min<int64_t>(sourceRect.bottom, int64_t(sourceHeight) - 1);
	int64_t x = int64_t(destinationPoint.x) + (left - sourceRect.left);
	int64_t y = int64_t(destinationPoint.y) + (top - sourceRect.top);
	if (x < 0) {
		// x is negative, so this moves left rightwards by the columns that fall off the
		// destination.
		left -= x;
		x = 0;
	}
	if (y < 0) {
		top -= y;
		y = 0;
	}
	right = std::min(right, left + (int64_t(destinationWidth) - 1 - x));
	bottom = std::min(bottom, top + (int64_t(destinationHeight) - 1 - y));
	// A placement past the edge ends here: at x 40 in a destination 30 wide, right is at most left
	// - 11.
	if (right < left || bottom < top)
		return roClippedCopy();

	roClippedCopy copy;
	copy.sourceX = int32_t(left);
	copy.sourceY = int32_t(top);
	copy.destinationX = int32_t(x);
	copy.destinationY = int32_t(y);
	copy.width = int32_t(right - left + 1);
	copy.height = int32_t(bottom - top + 1);
	return copy;
}

// Empties *outCopy before checking, so a caller that is refused finds no stale rectangle there.
int32_t ro_plan_rgba_to_yuv(const void* source, int32_t sourceRowBytes, int32_t sourceWidth,
	int32_t sourceHeight, const zRect& sourceRect, const void* destination,
	int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
	const zPoint& destinationPoint, roClippedCopy* outCopy)
{
	*outCopy = roClippedCopy();
	if (source == nullptr || destination == nullptr || sourceWidth < 0 || sourceHeight < 0
		|| destinationWidth < 0 || destinationHeight < 0)
		return zerr_bad_argument;
	// Destination rows are measured in four-byte words of two columns: width 7 needs three words,
	// 12 bytes.
	if (!ro_row_fits(sourceRowBytes, sourceWidth, 4)
		|| !ro_row_fits(destinationRowBytes, destinationWidth / 2, 4))
		return zerr_bad_argument;

	// Only whole pairs of the destination can be written.
	roClippedCopy copy = ro_clip_copy(sourceWidth, sourceHeight, sourceRect,
		destinationWidth / 2 * 2, destinationHeight, destinationPoint);
	// A word starting at an odd column would mix the bytes of two pairs; one
	// column to the left (x >= 1 when odd) the pairs line up with the words.
	copy.destinationX -= copy.destinationX % 2;
	*outCopy = copy;
	return 0;
}

// Serves both directions, since PlanarToYUV422 passes its destination as source. A pair takes four
// packed bytes, two of luma and one in each chroma plane.
int32_t ro_check_yuv422_to_planar(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, const void* yPlane, const void* crPlane, const void* cbPlane,
	int32_t yRowBytes, int32_t crRowBytes, int32_t cbRowBytes)
{
	if (source == nullptr || yPlane == nullptr || crPlane == nullptr || cbPlane == nullptr)
		return zerr_bad_argument;
	const int32_t pairs = width / 2;
	// The sign of width is tested itself, because -1 / 2 is 0 and would pass as an empty row.
	if (width < 0 || height < 0 || !ro_row_fits(sourceRowBytes, pairs, 4) || !ro_row_fits(yRowBytes, pairs, 2)
		|| !ro_row_fits(crRowBytes, pairs, 1) || !ro_row_fits(cbRowBytes, pairs, 1))
		return zerr_bad_argument;
	return 0;
}

// The halved width rounds up, 7 to 4, and is worked out in 64 bits so that adding 1 cannot
// overflow.
int32_t ro_check_halve_plane(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, const void* destination, int32_t destinationRowBytes)
{
	if (source == nullptr || destination == nullptr || height < 0
		|| !ro_row_fits(sourceRowBytes, width, 1)
		|| !ro_row_fits(destinationRowBytes, (int64_t(width) + 1) / 2, 1))
		return zerr_bad_argument;
	return 0;
}

int32_t ro_check_average_chroma(const void* source, const void* destination,
	int32_t unitsPerRow, int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes)
{
	if (source == nullptr || destination == nullptr || rows < 0)
		return zerr_bad_argument;
	// A unit is two bytes, as in ro_average_chroma_rows, which relies on this check for both row
	// lengths.
	if (!ro_row_fits(sourceRowBytes, unitsPerRow, 2)
		|| !ro_row_fits(destinationRowBytes, unitsPerRow, 2))
		return zerr_bad_argument;
	return 0;
}

void ro_yuv422_to_planar_row(const uint8_t* source, int32_t first, int32_t pairs, uint8_t* y,
	uint8_t* cr, uint8_t* cb)
{
	for (int32_t j = first; j < pairs; ++j) {
		const uint8_t* word = source + 4 * j;
		// A word holds Cb, the left pixel's Y, Cr and the right pixel's Y, so j counts pairs and
		// luma advances by two.
		cb[j] = word[0];
		y[2 * j] = word[1];
		cr[j] = word[2];
		y[2 * j + 1] = word[3];
	}
}

void ro_planar_to_yuv422_row(const uint8_t* y, const uint8_t* cr, const uint8_t* cb,
	int32_t first, int32_t pairs, uint8_t* destination)
{
	for (int32_t j = first; j < pairs; ++j) {
		uint8_t* word = destination + 4 * j;
		word[0] = cb[j];
		word[1] = y[2 * j];
		word[2] = cr[j];
		word[3] = y[2 * j + 1];
	}
}

void ro_average_row(const uint8_t* a, const uint8_t* b, int32_t first, int32_t count,
	uint8_t* destination)
{
	for (int32_t i = first; i < count; ++i)
		destination[i] = uint8_t((a[i] + b[i]) >> 1);
}

// Output row i is the average of source rows i and i + 1, counted from the bottom when flipped.
// The last row has no successor and repeats the one above: three rows give 0 with 1, 1 with 2, and
// that second result again.
void ro_average_chroma_rows(const void* source, void* destination, int32_t unitsPerRow,
	int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes, roRowOrder order,
	roAverageRow averageRow)
{
	// A single row has no neighbour, and rows - 2 would point ahead of the destination, so nothing
	// is written.
	if (rows < 2)
		return;
	const bool flipped = order == roRowOrder::kFlipped;
	const auto sourceRow = [&](int32_t i) {
		return row_at(source, flipped ? rows - 1 - i : i, sourceRowBytes);
	};
	const int32_t count = 2 * unitsPerRow;
	for (int32_t i = 0; i + 1 < rows; ++i)
		averageRow(sourceRow(i), sourceRow(i + 1), count, row_at(destination, i, destinationRowBytes));
	// Copies from the destination, so it must follow the loop that fills row rows - 2.
	std::memcpy(row_at(destination, rows - 1, destinationRowBytes),
		row_at(destination, rows - 2, destinationRowBytes), size_t(count));
}

// first must be even, or the odd bytes would be kept; from 64 on, source byte 64 goes to
// destination byte 32.
void ro_halve_row(const uint8_t* source, int32_t first, int32_t width, uint8_t* destination)
{
	for (int32_t x = first; x < width; x += 2)
		destination[x / 2] = source[x];
}

namespace {

// Drops the fraction and keeps the low eight bits. The step through int32_t matters for negative
// values, whose direct conversion from float to unsigned is undefined.
uint32_t low_byte(float component)
{
	return uint32_t(int32_t(component)) & 0xFF;
}

// The order of every operation is part of the result: the SSE2 version
// repeats it, and both must give the same bytes.
uint32_t blend_pair(uint32_t p0, uint32_t p1, uint32_t d)
{
	const float a0 = float(p0 >> 24) / 255.0f;
	const float a1 = float(p1 >> 24) / 255.0f;
	// The pixels share one Cb and Cr, so chroma is weighted by their mean alpha.
	const float m = 0.5f * (a0 + a1);

	const double r0 = double((p0 >> 16) & 0xFF), g0 = double((p0 >> 8) & 0xFF), b0 = double(p0 & 0xFF);
	const double r1 = double((p1 >> 16) & 0xFF), g1 = double((p1 >> 8) & 0xFF), b1 = double(p1 & 0xFF);
	const float y0 = float(kYFromR * r0 + kYFromG * g0 + kYFromB * b0 + 16.0);
	const float y1 = float(kYFromR * r1 + kYFromG * g1 + kYFromB * b1 + 16.0);
	const float cb0 = float(-kCbFromR * r0 - kCbFromG * g0 + kCbFromB * b0 + 128.0);
	const float cr0 = float(kCrFromR * r0 - kCrFromG * g0 - kCrFromB * b0 + 128.0);
	const double cb1 = -kCbFromR * r1 - kCbFromG * g1 + kCbFromB * b1 + 128.0;
	const double cr1 = kCrFromR * r1 - kCrFromG * g1 - kCrFromB * b1 + 128.0;
	const float cb = float((double(cb0) + cb1) * 0.5);
	const float cr = float((double(cr0) + cr1) * 0.5);

	// Two clear pixels give m = 0 and the old word back. One opaque and one clear give m = 0.5:
	// chroma moves half way, one luma is replaced and the other kept.
	const float newCb = float(d & 0xFF) * (1.0f - m) + cb * m;
	const float newY0 = float((d >> 8) & 0xFF) * (1.0f - a0) + y0 * a0;
	const float newCr = float((d >> 16) & 0xFF) * (1.0f - m) + cr * m;
	const float newY1 = float(d >> 24) * (1.0f - a1) + y1 * a1;
	return low_byte(newCb) | low_byte(newY0) << 8 | low_byte(newCr) << 16 | low_byte(newY1) << 24;
}

}  // namespace

// Takes eight source bytes for each word and reads the word before writing it, so the destination
// must already hold a picture.
void ro_rgba_to_yuv_row(const uint8_t* source, int32_t first, int32_t pairs,
	uint8_t* destination)
{
	for (int32_t j = first; j < pairs; ++j) {
		uint8_t* word = destination + 4 * j;
		ro_store32(word, blend_pair(ro_load32(source + 8 * j), ro_load32(source + 8 * j + 4),
			ro_load32(word)));
	}
}
