/*
 * Checks the scaler on 32-bit and '2vuy' pictures: exact filter values on short lines, uniform
 * pictures at many sizes, agreement between the two formats, the scratch buffer used when no
 * destination is given, and refusal of bad sizes. Every test runs for each entry of
 * kConverterKinds with the same expected values. The '2vuy' comparison relies on ScaleRGB as its
 * reference, so the line cases, which pin ScaleRGB to worked numbers, are the ones to look at
 * first when both fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "roPixelTestImages.h"
#include "roErrors.h"
#include "zErrors.h"

namespace {

// Alpha gets the value too, so one word comparison checks that all four channels are filtered
// alike.
uint32_t Grey(uint32_t v)
{
	return Argb(v, v, v, v);
}

// One line of pixels scaled along its length, laid out as a row or as a
// column, so that each pass of the scaler is seen on its own.
struct LineCase {
	const char* what;
	std::vector<uint8_t> values;
	int32_t length;
	std::vector<uint8_t> expected;
};

const LineCase kLineCases[] = {
	// Pixel centres line up and the edges repeat outwards.
	{ "enlarging interpolates", { 0, 200 }, 4, { 0, 50, 150, 200 } },
	// Every source pixel counts: a tent of two pixels each side.
	{ "halving averages", { 0, 100, 200, 100 }, 2, { 63, 138 } },
	{ "two into one", { 0, 255 }, 1, { 128 } },
	{ "same length copies", { 9, 8, 7 }, 3, { 9, 8, 7 } },
};

TEST(roPixelScale, ScaleRGBFiltersEachDirection)
{
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const LineCase& c : kLineCases) {
			for (bool vertical : { false, true }) {
				SCOPED_TRACE(std::string(kind.name) + ": " + c.what + (vertical ? ", column" : ", row"));
				const int32_t n = int32_t(c.values.size());
				// As a column the picture is one pixel wide with 4 bytes a row, so only the
				// vertical pass has anything to do; as a row, only the horizontal one.
				TestImage source(vertical ? 1 : n, vertical ? n : 1, vertical ? 4 : 4 * n);
				TestImage destination(vertical ? 1 : c.length, vertical ? c.length : 1,
					vertical ? 4 : 4 * c.length);
				for (int32_t i = 0; i < n; ++i)
					source.SetWord(vertical ? 0 : i, vertical ? i : 0, Grey(c.values[i]));
				ASSERT_EQ(converter->ScaleRGB(source.data(), source.width, source.height,
					source.rowBytes, destination.data(), destination.width, destination.height,
					destination.rowBytes), 0);
				for (int32_t i = 0; i < c.length; ++i)
					EXPECT_EQ(destination.Word(vertical ? 0 : i, vertical ? i : 0), Grey(c.expected[i]))
						<< "pixel " << i;
			}
		}
	}
}

struct SizeCase {
	int32_t width;
	int32_t height;
	int32_t toWidth;
	int32_t toHeight;
};

// Covers equal size, reduction, enlargement by different factors in each direction, odd sizes, a
// single pixel on either side, and a change of height alone. None is an exact halving of both
// sides, which the vector converter's Scale2vuy answers by dropping pixels instead of filtering.
const SizeCase kSizeCases[] = {
	{ 64, 48, 64, 48 },
	{ 384, 216, 256, 144 },
	{ 144, 96, 384, 216 },
	{ 33, 17, 7, 5 },
	{ 5, 3, 31, 9 },
	{ 1, 1, 9, 4 },
	{ 640, 480, 1, 1 },
	{ 2, 2, 2, 300 },
};

TEST(roPixelScale, UniformPicturesStayUniform)
{
	// The four channels differ, so a swap shows, and none equals 0xEE, so a leftover marker byte
	// can only mean an unwritten one.
	const uint32_t colour = Argb(200, 17, 128, 254);
	// Both lumas must be equal: neighbouring lumas mix when scaled, so two different ones would
	// not stay uniform.
	const uint32_t colour2vuy = Word2vuy(90, 201, 240, 201);
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const SizeCase& c : kSizeCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + std::to_string(c.width) + "x"
				+ std::to_string(c.height) + " to " + std::to_string(c.toWidth) + "x"
				+ std::to_string(c.toHeight));
			TestImage source(c.width, c.height, 4 * c.width + 12);
			source.FillWords(colour);
			TestImage destination(c.toWidth, c.toHeight, 4 * c.toWidth, 0xEE);
			ASSERT_EQ(converter->ScaleRGB(source.data(), c.width, c.height, source.rowBytes,
				destination.data(), c.toWidth, c.toHeight, destination.rowBytes), 0);
			EXPECT_EQ(std::count(destination.bytes.begin(), destination.bytes.end(), 0xEE), 0);
			for (int32_t y = 0; y < c.toHeight; ++y)
				for (int32_t x = 0; x < c.toWidth; ++x)
					ASSERT_EQ(destination.Word(x, y), colour) << x << "," << y;

			// A '2vuy' picture needs at least one pair on each side, so one-pixel widths are left
			// to the refusal test.
			if (c.width < 2 || c.toWidth < 2)
				continue;
			source.FillWords(colour2vuy);
			// One spare word follows the last pair in each row. A width of 31 gives 15 pairs, and
			// word 15 must keep its marker.
			TestImage packed(c.toWidth, c.toHeight, 4 * (c.toWidth / 2) + 4, 0xEE);
			ASSERT_EQ(converter->Scale2vuy(source.data(), c.width, c.height, source.rowBytes,
				packed.data(), c.toWidth, c.toHeight, packed.rowBytes), 0);
			for (int32_t y = 0; y < c.toHeight; ++y) {
				for (int32_t j = 0; j < c.toWidth / 2; ++j)
					ASSERT_EQ(packed.Word(j, y), colour2vuy) << j << "," << y;
				EXPECT_EQ(packed.Word(c.toWidth / 2, y), 0xEEEEEEEEu) << "past the last pair";
			}
		}
	}
}

// Scale2vuy scales its Y, Cr and Cb planes with the filter ScaleRGB uses on
// each channel, so a '2vuy' picture and 32-bit pictures carrying its planes
// must come out alike.
TEST(roPixelScale, Scale2vuyScalesEachPlaneLikeAChannel)
{
	// The fixed seed makes the same pictures on every run, so a failure can be repeated.
	std::mt19937 random(11);
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const SizeCase& c : kSizeCases) {
			if (c.width < 2 || c.toWidth < 2)
				continue;
			SCOPED_TRACE(std::string(kind.name) + ": " + std::to_string(c.width) + " to "
				+ std::to_string(c.toWidth));
			// An odd last pixel is dropped: 33 pixels wide means 16 pairs.
			const int32_t pairs = c.width / 2, toPairs = c.toWidth / 2;
			TestImage packed(c.width, c.height, 4 * pairs);
			packed.Randomise(random);
			// Luma has one sample per pixel and chroma one per pair, so they are scaled as two
			// pictures, the second half as wide.
			TestImage luma(2 * pairs, c.height, 8 * pairs), chroma(pairs, c.height, 4 * pairs);
			for (int32_t y = 0; y < c.height; ++y) {
				for (int32_t j = 0; j < pairs; ++j) {
					// The bytes of a word are Cb, Y, Cr, Y in memory. Luma travels in the lowest
					// channel; Cb and Cr share one pixel, in the lowest and the next channel, and
					// are taken out again by the same shifts below.
					const uint8_t* word = packed.row(y) + 4 * j;
					luma.SetWord(2 * j, y, Argb(0, 0, 0, word[1]));
					luma.SetWord(2 * j + 1, y, Argb(0, 0, 0, word[3]));
					chroma.SetWord(j, y, Argb(0, 0, word[2], word[0]));
				}
			}
			TestImage scaled(c.toWidth, c.toHeight, 4 * toPairs);
			TestImage scaledLuma(2 * toPairs, c.toHeight, 8 * toPairs);
			TestImage scaledChroma(toPairs, c.toHeight, 4 * toPairs);
			ASSERT_EQ(converter->Scale2vuy(packed.data(), c.width, c.height, packed.rowBytes,
				scaled.data(), c.toWidth, c.toHeight, scaled.rowBytes), 0);
			ASSERT_EQ(converter->ScaleRGB(luma.data(), luma.width, c.height, luma.rowBytes,
				scaledLuma.data(), scaledLuma.width, c.toHeight, scaledLuma.rowBytes), 0);
			ASSERT_EQ(converter->ScaleRGB(chroma.data(), chroma.width, c.height, chroma.rowBytes,
				scaledChroma.data(), toPairs, c.toHeight, scaledChroma.rowBytes), 0);
			for (int32_t y = 0; y < c.toHeight; ++y) {
				for (int32_t j = 0; j < toPairs; ++j) {
					const uint32_t expected = Word2vuy(scaledChroma.Word(j, y) & 0xFF,
						scaledLuma.Word(2 * j, y) & 0xFF, (scaledChroma.Word(j, y) >> 8) & 0xFF,
						scaledLuma.Word(2 * j + 1, y) & 0xFF);
					ASSERT_EQ(scaled.Word(j, y), expected) << j << "," << y;
				}
			}
		}
	}
}

// With a null destination ScaleRGB writes to a buffer the converter owns, which does not exist
// until the first such call. The caller fetches it with GetScratchBuffer, and must do so again
// after a size change, since the buffer may have moved.
TEST(roPixelScale, NoDestinationScalesIntoTheScratchBuffer)
{
	for (const ConverterKind& kind : kConverterKinds) {
		SCOPED_TRACE(kind.name);
		auto converter = kind.make();
		EXPECT_EQ(converter->GetScratchBuffer(), nullptr);
		TestImage source(6, 4, 24);
		source.FillWords(Grey(77));
		ASSERT_EQ(converter->ScaleRGB(source.data(), 6, 4, 24, nullptr, 3, 2, 12), 0);
		ASSERT_NE(converter->GetScratchBuffer(), nullptr);
		const uint32_t* scratch = static_cast<const uint32_t*>(converter->GetScratchBuffer());
		EXPECT_TRUE(std::all_of(scratch, scratch + 6, [](uint32_t w) { return w == Grey(77); }));

		// Another size makes the buffer again, large enough for the new picture.
		source.FillWords(Grey(200));
		ASSERT_EQ(converter->ScaleRGB(source.data(), 6, 4, 24, nullptr, 12, 9, 52), 0);
		scratch = static_cast<const uint32_t*>(converter->GetScratchBuffer());
		// The 52 row bytes are 13 words, one more than the 12 pixels, so rows are 13 apart and the
		// last word of each is not checked.
		for (int32_t y = 0; y < 9; ++y)
			for (int32_t x = 0; x < 12; ++x)
				ASSERT_EQ(scratch[y * 13 + x], Grey(200));

		// A buffer that cannot be had is reported; the last picture stays.
		EXPECT_EQ(converter->ScaleRGB(source.data(), 6, 4, 24, nullptr, 12, 9, 1 << 30),
			roerr_pixels_no_memory);
		// The refused call asked for 9 rows of 2^30 bytes. The old buffer must be neither freed
		// nor overwritten before the new one is secured, so pointer and pixels are both compared.
		EXPECT_EQ(converter->GetScratchBuffer(), scratch);
		EXPECT_EQ(scratch[0], Grey(200));
	}
}

TEST(roPixelScale, ScaleRGB2xDoublesBothSides)
{
	for (const ConverterKind& kind : kConverterKinds) {
		SCOPED_TRACE(kind.name);
		auto converter = kind.make();
		TestImage source(2, 1, 8);
		source.SetWord(0, 0, Grey(0));
		source.SetWord(1, 0, Grey(200));
		TestImage destination(4, 2, 16, 0xEE);
		// No destination size is passed: it follows from the source as 4 by 2. The values match
		// the enlarging line case, and both rows are equal because the source has just one.
		ASSERT_EQ(converter->ScaleRGB2x(source.data(), 2, 1, 8, destination.data(), 16), 0);
		for (int32_t y = 0; y < 2; ++y) {
			EXPECT_EQ(destination.Word(0, y), Grey(0));
			EXPECT_EQ(destination.Word(1, y), Grey(50));
			EXPECT_EQ(destination.Word(2, y), Grey(150));
			EXPECT_EQ(destination.Word(3, y), Grey(200));
		}
	}
}

struct RefusedScaleCase {
	const char* what;
	bool rgbOnly;  // a '2vuy' row of the same width needs half the bytes
	bool noSource;
	int32_t width, height, rowBytes;
	int32_t toWidth, toHeight, toRowBytes;
};

// The short rows sit right at the limit. Four 32-bit pixels need 16 bytes, so 15 fails, while four
// '2vuy' pixels need 8, so 7 fails for both formats. INT32_MAX pixels need more bytes than int32_t
// can hold; cut to 32 bits the product is -4, which would seem to fit.
const RefusedScaleCase kRefusedScaleCases[] = {
	{ "no source", false, true, 4, 4, 16, 2, 2, 8 },
	{ "zero width", false, false, 0, 4, 16, 2, 2, 8 },
	{ "zero destination height", false, false, 4, 4, 16, 2, 0, 8 },
	{ "negative width", false, false, -4, 4, 16, 2, 2, 8 },
	{ "negative destination width", false, false, 4, 4, 16, -2, 2, 8 },
	{ "source rows one byte short", true, false, 4, 4, 15, 2, 2, 8 },
	{ "destination rows one byte short", true, false, 4, 4, 16, 2, 2, 7 },
	{ "source rows too short", false, false, 4, 4, 7, 2, 2, 8 },
	{ "destination rows too short", false, false, 4, 4, 16, 2, 2, 3 },
	{ "zero row bytes", false, false, 4, 4, 0, 2, 2, 8 },
	{ "negative row bytes", false, false, 4, 4, -16, 2, 2, 8 },
	{ "too wide to allocate for", false, false, 4, 4, 16, roPixelConverter::kMaxScaleDimension + 2, 1, 8 },
	{ "widths that overflow", false, false, 4, 4, 16, INT32_MAX, 1, INT32_MAX },
};

TEST(roPixelScale, BadSizesAreRefused)
{
	TestImage source(4, 4, 16, 0x33);
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const RefusedScaleCase& c : kRefusedScaleCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			TestImage destination(2, 2, 8, 0xEE);
			const void* from = c.noSource ? nullptr : source.data();
			EXPECT_EQ(converter->ScaleRGB(from, c.width, c.height, c.rowBytes, destination.data(),
				c.toWidth, c.toHeight, c.toRowBytes), zerr_bad_argument);
			// The cases marked rgbOnly have enough bytes for '2vuy', so Scale2vuy would not refuse
			// them.
			if (!c.rgbOnly) {
				EXPECT_EQ(converter->Scale2vuy(from, c.width, c.height, c.rowBytes,
					destination.data(), c.toWidth, c.toHeight, c.toRowBytes), zerr_bad_argument);
			}
			EXPECT_EQ(std::count(destination.bytes.begin(), destination.bytes.end(), 0xEE), 16);
		}
		// The rows are long enough here, so the width of 1 alone causes the refusal. The source
		// can double as the destination because a refused call writes nothing.
		EXPECT_EQ(converter->Scale2vuy(source.data(), 1, 4, 16, source.data(), 2, 2, 8),
			zerr_bad_argument) << "a '2vuy' row needs a pair";
		// Twice INT32_MAX does not fit in int32_t, so the doubled size must be ruled out before it
		// is used.
		EXPECT_EQ(converter->ScaleRGB2x(source.data(), INT32_MAX, 1, 16, nullptr, 16),
			zerr_bad_argument);
	}
}

}  // namespace
