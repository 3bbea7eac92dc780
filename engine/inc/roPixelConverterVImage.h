#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
	// when enlarging. The scratch buffer is made again whenever its size
	// changes; when it cannot be had the answer is roerr_pixels_no_memory
	// and nothing is written. roerr_pixels_scale_failed when the scaler's
	// own rows cannot be had.
	int32_t ScaleRGB(const void* source, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
		int32_t destinationHeight, int32_t destinationRowBytes) override;
	// Splits into planes (YUV422ToPlanar), scales each, packs them again
	// (PlanarToYUV422). Needs a destination and widths of at least 2; an odd
	// last pixel is ignored in the source and left alone in the destination.
	// An exact halving of both sides on a vectorised converter decimates
	// (HalvePlane) instead of filtering. roerr_pixels_no_memory, nothing
	// written, when the planes cannot be had.
	int32_t Scale2vuy(const void* source, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
		int32_t destinationHeight, int32_t destinationRowBytes) override;

	// One 8-bit plane decimated by two: of source rows 0, 2, 4 ... the
	// bytes 0, 2, 4 ... make a destination row, (width + 1) / 2 bytes of
	// (height + 1) / 2 rows. No filtering: only exact halvings use it.
	virtual int32_t HalvePlane(const void* source, int32_t width, int32_t height,
		int32_t sourceRowBytes, void* destination, int32_t destinationRowBytes);

protected:
	explicit roPixelConverterVImage(const roScaleKernels& kernels);

private:
	struct FreeBlock {
		void operator()(uint8_t* block) const { std::free(block); }
	};

	// The plane block of at least bytes, page-aligned; null when it cannot
	// be had.
	uint8_t* reserve_planes(size_t bytes);

	std::unique_ptr<roPixelScaler> fScaler;
	std::unique_ptr<uint8_t[]> fScratch;  // ScaleRGB without destination
	size_t fScratchSize = 0;
	// The six planes of Scale2vuy in one page-aligned block; it only grows,
	// so a converter that alternates between sizes allocates once.
	std::unique_ptr<uint8_t, FreeBlock> fPlanes;
	size_t fPlanesSize = 0;
};
