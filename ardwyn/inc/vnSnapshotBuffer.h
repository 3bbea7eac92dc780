#pragma once
#include <cstdint>

#include "zBuffer.h"
#include "zRefCount.h"

// Colour space codes of frames and cursor images. Both are 4 bytes per pixel
// in memory order B, G, R, A.
constexpr uint32_t kColorSpaceFrame = 'argb';
constexpr uint32_t kColorSpaceCursor = 'bgra';

// A grabbed frame: width × height pixels of 4 bytes in memory order B, G, R,
// A, row bytes = width × 4, rows bottom-up (the first row in memory is the
// bottom row of the grabbed rectangle). Reference counted: the count starts
// at 1 and Release deletes it. One thread at a time.
class vnSnapshotBuffer : public zRefCount {
public:
	virtual uint8_t* Data() = 0;
	virtual uint32_t Size() const = 0;
	// Which source made it; a source replaces buffers of another kind.
	virtual uint32_t Kind() const = 0;

	int32_t Width() const { return fWidth; }
	int32_t Height() const { return fHeight; }
	int32_t RowBytes() const { return fRowBytes; }
	uint32_t ColorSpace() const { return fColorSpace; }
	int32_t Configure(int32_t width, int32_t height, int32_t rowBytes, uint32_t colorSpace);

private:
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	int32_t fRowBytes = 0;
	uint32_t fColorSpace = 0;
};

// The frame of a display source: the pixels in a block of its own.
class vnSnapBuff_x11 : public vnSnapshotBuffer {
public:
	static constexpr uint32_t kKind = 'vnOb';

	uint8_t* Data() override { return fPixels.Data(); }
	uint32_t Size() const override { return fPixels.Length(); }
	uint32_t Kind() const override { return kKind; }
	// Sets the length to exactly size bytes; the block is kept when it
	// shrinks. 0, or zerr_no_memory with the buffer unchanged.
	int32_t SetSize(uint32_t size);

private:
	zBuffer fPixels;
};
