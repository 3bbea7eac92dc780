/*
 * Divides the colour bytes of each pixel by its alpha, in place and row by row, skipping opaque
 * pixels.
 */
#include "roPixelAlpha.h"

void roUnpremultiplyRows(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
	int32_t alphaByte)
{
	if (pixels == nullptr || width <= 0 || height <= 0 || alphaByte < 0 || alphaByte > 3)
		return;
	for (int32_t y = 0; y < height; y++) {
		uint8_t* p = pixels + int64_t(y) * rowBytes;
		for (int32_t x = 0; x < width; x++, p += 4) {
			const uint32_t alpha = p[alphaByte];
			if (alpha == 255)
				continue;
			for (int32_t c = 0; c < 4; c++) {
				if (c == alphaByte)
					continue;
				// A broken premultiplied value (colour above alpha) saturates.
				const uint32_t straight = alpha == 0 ? 0 : (p[c] * 255u + alpha / 2) / alpha;
				// Colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
				p[c] = uint8_t(straight > 255 ? 255 : straight);
			}
		}
	}
}
