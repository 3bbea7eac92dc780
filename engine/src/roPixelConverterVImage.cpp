/*
 * Scales pictures with a roPixelScaler, whose inner loops come from the kernels given at
 * construction. 'rgb ' goes to the scaler directly at four bytes a pixel, while '2vuy' is split
 * into Y, Cr and Cb planes, scaled plane by plane and packed again. Two blocks live on between
 * calls: fScratch, the result when ScaleRGB gets no destination, and fPlanes, the work space of
 * Scale2vuy. Calls write to them, so scaling calls on one converter must not overlap.
 */
#include "roPixelConverterVImage.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "roPixelRows.h"
#include "roPixelScaler.h"
#include "roErrors.h"
#include "zErrors.h"

namespace {

bool vimage_is_scalable(int32_t width, int32_t height)
{
	return width >= 1 && height >= 1 && width <= roPixelConverter::kMaxScaleDimension
		&& height <= roPixelConverter::kMaxScaleDimension;
}

constexpr size_t kConverterPageBytes = 4096;

// The largest scratch buffer a picture of the largest size needs; row bytes
// beyond that are padding nobody asked for, refused before allocating.
constexpr size_t kMaxScratchBytes = size_t(roPixelConverter::kMaxScaleDimension)
	* size_t(roPixelConverter::kMaxScaleDimension) * 4;

// Keeps a block of exactly `bytes`; false, the block as it was, when it
// cannot be had.
bool reserve_exact(std::unique_ptr<uint8_t[]>* block, size_t* size, size_t bytes)
{
	// A block of the right size is reused without clearing, so the last picture stays in it until
	// overwritten.
	if (*block && *size == bytes)
		return true;
	if (bytes > kMaxScratchBytes)
		return false;
	std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[bytes]);
	if (!made)
		return false;
	*block = std::move(made);
	*size = bytes;
	return true;
}

// Plane rows of whole 128 bytes: every row starts aligned for the vector
// loops.
int32_t plane_row_bytes(int32_t width)
{
	// Width 100 gives 128, and width 130 gives 257 / 128 * 128 = 256.
	return (width + 127) / 128 * 128;
}

// One plane inside the block of Scale2vuy.
struct Plane {
	// Points into fPlanes and owns nothing.
	uint8_t* bytes;
	int32_t width;
	int32_t rowBytes;
};

}  // namespace

roPixelConverterVImage::roPixelConverterVImage() : roPixelConverterVImage(kPlainScaleKernels)
{
}

roPixelConverterVImage::roPixelConverterVImage(const roScaleKernels& kernels)
	: fScaler(std::make_unique<roPixelScaler>(kernels))
{
}

// Defined here, where roPixelScaler is a complete type, as deleting the scaler requires.
roPixelConverterVImage::~roPixelConverterVImage() = default;

// Null until a ScaleRGB call without a destination has reserved the block. The converter keeps
// ownership, and a later call of that kind with another size replaces the block, so an older
// pointer then dangles.
void* roPixelConverterVImage::GetScratchBuffer()
{
	return fScratch.get();
}

int32_t roPixelConverterVImage::ScaleRGB(const void* source, int32_t sourceWidth,
	int32_t sourceHeight, int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
	int32_t destinationHeight, int32_t destinationRowBytes)
{
	if (source == nullptr || !vimage_is_scalable(sourceWidth, sourceHeight)
		|| !vimage_is_scalable(destinationWidth, destinationHeight)
		|| !ro_row_fits(sourceRowBytes, sourceWidth, 4)
		|| !ro_row_fits(destinationRowBytes, destinationWidth, 4))
		return zerr_bad_argument;
	// Null asks for the converter's own block. The size has to match exactly, so even a smaller
	// picture causes a new allocation.
	if (destination == nullptr) {
		if (!reserve_exact(&fScratch, &fScratchSize,
				size_t(destinationRowBytes) * size_t(destinationHeight)))
			return roerr_pixels_no_memory;
		destination = fScratch.get();
	}
	return fScaler->Scale(static_cast<const uint8_t*>(source), sourceWidth, sourceHeight,
		sourceRowBytes, static_cast<uint8_t*>(destination), destinationWidth, destinationHeight,
		destinationRowBytes, 4);
}

int32_t roPixelConverterVImage::Scale2vuy(const void* source, int32_t sourceWidth,
	int32_t sourceHeight, int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
	int32_t destinationHeight, int32_t destinationRowBytes)
{
	// Two pixels share one Cb and one Cr, so the work is counted in pairs and an odd last column
	// is dropped.
	const int32_t pairs = sourceWidth / 2;
	const int32_t destinationPairs = destinationWidth / 2;
	if (source == nullptr || destination == nullptr || pairs < 1 || destinationPairs < 1
		|| !vimage_is_scalable(sourceWidth, sourceHeight) || !vimage_is_scalable(destinationWidth, destinationHeight)
		|| !ro_row_fits(sourceRowBytes, pairs, 4)
		|| !ro_row_fits(destinationRowBytes, destinationPairs, 4))
		return zerr_bad_argument;

	// Y, Cr and Cb of the source, then of the destination.
	Plane planes[6] = {
		{ nullptr, 2 * pairs, 0 }, { nullptr, pairs, 0 }, { nullptr, pairs, 0 },
		{ nullptr, 2 * destinationPairs, 0 }, { nullptr, destinationPairs, 0 },
		{ nullptr, destinationPairs, 0 },
	};
	// One block holds all six planes. This loop sums their sizes and the next one deals out
	// addresses by the same formula, so the two must change together. For a source of 640 by 480
	// the rows are 640, 384 and 384 bytes, 675840 bytes in all.
	size_t bytes = 0;
	for (int32_t i = 0; i < 6; ++i) {
		planes[i].rowBytes = plane_row_bytes(planes[i].width);
		bytes += size_t(planes[i].rowBytes) * size_t(i < 3 ? sourceHeight : destinationHeight);
	}
	uint8_t* next = reserve_planes(bytes);
	if (next == nullptr)
		return roerr_pixels_no_memory;
	for (int32_t i = 0; i < 6; ++i) {
		planes[i].bytes = next;
		next += size_t(planes[i].rowBytes) * size_t(i < 3 ? sourceHeight : destinationHeight);
	}

	if (int32_t err = YUV422ToPlanar(source, sourceWidth, sourceHeight, sourceRowBytes,
			planes[0].bytes, planes[1].bytes, planes[2].bytes, planes[0].rowBytes,
			planes[1].rowBytes, planes[2].rowBytes); err < 0)
		return err;
	// Both sides must be exactly double: 1280 by 720 to 640 by 360 qualifies, 1281 by 720 does
	// not. Halving drops samples without averaging them.
	const bool halving = IsVectorized() && sourceWidth == 2 * destinationWidth
		&& sourceHeight == 2 * destinationHeight;
	for (int32_t i = 0; i < 3; ++i) {
		const Plane& from = planes[i];
		const Plane& to = planes[i + 3];
		// A halving reads just the source bytes that land in the plane.
		const int32_t err = halving
			? HalvePlane(from.bytes, 2 * to.width - 1, sourceHeight, from.rowBytes, to.bytes,
				to.rowBytes)
			: fScaler->Scale(from.bytes, from.width, sourceHeight, from.rowBytes, to.bytes,
				to.width, destinationHeight, to.rowBytes, 1);
		if (err < 0)
			return err;
	}
	return PlanarToYUV422(planes[3].bytes, planes[4].bytes, planes[5].bytes, planes[3].rowBytes,
		planes[4].rowBytes, planes[5].rowBytes, destination, destinationWidth, destinationHeight,
		destinationRowBytes);
}

// Grows the block when needed and otherwise hands back the present one, old content included.
// Sizes are rounded up to whole pages because aligned_alloc wants a multiple of the alignment:
// 5000 becomes 8192.
uint8_t* roPixelConverterVImage::reserve_planes(size_t bytes)
{
	bytes = (bytes + kConverterPageBytes - 1) / kConverterPageBytes * kConverterPageBytes;
	if (!fPlanes || fPlanesSize < bytes) {
		fPlanes.reset(static_cast<uint8_t*>(std::aligned_alloc(kConverterPageBytes, bytes)));
		// A failed allocation leaves no block, and size 0 goes with that, so the next call tries
		// again.
		fPlanesSize = fPlanes ? bytes : 0;
	}
	return fPlanes.get();
}

int32_t roPixelConverterVImage::HalvePlane(const void* source, int32_t width, int32_t height,
	int32_t sourceRowBytes, void* destination, int32_t destinationRowBytes)
{
	if (int32_t err = ro_check_halve_plane(source, width, height, sourceRowBytes, destination,
			destinationRowBytes); err < 0)
		return err;
	// Takes every second row, rounding up: height 5 reads rows 0, 2 and 4.
	for (int32_t r = 0; r < (height + 1) / 2; ++r)
		ro_halve_row(row_at(source, 2 * r, sourceRowBytes), 0, width,
			row_at(destination, r, destinationRowBytes));
	return 0;
}
