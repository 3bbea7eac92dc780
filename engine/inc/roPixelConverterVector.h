#pragma once
#include "roPixelConverterVImage.h"

// The converter Create makes: SSE2 versions of the planar, chroma,
// compositing and scaling loops. Results are the plain code's, byte for
// byte, but for one path of its own: Scale2vuy decimates an exact halving
// of both sides (HalvePlane) where the plain converter filters. Buffers
// need no particular alignment, and whatever is left after the last whole
// vector step goes through the plain loop.
class roPixelConverterVector : public roPixelConverterVImage {
public:
	roPixelConverterVector();

	bool IsVectorized() const override;
	int32_t AverageChroma(const void* source, void* destination, int32_t unitsPerRow,
		int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes,
		roRowOrder order) override;
	// Whole steps of 64 source bytes, the rest through the plain loop.
	int32_t HalvePlane(const void* source, int32_t width, int32_t height, int32_t sourceRowBytes,
		void* destination, int32_t destinationRowBytes) override;
	int32_t YUV422ToPlanar(const void* source, int32_t width, int32_t height,
		int32_t sourceRowBytes, void* yPlane, void* crPlane, void* cbPlane, int32_t yRowBytes,
		int32_t crRowBytes, int32_t cbRowBytes) override;
	int32_t PlanarToYUV422(const void* yPlane, const void* crPlane, const void* cbPlane,
		int32_t yRowBytes, int32_t crRowBytes, int32_t cbRowBytes, void* destination,
		int32_t width, int32_t height, int32_t destinationRowBytes) override;
	int32_t RGBAToYUV(const void* source, int32_t sourceRowBytes, int32_t sourceWidth,
		int32_t sourceHeight, const zRect& sourceRect, void* destination,
		int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
		const zPoint& destinationPoint) override;
};
