#pragma once
#include <cstdint>

// Turns premultiplied 32-bit pixels (alpha in the byte given, 0 to 3) into
// straight ones in place, rounding to the nearest; a transparent pixel
// becomes all zero. Rows lie rowBytes apart.
void roUnpremultiplyRows(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
	int32_t alphaByte);
