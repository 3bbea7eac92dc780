/*
 * Pictures are created at small sizes, drawn on, and checked pixel by pixel or by the bounds of
 * their ink, without any files. The tests cover memory rules (row sizes, borrowed pixels, copies,
 * locking) and drawing rules (blending, justification, shadows, scaling). Rectangles include both
 * corners, and pixels are 32-bit premultiplied ARGB words, so opaque red is 0xFFFF0000. A picture
 * has to be created before it can be drawn on, and a second Create on it is refused. Where exact
 * glyph positions matter, a reference picture is drawn and compared instead of using fixed
 * numbers.
 */
#include "clPicture.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdlib>
#include <vector>

#include "clATSU.h"
#include "clFont.h"
#include "clTestSupport.h"
#include "zBuffer.h"

namespace {

const zColor kClear(0, 0, 0, 0);
const zColor kPictureRed(255, 0, 0, 255);
const zColor kWhite(255, 255, 255, 255);

TEST(clPicture, CreateChecksSizes)
{
	struct Case {
		const char* name;
		int32_t width;
		int32_t height;
		int32_t rowBytes;
		int32_t result;
		uint32_t rowBytesAfter;
	};
	// A row needs at least width * 4 bytes, in whole 4-byte words: for 10 pixels 40 is the
	// minimum, 36 is too short and 42 is not a multiple of 4. 30000 x 30000 needs 3.6 billion
	// bytes, more than a signed 32-bit count can hold. In the last case the row size is itself a
	// multiple of 4 and wide enough, so the refusal has to come from its product with 20000 rows,
	// which must not wrap round.
	const Case kCases[] = {
		{"default row bytes", 10, 3, 0, 0, 40},
		{"wider rows", 10, 3, 48, 0, 48},
		{"zero width", 0, 3, 0, -1, 0},
		{"negative height", 10, -3, 0, -1, 0},
		{"rows too short", 10, 3, 36, -1, 0},
		{"rows not whole words", 10, 3, 42, -1, 0},
		{"negative row bytes", 10, 3, -40, -1, 0},
		{"side too long", clPicture::kMaxSide + 1, 1, 0, -1, 0},
		{"too many bytes", 30000, 30000, 0, -1, 0},
		{"row bytes overflow the limit", 1, 20000, 0x7FFFFFFC, -1, 0},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		clPicture picture;
		EXPECT_EQ(picture.Create(c.width, c.height, c.rowBytes, nullptr), c.result);
		uint32_t* pixels = nullptr;
		uint32_t rowBytes = 0;
		// Locking has to agree with Create: a refused picture has no pixels to lock and reports 0
		// row bytes.
		EXPECT_EQ(picture.LockPixels(&pixels, &rowBytes), c.result);
		EXPECT_EQ(rowBytes, c.rowBytesAfter);
		if (c.result == 0) {
			EXPECT_EQ(picture.Width(), c.width);
			EXPECT_EQ(picture.Height(), c.height);
			// Padding is checked too: with 48 row bytes and 3 rows this visits 12 * 3 = 36 words,
			// although just 30 of them are pixels.
			for (uint32_t i = 0; i < rowBytes / 4 * uint32_t(c.height); i++)
				ASSERT_EQ(pixels[i], 0u);
			EXPECT_EQ(picture.Create(c.width, c.height, 0, nullptr), -1);  // not empty
		} else {
			EXPECT_TRUE(picture.IsEmpty());
		}
	}
}

TEST(clPicture, EmptyPictureRefusesEverything)
{
	clPicture picture;
	int32_t width = 7;
	EXPECT_EQ(picture.GetBounds(&width, nullptr), -1);
	// A failed GetBounds leaves the caller's value alone, while ToPixelBuffer below resets its row
	// bytes to 0. The starting values 7 and 99 make the two behaviours distinguishable.
	EXPECT_EQ(width, 7);
	EXPECT_EQ(picture.GetImageRef(), nullptr);
	zBuffer buffer;
	uint32_t rowBytes = 99;
	EXPECT_EQ(picture.ToPixelBuffer(buffer, &rowBytes), -1);
	EXPECT_EQ(rowBytes, 0u);
	EXPECT_EQ(picture.DrawColor(kPictureRed, zRect(0, 0, 1, 1), false), -1);
	EXPECT_EQ(picture.BorrowDrawContext(), nullptr);
	EXPECT_EQ(picture.WriteToBuffer(buffer, "png", 0), -1);
	EXPECT_EQ(buffer.Length(), 0u);
}

TEST(clPicture, BorrowedPixelsStayTheCallers)
{
	// Rows are 64 bytes, or 16 words, for a picture 4 pixels wide. Pixel (x, y) is therefore word
	// y * 16 + x, and words 4 to 15 of each row are padding that drawing must not touch.
	std::vector<uint32_t> pixels(16 * 4, 0xDEADBEEF);
	{
		clPicture picture;
		ASSERT_EQ(picture.Create(4, 4, 64, pixels.data()), 0);
		ASSERT_EQ(picture.DrawColor(kPictureRed, zRect(1, 1, 2, 2), false), 0);
		cairo_surface_t* image = picture.GetImageRef();
		ASSERT_NE(image, nullptr);
		// Flushing makes cairo finish any pending drawing into the caller's memory. GetImageRef
		// hands over a reference, which the test must drop itself.
		cairo_surface_flush(image);
		cairo_surface_destroy(image);
	}
	// The picture is gone by now, so these reads also show that the caller's memory outlives it.
	// The fill covers columns and rows 1 to 2, which leaves (0, 0) and (3, 2) with their old
	// value.
	EXPECT_EQ(pixels[0], 0xDEADBEEFu);
	EXPECT_EQ(pixels[1 * 16 + 1], 0xFFFF0000u);
	EXPECT_EQ(pixels[2 * 16 + 2], 0xFFFF0000u);
	EXPECT_EQ(pixels[2 * 16 + 3], 0xDEADBEEFu);
	EXPECT_EQ(pixels[1 * 16 + 4], 0xDEADBEEFu);  // past the row's pixels
}

TEST(clPicture, ColoursArePremultipliedAndBlendOver)
{
	clPicture picture;
	ASSERT_EQ(picture.Create(4, 1, 0, nullptr), 0);
	ASSERT_EQ(picture.DrawColor(zColor(255, 0, 0, 128), zRect(0, 0, 1, 0), false), 0);
	ASSERT_EQ(picture.DrawColor(zColor(0, 0, 255, 255), zRect(1, 0, 2, 0), false), 0);
	// This fill crosses all four pixels with alpha 0, so it must change neither the colours below
	// it nor the untouched pixel 3.
	ASSERT_EQ(picture.DrawColor(zColor(0, 255, 0, 0), zRect(0, 0, 3, 0), false), 0);

	zColor half = clTestPixel(picture, 0, 0);
	// The stored red is premultiplied: 255 * 128 / 255 is 128, not the 255 that was passed in.
	EXPECT_NEAR(half.red, 128, 1);
	EXPECT_EQ(half.alpha, 128);
	EXPECT_EQ(clTestPixel(picture, 1, 0), zColor(0, 0, 255, 255));
	EXPECT_EQ(clTestPixel(picture, 3, 0), kClear);  // transparent fill adds nothing
}

TEST(clPicture, ColourShadowFallsRightAndDown)
{
	clPicture picture;
	ASSERT_EQ(picture.Create(40, 40, 0, nullptr), 0);
	ASSERT_EQ(picture.DrawColor(kWhite, zRect(10, 10, 19, 19), true), 0);
	// The square ends at 19, so 21 lies two pixels past its right and lower edges and 8 lies two
	// before the left and upper ones. Equal distances make the comparison show the shadow's
	// direction.
	EXPECT_EQ(clTestPixel(picture, 15, 15), kWhite);
	EXPECT_GT(clTestPixel(picture, 21, 15).alpha, 60);   // right
	EXPECT_GT(clTestPixel(picture, 15, 21).alpha, 60);   // below
	EXPECT_LT(clTestPixel(picture, 8, 15).alpha, 20);    // hardly left
	EXPECT_LT(clTestPixel(picture, 15, 8).alpha, 20);    // hardly above
	EXPECT_EQ(clTestPixel(picture, 30, 30), kClear);
}

TEST(clPicture, StringsAreJustifiedInTheirRectangle)
{
	clFont font;
	font.SetRequiredUTF8("DejaVu Sans", "", 20);
	zRect extent;
	clATSU atsu;
	ASSERT_EQ(atsu.StringBounds(nullptr, font, "Mg", &extent, 0), 0);
	// The extent includes its last column and row, hence the + 1.
	const int32_t w = extent.right - extent.left + 1;
	const int32_t h = extent.bottom - extent.top + 1;
	const zRect r(20, 10, 219, 109);  // 200 x 100

	struct Case {
		const char* letters;
		zPoint at;  // where the text's top-left corner lands
	};
	// Without a flag for an axis, that axis keeps the given point's 5. For a text 30 wide, "r"
	// would start at 219 - 30 = 189 and "c" at 20 + (200 - 30) / 2 = 105. When flags conflict the
	// later one applied wins: left over right, and the vertical centre over top and bottom.
	const Case kCases[] = {
		{"", {5, 5}},  // no flags: the given point
		{"lt", {20, 10}},
		{"rb", {219 - w, 109 - h}},
		{"c", {20 + (200 - w) / 2, 10 + (100 - h) / 2}},
		{"lr", {20, 5}},  // left is applied after right
		{"tbv", {5, 10 + (100 - h) / 2}},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.letters);
		font.SetJustification(clFont::JustificationFromString(c.letters));
		clPicture placed;
		ASSERT_EQ(placed.Create(240, 130, 0, nullptr), 0);
		ASSERT_EQ(placed.DrawString("Mg", -1, font, zPoint(5, 5), &r), 0);
		clPicture reference;
		ASSERT_EQ(reference.Create(240, 130, 0, nullptr), 0);
		// With no rectangle the text goes to the given point, even though the font still carries
		// its flags. Comparing two drawings avoids any assumption about the gap between a glyph's
		// ink and its box.
		ASSERT_EQ(reference.DrawString("Mg", -1, font, c.at, nullptr), 0);
		EXPECT_EQ(clTestInkBounds(placed), clTestInkBounds(reference));
	}
}

TEST(clPicture, StringShadowAndEmptyText)
{
	clFont font;
	font.SetRequiredUTF8("DejaVu Sans", "b", 30);
	font.SetGlyphColor(kWhite);
	clPicture plain;
	ASSERT_EQ(plain.Create(100, 60, 0, nullptr), 0);
	ASSERT_EQ(plain.DrawString("I", -1, font, zPoint(10, 10), nullptr), 0);
	// Empty and null text count as success but must draw nothing. The ink bounds of this picture
	// are measured afterwards, so stray marks would upset them.
	EXPECT_EQ(plain.DrawString("", -1, font, zPoint(10, 10), nullptr), 0);
	EXPECT_EQ(plain.DrawString(nullptr, -1, font, zPoint(10, 10), nullptr), 0);

	// The blur is 0, so the shadow is a sharp copy of the letter moved 6 right and 4 down. The ink
	// therefore grows by exactly those amounts on two sides and not at all on the others.
	font.SetShadow(zColor(0, 0, 0, 255), zPoint(6, 4), 0);
	clPicture shadowed;
	ASSERT_EQ(shadowed.Create(100, 60, 0, nullptr), 0);
	ASSERT_EQ(shadowed.DrawString("I", -1, font, zPoint(10, 10), nullptr), 0);

	zRect text = clTestInkBounds(plain, 128);
	zRect all = clTestInkBounds(shadowed, 128);
	EXPECT_EQ(all.left, text.left);
	EXPECT_EQ(all.top, text.top);
	EXPECT_EQ(all.right, text.right + 6);
	EXPECT_EQ(all.bottom, text.bottom + 4);
	// The letter itself stays white over its shadow.
	EXPECT_EQ(clTestPixel(shadowed, (text.left + text.right) / 2, (text.top + text.bottom) / 2), kWhite);
	// This point lies beyond the letter's right and lower edges but within the moved copy, so it
	// shows shadow alone.
	EXPECT_EQ(clTestPixel(shadowed, text.right + 3, text.bottom + 2), zColor(0, 0, 0, 255));
}

TEST(clPicture, DrawPictureCountsRowsFromTheBottom)
{
	clPicture source;
	ASSERT_EQ(source.Create(2, 2, 0, nullptr), 0);
	ASSERT_EQ(source.DrawColor(kPictureRed, zRect(0, 0, 1, 1), false), 0);

	clPicture picture;
	ASSERT_EQ(picture.Create(20, 20, 0, nullptr), 0);
	ASSERT_EQ(picture.DrawPicture(&source, zRect(0, 0, 9, 9)), 0);
	// Row 0 of the rectangle is the bottom row of the picture. Rows 0 to 9 of a 20-row target land
	// on 19 - 9 = 10 to 19 - 0 = 19 counted from the top.
	EXPECT_EQ(clTestInkBounds(picture), zRect(0, 10, 9, 19));

	clPicture whole;
	ASSERT_EQ(whole.Create(20, 20, 0, nullptr), 0);
	ASSERT_EQ(whole.DrawPicture(&source, zRect(0, 0, 19, 19)), 0);
	EXPECT_EQ(clTestInkBounds(whole), zRect(0, 0, 19, 19));
	// Scaling 2 x 2 up to 20 x 20 must keep full colour in the outermost pixel, with no fading
	// towards the edge.
	EXPECT_EQ(clTestPixel(whole, 19, 19), kPictureRed);

	EXPECT_EQ(whole.DrawPicture(nullptr, zRect(0, 0, 1, 1)), -1);
	clPicture empty;
	EXPECT_EQ(empty.DrawPicture(&source, zRect(0, 0, 1, 1)), -1);
}

TEST(clPicture, DropShadowGrowsByOffsetAndBlur)
{
	clPicture source;
	ASSERT_EQ(source.Create(100, 50, 0, nullptr), 0);
	ASSERT_EQ(source.DrawColor(kWhite, zRect(0, 0, 99, 49), false), 0);

	clPicture shadowed;
	ASSERT_EQ(shadowed.CreateFromPictureWithDropShadow(source, kClear, 3.0f, 2.5f), 0);
	// The offset and the blur both add to each side, and the fraction is dropped: 100 + 3 + 2.5 =
	// 105.5 becomes 105, and 50 + 3 + 2.5 = 55.5 becomes 55.
	EXPECT_EQ(shadowed.Width(), 105);
	EXPECT_EQ(shadowed.Height(), 55);
	EXPECT_EQ(clTestPixel(shadowed, 0, 0), kWhite);
	EXPECT_EQ(clTestPixel(shadowed, 99, 49), kWhite);
	const uint8_t right = clTestPixel(shadowed, 101, 27).alpha;
	const uint8_t below = clTestPixel(shadowed, 50, 51).alpha;
	EXPECT_GT(right, 40);
	EXPECT_GT(below, 40);
	// A third of 255 is 85, and one more step is allowed for rounding.
	EXPECT_LE(right, 86);  // a third at most
	EXPECT_LT(clTestPixel(shadowed, 103, 0).alpha, right / 2);  // fades above the offset
	EXPECT_LT(clTestPixel(shadowed, 0, 53).alpha, below / 2);   // and left of it

	clPicture background;
	ASSERT_EQ(background.CreateFromPictureWithDropShadow(source, zColor(0, 0, 255, 255), 3, 0), 0);
	EXPECT_EQ(background.Width(), 103);
	// The shadow starts 3 rows down and has no blur here, so row 1 beside the source shows the
	// plain background.
	zColor corner = clTestPixel(background, 102, 1);
	EXPECT_EQ(corner, zColor(0, 0, 255, 255));
	zColor shade = clTestPixel(background, 101, 27);
	EXPECT_EQ(shade.alpha, 255);
	// Darkening 255 by a third leaves about 170, while the opaque background keeps the alpha at
	// 255.
	EXPECT_LT(shade.blue, 200);

	clPicture empty;
	clPicture target;
	EXPECT_EQ(target.CreateFromPictureWithDropShadow(empty, kClear, 3, 2), -1);
	EXPECT_TRUE(target.IsEmpty());
}

TEST(clPicture, CopyAndPixelBufferTakeThePixels)
{
	clPicture source;
	ASSERT_EQ(source.Create(5, 3, 32, nullptr), 0);
	ASSERT_EQ(source.DrawColor(kPictureRed, zRect(1, 1, 3, 1), false), 0);

	clPicture copy;
	ASSERT_EQ(copy.Copy(source), 0);
	// Painting over the source after the copy proves that the two do not share pixels.
	ASSERT_EQ(source.DrawColor(kWhite, zRect(0, 0, 4, 2), false), 0);  // copy stays
	EXPECT_EQ(clTestPixel(copy, 2, 1), kPictureRed);
	EXPECT_EQ(clTestPixel(copy, 0, 0), kClear);

	zBuffer buffer;
	uint32_t rowBytes = 0;
	ASSERT_EQ(copy.ToPixelBuffer(buffer, &rowBytes), 0);
	EXPECT_EQ(rowBytes, 32u);
	ASSERT_EQ(buffer.Length(), 96u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % 32, 0u);
	const uint32_t* words = reinterpret_cast<const uint32_t*>(buffer.Data());
	// 32 row bytes are 8 words, so row 1 begins at word 8 and this is pixel (2, 1). Three such
	// rows make the 96 bytes expected above.
	EXPECT_EQ(words[8 + 2], 0xFFFF0000u);
	EXPECT_EQ(words[0], 0u);
}

TEST(clPicture, PixelChangesShowAfterUnlock)
{
	clPicture picture;
	ASSERT_EQ(picture.Create(2, 1, 0, nullptr), 0);
	uint32_t* pixels = nullptr;
	ASSERT_EQ(picture.LockPixels(&pixels, nullptr), 0);
	pixels[1] = 0xFF00FF00;
	// Pixels written directly must be followed by UnlockPixels before the picture is rendered, and
	// this order is what the test exercises.
	ASSERT_EQ(picture.UnlockPixels(), 0);

	clPicture target;
	ASSERT_EQ(target.Create(2, 1, 0, nullptr), 0);
	cairo_t* context = cairo_create(target.GetImageRef());
	// cairo_create takes its own reference to the surface, so the one from GetImageRef has to be
	// released. cairo_get_target returns that same surface without adding a reference.
	cairo_surface_destroy(cairo_get_target(context));  // the context holds its own
	EXPECT_EQ(picture.RenderToContext(context, zRect(0, 0, 1, 0)), 0);
	cairo_destroy(context);
	EXPECT_EQ(clTestPixel(target, 1, 0), zColor(0, 255, 0, 255));
	EXPECT_EQ(clTestPixel(target, 0, 0), kClear);
}

TEST(clPicture, UniqueID)
{
	clPicture picture;
	// A picture without an ID returns an empty string and not null, so callers can compare it
	// directly.
	EXPECT_STREQ(picture.UniqueID(), "");
	picture.SetUniqueID("title/bg.png");
	EXPECT_STREQ(picture.UniqueID(), "title/bg.png");
}

}  // namespace
