/*
 * Checks clATSU's measuring, line breaking, font coverage and drawing against pango-view, against
 * the object's own other answers and against pixels read back from a picture. The measuring tests
 * build a clFont with test_font, get a rectangle from measure and turn it into pixel sizes with
 * width_of and height_of. Line offsets and coverage work on text the clATSU object holds, so those
 * tests set a text first and then query the same object. The drawing tests render into a clPicture
 * and look at its ink bounds and at single pixels.
 */
#include "clATSU.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "clFont.h"
#include "clPicture.h"
#include "clTestSupport.h"

namespace {

// Size comes first here, though SetRequiredUTF8 takes it last, so that a call can give a size
// alone and leave style and family at their defaults.
clFont test_font(int32_t size, const char* style = "", const char* family = "DejaVu Sans")
{
	clFont font;
	font.SetRequiredUTF8(family, style, size);
	return font;
}

// A failed StringBounds is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value; the caller then goes on with the bounds as they stand. Each call has its own
// clATSU, so no layout carries over from one measure to the next and threads share none.
zRect measure(const clFont& font, const char* text, int32_t wrapWidth = 0)
{
	clATSU atsu;
	zRect bounds;
	EXPECT_EQ(atsu.StringBounds(nullptr, font, text, &bounds, wrapWidth), 0);
	return bounds;
}

// Right and bottom are inclusive, hence the + 1: left 5 and right 24 make 20 pixels.
int32_t width_of(const zRect& r)
{
	return r.right - r.left + 1;
}

int32_t height_of(const zRect& r)
{
	return r.bottom - r.top + 1;
}

// pango-view sizes its picture to the text's logical extent when asked for
// no margin; at 72 dpi a size in points is a size in pixels.
TEST(clATSU, ExtentsAgreeWithPangoView)
{
	int status = 0;
	// The shell's exit status tells whether the tool is on the path. The check comes before the
	// folder is made, so a skipped test leaves nothing behind.
	clTestRun("command -v pango-view", &status);
	if (status != 0)
		GTEST_SKIP() << "pango-view is not installed (scripts/deps installs it)";
	std::string folder = clTestMakeFolder();
	ASSERT_FALSE(folder.empty());

	struct Case {
		const char* text;
		int32_t size;
		const char* style;
		const char* pangoFont;
	};
	// The third literal is split after \xA7 because a hex escape takes in all hex digits that
	// follow it, and a, d and e would count as such.
	const Case kCases[] = {
		{"Hello, World", 12, "", "DejaVu Sans 12"},
		{"Justified text g\xC3\xBF", 24, "", "DejaVu Sans 24"},
		{"\xC3\x85ngstr\xC3\xB6m fa\xC3\xA7" "ade", 37, "", "DejaVu Sans 37"},
		{"Bold Italic", 30, "bi", "DejaVu Sans Bold Italic 30"},
		{"Serif 1234567890", 18, "", "DejaVu Serif 18"},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.text);
		std::string out = folder + "/view.png";
		// Font and text stand in single quotes for the shell, so a new case must not contain a
		// single quote itself.
		std::string command = std::string("pango-view -q --dpi=72 --margin=0 --font='")
			+ c.pangoFont + "' --text='" + c.text + "' -o " + out;
		clTestRun(command, &status);
		ASSERT_EQ(status, 0) << command;
		clPicture view;
		ASSERT_EQ(view.ReadFromFile(out.c_str()), 0);

		std::string family = std::string(c.pangoFont).find("Serif") != std::string::npos
			? "DejaVu Serif" : "DejaVu Sans";
		zRect bounds = measure(test_font(c.size, c.style, family.c_str()), c.text);
		EXPECT_NEAR(width_of(bounds), view.Width(), 1);
		EXPECT_NEAR(height_of(bounds), view.Height(), 1);
	}
	std::filesystem::remove_all(folder);
}

TEST(clATSU, BoundsKeepOriginAndRefuseEmptyText)
{
	clATSU atsu;
	clFont font = test_font(20);
	// Left and top are the origin that must survive, while right and bottom are results: with
	// right starting at 0, a width above 20 means it was rewritten to at least 25.
	zRect bounds(5, 7, 0, 0);
	ASSERT_EQ(atsu.StringBounds(nullptr, font, "Text", &bounds, 0), 0);
	EXPECT_EQ(bounds.left, 5);
	EXPECT_EQ(bounds.top, 7);
	EXPECT_GT(width_of(bounds), 20);
	EXPECT_GT(height_of(bounds), 20);

	const zRect before(1, 2, 3, 4);
	// The last two are malformed UTF-8: a lead byte with nothing after it, and a byte that UTF-8
	// never uses. The good letters "ab" in front do not save the string.
	const char* kRefused[] = {"", nullptr, "\xC3", "ab\xFF"};
	for (const char* text : kRefused) {
		zRect untouched = before;
		EXPECT_EQ(atsu.StringBounds(nullptr, font, text, &untouched, 0), -1);
		EXPECT_EQ(untouched, before);
	}
}

TEST(clATSU, WrappingStacksLinesAtTheWrapWidth)
{
	clFont font = test_font(16);
	const char* text = "one two three four five six seven";
	zRect single = measure(font, text);
	zRect wrapped = measure(font, text, 80);
	EXPECT_EQ(width_of(wrapped), 80);
	// The first check allows a pixel of slack a line, the second wants whole lines. With lines of
	// 19 pixels, a height of 54 would pass the first (3 * 19 - 3) but leave a remainder of 16 in
	// the second.
	EXPECT_GE(height_of(wrapped), 3 * height_of(single) - 3);
	EXPECT_EQ(height_of(wrapped) % height_of(single), 0);

	// A wrap width wider than the text changes nothing.
	EXPECT_EQ(measure(font, text, 2000), single);
}

TEST(clATSU, TabStopsLieEveryThirtyPixels)
{
	clFont font = test_font(14, "", "DejaVu Sans Mono");
	// The X starts at the tab stop and adds its own width, so that width is measured rather than
	// written down. In a monospaced face "abcdef" is six such widths, which lies between the stops
	// at 30 and 60 for an x of 6 to 9 pixels.
	const int32_t x = width_of(measure(font, "X"));
	struct Case {
		const char* text;
		int32_t width;
	};
	const Case kCases[] = {
		{"\tX", 30 + x},
		{"\t\tX", 60 + x},
		{"abcdef\tX", 60 + x},  // six letters pass the first stop
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.text);
		EXPECT_NEAR(width_of(measure(font, c.text)), c.width, 1);
	}
}

TEST(clATSU, LineOffsetsCountUTF16Units)
{
	clFont font = test_font(16);
	clATSU atsu;
	// The old 99 shows that the vector is emptied even when there is no text, a case that still
	// returns 0.
	std::vector<uint32_t> offsets = {99};
	EXPECT_EQ(atsu.FindLineOffsets(font, 100, &offsets, false), 0);
	EXPECT_TRUE(offsets.empty());  // no text yet

	ASSERT_EQ(atsu.SetText("short"), 0);
	ASSERT_EQ(atsu.FindLineOffsets(font, 500, &offsets, false), 0);
	// The offsets are line starts, so text that fits on one line gives a single 0 and not an empty
	// list.
	EXPECT_EQ(offsets, std::vector<uint32_t>{0});

	// Words break between words; each line after the first starts a word.
	const std::u16string words = u"\u00e9t\u00e9 one two three four five six";
	// The text has 31 UTF-16 units but 33 bytes in UTF-8, so byte offsets would be two too high
	// from the second word on.
	ASSERT_EQ(atsu.ShareUnicodeText(words.data(), int32_t(words.size())), int32_t(words.size()));
	ASSERT_EQ(atsu.FindLineOffsets(font, 60, &offsets, false), 0);
	ASSERT_GE(offsets.size(), 3u);
	EXPECT_EQ(offsets[0], 0u);
	for (size_t i = 1; i < offsets.size(); i++) {
		SCOPED_TRACE(i);
		ASSERT_LT(offsets[i], words.size());
		EXPECT_GT(offsets[i], offsets[i - 1]);
		// The space at a break stays with the line it ends; the next line starts right on the
		// letter after it.
		EXPECT_EQ(words[offsets[i] - 1], u' ');
	}

	// One long word breaks anywhere only when told to.
	const std::u16string longWord = u"\U0001D11Eabcdefghijklmnopqrstuvwxyz";
	ASSERT_GT(atsu.ShareUnicodeText(longWord.data(), int32_t(longWord.size())), 0);
	ASSERT_EQ(atsu.FindLineOffsets(font, 60, &offsets, true), 0);
	ASSERT_GE(offsets.size(), 3u);
	EXPECT_GE(offsets[1], 2u);  // past the clef's two units, never inside them
	// The word has 28 units, two for the clef and 26 letters. A last offset of 28 would mean an
	// empty line at the end.
	EXPECT_LT(offsets.back(), longWord.size());
}

TEST(clATSU, FontCoverage)
{
	clFont font = test_font(16);
	clATSU atsu;
	// Starts out filled so that the full match below has to clear it. The tab in that text must
	// not count as a letter the font lacks.
	zString substitute("stale");
	ASSERT_EQ(atsu.SetText("Plain text\twith \xC3\xA9 and tabs"), 0);
	EXPECT_TRUE(atsu.DoesFontMatchText(font, &substitute));
	EXPECT_STREQ(substitute.String(), "");

	ASSERT_EQ(atsu.SetText("abc \xE6\xBC\xA2\xE5\xAD\x97"), 0);  // two CJK letters
	EXPECT_FALSE(atsu.DoesFontMatchText(font, &substitute));
	EXPECT_GT(substitute.Length(), 0);
}

TEST(clATSU, StyleLettersAndBits)
{
	struct Case {
		const char* letters;
		uint16_t face;
		const char* written;
	};
	// The bits are b 1, i 2, u 4 and o 8, so "ub" is 4 + 1 = 5; unknown letters add nothing.
	// Writing back uses the fixed order b, i, u and leaves o out, so 15 comes back as "biu".
	const Case kCases[] = {
		{"ub", 5, "bu"}, {"o", 8, ""}, {"biuo", 15, "biu"}, {"xyz", 0, ""}, {"", 0, ""},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.letters);
		EXPECT_EQ(clATSU::FontStyleFromString(c.letters), c.face);
		// Three letters and the terminator fill the four bytes exactly. The question marks make
		// sure a terminator found here was written by the call.
		char buffer[4] = {'?', '?', '?', '?'};
		EXPECT_STREQ(clATSU::StringForFontStyle(buffer, int16_t(c.face)), c.written);
	}
}

TEST(clATSU, DrawsInsideItsExtentInTheGlyphColour)
{
	clPicture picture;
	ASSERT_EQ(picture.Create(200, 60, 0, nullptr), 0);
	clDrawContext* context = picture.BorrowDrawContext();
	ASSERT_NE(context, nullptr);
	clFont font = test_font(24);
	font.SetGlyphColor(zColor(0, 0, 255, 255));
	clATSU atsu;
	EXPECT_EQ(atsu.DrawString(context->Context(), font, 10, 12, "Hxg", -1), 0);
	EXPECT_EQ(atsu.DrawString(context->Context(), font, 10, 12, "Hx\xC3", -1), -1);
	EXPECT_EQ(atsu.DrawString(context->Context(), font, 10, 12, "", -1), -1);
	picture.ReturnDrawContext(context);

	zRect extent = measure(font, "Hxg");
	// The extent was measured at the default origin and is moved to where the text was drawn. The
	// - 1 undoes the inclusive count: a width of 40 at 10 ends at 49. The arguments are worked out
	// before Set runs, so extent can supply its own new values.
	extent.Set(10, 12, 10 + width_of(extent) - 1, 12 + height_of(extent) - 1);
	zRect ink = clTestInkBounds(picture);
	ASSERT_TRUE(ink.Valid());
	EXPECT_GE(ink.left, extent.left);
	EXPECT_GE(ink.top, extent.top);
	EXPECT_LE(ink.right, extent.right);
	EXPECT_LE(ink.bottom, extent.bottom);
	// The H's stem is solid glyph colour.
	bool solidBlue = false;
	// The outermost columns of the stem may be blended with the background by antialiasing, so one
	// solid pixel among the first five is enough.
	for (int32_t x = ink.left; x <= ink.left + 4; x++)
		solidBlue |= clTestPixel(picture, x, (ink.top + ink.bottom) / 2 - 4) == zColor(0, 0, 255, 255);
	EXPECT_TRUE(solidBlue);
}

TEST(clATSU, OutlineContrastsWithTheFill)
{
	struct Case {
		zColor fill;
		zColor stroke;
	};
	const Case kCases[] = {
		{zColor(200, 30, 30, 255), zColor(255, 255, 255, 255)},  // dark: white rim
		{zColor(250, 250, 120, 255), zColor(0, 0, 0, 255)},      // light: black rim
	};
	for (const Case& c : kCases) {
		clPicture picture;
		ASSERT_EQ(picture.Create(120, 80, 0, nullptr), 0);
		clFont font = test_font(60, "o");
		font.SetGlyphColor(c.fill);
		ASSERT_EQ(picture.DrawString("I", -1, font, zPoint(20, 5), nullptr), 0);
		zRect ink = clTestInkBounds(picture, 250);
		ASSERT_TRUE(ink.Valid());
		int32_t row = (ink.top + ink.bottom) / 2;
		int32_t centre = (ink.left + ink.right) / 2;
		EXPECT_EQ(clTestPixel(picture, ink.left, row), c.stroke);
		EXPECT_EQ(clTestPixel(picture, centre, row), c.fill);
	}
}

// Each thread lays text out with its own fonts; measures agree across them.
TEST(clATSU, ThreadsMeasureAlike)
{
	const zRect expected = measure(test_font(18), "Threads measure alike");
	std::vector<zRect> results(4);
	std::vector<std::thread> threads;
	// The results are sized beforehand and each thread writes its own slot, so no lock is needed.
	// t is captured by value because the loop changes it while the threads run; the joins must
	// come before the slots are read.
	for (size_t t = 0; t < results.size(); t++) {
		threads.emplace_back([&results, t] {
			for (int i = 0; i < 20; i++)
				results[t] = measure(test_font(18), "Threads measure alike");
		});
	}
	for (std::thread& t : threads)
		t.join();
	for (const zRect& r : results)
		EXPECT_EQ(r, expected);
}

}  // namespace

TEST(clATSU, PrefixWidthsMatchMeasuresOfThePrefixes)
{
	clFont font = test_font(14);
	clATSU atsu;
	const std::string text = "Gr\u00fc\u00dfe aus W\u00e4ldern";
	std::vector<std::pair<int32_t, int32_t>> widths;
	ASSERT_EQ(atsu.PrefixWidths(font, text.c_str(), &widths), 0);
	// There is one pair for each character, holding the byte length of the prefix that ends with
	// it and that prefix's width. The byte counts begin 1, 2, 4, 6, 7, as the third and fourth
	// letters take two bytes each.
	ASSERT_EQ(widths.size(), 17u);  // characters, not the 20 bytes
	EXPECT_EQ(widths.back().first, int32_t(text.size()));
	int32_t previous = 0;
	for (const auto& [bytes, width] : widths) {
		SCOPED_TRACE(bytes);
		zRect bounds;
		// A count that ended inside a letter would cut the prefix into malformed UTF-8, which
		// StringBounds refuses, so this also checks that counts fall between characters.
		ASSERT_EQ(atsu.StringBounds(nullptr, font, text.substr(0, size_t(bytes)).c_str(), &bounds, 0), 0);
		EXPECT_NEAR(width, bounds.right - bounds.left + 1, 1);
		EXPECT_GE(width, previous);
		previous = width;
	}
	EXPECT_EQ(atsu.PrefixWidths(font, "", &widths), -1);
	// A refused text empties the list here, whereas StringBounds leaves its result as it was.
	EXPECT_TRUE(widths.empty());
}
