/*
 * Holds the pixel converters to their clipping and argument checks, running the same tables
 * through each converter in kConverterKinds. The clip tests draw one rectangle into a freshly
 * filled destination and compare all of it with SourceOf, a slow per-pixel reference in 64-bit
 * arithmetic. BlendARGB is checked pixel by pixel and RGBAToYUV by words of two pixels, since it
 * writes whole pairs. The last test passes arguments that do not fit the buffers and expects an
 * error with the destination untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "roPixelTestImages.h"
#include "zErrors.h"

// Rectangles reach BlendARGB and RGBAToYUV from a network peer (the
// presenter's screen updates): whatever they say, only pixels inside both
// pictures may be touched. The pictures are allocated to their exact size,
// so under AddressSanitizer a stray byte fails the test outright.

namespace {

// The odd source width forces a leftover pixel in the pair tests. The destination width has to
// stay even, because its YUV rows are read as 14 / 2 = 7 whole words.
constexpr int32_t kSourceWidth = 9, kSourceHeight = 6;
constexpr int32_t kDestinationWidth = 14, kDestinationHeight = 8;

// The right and bottom of rect are inclusive, so 0, 0, 8, 5 is the whole 9 x 6 source. The point
// is where the rectangle's left top corner goes, even if that corner lies outside the source.
struct ClipCase {
	const char* what;
	zRect rect;
	zPoint point;
};

// Clipping must not pull pixels towards the point. For the rectangle from -5, -2 placed at 3, 1,
// source pixel 0, 0 lands at 8, 3, and columns 8 to 11 of rows 3 to 5 are written. The rows with
// INT32 limits make 32-bit sums and differences overflow. An inverted rectangle is empty, and
// copying nothing still counts as success.
const ClipCase kClipCases[] = {
	{ "inside both", zRect(1, 1, 4, 3), zPoint(2, 2) },
	{ "whole source at the origin", zRect(0, 0, 8, 5), zPoint(0, 0) },
	{ "starts left of and above the source", zRect(-5, -2, 3, 2), zPoint(3, 1) },
	{ "runs past the source", zRect(5, 4, 100, 100), zPoint(0, 0) },
	{ "placed before the destination", zRect(0, 0, 8, 5), zPoint(-3, -2) },
	{ "hangs over the destination's far corner", zRect(0, 0, 8, 5), zPoint(10, 5) },
	{ "placed just beyond the destination", zRect(0, 0, 8, 5), zPoint(kDestinationWidth, 0) },
	{ "placed just below the destination", zRect(0, 0, 8, 5), zPoint(0, kDestinationHeight) },
	{ "entirely outside the source", zRect(20, 20, 30, 30), zPoint(0, 0) },
	{ "the whole plane", zRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), zPoint(0, 0) },
	{ "the whole plane, placed far off", zRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
		zPoint(INT32_MIN, INT32_MAX) },
	{ "largest point", zRect(0, 0, 3, 3), zPoint(INT32_MAX, INT32_MAX) },
	{ "smallest point", zRect(0, 0, 3, 3), zPoint(INT32_MIN, INT32_MIN) },
	{ "edges at the extremes", zRect(INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MIN + 1),
		zPoint(INT32_MIN, 0) },
	{ "inverted", zRect(5, 5, 1, 1), zPoint(0, 0) },
	{ "odd column", zRect(0, 0, 3, 1), zPoint(3, 0) },
	{ "odd column after clipping", zRect(-3, 0, 4, 1), zPoint(0, 0) },
};

// Where source pixel (x, y) of a clipped copy would land, if it is inside
// both pictures and the rectangle: the reference the routines are held to.
bool SourceOf(const ClipCase& c, int64_t destinationX, int64_t destinationY, int64_t* x, int64_t* y)
{
	*x = destinationX - c.point.x + c.rect.left;
	*y = destinationY - c.point.y + c.rect.top;
	// The callers pass 64-bit coordinates because a point at INT32_MIN with an edge at INT32_MAX
	// would overflow 32 bits. x and y are set even when the result is false, and are then no valid
	// source position.
	return *x >= std::max<int64_t>(c.rect.left, 0) && *x <= std::min<int64_t>(c.rect.right, kSourceWidth - 1)
		&& *y >= std::max<int64_t>(c.rect.top, 0) && *y <= std::min<int64_t>(c.rect.bottom, kSourceHeight - 1);
}

TEST(roPixelClip, BlendARGBTouchesOnlyTheClippedRectangle)
{
	// The fixed seed gives the same picture on each run, so a failure can be repeated.
	std::mt19937 random(3);
	TestImage source(kSourceWidth, kSourceHeight, 4 * kSourceWidth);
	source.Randomise(random);
	// Alpha is the fourth byte of a pixel, hence the start at 3.
	for (size_t i = 3; i < source.bytes.size(); i += 4)
		source.bytes[i] = 255;  // opaque: a blended pixel is the source pixel
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const ClipCase& c : kClipCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			// A new destination for each case, so that pixels from an earlier one cannot pass for
			// this one's. No component of the fill is 255, so it cannot be mistaken for an opaque
			// source pixel.
			TestImage destination(kDestinationWidth, kDestinationHeight, 4 * kDestinationWidth);
			destination.FillWords(Argb(1, 2, 3, 4));
			ASSERT_EQ(converter->BlendARGB(source.data(), source.rowBytes, kSourceWidth,
				kSourceHeight, c.rect, destination.data(), destination.rowBytes, kDestinationWidth,
				kDestinationHeight, c.point), 0);
			for (int32_t y = 0; y < kDestinationHeight; ++y) {
				for (int32_t x = 0; x < kDestinationWidth; ++x) {
					int64_t sx, sy;
					const uint32_t expected = SourceOf(c, x, y, &sx, &sy)
						? source.Word(int32_t(sx), int32_t(sy)) : Argb(1, 2, 3, 4);
					// Stops at the first wrong pixel instead of reporting up to 14 * 8 = 112 of
					// them.
					ASSERT_EQ(destination.Word(x, y), expected) << x << "," << y;
				}
			}
		}
	}
}

TEST(roPixelClip, RGBAToYUVWritesWholePairsInsideBothPictures)
{
	const uint32_t white = Argb(255, 255, 255, 255);
	const uint32_t whiteWord = Word2vuy(128, 234, 128, 234);
	const uint32_t blackWord = Word2vuy(128, 16, 128, 16);
	TestImage source(kSourceWidth, kSourceHeight, 4 * kSourceWidth);
	// With a uniform source all written words are alike, so this test shows which pairs are
	// written and not which source pixels they came from.
	source.FillWords(white);
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const ClipCase& c : kClipCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			// Two bytes per pixel make Word(j, y) the pair of columns 2j and 2j + 1.
			TestImage destination(kDestinationWidth, kDestinationHeight, 2 * kDestinationWidth);
			destination.FillWords(blackWord);
			ASSERT_EQ(converter->RGBAToYUV(source.data(), source.rowBytes, kSourceWidth,
				kSourceHeight, c.rect, destination.data(), destination.rowBytes, kDestinationWidth,
				kDestinationHeight, c.point), 0);
			for (int32_t y = 0; y < kDestinationHeight; ++y) {
				// The run of destination pixels with a source, moved one left when
				// it starts at an odd column; then its whole pairs are written.
				int32_t first = -1, count = 0;
				// For the odd column case, source columns 0 to 3 placed at 3 cover columns 3 to 6,
				// so first is 3 and count 4. First moves to 2, and words 1 and 2, columns 2 to 5,
				// are expected.
				for (int32_t x = 0; x < kDestinationWidth; ++x) {
					int64_t sx, sy;
					if (SourceOf(c, x, y, &sx, &sy)) {
						first = first < 0 ? x : first;
						++count;
					}
				}
				// A row without source pixels keeps first at -1, and the count check below rules
				// it out.
				first -= first > 0 ? first % 2 : 0;
				for (int32_t j = 0; j < kDestinationWidth / 2; ++j) {
					// count / 2 * 2 drops an odd last pixel: the whole source at the origin covers
					// 9 columns, of which 8 are written.
					const bool written = count > 0 && 2 * j >= first && 2 * j + 1 < first + count / 2 * 2;
					ASSERT_EQ(destination.Word(j, y), written ? whiteWord : blackWord)
						<< "word " << j << " row " << y;
				}
			}
		}
	}
}

// Arguments that would send a routine outside its buffers: refused before
// anything is written.
struct RefusedCase {
	const char* what;
	// Receives 4 x 4 images with 16-byte rows, 64 bytes each, so the numbers in the table have to
	// be read against that size.
	std::function<int32_t(roPixelConverter&, TestImage& source, TestImage& destination)> call;
};

const zRect kWhole(0, 0, 3, 3);

// A row should have one thing wrong and the rest fitting, or it no longer shows which check
// refused it. The short rows miss narrowly where they can, such as 15 bytes for four pixels of 4
// bytes.
const RefusedCase kRefusedCases[] = {
	{ "BlendARGB source rows shorter than its width",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.BlendARGB(s.data(), 15, 4, 4, kWhole, d.data(), 16, 4, 4, zPoint(0, 0)); } },
	{ "BlendARGB destination rows shorter than its width",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			// Five pixels need 20 bytes, more than the 16 of a row.
			return c.BlendARGB(s.data(), 16, 4, 4, kWhole, d.data(), 16, 5, 4, zPoint(0, 0)); } },
	{ "BlendARGB negative height",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.BlendARGB(s.data(), 16, 4, -4, kWhole, d.data(), 16, 4, 4, zPoint(0, 0)); } },
	{ "BlendARGB without source",
		[](roPixelConverter& c, TestImage&, TestImage& d) {
			return c.BlendARGB(nullptr, 16, 4, 4, kWhole, d.data(), 16, 4, 4, zPoint(0, 0)); } },
	{ "RGBAToYUV destination rows shorter than its pairs",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			// Ten pixels at two bytes each need 20 bytes.
			return c.RGBAToYUV(s.data(), 16, 4, 4, kWhole, d.data(), 16, 10, 4, zPoint(0, 0)); } },
	{ "RGBAToYUV negative destination width",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.RGBAToYUV(s.data(), 16, 4, 4, kWhole, d.data(), 16, -1, 4, zPoint(0, 0)); } },
	{ "RGBAToYUV negative source row bytes",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.RGBAToYUV(s.data(), -16, 4, 4, kWhole, d.data(), 16, 4, 4, zPoint(0, 0)); } },
	{ "FillRect rows shorter than the fill",
		[](roPixelConverter& c, TestImage&, TestImage& d) {
			return c.FillRect(d.data(), 5, 4, 16, 0); } },
	{ "FillRect negative width",
		[](roPixelConverter& c, TestImage&, TestImage& d) {
			return c.FillRect(d.data(), -1, 4, 16, 0); } },
	{ "CopyRowsFlipped rows longer than the source's",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.CopyRowsFlipped(s.data(), 12, 4, 4, 4, d.data(), 16, roRowOrder::kSame); } },
	{ "CopyRowsFlipped negative pixel size",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.CopyRowsFlipped(s.data(), 16, -4, 4, 4, d.data(), 16, roRowOrder::kFlipped); } },
	{ "CopyRowsFlipped negative rows",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.CopyRowsFlipped(s.data(), 16, 4, -4, 4, d.data(), 16, roRowOrder::kSame); } },
	{ "AverageChroma destination rows too short",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.AverageChroma(s.data(), d.data(), 8, 4, 16, 15, roRowOrder::kSame); } },
	{ "AverageChroma negative units",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.AverageChroma(s.data(), d.data(), -8, 4, 16, 16, roRowOrder::kFlipped); } },
	{ "HalvePlane destination rows too short",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			// Half of 9 rounds up to 5, one more than the 4 bytes given. HalvePlane is reached
			// through an unchecked cast, so each converter that kConverterKinds makes has to be a
			// roPixelConverterVImage.
			return static_cast<roPixelConverterVImage&>(c).HalvePlane(s.data(), 9, 4, 16, d.data(), 4); } },
	{ "HalvePlane negative height",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return static_cast<roPixelConverterVImage&>(c).HalvePlane(s.data(), 8, -2, 16, d.data(), 16); } },
	{ "YUV422ToPlanar Cb plane rows too short",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			// Eight pixels have four chroma samples per plane, so a row of 3 bytes is one short.
			return c.YUV422ToPlanar(s.data(), 8, 2, 16, d.data(), d.row(1), d.row(2), 16, 4, 3); } },
	{ "YUV422ToPlanar negative width",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.YUV422ToPlanar(s.data(), -8, 2, 16, d.data(), d.row(1), d.row(2), 16, 4, 4); } },
	{ "PlanarToYUV422 destination rows too short",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			// Eight pixels pack into 16 bytes, one more than the row has.
			return c.PlanarToYUV422(s.data(), s.row(1), s.row(2), 8, 4, 4, d.data(), 8, 2, 15); } },
	{ "PlanarToYUV422 without a plane",
		[](roPixelConverter& c, TestImage& s, TestImage& d) {
			return c.PlanarToYUV422(s.data(), nullptr, s.row(2), 8, 4, 4, d.data(), 8, 2, 16); } },
};

TEST(roPixelClip, UnsafeArgumentsAreRefused)
{
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const RefusedCase& c : kRefusedCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			// Source and destination get different fills, so copied bytes would show in the count
			// below.
			TestImage source(4, 4, 16, 0x33);
			TestImage destination(4, 4, 16, 0xEE);
			EXPECT_EQ(c.call(*converter, source, destination), zerr_bad_argument);
			// All 4 * 16 = 64 bytes must still hold the fill, which also catches a routine that
			// writes some rows before it refuses.
			EXPECT_EQ(std::count(destination.bytes.begin(), destination.bytes.end(), 0xEE), 64);
		}
	}
}

}  // namespace
