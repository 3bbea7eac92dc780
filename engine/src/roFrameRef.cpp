/*
 * Gives access to a frame's size, colour space and pixels. Both lock methods go through GetFormat
 * first, so a reference lacking its frame or format yields null before the frame is touched.
 */
#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roRenderer.h"
#include "zRecord.h"

// Null outputs are skipped, and a key absent from the format reads as 0. On failure the outputs
// are left as they were.
bool roFrameRef::GetFormat(int32_t* outWidth, int32_t* outHeight, uint32_t* outColourSpace) const
{
	if (frame == nullptr || format == nullptr)
		return false;
	if (outWidth != nullptr)
		*outWidth = format->AsInt32(kMoWidth, 0);
	if (outHeight != nullptr)
		*outHeight = format->AsInt32(kMoHeight, 0);
	if (outColourSpace != nullptr)
		*outColourSpace = format->AsUInt32(kMoColourSpace, 0);
	return true;
}

namespace {

// A frame allocated without 'mbpr' has the plain rows of its colour space.
int32_t row_bytes(const roMediaFrame* frame)
{
	const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	if (rowBytes != 0)
		return rowBytes;
	return moColourSpace::BytesPerRow(frame->AsInt32(kMoWidth, 0), frame->AsUInt32(kMoColourSpace, 0), false);
}

}  // namespace

// The outputs are filled before the lock is tried, so they do not show that it succeeded; only the
// returned pointer does.
void* roFrameRef::LockPixelsForRead(int32_t* outWidth, int32_t* outHeight,
	uint32_t* outColourSpace, int32_t* outBytesPerRow) const
{
	if (!GetFormat(outWidth, outHeight, outColourSpace))
		return nullptr;
	if (outBytesPerRow != nullptr)
		*outBytesPerRow = row_bytes(frame);
	return frame->LockPixelsForRead();
}

// Needs only the frame, not the format, and does nothing without one.
void roFrameRef::UnlockPixelsForRead() const
{
	if (frame != nullptr)
		frame->UnlockPixelsForRead();
}

void* roFrameRef::LockPixels(int32_t* outWidth, int32_t* outHeight, uint32_t* outColourSpace,
	int32_t* outBytesPerRow) const
{
	if (!GetFormat(outWidth, outHeight, outColourSpace))
		return nullptr;
	if (outBytesPerRow != nullptr)
		*outBytesPerRow = row_bytes(frame);
	return frame->LockPixels();
}

void roFrameRef::UnlockPixels() const
{
	if (frame != nullptr)
		frame->UnlockPixels();
}
