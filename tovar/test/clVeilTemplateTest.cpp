/*
 * Draws XML templates into plain word buffers and compares them with stored pictures, then checks
 * that values read from a template arrive intact. In the drawing test, the parsed record supplies
 * the size, clVeil fills the buffer through a provider rooted at the titles folder, and the result
 * is saved before the reference is loaded. The second test follows one description through
 * clVeilRecord, clVeil and LayerInfo without drawing.
 */
#include "clVeil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "clFontManager.h"
#include "clPicture.h"
#include "clPictureProvider.h"
#include "clTovar.h"
#include "clVeilRecord.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

// The title templates under testdata/titles are drawn and compared with
// reference pictures that were checked by eye. Each drawing is also
// written to the build folder (titles/<name>.png) for a look when a
// comparison fails.

namespace {

const std::string kTitles = zTestPath("Z_TEST_DATA_DIR", "titles");

int32_t load(const char* file, zRecord& root)
{
	return zXML::ParseFile(zXML::kOptAttributes, &root, (kTitles + "/" + file).c_str());
}

struct Drawing {
	const char* name;
	const char* file;
	uint8_t mask;
	int64_t time;
};

// Both ticker times are below its duration of 1600, so they show two places within a single
// period. Mask 3 draws both layers.
const Drawing kDrawings[] = {
	{"lower_third", "lower_third.xml", 3, 0},
	{"ticker_early", "ticker.xml", 3, 300},
	{"ticker_late", "ticker.xml", 3, 1300},
	{"layers_static", "layers.xml", kVeilLayerStatic, 250},
	{"layers_dynamic", "layers.xml", kVeilLayerDynamic, 250},
	{"layers_both", "layers.xml", kVeilLayerStatic | kVeilLayerDynamic, 250},
};

// Pixels whose largest channel difference exceeds this count as
// different; a few may, where glyph edges fall differently.
constexpr int kChannelTolerance = 24;
// A 100 by 100 drawing may therefore have up to 50 differing pixels.
constexpr double kDifferentShare = 0.005;

// Compares the four bytes of each word separately, alpha included. 0xFF102030 against 0xFF102850
// differs by 8 and 32, so the result is 32, above the tolerance. The bytes become int before
// subtracting because an unsigned difference would wrap.
int channel_difference(uint32_t a, uint32_t b)
{
	int largest = 0;
	for (int shift = 0; shift < 32; shift += 8)
		largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
	return largest;
}

TEST(clVeilTemplates, DrawLikeTheirReferences)
{
	clFontManager fonts;
	clPathPictureProvider provider(kTitles.c_str());
	const std::string outFolder = zTestPath("Z_TEST_BINARY_DIR", "titles");
	std::filesystem::create_directories(outFolder);

	for (const Drawing& d : kDrawings) {
		SCOPED_TRACE(d.name);
		zRecord description;
		ASSERT_EQ(load(d.file, description), 0);
		clVeil veil(fonts, description);
		const int32_t width = description.AsInt32(kTovarWidth, 0);
		const int32_t height = description.AsInt32(kTovarHeight, 0);
		ASSERT_GT(width, 0);
		std::vector<uint32_t> pixels(size_t(width) * height);
		const zColor clear(0, 0, 0, 0);
		ASSERT_EQ(veil.BuildToBuffer(pixels.data(), zRect(0, 0, width - 1, height - 1), width * 4,
					  provider, d.mask, d.time, &clear),
			0);

		clPicture drawn;
		ASSERT_EQ(drawn.Create(width, height, width * 4, pixels.data()), 0);
		// Saved ahead of the reference checks, so the drawing is there to look at even when the
		// reference cannot be read.
		ASSERT_EQ(drawn.WriteToFile((outFolder + "/" + d.name + ".png").c_str(), 0), 0);

		clPicture reference;
		ASSERT_EQ(reference.ReadFromFile((kTitles + "/ref/" + d.name + ".png").c_str()), 0);
		ASSERT_EQ(reference.Width(), width);
		ASSERT_EQ(reference.Height(), height);
		uint32_t* expected = nullptr;
		uint32_t rowBytes = 0;
		ASSERT_EQ(reference.LockPixels(&expected, &rowBytes), 0);
		int64_t different = 0;
		// The drawn rows are packed at width words, while the reference has its own row length and
		// must be indexed by rowBytes / 4.
		for (int32_t y = 0; y < height; y++)
			for (int32_t x = 0; x < width; x++)
				if (channel_difference(pixels[size_t(y) * width + x],
						expected[size_t(y) * (rowBytes / 4) + x])
					> kChannelTolerance)
					different++;
		reference.UnlockPixels();
		EXPECT_LE(different, int64_t(kDifferentShare * width * height));
	}
}

TEST(clVeilTemplates, ReadFromXML)
{
	zRecord description;
	ASSERT_EQ(load("lower_third.xml", description), 0);
	clVeilRecord title(description);
	EXPECT_STREQ(title.DefaultPosition(""), "bottom");
	clVeilRecord::Text text;
	ASSERT_EQ(title.GetText(text, 2), 0);
	zVariable::TextBuffer buffer;
	EXPECT_STREQ(text.String("", &buffer), "Analyst, Engine Project");
	EXPECT_EQ(text.FontSize(0), 18);
	EXPECT_EQ(text.Color(zColor()), zColor(0xD0, 0xD8, 0xE8, 255));
	EXPECT_EQ(text.Rect(zRect()), zRect(24, 84, 540, 114));

	clFontManager fonts;
	clVeil veil(fonts, description);
	zRecord sameAgain;
	ASSERT_EQ(load("lower_third.xml", sameAgain), 0);
	EXPECT_TRUE(veil.CompareDescription(sameAgain));
	// The edit goes through to description but not to the veil, which holds its own copy; they
	// differ until SetDescription hands over the new state.
	text.SetString("Grace Hopper");
	EXPECT_FALSE(veil.CompareDescription(description));
	veil.SetDescription(description);
	EXPECT_TRUE(veil.CompareDescription(description));

	zRect extent;
	int64_t timescale = 0;
	int64_t duration = 0;
	zRecord ticker;
	ASSERT_EQ(load("ticker.xml", ticker), 0);
	clVeil tickerVeil(fonts, ticker);
	ASSERT_EQ(tickerVeil.LayerInfo(&extent, kVeilLayerDynamic, &timescale, &duration), 0);
	// The extent is inclusive: 2640 by 48 pixels.
	EXPECT_EQ(extent, zRect(0, 0, 2639, 47));
	EXPECT_EQ(timescale, 30);
	EXPECT_EQ(duration, 1600);
}

}  // namespace
