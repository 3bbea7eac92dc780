#pragma once
#include <cstdint>

// Arithmetic over the library's colour spaces, four-character codes:
// 'rgb ' (ends in a blank), 'RGBA', 'rgba', '2vuy', 'yuvs', 'YV12',
// 'gry8', 'rgb8', 'rgb2', 'rgb6'. Widths, heights and sizes often come
// from documents and presets, so every size is computed in 64 bits and a
// value outside the limits is refused with moerr_bad_size rather than
// wrapped into a short buffer. Keeps no state; safe from any thread.
class moColourSpace {
public:
	static constexpr int32_t kMaxDimension = 32768;      // pixels, either way
	static constexpr int64_t kMaxFrameBytes = 1 << 30;   // one frame or buffer

	// 0 for a colour space the library does not know.
	static int32_t BitsPerPixel(uint32_t colourSpace);
	static bool IsYUVFormat(uint32_t colourSpace);  // '2vuy', 'yuvs', 'YV12'

	// width × bits per pixel ÷ 8, rounded up to 64 bytes (128 with
	// align128). 0 for an unknown colour space; moerr_bad_size for a width
	// of 0 or less or above kMaxDimension.
	static int32_t BytesPerRow(int32_t width, uint32_t colourSpace, bool align128);
	// One plane of a planar format: width × bytes per pixel, rounded up
	// as above. moerr_bad_size for a width or pixel size of 0 or less, or
	// beyond the limits.
	static int32_t BytesPerRowComponent(int32_t width, int32_t bytesPerPixel, bool align128);
	// height × bytesPerRow: moerr_bad_size unless both are above 0, the
	// height at most kMaxDimension and the product at most kMaxFrameBytes.
	static int32_t FrameBytes(int32_t height, int32_t bytesPerRow);
};
