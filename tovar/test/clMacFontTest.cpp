/*
 * Checks clMacFont as a family, size and face that can be turned into other libraries' fonts.
 * Family names map to numbers shared across threads, and the tests convert the same three values
 * to a clFont, to a Pango description and, through clMacFont_AutoSet, to the font of a cairo
 * context. Line heights are compared with pictures made by pango-view, which is run through the
 * shell and skipped when absent. The cairo test nests two settings on one context and expects each
 * to be undone when its scope ends.
 */
#include "clMacFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo-ft.h>
#include <cstdio>
#include <filesystem>
#include <pango/pangocairo.h>
#include <string>
#include <thread>

#include "clFont.h"
#include "clPicture.h"
#include "clTestSupport.h"

namespace {

TEST(clMacFont, NamesGetLastingNumbers)
{
	clMacFont sans("DejaVu Sans", 12, 0);
	// The spelling that first named the family is the one kept, so the check below relies on no
	// earlier code in the process having named it in another case.
	clMacFont again("dejavu SANS", 30, 1);  // case does not make a new family
	clMacFont serif("DejaVu Serif", 12, 0);
	EXPECT_EQ(again.FamilyNumber(), sans.FamilyNumber());
	EXPECT_NE(serif.FamilyNumber(), sans.FamilyNumber());
	EXPECT_STREQ(again.FamilyName().String(), "DejaVu Sans");  // the first spelling

	struct Case {
		const char* name;
		int16_t number;
	};
	const Case kSystem[] = {{nullptr, 0}, {"", 0}, {clMacFont::kSystemFontName, 0}};
	for (const Case& c : kSystem) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
		EXPECT_EQ(clMacFont(c.name, 10, 0).FamilyNumber(), c.number);
	}
	clMacFont plain;
	EXPECT_EQ(plain.FamilyNumber(), clMacFont::kSystemFont);
	// A size of 0 is stored as it is; the default size takes its place when the font is converted
	// or measured.
	EXPECT_EQ(plain.Size(), 0);
	EXPECT_EQ(plain.Face(), 0);

	// A number made on another thread names the same family here.
	int16_t number = -1;
	// The join ends the thread within this statement, so number is written before it is read
	// below.
	std::thread([&] { number = clMacFont("DejaVu Sans Mono", 9, 0).FamilyNumber(); }).join();
	EXPECT_STREQ(clMacFont("DejaVu Sans Mono", 9, 0).FamilyName().String(), "DejaVu Sans Mono");
	EXPECT_EQ(clMacFont("DejaVu Sans Mono", 9, 0).FamilyNumber(), number);
}

TEST(clMacFont, SizeAndFaceAreKeptInRange)
{
	struct Case {
		int32_t size;
		int32_t face;
		int16_t keptSize;
		int16_t keptFace;
	};
	// A size outside 0 to 32767 is held at the nearer end: 70000 becomes 32767, where a plain cut
	// to 16 bits would give 4464. The face keeps its low eight bits, so 0x1FF becomes 0xFF.
	const Case kCases[] = {
		{14, 3, 14, 3},
		{-5, 0, 0, 0},
		{70000, 0x1FF, 32767, 0xFF},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.size);
		clMacFont font("DejaVu Sans", c.size, c.face);
		EXPECT_EQ(font.Size(), c.keptSize);
		EXPECT_EQ(font.Face(), c.keptFace);
	}
}

TEST(clMacFont, ToTovarGivesNameAndSize)
{
	clFont font;
	// The old style and size are there to be overwritten. The font converted below has face 1, but
	// the style must come out empty, as ToTovar passes on name and size alone.
	font.SetRequiredUTF8("Old", "bi", 40);
	clMacFont("DejaVu Serif", 17, 1).ToTovar(font);
	EXPECT_STREQ(font.Family(), "DejaVu Serif");
	EXPECT_STREQ(font.Style(), "");
	EXPECT_EQ(font.Size(), 17);

	// A name longer than a clFont holds is kept as a clFont keeps it.
	std::string longName(100, 'x');
	// The name has 100 + 2 + 40 = 142 bytes. The first 127 are the 100 x's, the two-byte letter
	// and 25 y's, so the cut falls between letters.
	longName += "\xC3\xA9";
	longName.append(40, 'y');
	clMacFont("", 0, 0).ToTovar(font);
	EXPECT_STREQ(font.Family(), clMacFont::kSystemFontName);
	clMacFont(longName.c_str(), 9, 0).ToTovar(font);
	EXPECT_EQ(std::string(font.Family()), longName.substr(0, 127));
}

TEST(clMacFont, ToPangoGivesFamilySizeWeightSlant)
{
	struct Case {
		int32_t size;
		int32_t face;
		int pixels;
		PangoWeight weight;
		PangoStyle style;
	};
	// Bit 1 makes the font bold and bit 2 italic. Bits 4 and 8 leave weight and slant alone, so 2
	// | 4 | 8 comes out as plain italic. Size 0 is replaced by kDefaultSize.
	const Case kCases[] = {
		{13, 0, 13, PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
		{20, 1, 20, PANGO_WEIGHT_BOLD, PANGO_STYLE_NORMAL},
		{20, 2 | 4 | 8, 20, PANGO_WEIGHT_NORMAL, PANGO_STYLE_ITALIC},
		{0, 3, clMacFont::kDefaultSize, PANGO_WEIGHT_BOLD, PANGO_STYLE_ITALIC},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.face);
		PangoFontDescription* description = nullptr;
		ASSERT_EQ(clMacFont("DejaVu Sans", c.size, c.face).ToPango(&description), 0);
		EXPECT_STREQ(pango_font_description_get_family(description), "DejaVu Sans");
		// An absolute size is in device units and not in points, so no resolution enters into it:
		// 13 pixels are stored as 13 * 1024 = 13312.
		EXPECT_TRUE(pango_font_description_get_size_is_absolute(description));
		EXPECT_EQ(pango_font_description_get_size(description), c.pixels * PANGO_SCALE);
		EXPECT_EQ(pango_font_description_get_weight(description), c.weight);
		EXPECT_EQ(pango_font_description_get_style(description), c.style);
		// ToPango hands the description over to the caller, who has to free it.
		pango_font_description_free(description);
	}
	EXPECT_EQ(clMacFont().ToPango(nullptr), -1);
}

// The height of a picture pango-view makes of the text, without margins,
// at 72 dpi (so its sizes in points are pixels); -1 when it fails.
int32_t pango_view_height(const std::string& folder, const std::string& font,
	const char* text, const char* lineSpacing)
{
	std::string out = folder + "/view.png";
	int status = 0;
	clTestRun("pango-view -q --dpi=72 --margin=0 --line-spacing=" + std::string(lineSpacing)
		+ " --font='" + font + "' --text='" + text + "' -o " + out, &status);
	clPicture view;
	// The status is tested first because all calls write to the same file name: after a failed
	// run, view.png could still be the picture of the call before.
	if (status != 0 || view.ReadFromFile(out.c_str()) < 0)
		return -1;
	return view.Height();
}

// Lines are as tall as pango-view lays them out, for every family, face
// and size. With leading, a line is as tall
// as the font's own line spacing makes it (pango-view's spacing factor 1),
// and never shorter than without.
TEST(clMacFont, LineHeightsAgreeWithPangoView)
{
	int status = 0;
	clTestRun("command -v pango-view", &status);
	if (status != 0)
		GTEST_SKIP() << "pango-view is not installed (scripts/deps installs it)";
	std::string folder = clTestMakeFolder();
	ASSERT_FALSE(folder.empty());

	struct Case {
		const char* family;
		int32_t face;
		const char* pangoFace;
	};
	const Case kCases[] = {
		{"DejaVu Sans", 0, ""},
		{"DejaVu Serif", 1, " Bold"},
		{"DejaVu Sans Mono", 2, " Italic"},
		{"DejaVu Sans", 3, " Bold Italic"},
	};
	const int32_t kSizes[] = {9, 13, 24, 37};
	for (const Case& c : kCases) {
		for (int32_t size : kSizes) {
			std::string pangoFont = c.family + std::string(c.pangoFace) + " " + std::to_string(size);
			SCOPED_TRACE(pangoFont);
			clMacFont font(c.family, size, c.face);
			int32_t line = font.FontPixelHeight(false);
			// At spacing 0 the picture is three plain line heights. The accented capital in the
			// last line must not make that line taller, since the height belongs to the font and
			// not to the letters. A failed run gives -1, which no multiple of 3 equals.
			EXPECT_EQ(3 * line, pango_view_height(folder, pangoFont, "Xg\nXg\n\xC3\x85g", "0"));

			// The first line, then two steps of the font's line spacing.
			int32_t spaced = pango_view_height(folder, pangoFont, "Xg\nXg\nXg", "1");
			ASSERT_GT(spaced, 0);
			// The first line takes its plain height and the other two add one step each. With a
			// line of 15 and a picture of 43 the step is (43 - 15) / 2 = 14, and the larger 15 is
			// expected.
			EXPECT_EQ(font.FontPixelHeight(true), std::max(line, (spaced - line) / 2));
		}
	}
	std::filesystem::remove_all(folder);
}

TEST(clMacFont, LineHeightGrowsWithSize)
{
	int32_t previous = 0;
	for (int32_t size = 6; size <= 72; size += 6) {
		SCOPED_TRACE(size);
		int32_t height = clMacFont("DejaVu Sans", size, 0).FontPixelHeight(false);
		EXPECT_GE(height, size);
		EXPECT_GT(height, previous);
		previous = height;
	}
	// Size 0 is measured at the default size.
	EXPECT_EQ(clMacFont("DejaVu Sans", 0, 0).FontPixelHeight(false),
		clMacFont("DejaVu Sans", clMacFont::kDefaultSize, 0).FontPixelHeight(false));
}

// The family and style of the FreeType face the context's font uses.
std::string context_face(cairo_t* context)
{
	cairo_scaled_font_t* scaled = cairo_get_scaled_font(context);
	if (cairo_scaled_font_get_type(scaled) != CAIRO_FONT_TYPE_FT)
		return "not FreeType";
	FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
	if (face == nullptr)
		return "no face";
	// The strings belong to the face, so they are copied before it is unlocked.
	std::string name = std::string(face->family_name) + " " + face->style_name;
	cairo_ft_scaled_font_unlock_face(scaled);
	return name;
}

TEST(clMacFont, AutoSetSelectsFontForItsLifetime)
{
	clPicture picture;
	ASSERT_EQ(picture.Create(64, 64, 0, nullptr), 0);
	clDrawContext* draw = picture.BorrowDrawContext();
	ASSERT_NE(draw, nullptr);
	cairo_t* context = draw->Context();
	// Differs from cairo's default of 10 and from the sizes set below, so finding 7 again at the
	// end means it was put back.
	cairo_set_font_size(context, 7);
	// A borrowed pointer: cairo keeps the reference, so it is not destroyed here and serves just
	// for comparison.
	cairo_font_face_t* before = cairo_get_font_face(context);

	clMacFont serifBold("DejaVu Serif", 22, 1);
	{
		clMacFont_AutoSet set(serifBold, context);
		EXPECT_EQ(context_face(context), "DejaVu Serif Bold");
		cairo_matrix_t matrix;
		cairo_get_font_matrix(context, &matrix);
		EXPECT_EQ(matrix.xx, 22);
		EXPECT_EQ(matrix.yy, 22);
		{
			// The font given here is a temporary that ends with this statement, while inner lives
			// on to the end of the block; the setting must hold without it. The slanted face of
			// this family calls itself Oblique, although italic was asked for.
			clMacFont_AutoSet inner(clMacFont("DejaVu Sans Mono", 0, 2), context);
			EXPECT_EQ(context_face(context), "DejaVu Sans Mono Oblique");
			cairo_get_font_matrix(context, &matrix);
			EXPECT_EQ(matrix.yy, clMacFont::kDefaultSize);
		}
		EXPECT_EQ(context_face(context), "DejaVu Serif Bold");
	}
	EXPECT_EQ(cairo_get_font_face(context), before);
	cairo_matrix_t matrix;
	cairo_get_font_matrix(context, &matrix);
	EXPECT_EQ(matrix.yy, 7);

	// Nothing to set, nothing changed.
	{
		// The cast selects the constructor that takes a pointer. A missing font or a missing
		// context must both leave the context as it is, when the object is made and when it ends.
		clMacFont_AutoSet none(static_cast<const clMacFont*>(nullptr), context);
		clMacFont_AutoSet noContext(serifBold, nullptr);
		EXPECT_EQ(cairo_get_font_face(context), before);
	}
	// An error in a cairo context stays until the end, so this one check covers the calls before
	// it.
	EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS);
	picture.ReturnDrawContext(draw);
}

}  // namespace
