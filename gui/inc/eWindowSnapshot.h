#pragma once
#include <cstdint>

#include "zRect.h"

class clPicture;

// The platform-independent half of a window snapshot: the captured pixels
// get the window's rounded top corners when the whole window was taken,
// are written as a PNG and handed to the documentation post-processing.
class eWindowSnapshot {
public:
	static constexpr int32_t kCornerSide = 6;
	// Grey levels of the top corners, rows top to bottom; 0 keeps the pixel.
	static const uint8_t kLeftCorner[kCornerSide][kCornerSide];
	static const uint8_t kRightCorner[kCornerSide][kCornerSide];

	// Paints the mask's non-zero cells as opaque grey with its top-left at
	// (x, y); cells outside the picture are left out.
	static void SplatCorner(clPicture& picture, const uint8_t (&mask)[kCornerSide][kCornerSide], int32_t x,
		int32_t y);
	// The left corner at (0, 0), the right one at (width - 6, 0).
	static void SplatCorners(clPicture& picture);

	// Writes the capture of rect (content coordinates) as a PNG at path,
	// through a temporary file in the same folder, then post-processes it
	// on the snapshot background. -1 without a path or when the PNG cannot
	// be written, leaving any file at the path as it was; else 0 (a failed
	// post-processing keeps the PNG).
	static int32_t Write(clPicture& captured, const zRect& rect, const char* path, bool wholeWindow);
};
