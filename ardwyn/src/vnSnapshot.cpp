/*
 * Shared base of the snapshot classes: counted opening and closing, buffer sizing, and a grab into
 * a reference-counted buffer.
 */
#include "vnSnapshot.h"

#include "zErrors.h"

int32_t vnSnapshotBuffer::Configure(int32_t width, int32_t height, int32_t rowBytes, uint32_t colorSpace)
{
	fWidth = width;
	fHeight = height;
	fRowBytes = rowBytes;
	fColorSpace = colorSpace;
	return 0;
}

int32_t vnSnapBuff_x11::SetSize(uint32_t size)
{
	if (size == fPixels.Length())
		return 0;
	return fPixels.ResizeTo(size, zBuffer::kNeverShrink) == 0 ? 0 : zerr_no_memory;
}

int32_t vnSnapshot::Open()
{
	if (fOpenCount++ == 0)
		return do_open();
	return 0;
}

void vnSnapshot::Close()
{
	if (fOpenCount > 0 && --fOpenCount == 0)
		do_close();
}

int32_t vnGrabInto(vnSnapshot& source, xRef<vnSnapshotBuffer>& buffer, const zRect& crop, zRect* outRect)
{
	// Ownership leaves the reference first, because Grab may release this buffer and put another
	// in its place.
	vnSnapshotBuffer* raw = buffer.Detach();
	const int32_t result = source.Grab(&raw, crop, outRect);
	buffer.Reset(raw);
	return result;
}
