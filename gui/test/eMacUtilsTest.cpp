/*
 * Checks the drawing and conversion helpers of eMacUtils: rectangles, colours, UTF-16 texts,
 * paths, rounded rectangles, shortened and centred text, images, marks and the image holder.
 * Conversions are compared with tables of values. Drawing goes into small in-memory images, where
 * single pixels are probed or the whole image is compared with one drawn separately. The text
 * tests build on each other: the expected long text comes from ShortenToFit, which has its own
 * test with an artificial measure.
 */
#include "eMacUtils.h"

#include <cairo.h>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "clATSU.h"
#include "clFont.h"
#include "eDrawTestKit.h"
#include "ePurse.h"
#include "eResources.h"
#include "eTestFolder.h"
#include "zTestPaths.h"

namespace {

TEST(eMacUtils, ConvertsRectanglesBothWays)
{
	struct Case { zRect rect; zFloatRect floats; };
	// The right and bottom of a zRect are inclusive, so 0 to 9 is 10 wide and a rectangle from 7
	// to 7 is 1 wide. Converting back has to take that one off again.
	const Case kCases[] = {
		{zRect(0, 0, 9, 9), {0, 0, 10, 10}},
		{zRect(-5, 3, 4, 3), {-5, 3, 10, 1}},
		{zRect(7, 8, 7, 8), {7, 8, 1, 1}},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.rect.right);
		zFloatRect floats;
		eMacUtils::ConvertRect(&floats, c.rect);
		EXPECT_EQ(floats.x, c.floats.x);
		EXPECT_EQ(floats.y, c.floats.y);
		EXPECT_EQ(floats.width, c.floats.width);
		EXPECT_EQ(floats.height, c.floats.height);
		zRect back;
		eMacUtils::ConvertRect(&back, floats);
		EXPECT_EQ(back, c.rect);
	}
	// Each number is cut to an integer before the edge is worked out: x 1 and width 9 give right 1
	// + 9 - 1 = 9. Adding first would give 1.7 + 9.9 - 1 = 10.6 and so 10.
	zRect truncated;
	eMacUtils::ConvertRect(&truncated, zFloatRect{1.7f, 2.2f, 9.9f, 4.5f});
	EXPECT_EQ(truncated, zRect(1, 2, 9, 5));
}

TEST(eMacUtils, ConvertsColoursAndTexts)
{
	eRGBColor wide;
	// Each 8-bit part is repeated in both bytes, 171 or 0xab becoming 0xabab, so that 255 reaches
	// the full 0xffff. The alpha of 128 has no place in the wide colour.
	eMacUtils::ConvertColor(wide, zColor(171, 0, 255, 128));
	EXPECT_EQ(wide, (eRGBColor{0xabab, 0x0000, 0xffff}));
	float floats[4];
	eMacUtils::ConvertColor(floats, zColor(255, 0, 51, 0));
	EXPECT_FLOAT_EQ(floats[0], 1.0f);
	EXPECT_FLOAT_EQ(floats[2], 0.2f);
	EXPECT_FLOAT_EQ(floats[3], 0.0f);
	// The wide colour carries no alpha, so it converts as opaque.
	eMacUtils::ConvertColor(floats, eMacUtils::Color_List_B);
	EXPECT_FLOAT_EQ(floats[3], 1.0f);
	EXPECT_EQ(eMacUtils::ToColor(eMacUtils::Color_List_B), zColor(0xf0, 0xf4, 0xff, 0xff));

	// A null input counts as success, but it must still clear what the string held.
	zString text("stale");
	EXPECT_EQ(eMacUtils::ConvertString(&text, nullptr), 0);
	EXPECT_STREQ(text.String(), "");
	const char16_t units[] = u"Gr\u00fc\u00dfe \U0001F600";
	EXPECT_EQ(eMacUtils::ConvertString(&text, units, int32_t(std::char_traits<char16_t>::length(units))), 0);
	EXPECT_STREQ(text.String(), "Gr\u00fc\u00dfe \U0001F600");
	// A surrogate without its partner fails the whole conversion, and not even the leading "a" may
	// remain in the output.
	const char16_t unpaired[] = {u'a', char16_t(0xd800), u'b'};
	EXPECT_EQ(eMacUtils::ConvertString(&text, unpaired, 3), -1);
	EXPECT_STREQ(text.String(), "");
}

TEST(eMacUtils, PathsAreCheckedAbsoluteFiles)
{
	eTestFolder folder;
	folder.Write("file.txt", "x");
	const std::string file = folder / "file.txt";
	const std::string linked = folder / "link";
	ASSERT_EQ(symlink(file.c_str(), linked.c_str()), 0);
	struct Case { std::string path; int32_t result; std::string out; };
	// Links and steps such as ".." are resolved against the real folders. There is no "sub" in the
	// folder, so "sub/.." fails although it would cancel out as text. Relative paths and folders
	// themselves are refused.
	const Case kCases[] = {
		{file, 0, file},
		{folder.Path() + "/./sub/../file.txt", -1, ""},  // a missing step
		{folder.Path() + "/../folder/file.txt", 0, file},
		{linked, 0, file},
		{"file.txt", -1, ""},
		{folder.Path(), -1, ""},
		{folder / "missing", -1, ""},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.path);
		// The old text shows that a refused path empties the output too.
		zString out("stale");
		EXPECT_EQ(eMacUtils::ConvertPath(&out, c.path.c_str()), c.result);
		EXPECT_STREQ(out.String(), c.out.c_str());
	}
	zString out;
	EXPECT_EQ(eMacUtils::ConvertPath(&out, nullptr), -1);
}

// The path a context holds, as (type, points) pairs.
std::vector<double> path_of(cairo_t* context)
{
	std::vector<double> flat;
	cairo_path_t* path = cairo_copy_path(context);
	// In cairo's path data the header counts itself in its length, so the points sit at 1 to
	// length - 1 and the next element starts at i + length. A closing element has length 1 and
	// adds only its type.
	for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
		flat.push_back(path->data[i].header.type);
		for (int j = 1; j < path->data[i].header.length; j++) {
			flat.push_back(path->data[i + j].point.x);
			flat.push_back(path->data[i + j].point.y);
		}
	}
	cairo_path_destroy(path);
	return flat;
}

TEST(eMacUtils, RoundRectPathWithoutOvalIsThePlainRectangle)
{
	eTestImage image(40, 40);
	// One oval size of 0 is enough to get the plain rectangle, even with the other at 6.
	eMacUtils::RoundRectPath(image.Context(), zFloatRect{2, 3, 20, 10}, 0, 6);
	const std::vector<double> ours = path_of(image.Context());
	cairo_new_path(image.Context());
	cairo_rectangle(image.Context(), 2, 3, 20, 10);
	EXPECT_EQ(ours, path_of(image.Context()));

	// With an oval the corners are cut: the path stays inside the
	// rectangle and leaves its corner pixel empty when filled.
	cairo_new_path(image.Context());
	cairo_matrix_t before;
	// The helper may change the context's matrix while it builds the corners, but it must hand the
	// context back with the matrix it found, or later drawing would be displaced or scaled.
	cairo_get_matrix(image.Context(), &before);
	eMacUtils::RoundRectPath(image.Context(), zFloatRect{2, 3, 20, 10}, 4, 4);
	cairo_matrix_t after;
	cairo_get_matrix(image.Context(), &after);
	EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
	double x1, y1, x2, y2;
	cairo_path_extents(image.Context(), &x1, &y1, &x2, &y2);
	EXPECT_NEAR(x1, 2, 1e-6);
	EXPECT_NEAR(y2, 13, 1e-6);
	cairo_set_source_rgb(image.Context(), 0, 0, 0);
	cairo_fill(image.Context());
	EXPECT_EQ(image.Pixel(2, 3).alpha, 0);
	EXPECT_EQ(image.Pixel(12, 8).alpha, 255);
}

TEST(eMacUtils, ShortensByWholeCharacters)
{
	// Every character 10 pixels wide, as bytes of one UTF-8 character.
	auto measure = [](const char* text) {
		int32_t characters = 0;
		// Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte
		// letter is 10 wide like any other.
		for (const char* p = text; *p != '\0'; p++)
			characters += (uint8_t(*p) & 0xc0) != 0x80;
		return characters * 10;
	};
	struct Case { const char* text; int32_t available; bool shortened; const char* out; };
	// A prefix must be narrower than the available width less 8. For 35 that is 27: "abc" at 30 is
	// too wide, "ab" at 20 fits. For 12 it is 4, which not even one character meets, so the text
	// comes back whole.
	const Case kCases[] = {
		{"abcd", 41, false, "abcd"},                       // fits: narrower than available
		{"abcd", 40, true, "abc\u2026"},                   // 40 is not narrower; "abc" is below 40 - 8
		{"abcd", 35, true, "ab\u2026"},
		{"\u00e9\u00e9\u00e9\u00e9", 35, true, "\u00e9\u00e9\u2026"},  // two-byte characters stay whole
		{"W", 5, false, "W"},                              // one character is never shortened
		{"abc", 12, false, "abc"},                         // no prefix fits beside the ellipsis
		{"", 0, false, ""},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.text);
		zString out;
		EXPECT_EQ(eMacUtils::ShortenToFit(c.text, c.available, measure, &out), c.shortened);
		EXPECT_STREQ(out.String(), c.out);
	}
	// A text far longer than the pass count still ends shortened.
	std::string longText(5000, 'x');
	// The limit is 200 - 8 = 192, so 19 characters at 190 fit, and the ellipsis adds 3 bytes.
	// Dropping one character at a time from 5000 would take thousands of measures, which the bound
	// on passes rules out.
	zString out;
	int32_t measures = 0;
	auto counting = [&](const char* text) {
		measures++;
		return measure(text);
	};
	EXPECT_TRUE(eMacUtils::ShortenToFit(longText.c_str(), 200, counting, &out));
	EXPECT_EQ(out.Length(), 19 + 3);
	EXPECT_LE(measures, eMacUtils::kMaxShortenPasses);
}

int32_t text_width(const clFont& font, const char* text, int32_t* height)
{
	clATSU atsu;
	zRect bounds;
	// The bounds are inclusive, hence the added 1 here for the width and above for the height.
	atsu.StringBounds(nullptr, font, text, &bounds, 0);
	*height = bounds.bottom - bounds.top + 1;
	return bounds.right - bounds.left + 1;
}

// Draws the text where the centred drawing should have put it, so that
// the two images compare pixel for pixel.
void draw_expected(eTestImage& image, const zRect& bounds, const char* text, int32_t x)
{
	// Font name and size must match those the test passes to DrawTextCenteredInView, or the pixel
	// comparison fails.
	clFont font;
	font.SetRequiredUTF8("DejaVu Sans", "", 12);
	int32_t height = 0;
	text_width(font, text, &height);
	clATSU atsu;
	atsu.DrawString(image.Context(), font, bounds.left + x, bounds.top + (bounds.bottom - bounds.top + 1 - height) / 2,
		text);
}

TEST(eMacUtils, DrawsTextCentredOrShortenedFromTheLeft)
{
	clFont font;
	font.SetRequiredUTF8("DejaVu Sans", "", 12);
	const zRect bounds(10, 5, 129, 34);  // 120 x 30
	int32_t height = 0;
	const int32_t fitting = text_width(font, "Fits", &height);
	const char* longText = "A text far too long for a cell of one hundred and twenty pixels";
	zString shortened;
	auto measure = [&](const char* text) { return text_width(font, text, &height); };
	// The text has a margin of 3 pixels on each side, which leaves 114 of the 120. Text that does
	// not fit starts at that left margin, as the x of 3 in the cases below says.
	ASSERT_TRUE(eMacUtils::ShortenToFit(longText, 120 - 6, measure, &shortened));
	ASSERT_TRUE(std::strstr(shortened.String(), "\u2026") != nullptr);

	struct Case { const char* text; zRect bounds; const char* expected; int32_t x; };
	const Case kCases[] = {
		{"Fits", bounds, "Fits", (120 - fitting) / 2},
		{"\u2588", zRect(10, 5, 13, 34), "\u2588", 3},  // one wide character, 4 pixels of cell
		{longText, bounds, shortened.String(), 3},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.text);
		eTestImage drawn(160, 50);
		eTestImage expected(160, 50);
		EXPECT_EQ(eMacUtils::DrawTextCenteredInView(drawn.Context(), c.bounds, c.text, "DejaVu Sans", 12,
					  zColor(0, 0, 0, 255), zRect(0, 0, 0, 0), 0),
			0);
		draw_expected(expected, c.bounds, c.expected, c.x);
		EXPECT_TRUE(drawn.SamePixels(expected));
	}
	eTestImage image(10, 10);
	EXPECT_EQ(eMacUtils::DrawTextCenteredInView(image.Context(), bounds, "", "Sans", 12, zColor(), zRect(), 0), -1);
	EXPECT_EQ(eMacUtils::DrawTextCenteredInView(nullptr, bounds, "x", "Sans", 12, zColor(), zRect(), 0), -1);
}

TEST(eMacUtils, DrawsImagesAndMarks)
{
	// The test owns this surface: the helper draws it three times without taking it over, and it
	// is released once after the last use.
	cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
	cairo_t* paint = cairo_create(red);
	cairo_set_source_rgb(paint, 1, 0, 0);
	cairo_paint(paint);
	cairo_destroy(paint);

	eTestImage image(40, 40);
	EXPECT_EQ(eMacUtils::DrawImageInView(image.Context(), zRect(0, 0, 19, 19), red, 0), 0);
	// A 4-pixel image in a 20-pixel view starts at (20 - 4) / 2 = 8. The views below are shifted
	// by 20, so their images start at 28.
	EXPECT_EQ(image.Pixel(8, 8), zColor(255, 0, 0, 255));   // centred: 8 to 11
	EXPECT_EQ(image.Pixel(7, 8).alpha, 0);
	EXPECT_EQ(eMacUtils::DrawImageInView(image.Context(), zRect(20, 0, 39, 19), red, 3), 0);
	EXPECT_NEAR(image.Pixel(28, 8).alpha, 128, 1);
	EXPECT_EQ(eMacUtils::DrawImageInView(image.Context(), zRect(0, 20, 19, 39), red, 2), 0);
	EXPECT_EQ(image.Pixel(8, 28), zColor(255, 0, 0, 255));
	EXPECT_GT(image.Pixel(6, 28).alpha, 0);  // the shadow around it
	EXPECT_EQ(eMacUtils::DrawImageInView(image.Context(), zRect(0, 0, 9, 9), nullptr, 0), -1);
	cairo_surface_destroy(red);

	eTestImage marks(40, 40);
	// The two rectangles overlap from 10 to 19 across and 10 to 29 down. The frame runs around
	// that overlap, inset by 1, so its sides lie at 11 and 18 and it is closed on the right
	// instead of being cut off.
	eMacUtils::DrawDragHilite(marks.Context(), zRect(0, 0, 19, 39), zRect(10, 10, 29, 29), zColor(0, 0, 255, 255));
	EXPECT_EQ(marks.Pixel(11, 20).blue, 255);   // left edge, inset by 1
	EXPECT_EQ(marks.Pixel(21, 20).alpha, 0);    // clipped at the visible bounds' right edge...
	EXPECT_GT(marks.Pixel(18, 20).alpha, 0);    // ...where the clipped rectangle's edge lies
	EXPECT_EQ(marks.Pixel(15, 20).alpha, 0);    // inside stays clear
	eMacUtils::DrawPopupArrow(marks.Context(), zRect(20, 0, 39, 19), zColor(0, 0, 0, 255));
	EXPECT_EQ(marks.Pixel(35, 14).alpha, 255);  // lower half of the right 10-pixel strip
	EXPECT_EQ(marks.Pixel(35, 5).alpha, 0);
	EXPECT_EQ(marks.Pixel(25, 14).alpha, 0);
}

TEST(eMacUtils, ImageHolderLoadsResourcesByIndex)
{
	eResources resources;
	resources.SetBasePaths(zString(zTestPath("Z_TEST_DATA_DIR", "grid").c_str()), zString());
	ePurse purse;
	// The purse keeps only a pointer, so resources is declared first and outlives it.
	purse.resources = &resources;
	// The missing name in the middle keeps its place as a null image, so the indexes of later
	// images still match the table.
	const char* const names[] = {"sample_a.png", "missing.png", "sample_b.png"};
	eMacUtils_ImageHolder holder(purse, names, 3);
	ASSERT_EQ(holder.Count(), 3);
	ASSERT_NE(holder.ImageByIndex(0), nullptr);
	EXPECT_EQ(cairo_image_surface_get_width(holder.ImageByIndex(0)), 32);
	EXPECT_EQ(holder.ImageByIndex(1), nullptr);
	EXPECT_NE(holder.ImageByIndex(2), nullptr);
	EXPECT_EQ(holder.ImageByIndex(-1), nullptr);
	EXPECT_EQ(holder.ImageByIndex(3), nullptr);
	eMacUtils_ImageHolder empty(purse, nullptr, 0);
	EXPECT_EQ(empty.ImageByIndex(0), nullptr);
}

}  // namespace
