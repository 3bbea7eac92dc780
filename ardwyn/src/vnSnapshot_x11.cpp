/*
 * Grabs display pixels and the mouse cursor from an X server, as four-byte pixels with the bottom
 * row first. do_open picks the display by index and keeps its rectangle together with a grabber.
 * Grab fails without that grabber; otherwise it turns the crop into a rectangle on the root window
 * and copies the rows into the caller's buffer. MouseInfo does not need an open display, since it
 * creates its own cursor reader on first use and keeps it.
 */
#include "vnSnapshot_x11.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vnFocus.h"
#include "x11Cursor.h"
#include "x11Displays.h"
#include "x11Grabber.h"
#include "zErrors.h"

namespace {

// Copies height rows of rowBytes each, turning the order over: the source's
// first row becomes the destination's last.
void copy_rows_reversed(uint8_t* destination, const uint8_t* source, int32_t sourceRowBytes,
	int32_t rowBytes, int32_t height)
{
	// With a height of 3, source row 0 lands in row 2. The strides are separate because source
	// rows may be longer than the packed destination rows.
	for (int32_t row = 0; row < height; ++row)
		memcpy(destination + size_t(height - 1 - row) * size_t(rowBytes),
			source + size_t(row) * size_t(sourceRowBytes), size_t(rowBytes));
}

}  // namespace

vnSnapshot_x11::vnSnapshot_x11(const char* xDisplayName, int32_t displayIndex)
	: fXDisplayName(xDisplayName), fDisplayIndex(displayIndex)
{
}

vnSnapshot_x11::~vnSnapshot_x11() = default;

int32_t vnSnapshot_x11::SetDisplay(int32_t displayIndex)
{
	fDisplayIndex = displayIndex;
	if (!is_open())
		return 0;
	// Calls the do_ methods directly, so the open count held by the users does not change. If
	// do_open fails, Grab returns -1 until a display opens again.
	do_close();
	return do_open();
}

vnSnapshotBuffer* vnSnapshot_x11::NewBuffer()
{
	return new vnSnapBuff_x11();
}

int32_t vnSnapshot_x11::do_open()
{
	if (fGrabber != nullptr)
		return -1;
	const char* name = fXDisplayName.Length() > 0 ? fXDisplayName.String() : nullptr;
	std::unique_ptr<x11Displays> displays;
	std::vector<x11Display> list;
	if (x11Displays::Create(name, &displays) < 0 || displays->List(&list) < 0)
		return -1;
	if (fDisplayIndex < 0 || size_t(fDisplayIndex) >= list.size())
		return -1;
	const x11Rect& bounds = list[size_t(fDisplayIndex)].bounds;
	if (bounds.IsEmpty())
		return -1;
	std::unique_ptr<x11Grabber> grabber;
	if (x11Grabber::Create(name, &grabber) < 0)
		return -1;
	// Set only once every step has succeeded. The edges are inclusive: x 1440 with a width of 1280
	// gives a right edge of 2719.
	fDisplayRect = zRect(bounds.x, bounds.y, bounds.x + bounds.width - 1, bounds.y + bounds.height - 1);
	fGrabber = std::move(grabber);
	return 0;
}

void vnSnapshot_x11::do_close()
{
	fGrabber.reset();
}

int32_t vnSnapshot_x11::Grab(vnSnapshotBuffer** buffer, const zRect& crop, zRect* outRect)
{
	if (fGrabber == nullptr || buffer == nullptr)
		return -1;
	// The cast below is valid only for this kind of buffer, so a buffer of another kind is
	// released and replaced.
	if (*buffer != nullptr && (*buffer)->Kind() != vnSnapBuff_x11::kKind) {
		(*buffer)->Release();
		*buffer = nullptr;
	}
	if (*buffer == nullptr)
		*buffer = NewBuffer();
	auto* frame = static_cast<vnSnapBuff_x11*>(*buffer);

	// In display coordinates, 64 bits wide: crops come from the network. The
	// wanted rectangle is kept on the display, so a crop pointing outside
	// cannot make the grab larger than the display.
	const int64_t displayWidth = vnWidth64(fDisplayRect);
	const int64_t displayHeight = vnHeight64(fDisplayRect);
	// The crop's left and top are desktop coordinates, its right and bottom are insets from the
	// display's far edges. On a display from 1440 to 2719, a left of 1000 becomes 0, and a right
	// of 719 gives 1279 - 719 = 560, which is desktop column 2000.
	int64_t left = std::max<int64_t>(int64_t(crop.left) - fDisplayRect.left, 0);
	int64_t top = std::max<int64_t>(int64_t(crop.top) - fDisplayRect.top, 0);
	int64_t right = std::min<int64_t>(displayWidth - 1 - crop.right, displayWidth - 1);
	int64_t bottom = std::min<int64_t>(displayHeight - 1 - crop.bottom, displayHeight - 1);
	// A side that is too long is cut at the right or bottom; the top left corner stays.
	right = std::min<int64_t>(right, left + kMaxSnapshotSide - 1);
	bottom = std::min<int64_t>(bottom, top + kMaxSnapshotSide - 1);
	int64_t width = right - left + 1;
	int64_t height = bottom - top + 1;
	// Zero is allowed and ends as a successful frame without pixels: left 100 with right 99 is
	// empty, right 98 is an error.
	if (width < 0 || height < 0)
		return -1;

	x11Rect wanted{int32_t(fDisplayRect.left + left), int32_t(fDisplayRect.top + top), int32_t(width), int32_t(height)};
	x11Pixels pixels;
	if (!wanted.IsEmpty()) {
		if (int32_t err = fGrabber->Grab(wanted, &pixels); err < 0)
			return err;
		// The X server clamps to the root window, which may be smaller than
		// the display's bounds say.
		wanted = pixels.rect;
		if (wanted.IsEmpty())
			wanted.width = wanted.height = 0;
	}
	const int32_t rowBytes = wanted.width * 4;
	if (int32_t err = frame->SetSize(uint32_t(rowBytes) * uint32_t(wanted.height)); err < 0)
		return err;
	if (wanted.width > 0 && wanted.height > 0)
		copy_rows_reversed(frame->Data(), pixels.data, pixels.rowBytes, rowBytes, wanted.height);
	frame->Configure(wanted.width, wanted.height, rowBytes, kColorSpaceFrame);
	if (outRect != nullptr)
		*outRect = zRect(wanted.x, wanted.y, wanted.x + wanted.width - 1, wanted.y + wanted.height - 1);
	return 0;
}

int32_t vnSnapshot_x11::MouseInfo(zRect& outRect, zBuffer& outPixels, int32_t& outRowBytes, uint32_t& outColorSpace)
{
	if (fCursor == nullptr) {
		const char* name = fXDisplayName.Length() > 0 ? fXDisplayName.String() : nullptr;
		if (x11Cursor::Create(name, &fCursor) < 0)
			return -1;
	}
	x11CursorImage image;
	if (fCursor->Read(&image) < 0 || image.rect.IsEmpty())
		return -1;
	const int32_t rowBytes = image.rect.width * 4;
	// The buffer only grows, so its length can exceed the image. Callers must take the size from
	// the rectangle and the row bytes.
	if (outPixels.Length() < uint32_t(rowBytes) * uint32_t(image.rect.height) &&
		outPixels.ResizeTo(uint32_t(rowBytes) * uint32_t(image.rect.height), 0) != 0)
		return zerr_no_memory;
	copy_rows_reversed(outPixels.Data(), image.pixels.data(), image.rowBytes, rowBytes, image.rect.height);
	outRect = zRect(image.rect.x, image.rect.y, image.rect.x + image.rect.width - 1, image.rect.y + image.rect.height - 1);
	outRowBytes = rowBytes;
	outColorSpace = kColorSpaceCursor;
	return 0;
}
