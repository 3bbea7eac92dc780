/*
 * Tests x11Cursor against a private Xvfb server. A control connection builds cursors from
 * TestCursor descriptions, sets them on the root and moves the pointer; x11Cursor then reads the
 * result over its own connection. The same shape and mask functions that make a cursor also
 * compute the expected pixels. Each change is followed by XSync, so the server has handled it
 * before the read.
 */
#include "x11TestServer.h"

#include <X11/Xlib.h>

#include "x11Cursor.h"
#include "zErrors.h"

namespace {

// A two-colour cursor: shape bits (1: foreground) within mask bits (1: drawn).
struct TestCursor {
	int32_t width;
	int32_t height;
	int32_t hotX;
	int32_t hotY;
	// Both functions take pixel coordinates from the top-left corner. The shape matters only where
	// the mask is set.
	bool (*shape)(int32_t x, int32_t y);
	bool (*mask)(int32_t x, int32_t y);
	uint32_t foreground;  // 0xRRGGBB
	uint32_t background;
};

Cursor make_cursor(Display* display, const TestCursor& c)
{
	// Each bitmap row is padded to whole bytes: 16 pixels take 2 bytes, and 12 would also take 2.
	// Pixel x = 10 is bit 2 of byte 1.
	int32_t rowBytes = (c.width + 7) / 8;
	std::vector<char> shapeBits(size_t(rowBytes) * c.height), maskBits(shapeBits.size());
	for (int32_t y = 0; y < c.height; y++) {
		for (int32_t x = 0; x < c.width; x++) {
			// Bitmaps made from data run least significant bit first.
			if (c.shape(x, y))
				shapeBits[size_t(y) * rowBytes + x / 8] |= char(1 << (x % 8));
			if (c.mask(x, y))
				maskBits[size_t(y) * rowBytes + x / 8] |= char(1 << (x % 8));
		}
	}
	Window root = DefaultRootWindow(display);
	Pixmap shape = XCreateBitmapFromData(display, root, shapeBits.data(), unsigned(c.width), unsigned(c.height));
	Pixmap mask = XCreateBitmapFromData(display, root, maskBits.data(), unsigned(c.width), unsigned(c.height));
	auto colour = [](uint32_t rgb) {
		XColor x{};
		// XColor channels have 16 bits. Multiplying by 0x101 repeats the byte, so 0x20 becomes
		// 0x2020 and 0xFF becomes 0xFFFF, and the upper byte is still the original value.
		x.red = uint16_t(((rgb >> 16) & 0xFF) * 0x101);
		x.green = uint16_t(((rgb >> 8) & 0xFF) * 0x101);
		x.blue = uint16_t((rgb & 0xFF) * 0x101);
		return x;
	};
	XColor foreground = colour(c.foreground), background = colour(c.background);
	Cursor cursor = XCreatePixmapCursor(display, shape, mask, &foreground, &background, unsigned(c.hotX),
		unsigned(c.hotY));
	// The pixmaps may be freed as soon as the cursor exists. The cursor itself belongs to the
	// caller, who frees it with XFreeCursor.
	XFreePixmap(display, shape);
	XFreePixmap(display, mask);
	return cursor;
}

// Expects the image of c, as B, G, R, A bytes (premultiplied: a pixel
// outside the mask is all zero).
void expect_image(const x11CursorImage& image, const TestCursor& c)
{
	// The sizes are asserted first because the loop below indexes pixels by them. A failed ASSERT
	// leaves only this function; the calling test goes on.
	ASSERT_EQ(image.rect.width, c.width);
	ASSERT_EQ(image.rect.height, c.height);
	ASSERT_EQ(image.rowBytes, c.width * 4);
	ASSERT_EQ(image.pixels.size(), size_t(c.width) * c.height * 4);
	int32_t mismatches = 0;
	for (int32_t y = 0; y < c.height; y++) {
		for (int32_t x = 0; x < c.width; x++) {
			// For kArrow's foreground 0xFF2010 this gives 0xFFFF2010, so the bytes in memory must
			// be 10, 20, FF, FF.
			uint32_t argb = !c.mask(x, y) ? 0 : 0xFF000000 | (c.shape(x, y) ? c.foreground : c.background);
			const uint8_t* pixel = &image.pixels[size_t(y) * image.rowBytes + size_t(x) * 4];
			mismatches += pixel[0] != uint8_t(argb) || pixel[1] != uint8_t(argb >> 8)
				|| pixel[2] != uint8_t(argb >> 16) || pixel[3] != uint8_t(argb >> 24);
		}
	}
	EXPECT_EQ(mismatches, 0);
}

// Asymmetric on both axes, so flipped rows or columns show.
const TestCursor kArrow = {
	16, 12, 3, 5,
	[](int32_t x, int32_t y) { return x < y; },
	[](int32_t x, int32_t y) { return x <= y + 2 && y < 11; },
	0xFF2010, 0x0030C0,
};
// Differs from kArrow in size, hot spot and colours, so an image left over from an earlier read
// fails the comparison.
const TestCursor kBlock = {
	8, 8, 0, 0,
	[](int32_t, int32_t) { return true; },
	[](int32_t, int32_t) { return true; },
	0x10E040, 0,
};

TEST(x11Cursor, ReadsImageHotSpotAndSerial)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(640, 480));
	x11TestDisplay control = x11OpenTestDisplay(server);
	ASSERT_TRUE(control);
	Window root = DefaultRootWindow(control.get());
	Cursor arrow = make_cursor(control.get(), kArrow);
	Cursor block = make_cursor(control.get(), kBlock);
	XWarpPointer(control.get(), None, root, 0, 0, 0, 0, 100, 200);
	XDefineCursor(control.get(), root, arrow);
	XSync(control.get(), False);

	std::unique_ptr<x11Cursor> cursor;
	ASSERT_EQ(x11Cursor::Create(server.Name(), &cursor), 0);
	x11CursorImage image;
	ASSERT_EQ(cursor->Read(&image), 0);
	expect_image(image, kArrow);
	EXPECT_EQ(image.hotX, 3);
	EXPECT_EQ(image.hotY, 5);
	// The rectangle starts at the pointer minus the hot spot: (100, 200) less (3, 5) is (97, 195).
	EXPECT_EQ(image.rect.x, 100 - 3);
	EXPECT_EQ(image.rect.y, 200 - 5);
	uint32_t arrowSerial = image.serial;

	XDefineCursor(control.get(), root, block);
	XWarpPointer(control.get(), None, root, 0, 0, 0, 0, 5, 7);
	XSync(control.get(), False);
	ASSERT_EQ(cursor->Read(&image), 0);
	expect_image(image, kBlock);
	// The hot spot is (0, 0), so the rectangle starts at the pointer itself.
	EXPECT_EQ(image.rect, (x11Rect{5, 7, 8, 8}));
	EXPECT_NE(image.serial, arrowSerial);

	// The same cursor again: the same serial, so a caller may keep its copy.
	XDefineCursor(control.get(), root, arrow);
	XSync(control.get(), False);
	ASSERT_EQ(cursor->Read(&image), 0);
	EXPECT_EQ(image.serial, arrowSerial);
	expect_image(image, kArrow);
	EXPECT_EQ(image.rect.x, 5 - 3);

	XFreeCursor(control.get(), arrow);
	XFreeCursor(control.get(), block);
}

TEST(x11Cursor, CreateFailsWithoutXFixes)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	// The server runs with XFIXES switched off, so Create must report that and leave the output
	// null.
	ASSERT_TRUE(server.Start(320, 240, {"-extension", "XFIXES"}));
	std::unique_ptr<x11Cursor> cursor;
	EXPECT_EQ(x11Cursor::Create(server.Name(), &cursor), zerr_unavailable);
	EXPECT_EQ(cursor, nullptr);
}

}  // namespace
