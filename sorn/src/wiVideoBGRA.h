#pragma once
#include <cstdint>

#include "zScale.h"

struct SwsContext;

// Turns the raw picture layouts of capture devices that are neither
// 4:2:2 YUV nor JPEG (RGB and BGR in their byte orders, grey, planar and
// semi-planar YUV) into 'BGRA' rows (bytes B, G, R, A), scaled to the
// delivered size with libswscale. One thread at a time.
class wiVideoBGRA {
public:
	wiVideoBGRA() = default;
	~wiVideoBGRA();
	wiVideoBGRA(const wiVideoBGRA&) = delete;
	wiVideoBGRA& operator=(const wiVideoBGRA&) = delete;

	// Whether a V4L2 layout can be turned into 'BGRA' here.
	static bool Converts(uint32_t v4l2Format);

	// Fixes the layout and size the device gives (its row bytes as the
	// driver reported them; 0 for tightly packed rows) and the size to
	// make. 0, -22 for a layout Converts refuses or a size that is not
	// positive, -1 when the scaler cannot be made.
	int32_t Configure(uint32_t v4l2Format, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceBytesPerRow, int32_t width, int32_t height);

	// One device picture of `size` bytes into rows of `bytesPerRow` (at
	// least width x 4), height rows and nothing past them written. 0; -22
	// before Configure or without data; -1 for a picture shorter than its
	// layout needs, so nothing past it is read.
	int32_t Convert(const void* data, int32_t size, uint8_t* out, int32_t bytesPerRow);
	// The bytes a device picture needs; 0 before Configure.
	int64_t SourceBytes() const { return fScaler != nullptr ? fSourceBytes : 0; }

private:
	void close();
	bool padded_rows(int tightBytesPerRow) const;
	int64_t needed_bytes() const;  // of one device picture; -1 when unknown
	// The picture's planes and row bytes laid over data. 0 or -1.
	int32_t source_planes(const uint8_t* data, uint8_t* planes[4], int strides[4]) const;

	SwsContext* fScaler = nullptr;
	int fSourceFormat = -1;  // AVPixelFormat
	int32_t fSourceWidth = 0;
	int32_t fSourceHeight = 0;
	int32_t fSourceBytesPerRow = 0;
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	int64_t fSourceBytes = 0;
	zScaleScratch fScratch;
};
