#include "roPixelConverterVImage.h"

#include <new>

#include "roPixelRows.h"
#include "roPixelScaler.h"
#include "roErrors.h"
#include "zErrors.h"

namespace {

bool is_scalable(int32_t width, int32_t height)
{
	return width >= 1 && height >= 1 && width <= roPixelConverter::kMaxScaleDimension
		&& height <= roPixelConverter::kMaxScaleDimension;
}

// Keeps a block of at least `bytes`, made again only when `exact` asks for
// another size or it is too small; false when it cannot be had.
bool reserve(std::unique_ptr<uint8_t[]>* block, size_t* size, size_t bytes, bool exact)
{
	if (*block && (exact ? *size == bytes : *size >= bytes))
		return true;
	block->reset(new (std::nothrow) uint8_t[bytes]);
	*size = *block ? bytes : 0;
	return *block != nullptr;
}

}  // namespace

roPixelConverterVImage::roPixelConverterVImage() : roPixelConverterVImage(kPlainScaleKernels)
{
}

roPixelConverterVImage::roPixelConverterVImage(const roScaleKernels& kernels)
	: fScaler(std::make_unique<roPixelScaler>(kernels))
{
}

roPixelConverterVImage::~roPixelConverterVImage() = default;

void* roPixelConverterVImage::GetScratchBuffer()
{
	return fScratch.get();
}

int32_t roPixelConverterVImage::ScaleRGB(const void* source, int32_t sourceWidth,
	int32_t sourceHeight, int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
	int32_t destinationHeight, int32_t destinationRowBytes)
{
	if (source == nullptr || !is_scalable(sourceWidth, sourceHeight)
		|| !is_scalable(destinationWidth, destinationHeight)
		|| !ro_row_fits(sourceRowBytes, sourceWidth, 4)
		|| !ro_row_fits(destinationRowBytes, destinationWidth, 4))
		return zerr_bad_argument;
	if (destination == nullptr) {
		if (!reserve(&fScratch, &fScratchSize, size_t(destinationRowBytes) * size_t(destinationHeight),
				true))
			return roerr_pixels_scale_failed;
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
	const int32_t pairs = sourceWidth / 2;
	const int32_t destinationPairs = destinationWidth / 2;
	if (source == nullptr || destination == nullptr || pairs < 1 || destinationPairs < 1
		|| !is_scalable(sourceWidth, sourceHeight) || !is_scalable(destinationWidth, destinationHeight)
		|| !ro_row_fits(sourceRowBytes, pairs, 4)
		|| !ro_row_fits(destinationRowBytes, destinationPairs, 4))
		return zerr_bad_argument;

	// Y, Cr and Cb of the source, then of the destination; rows unpadded.
	const size_t sourcePlane = size_t(pairs) * size_t(sourceHeight);
	const size_t destinationPlane = size_t(destinationPairs) * size_t(destinationHeight);
	if (!reserve(&fPlanes, &fPlanesSize, 4 * sourcePlane + 4 * destinationPlane, false))
		return roerr_pixels_scale_failed;
	uint8_t* sourceY = fPlanes.get();
	uint8_t* sourceCr = sourceY + 2 * sourcePlane;
	uint8_t* sourceCb = sourceCr + sourcePlane;
	uint8_t* destinationY = sourceCb + sourcePlane;
	uint8_t* destinationCr = destinationY + 2 * destinationPlane;
	uint8_t* destinationCb = destinationCr + destinationPlane;

	if (int32_t err = YUV422ToPlanar(source, sourceWidth, sourceHeight, sourceRowBytes, sourceY,
			sourceCr, sourceCb, 2 * pairs, pairs, pairs); err < 0)
		return err;
	const struct {
		const uint8_t* from;
		uint8_t* to;
		int32_t width;
		int32_t destinationWidth;
	} planes[] = {
		{ sourceY, destinationY, 2 * pairs, 2 * destinationPairs },
		{ sourceCr, destinationCr, pairs, destinationPairs },
		{ sourceCb, destinationCb, pairs, destinationPairs },
	};
	for (const auto& plane : planes) {
		if (int32_t err = fScaler->Scale(plane.from, plane.width, sourceHeight, plane.width,
				plane.to, plane.destinationWidth, destinationHeight, plane.destinationWidth, 1);
			err < 0)
			return err;
	}
	return PlanarToYUV422(destinationY, destinationCr, destinationCb, 2 * destinationPairs,
		destinationPairs, destinationPairs, destination, destinationWidth, destinationHeight,
		destinationRowBytes);
}
