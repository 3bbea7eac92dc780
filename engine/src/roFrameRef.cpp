#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roRenderer.h"
#include "zRecord.h"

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

void* roFrameRef::LockPixelsForRead(int32_t* outWidth, int32_t* outHeight,
	uint32_t* outColourSpace, int32_t* outBytesPerRow) const
{
	if (!GetFormat(outWidth, outHeight, outColourSpace))
		return nullptr;
	if (outBytesPerRow != nullptr)
		*outBytesPerRow = frame->AsInt32(kMoBytesPerRow, 0);
	return frame->LockPixelsForRead();
}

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
		*outBytesPerRow = frame->AsInt32(kMoBytesPerRow, 0);
	return frame->LockPixels();
}

void roFrameRef::UnlockPixels() const
{
	if (frame != nullptr)
		frame->UnlockPixels();
}
