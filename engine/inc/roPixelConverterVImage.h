#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "roPixelConverter.h"

class roPixelScaler;
struct roScaleKernels;

// The portable converter: scaling of 32-bit and '2vuy' pictures in plain
// code, everything else from the base. roPixelConverterVector repeats it
// with SSE2 and gives the same bytes.
class roPixelConverterVImage : public roPixelConverter {
public:
	roPixelConverterVImage();
	~roPixelConverterVImage() override;

	void* GetScratchBuffer() override;
	// Support widens with the reduction (every source pixel counts), linear
	// when enlarging; roerr_pixels_scale_failed when the working memory cannot
	// be had. The scratch buffer is made again whenever its size changes.
	int32_t ScaleRGB(const void* source, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
		int32_t destinationHeight, int32_t destinationRowBytes) override;
	// Splits into planes (YUV422ToPlanar), scales each, packs them again
	// (PlanarToYUV422). Needs a destination and widths of at least 2; an odd
	// last pixel is ignored in the source and left alone in the destination.
	int32_t Scale2vuy(const void* source, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
		int32_t destinationHeight, int32_t destinationRowBytes) override;

protected:
	explicit roPixelConverterVImage(const roScaleKernels& kernels);

private:
	std::unique_ptr<roPixelScaler> fScaler;
	std::unique_ptr<uint8_t[]> fScratch;  // ScaleRGB without destination
	size_t fScratchSize = 0;
	std::unique_ptr<uint8_t[]> fPlanes;   // the six planes of Scale2vuy; only grows
	size_t fPlanesSize = 0;
};
