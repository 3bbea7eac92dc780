/*
 * Picks a converter to suit the processor and holds the plain versions of the pixel operations.
 * Convert chooses a route by the two colour spaces and hands over to the scaling methods, which in
 * this class just answer zerr_not_implemented; both converters that Create can make bring their
 * own ScaleRGB and Scale2vuy. The row operations check their arguments first and then walk the
 * rows with row_at, so a refused call leaves the destination as it was. Results below zero are
 * errors and are passed up unchanged.
 */
#include "roPixelConverter.h"

#include <cstring>
#include <new>

#include "roPixelConverterVector.h"
#include "roPixelConverterVImage.h"
#include "roPixelRows.h"
#include "roErrors.h"
#include "zOS.h"
#include "zErrors.h"

namespace {

// Bounds the size before it enters the row arithmetic and the allocation of the temporary frame;
// zero and negative sides fail as well.
bool is_scalable(const roPixelFormat& format)
{
	return format.width >= 1 && format.height >= 1
		&& format.width <= roPixelConverter::kMaxScaleDimension
		&& format.height <= roPixelConverter::kMaxScaleDimension;
}

// Through a temporary 'rgb ' frame of the source's size, its rows padded to
// 64 bytes as the media library lays out 'rgb ' frames.
int32_t convert_2vuy_to_rgb(roPixelConverter& converter, const void* source,
	const roPixelFormat& from, void* destination, const roPixelFormat& to)
{
	if (!is_scalable(from))
		return zerr_bad_argument;
	// Width 100 gives (400 + 63) / 64 * 64 = 448 bytes a row.
	const int32_t rowBytes = (from.width * 4 + 63) / 64 * 64;
	// The nothrow form gives null on failure, so it can be reported as an error code. Both factors
	// are widened first, so the product is not formed in 32 bits.
	std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[size_t(rowBytes) * size_t(from.height)]);
	if (!rgb)
		return zerr_no_memory;
	// This step keeps the source's size; the change of size is left to ScaleRGB, which therefore
	// gets the source's width and height once more.
	if (int32_t err = converter.YUV422ToRGB(source, from.width, from.height, from.rowBytes,
			rgb.get(), rowBytes); err < 0)
		return err;
	return converter.ScaleRGB(rgb.get(), from.width, from.height, rowBytes, destination, to.width,
		to.height, to.rowBytes);
}

// Mixes the 8-bit channel at bit `shift` of both words and leaves it in the same place. The cast
// drops the fraction: d 100, s 201 and a 0.5 make 150.5, stored as 150.
uint32_t blend_channel(uint32_t d, uint32_t s, int shift, float a)
{
	const float mixed = float((d >> shift) & 0xFF) * (1.0f - a) + float((s >> shift) & 0xFF) * a;
	return (uint32_t(int32_t(mixed)) & 0xFF) << shift;
}

// Takes the weight from the top byte of s and treats its colours as straight, not premultiplied.
// The result is opaque whatever alpha d had.
uint32_t blend_argb(uint32_t d, uint32_t s)
{
	const float a = float(s >> 24) / 255.0f;
	return 0xFF000000u | blend_channel(d, s, 16, a) | blend_channel(d, s, 8, a)
		| blend_channel(d, s, 0, a);
}

// Fixes the first index at 0, which gives ro_average_row the shape ro_average_chroma_rows calls.
void average_row_plain(const uint8_t* a, const uint8_t* b, int32_t count, uint8_t* destination)
{
	ro_average_row(a, b, 0, count, destination);
}

}  // namespace

// The vector class needs SSE2 for its row loops, so it is made only when the processor reports
// that unit.
std::unique_ptr<roPixelConverter> roPixelConverter::Create()
{
	if ((zOS::GetVectorUnitCaps() & zOS::kVectorSSE2) != 0)
		return std::make_unique<roPixelConverterVector>();
	return std::make_unique<roPixelConverterVImage>();
}

// Only null pointers are caught here; sizes and row bytes are left to the routine chosen. A pair
// of colour spaces without a route, such as 'rgb ' to '2vuy', ends in roerr_pixels_no_conversion.
int32_t roPixelConverter::Convert(const void* source, const roPixelFormat& sourceFormat,
	void* destination, const roPixelFormat& destinationFormat)
{
	if (source == nullptr || destination == nullptr)
		return zerr_bad_argument;
	const uint32_t from = sourceFormat.colourSpace;
	const uint32_t to = destinationFormat.colourSpace;
	if (from == kColourSpace2vuy && to == kColourSpaceRGB)
		return convert_2vuy_to_rgb(*this, source, sourceFormat, destination, destinationFormat);
	if (from == kColourSpace2vuy && to == kColourSpace2vuy)
		return Scale2vuy(source, sourceFormat.width, sourceFormat.height, sourceFormat.rowBytes,
			destination, destinationFormat.width, destinationFormat.height,
			destinationFormat.rowBytes);
	if (from == kColourSpaceRGB && to == kColourSpaceRGB)
		return ScaleRGB(source, sourceFormat.width, sourceFormat.height, sourceFormat.rowBytes,
			destination, destinationFormat.width, destinationFormat.height,
			destinationFormat.rowBytes);
	return roerr_pixels_no_conversion;
}

// Scale2vuy asks this before it lets HalvePlane stand in for the scaler.
bool roPixelConverter::IsVectorized() const
{
	return false;
}

// This class keeps no buffer; roPixelConverterVImage returns the block its ScaleRGB fills when
// given no destination.
void* roPixelConverter::GetScratchBuffer()
{
	return nullptr;
}

int32_t roPixelConverter::ScaleRGB2x(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, void* destination, int32_t destinationRowBytes)
{
	// Tested before doubling, so negative or huge sides do not reach the multiplication. Zero
	// passes; the ScaleRGB of roPixelConverterVImage refuses it, as it does a doubled side above
	// kMaxScaleDimension.
	if (width < 0 || height < 0 || width > kMaxScaleDimension || height > kMaxScaleDimension)
		return zerr_bad_argument;
	return ScaleRGB(source, width, height, sourceRowBytes, destination, 2 * width, 2 * height,
		destinationRowBytes);
}

int32_t roPixelConverter::ScaleRGB(const void*, int32_t, int32_t, int32_t, void*, int32_t,
	int32_t, int32_t)
{
	return zerr_not_implemented;
}

int32_t roPixelConverter::Scale2vuy(const void*, int32_t, int32_t, int32_t, void*, int32_t,
	int32_t, int32_t)
{
	return zerr_not_implemented;
}

int32_t roPixelConverter::YUV422ToRGB(const void*, int32_t, int32_t, int32_t, void*, int32_t)
{
	return zerr_not_implemented;
}

// Differs from the vector version just in the row function passed on, and both round down, so
// their bytes agree.
int32_t roPixelConverter::AverageChroma(const void* source, void* destination,
	int32_t unitsPerRow, int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes,
	roRowOrder order)
{
	if (int32_t err = ro_check_average_chroma(source, destination, unitsPerRow, rows,
			sourceRowBytes, destinationRowBytes); err < 0)
		return err;
	ro_average_chroma_rows(source, destination, unitsPerRow, rows, sourceRowBytes,
		destinationRowBytes, order, average_row_plain);
	return 0;
}

// Works on width / 2 pairs, so an odd last column is left out: width 5 moves four pixels.
int32_t roPixelConverter::YUV422ToPlanar(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, void* yPlane, void* crPlane, void* cbPlane, int32_t yRowBytes,
	int32_t crRowBytes, int32_t cbRowBytes)
{
	if (int32_t err = ro_check_yuv422_to_planar(source, width, height, sourceRowBytes, yPlane,
			crPlane, cbPlane, yRowBytes, crRowBytes, cbRowBytes); err < 0)
		return err;
	for (int32_t r = 0; r < height; ++r)
		ro_yuv422_to_planar_row(row_at(source, r, sourceRowBytes), 0, width / 2,
			row_at(yPlane, r, yRowBytes), row_at(crPlane, r, crRowBytes),
			row_at(cbPlane, r, cbRowBytes));
	return 0;
}

// Borrows the check of the opposite direction with the destination in the place of the packed
// source, since both directions need the same row lengths.
int32_t roPixelConverter::PlanarToYUV422(const void* yPlane, const void* crPlane,
	const void* cbPlane, int32_t yRowBytes, int32_t crRowBytes, int32_t cbRowBytes,
	void* destination, int32_t width, int32_t height, int32_t destinationRowBytes)
{
	if (int32_t err = ro_check_yuv422_to_planar(destination, width, height, destinationRowBytes,
			yPlane, crPlane, cbPlane, yRowBytes, crRowBytes, cbRowBytes); err < 0)
		return err;
	for (int32_t r = 0; r < height; ++r)
		ro_planar_to_yuv422_row(row_at(yPlane, r, yRowBytes),
			row_at(crPlane, r, crRowBytes), row_at(cbPlane, r, cbRowBytes), 0,
			width / 2, row_at(destination, r, destinationRowBytes));
	return 0;
}

int32_t roPixelConverter::FillRect(void* destination, int32_t width, int32_t height,
	int32_t rowBytes, uint32_t value)
{
	if (destination == nullptr || height < 0 || !ro_row_fits(rowBytes, width, 4))
		return zerr_bad_argument;
	// Has to come before the first row is written, as with no rows not even that one belongs to
	// the destination.
	if (height == 0)
		return 0;
	uint8_t* first = row_at(destination, 0, rowBytes);
	for (int32_t x = 0; x < width; ++x)
		ro_store32(first + 4 * x, value);
	// The finished first row serves as the pattern for the others. Just width * 4 bytes are
	// copied, so padding at the row ends keeps its content.
	for (int32_t r = 1; r < height; ++r)
		std::memcpy(row_at(destination, r, rowBytes), first, size_t(width) * 4);
	return 0;
}

int32_t roPixelConverter::CopyRowsFlipped(const void* source, int32_t sourceRowBytes,
	int32_t pixelSize, int32_t rows, int32_t pixelsPerRow, void* destination,
	int32_t destinationRowBytes, roRowOrder order)
{
	if (source == nullptr || destination == nullptr || rows < 0 || pixelSize < 0
		|| !ro_row_fits(sourceRowBytes, pixelsPerRow, pixelSize)
		|| !ro_row_fits(destinationRowBytes, pixelsPerRow, pixelSize))
		return zerr_bad_argument;
	// Rows laid out alike go as one block, padding included, so both buffers must hold the last
	// row at its full row bytes. The loop below leaves the destination's padding alone.
	if (order == roRowOrder::kSame && sourceRowBytes == destinationRowBytes) {
		std::memcpy(destination, source, size_t(sourceRowBytes) * size_t(rows));
		return 0;
	}
	const size_t rowLength = size_t(pixelSize) * size_t(pixelsPerRow);
	for (int32_t r = 0; r < rows; ++r) {
		// With 4 rows flipped, destination row 0 takes source row 3 and row 3 takes row 0.
		const int32_t from = order == roRowOrder::kFlipped ? rows - 1 - r : r;
		std::memcpy(row_at(destination, r, destinationRowBytes),
			row_at(source, from, sourceRowBytes), rowLength);
	}
	return 0;
}

int32_t roPixelConverter::BlendARGB(const void* source, int32_t sourceRowBytes,
	int32_t sourceWidth, int32_t sourceHeight, const zRect& sourceRect, void* destination,
	int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
	const zPoint& destinationPoint)
{
	if (source == nullptr || destination == nullptr || sourceHeight < 0 || destinationHeight < 0
		|| !ro_row_fits(sourceRowBytes, sourceWidth, 4)
		|| !ro_row_fits(destinationRowBytes, destinationWidth, 4))
		return zerr_bad_argument;
	// Parts of the rectangle outside either picture are cut away here, so the loops need no bounds
	// tests, and no overlap counts as success.
	const roClippedCopy copy = ro_clip_copy(sourceWidth, sourceHeight, sourceRect,
		destinationWidth, destinationHeight, destinationPoint);
	for (int32_t r = 0; r < copy.height; ++r) {
		const uint8_t* s = row_at(source, copy.sourceY + r, sourceRowBytes) + 4 * copy.sourceX;
		uint8_t* d = row_at(destination, copy.destinationY + r, destinationRowBytes)
			+ 4 * copy.destinationX;
		for (int32_t x = 0; x < copy.width; ++x)
			ro_store32(d + 4 * x, blend_argb(ro_load32(d + 4 * x), ro_load32(s + 4 * x)));
	}
	return 0;
}

int32_t roPixelConverter::RGBAToYUV(const void* source, int32_t sourceRowBytes,
	int32_t sourceWidth, int32_t sourceHeight, const zRect& sourceRect, void* destination,
	int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
	const zPoint& destinationPoint)
{
	roClippedCopy copy;
	if (int32_t err = ro_plan_rgba_to_yuv(source, sourceRowBytes, sourceWidth, sourceHeight,
			sourceRect, destination, destinationRowBytes, destinationWidth, destinationHeight,
			destinationPoint, &copy); err < 0)
		return err;
	// The plan made copy.destinationX even, so twice that many bytes lands on the start of a
	// four-byte word. An odd copy.width loses its last column.
	for (int32_t r = 0; r < copy.height; ++r)
		ro_rgba_to_yuv_row(row_at(source, copy.sourceY + r, sourceRowBytes) + 4 * copy.sourceX, 0,
			copy.width / 2,
			row_at(destination, copy.destinationY + r, destinationRowBytes) + 2 * copy.destinationX);
	return 0;
}
