/*
 * Checks the converter's blending, chroma averaging, planar, fill, copy and Convert calls on small
 * pictures whose expected bytes are written out by hand. All tests but the last loop over
 * kConverterKinds and make a converter for each kind, so every implementation has to give
 * identical bytes, not merely close ones. The last test builds its own list, because there the
 * expected result depends on whether the converter can scale. Destinations are usually larger than
 * the area written or filled with a marker value, so that writes outside it are caught too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "roPixelTestImages.h"
#include "roErrors.h"
#include "zErrors.h"

namespace {

// Seven pairs a row: the vector loops take whole steps and leave a remainder.
constexpr int32_t kPairs = 7;

// One pair of 32-bit pixels blended onto one '2vuy' word. The word has a luma for each pixel but a
// single Cb and Cr, so the two alphas act separately on luma and together on chroma.
struct BlendPairCase {
	const char* what;
	uint32_t first;   // 32-bit pixels of the pair
	uint32_t second;
	uint32_t before;  // the '2vuy' word underneath
	uint32_t after;
};

// Results are truncated, not rounded. Half white over black moves luma 128/255 of the way from 16
// to just under 235, about 125.9, and gives 125. For red beside blue, Cb is (90 + 240) / 2 = 165,
// while each pixel keeps its own luma, 81 and 40. In the mean alpha case the chroma weight is (255
// + 64) / 2 / 255, about 0.63, but the second luma uses 64/255 and moves only from 90 to 103.
const BlendPairCase kBlendPairCases[] = {
	{ "opaque white (234.99986 truncates)", Argb(255, 255, 255, 255), Argb(255, 255, 255, 255),
		Word2vuy(1, 2, 3, 4), Word2vuy(128, 234, 128, 234) },
	{ "opaque black", Argb(255, 0, 0, 0), Argb(255, 0, 0, 0), Word2vuy(200, 200, 200, 200),
		Word2vuy(128, 16, 128, 16) },
	{ "opaque red", Argb(255, 255, 0, 0), Argb(255, 255, 0, 0), 0, Word2vuy(90, 81, 240, 81) },
	{ "opaque blue", Argb(255, 0, 0, 255), Argb(255, 0, 0, 255), 0, Word2vuy(240, 40, 109, 40) },
	{ "transparent leaves the word", Argb(0, 255, 0, 0), Argb(0, 0, 0, 255),
		Word2vuy(11, 22, 33, 44), Word2vuy(11, 22, 33, 44) },
	{ "half white over black", Argb(128, 255, 255, 255), Argb(128, 255, 255, 255),
		Word2vuy(128, 16, 128, 16), Word2vuy(128, 125, 128, 125) },
	{ "luma follows each pixel's alpha", Argb(255, 255, 255, 255), Argb(0, 255, 255, 255),
		Word2vuy(128, 16, 128, 16), Word2vuy(128, 234, 128, 16) },
	{ "chroma is the pair's average", Argb(255, 255, 0, 0), Argb(255, 0, 0, 255), 0,
		Word2vuy(165, 81, 174, 40) },
	{ "chroma weighted by the mean alpha", Argb(255, 0, 255, 0), Argb(64, 0, 255, 0),
		Word2vuy(60, 70, 80, 90), Word2vuy(56, 144, 51, 103) },
	// Y is 166.999995: rounded to single precision before truncation.
	{ "luma rounded to float first", Argb(255, 3, 251, 242), Argb(255, 3, 251, 242), 0,
		Word2vuy(160, 167, 19, 167) },
	// Cr 168.5 - 4e-6 only once the first pixel's Cr is in single precision.
	{ "first pixel's chroma rounded before the average", Argb(255, 250, 3, 181),
		Argb(255, 112, 151, 104), 0, Word2vuy(141, 99, 168, 131) },
};

TEST(roPixelConverter, RGBAToYUVBlendsPairs)
{
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const BlendPairCase& c : kBlendPairCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			TestImage source(2 * kPairs, 2, 8 * kPairs);
			// A '2vuy' word covers two pixels, so 14 pixels take 28 bytes here against 56 in the
			// source.
			TestImage destination(2 * kPairs, 2, 4 * kPairs);
			for (int32_t y = 0; y < 2; ++y) {
				for (int32_t j = 0; j < kPairs; ++j) {
					source.SetWord(2 * j, y, c.first);
					source.SetWord(2 * j + 1, y, c.second);
					destination.SetWord(j, y, c.before);
				}
			}
			// The rectangle's far corner is inclusive: 13 and 1 are the last column and row of a
			// 14 by 2 picture.
			ASSERT_EQ(converter->RGBAToYUV(source.data(), source.rowBytes, 2 * kPairs, 2,
				zRect(0, 0, 2 * kPairs - 1, 1), destination.data(), destination.rowBytes,
				2 * kPairs, 2, zPoint(0, 0)), 0);
			for (int32_t y = 0; y < 2; ++y)
				for (int32_t j = 0; j < kPairs; ++j)
					EXPECT_EQ(destination.Word(j, y), c.after) << "word " << j << " row " << y;
		}
	}
}

// Five pixels make two whole pairs. The fifth has no partner to share chroma with, so the third
// destination word must stay black even though the rectangle includes that pixel and the
// destination has room for it.
TEST(roPixelConverter, RGBAToYUVLeavesAnOddLastPixel)
{
	for (const ConverterKind& kind : kConverterKinds) {
		SCOPED_TRACE(kind.name);
		auto converter = kind.make();
		TestImage source(5, 1, 20);
		source.FillWords(Argb(255, 255, 255, 255));
		TestImage destination(6, 1, 12);
		destination.FillWords(Word2vuy(128, 16, 128, 16));
		ASSERT_EQ(converter->RGBAToYUV(source.data(), 20, 5, 1, zRect(0, 0, 4, 0),
			destination.data(), 12, 6, 1, zPoint(0, 0)), 0);
		EXPECT_EQ(destination.Word(0, 0), Word2vuy(128, 234, 128, 234));
		EXPECT_EQ(destination.Word(1, 0), Word2vuy(128, 234, 128, 234));
		EXPECT_EQ(destination.Word(2, 0), Word2vuy(128, 16, 128, 16));
	}
}

struct BlendArgbCase {
	const char* what;
	uint32_t source;
	uint32_t before;
	uint32_t after;
};

// The destination's alpha has no part in the mix and comes out as 255 in every case, even under a
// fully transparent source. The last case shows the truncation: 200 + (100 - 200) * 128 / 255 is
// about 149.8 and is stored as 149.
const BlendArgbCase kBlendArgbCases[] = {
	{ "transparent keeps colour, alpha becomes opaque", Argb(0, 255, 255, 255),
		Argb(40, 10, 20, 30), Argb(255, 10, 20, 30) },
	{ "opaque replaces", Argb(255, 200, 100, 50), Argb(7, 1, 2, 3), Argb(255, 200, 100, 50) },
	{ "half of white over black", Argb(128, 255, 255, 255), Argb(255, 0, 0, 0),
		Argb(255, 128, 128, 128) },
	{ "half, truncated", Argb(128, 100, 100, 100), Argb(0, 200, 200, 200),
		Argb(255, 149, 149, 149) },
};

TEST(roPixelConverter, BlendARGBMixesByAlpha)
{
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const BlendArgbCase& c : kBlendArgbCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			TestImage source(3, 2, 12);
			source.FillWords(c.source);
			TestImage destination(4, 3, 16);
			destination.FillWords(c.before);
			// Placing 3 by 2 pixels at (1, 1) in a 4 by 3 picture fills it to the right and bottom
			// edges and leaves row 0 and column 0 to prove that nothing else is touched.
			ASSERT_EQ(converter->BlendARGB(source.data(), 12, 3, 2, zRect(0, 0, 2, 1),
				destination.data(), 16, 4, 3, zPoint(1, 1)), 0);
			for (int32_t y = 0; y < 3; ++y)
				for (int32_t x = 0; x < 4; ++x)
					EXPECT_EQ(destination.Word(x, y), x >= 1 && y >= 1 ? c.after : c.before)
						<< x << "," << y;
		}
	}
}

// Every destination row is written: the last repeats the one before it.
// Flipped, the source is read from its last row upwards.
TEST(roPixelConverter, AverageChromaAveragesNeighbouringRows)
{
	// 21 units (42 bytes) a row: more than two vector steps and a rest.
	constexpr int32_t kUnits = 21;
	// Even and odd bytes of a row hold different values, so an average taken across neighbouring
	// bytes instead of neighbouring rows would show.
	const uint8_t rowValues[3][2] = { { 255, 3 }, { 0, 4 }, { 201, 200 } };
	struct OrderCase {
		roRowOrder order;
		uint8_t averages[3][2];
	};
	// Averages round down: (255 + 0) / 2 is 127 and (3 + 4) / 2 is 3, then (0 + 201) / 2 is 100
	// and (4 + 200) / 2 is 102. Flipped, the first output row comes from source rows 2 and 1, so
	// the two averages change places and the repeated last row is 127 and 3.
	const OrderCase kOrders[] = {
		{ roRowOrder::kSame, { { 127, 3 }, { 100, 102 }, { 100, 102 } } },
		{ roRowOrder::kFlipped, { { 100, 102 }, { 127, 3 }, { 127, 3 } } },
	};
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		TestImage source(kUnits, 3, 2 * kUnits + 6);
		for (int32_t y = 0; y < 3; ++y)
			for (int32_t i = 0; i < 2 * kUnits; ++i)
				source.row(y)[i] = rowValues[y][i % 2];
		for (const OrderCase& c : kOrders) {
			SCOPED_TRACE(std::string(kind.name) + (c.order == roRowOrder::kSame ? "" : ", flipped"));
			TestImage destination(kUnits, 3, 2 * kUnits + 2, 0x5A);
			ASSERT_EQ(converter->AverageChroma(source.data(), destination.data(), kUnits, 3,
				source.rowBytes, destination.rowBytes, c.order), 0);
			for (int32_t y = 0; y < 3; ++y) {
				// Runs over the whole row, so the two padding bytes after the 42 written ones must
				// still be 0x5A.
				for (int32_t i = 0; i < destination.rowBytes; ++i) {
					EXPECT_EQ(destination.row(y)[i], i < 2 * kUnits ? c.averages[y][i % 2] : 0x5A)
						<< "row " << y << " byte " << i;
				}
			}
		}

		// A single row has no neighbour to average with: the call succeeds and writes nothing.
		TestImage untouched(kUnits, 1, 2 * kUnits, 0x5A);
		ASSERT_EQ(converter->AverageChroma(source.data(), untouched.data(), kUnits, 1,
			source.rowBytes, untouched.rowBytes, roRowOrder::kSame), 0);
		EXPECT_EQ(std::count(untouched.bytes.begin(), untouched.bytes.end(), 0x5A),
			ptrdiff_t(untouched.bytes.size()));
	}
}

TEST(roPixelConverter, PlanarSplitsAndPacksPairs)
{
	// 19 pixels: nine whole pairs (a vector step and a rest), one left over.
	constexpr int32_t kWidth = 19;
	for (const ConverterKind& kind : kConverterKinds) {
		SCOPED_TRACE(kind.name);
		auto converter = kind.make();
		TestImage packed(kWidth, 2, 4 * (kWidth / 2) + 4);
		// Luma counts up from 100 to 117 along the row, so swapped samples show; Cr also depends
		// on y, so reading the wrong row shows as well.
		for (int32_t y = 0; y < 2; ++y)
			for (int32_t j = 0; j < kWidth / 2; ++j)
				packed.SetWord(j, y, Word2vuy(10 + j, 100 + 2 * j, 50 + j + y, 101 + 2 * j));
		// The three planes have different row bytes, 20, 10 and 9, so mixing them up in the call
		// would misplace samples. Note the argument order in both directions: Y, then Cr, then Cb.
		TestImage yPlane(kWidth, 2, 20, 0xEE), crPlane(9, 2, 10, 0xEE), cbPlane(9, 2, 9, 0xEE);
		ASSERT_EQ(converter->YUV422ToPlanar(packed.data(), kWidth, 2, packed.rowBytes,
			yPlane.data(), crPlane.data(), cbPlane.data(), 20, 10, 9), 0);
		for (int32_t y = 0; y < 2; ++y) {
			for (int32_t j = 0; j < 9; ++j) {
				EXPECT_EQ(cbPlane.row(y)[j], 10 + j);
				EXPECT_EQ(crPlane.row(y)[j], 50 + j + y);
				EXPECT_EQ(yPlane.row(y)[2 * j], 100 + 2 * j);
				EXPECT_EQ(yPlane.row(y)[2 * j + 1], 101 + 2 * j);
			}
			EXPECT_EQ(yPlane.row(y)[18], 0xEE) << "the unpaired pixel";
			EXPECT_EQ(crPlane.row(y)[9], 0xEE) << "padding";
		}

		// Packing from the planes just split must restore the nine words. The spare tenth word has
		// to keep its marker, although the 19th pixel would fall in it.
		TestImage repacked(kWidth, 2, packed.rowBytes, 0xEE);
		ASSERT_EQ(converter->PlanarToYUV422(yPlane.data(), crPlane.data(), cbPlane.data(), 20, 10,
			9, repacked.data(), kWidth, 2, repacked.rowBytes), 0);
		for (int32_t y = 0; y < 2; ++y) {
			for (int32_t j = 0; j < 9; ++j)
				EXPECT_EQ(repacked.Word(j, y), packed.Word(j, y));
			EXPECT_EQ(repacked.Word(9, y), 0xEEEEEEEEu) << "past the last pair";
		}
	}
}

// The capture's blue pre-fill gives its patterns as bytes in memory order;
// whatever the converter, those bytes land in every word of the rectangle.
TEST(roPixelConverter, FillRectWritesTheCallersBytesInsideTheRows)
{
	struct PatternCase {
		const char* what;
		uint8_t bytes[4];
	};
	const PatternCase kPatterns[] = {
		{ "2vuy blue: Cb, Y, Cr, Y", { 224, 37, 112, 37 } },
		{ "yuvs blue: Y, Cb, Y, Cr", { 37, 224, 37, 112 } },
		{ "32-bit blue: A, R, G, B", { 255, 0, 0, 220 } },
	};
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const PatternCase& c : kPatterns) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			TestImage image(5, 3, 24, 0x11);
			uint32_t word;
			// Copying the bytes, rather than building the word with shifts, keeps their memory
			// order on any byte order.
			std::memcpy(&word, c.bytes, sizeof word);
			// Starts 4 bytes into row 1 and covers 3 words in 2 rows, that is bytes 4 to 15 of 24.
			// The start is a multiple of 4, so i % 4 below still picks the right pattern byte.
			ASSERT_EQ(converter->FillRect(image.row(1) + 4, 3, 2, image.rowBytes, word), 0);
			for (int32_t y = 0; y < 3; ++y) {
				for (int32_t i = 0; i < image.rowBytes; ++i) {
					const bool filled = y >= 1 && i >= 4 && i < 16;
					EXPECT_EQ(image.row(y)[i], filled ? c.bytes[i % 4] : 0x11) << i << "," << y;
				}
			}
		}
	}
}

TEST(roPixelConverter, CopyRowsFlippedCopiesRowsInEitherOrder)
{
	// Each row has 12 bytes of pixels and 4 of padding, and all 64 bytes differ, so any misplaced
	// byte is noticed.
	TestImage source(3, 4, 16);
	for (int32_t i = 0; i < int32_t(source.bytes.size()); ++i)
		source.bytes[i] = uint8_t(i);
	struct Case {
		const char* what;
		roRowOrder order;
		int32_t destinationRowBytes;
	};
	const Case cases[] = {
		{ "same row bytes: one block, padding too", roRowOrder::kSame, 16 },
		{ "wider rows", roRowOrder::kSame, 20 },
		{ "flipped", roRowOrder::kFlipped, 16 },
	};
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			TestImage destination(3, 4, c.destinationRowBytes, 0xEE);
			ASSERT_EQ(converter->CopyRowsFlipped(source.data(), 16, 4, 4, 3, destination.data(),
				c.destinationRowBytes, c.order), 0);
			// Only unflipped rows with equal row bytes are copied as one block, which carries the
			// padding along. In the other two cases 12 bytes a row are copied and the
			// destination's own padding survives.
			const bool wholeBlock = c.order == roRowOrder::kSame && c.destinationRowBytes == 16;
			for (int32_t y = 0; y < 4; ++y) {
				const int32_t from = c.order == roRowOrder::kFlipped ? 3 - y : y;
				for (int32_t i = 0; i < c.destinationRowBytes; ++i) {
					const bool copied = i < 12 || wholeBlock;
					EXPECT_EQ(destination.row(y)[i], copied ? source.row(from)[i] : 0xEE)
						<< "row " << y << " byte " << i;
				}
			}
		}
	}
}

struct ConvertCase {
	const char* what;
	uint32_t from;
	uint32_t to;
	int32_t plainResult;  // the scaling converters
	int32_t baseResult;   // the base, which has no scaling
};

// Two kinds of refusal are kept apart: zerr_not_implemented where a conversion is known but this
// converter lacks the routine, and roerr_pixels_no_conversion for pairs of formats that have none.
// Only the same-format pairs give different results for the base and the scaling converters.
const ConvertCase kConvertCases[] = {
	{ "rgb to rgb scales", 'rgb ', 'rgb ', 0, zerr_not_implemented },
	{ "2vuy to 2vuy scales", '2vuy', '2vuy', 0, zerr_not_implemented },
	{ "2vuy to rgb needs YUV422ToRGB", '2vuy', 'rgb ', zerr_not_implemented, zerr_not_implemented },
	{ "rgb to 2vuy", 'rgb ', '2vuy', roerr_pixels_no_conversion, roerr_pixels_no_conversion },
	{ "planar source", 'YV12', 'rgb ', roerr_pixels_no_conversion, roerr_pixels_no_conversion },
	{ "rgb into a planar frame", 'rgb ', 'YV12', roerr_pixels_no_conversion, roerr_pixels_no_conversion },
	{ "2vuy into a planar frame", '2vuy', 'YV12', roerr_pixels_no_conversion, roerr_pixels_no_conversion },
};

TEST(roPixelConverter, ConvertDependsOnBothColourSpaces)
{
	struct Kind {
		const char* name;
		std::unique_ptr<roPixelConverter> converter;
		bool scales;
	};
	// The converter from Create() is held to the same results as the plain one, so choosing the
	// vector version must not change which conversions are accepted.
	Kind kinds[] = {
		{ "base", std::make_unique<roPixelConverter>(), false },
		{ "plain", std::make_unique<roPixelConverterVImage>(), true },
		{ "created", roPixelConverter::Create(), true },
	};
	for (Kind& kind : kinds) {
		for (const ConvertCase& c : kConvertCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			TestImage source(8, 4, 32);
			source.FillWords(Argb(255, 90, 60, 30));
			TestImage destination(4, 2, 16, 0xEE);
			// The row bytes suit 32-bit pixels and exceed what '2vuy' needs, so no case is refused
			// for short rows.
			const roPixelFormat from{ 8, 4, c.from, 32 };
			const roPixelFormat to{ 4, 2, c.to, 16 };
			const int32_t result = kind.converter->Convert(source.data(), from, destination.data(), to);
			EXPECT_EQ(result, kind.scales ? c.plainResult : c.baseResult);
			const bool untouched = std::count(destination.bytes.begin(), destination.bytes.end(), 0xEE)
				== ptrdiff_t(destination.bytes.size());
			// Works both ways: a refusal must leave every destination byte alone, and a success
			// must have changed something.
			EXPECT_EQ(untouched, result != 0);
		}
	}
	EXPECT_TRUE(roPixelConverter::Create()->IsVectorized());
	EXPECT_FALSE(roPixelConverterVImage().IsVectorized());
}

}  // namespace
