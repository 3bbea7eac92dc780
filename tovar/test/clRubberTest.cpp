/*
 * Checks how a picture is cut into parts and stretched over a rectangle. Two tests look only at
 * the rectangles buildRubberImageRects returns: one against worked cases, the other by counting
 * how often each pixel is covered over a range of sizes. The last draws through DrawRubberImage
 * into a second picture and reads pixels back. Rectangles include their right and bottom edges, so
 * a width is right - left + 1.
 */
#include "clPicture.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <string>
#include <vector>

#include "clTestSupport.h"

namespace {

struct Part {
	zRect source;
	zRect dest;
	bool operator==(const Part&) const = default;
};

void PrintTo(const Part& p, std::ostream* os)
{
	*os << "[" << p.source.left << "," << p.source.top << "," << p.source.right << ","
	    << p.source.bottom << "] -> [" << p.dest.left << "," << p.dest.top << ","
	    << p.dest.right << "," << p.dest.bottom << "]";
}

// The caller owns the result and wraps it in a unique_ptr. EXPECT is used because a gtest ASSERT
// cannot return from a function that yields a value.
clPicture* make_picture(int32_t width, int32_t height)
{
	auto* picture = new clPicture;
	EXPECT_EQ(picture->Create(width, height, 0, nullptr), 0);
	return picture;
}

// The parts are compared as a vector, so their order counts: row by row, left to right within a
// row. Cases that are not handled expect no parts.
struct RubberCase {
	const char* name;
	int32_t width;
	int32_t height;
	zRect dest;
	char direction;
	char mode;
	bool handled;
	std::vector<Part> parts;
};

// With 'c', 9 pixels split into 4, 1 and 4, so a 100-wide destination gets 0..3, 4..95 and 96..99.
// Mode 'c' across stretches the middle column: 5 pixels into 10..29 give 10..11, 12..27 and
// 28..29. Mode 'e' keeps the inner part and stretches the outer columns: 6 pixels into 20 leave 16
// to share, 8 on each side. Across, the height stays that of the picture.
const RubberCase kCases[] = {
	{"nine parts of 9x9", 9, 9, zRect(0, 0, 99, 29), 'c', 'x', true,
		{{{0, 0, 3, 3}, {0, 0, 3, 3}}, {{4, 0, 4, 3}, {4, 0, 95, 3}}, {{5, 0, 8, 3}, {96, 0, 99, 3}},
			{{0, 4, 3, 4}, {0, 4, 3, 25}}, {{4, 4, 4, 4}, {4, 4, 95, 25}},
			{{5, 4, 8, 4}, {96, 4, 99, 25}}, {{0, 5, 3, 8}, {0, 26, 3, 29}},
			{{4, 5, 4, 8}, {4, 26, 95, 29}}, {{5, 5, 8, 8}, {96, 26, 99, 29}}}},
	{"nine parts of one pixel: only the centre", 1, 1, zRect(10, 20, 19, 29), 'c', 'c', true,
		{{{0, 0, 0, 0}, {10, 20, 19, 29}}}},
	{"nine parts into a smaller rectangle: scaled whole", 9, 9, zRect(0, 0, 99, 5), 'c', 'c', true,
		{{{0, 0, 8, 8}, {0, 0, 99, 5}}}},
	{"across, centre of 5x3", 5, 3, zRect(10, 0, 29, 9), 'h', 'c', true,
		{{{0, 0, 1, 2}, {10, 0, 11, 2}}, {{2, 0, 2, 2}, {12, 0, 27, 2}},
			{{3, 0, 4, 2}, {28, 0, 29, 2}}}},
	{"across, centre of an even width", 4, 3, zRect(0, 0, 19, 9), 'h', 'c', false, {}},
	{"across, edges of 1x5", 1, 5, zRect(3, 4, 42, 20), 'h', 'e', true,
		{{{0, 0, 0, 4}, {3, 4, 42, 8}}}},
	{"across, edges of 6x2", 6, 2, zRect(0, 0, 19, 1), 'h', 'e', true,
		{{{0, 0, 0, 1}, {0, 0, 7, 1}}, {{1, 0, 4, 1}, {8, 0, 11, 1}},
			{{5, 0, 5, 1}, {12, 0, 19, 1}}}},
	{"across, edges of 2x2: no inner part", 2, 2, zRect(0, 0, 9, 1), 'h', 'e', true,
		{{{0, 0, 0, 1}, {0, 0, 4, 1}}, {{1, 0, 1, 1}, {5, 0, 9, 1}}}},
	{"across into a narrower rectangle: scaled", 7, 3, zRect(0, 0, 3, 9), 'h', 'e', true,
		{{{0, 0, 6, 2}, {0, 0, 3, 2}}}},
	{"stacked, centre of 3x5", 3, 5, zRect(0, 10, 9, 29), 'v', 'c', true,
		{{{0, 0, 2, 1}, {0, 10, 2, 11}}, {{0, 2, 2, 2}, {0, 12, 2, 27}},
			{{0, 3, 2, 4}, {0, 28, 2, 29}}}},
	{"stacked, centre of an even height", 3, 4, zRect(0, 0, 9, 29), 'v', 'c', false, {}},
	{"stacked, edges of 5x1", 5, 1, zRect(0, 0, 30, 9), 'v', 'e', true,
		{{{0, 0, 4, 0}, {0, 0, 4, 9}}}},
	{"stacked, edges of 2x6", 2, 6, zRect(0, 0, 9, 19), 'v', 'e', true,
		{{{0, 0, 1, 0}, {0, 0, 1, 7}}, {{0, 1, 1, 4}, {0, 8, 1, 11}},
			{{0, 5, 1, 5}, {0, 12, 1, 19}}}},
	{"unknown direction", 9, 9, zRect(0, 0, 99, 29), 'x', 'c', false, {}},
	{"unknown mode", 9, 9, zRect(0, 0, 99, 29), 'h', 'q', false, {}},
	{"empty destination", 9, 9, zRect(5, 5, 4, 4), 'c', 'c', false, {}},
};

TEST(clPictureRubber, PartsTable)
{
	for (const RubberCase& c : kCases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<clPicture> picture(make_picture(c.width, c.height));
		zRect sources[9];
		zRect dests[9];
		// Starting at -1 keeps the loop below from running if a refused call leaves the count
		// alone; a count of 0 passes as well.
		int32_t count = -1;
		EXPECT_EQ(picture->buildRubberImageRects(c.dest, c.direction, c.mode, sources, dests, count),
			c.handled);
		std::vector<Part> parts;
		for (int32_t i = 0; i < count; i++)
			parts.push_back({sources[i], dests[i]});
		EXPECT_EQ(parts, c.parts);
	}
}

// Whatever the sizes, the nine parts of a destination at least as large as
// the picture cover it exactly once, and the sources cover the picture.
TEST(clPictureRubber, NinePartsTileBothSides)
{
	for (int32_t w = 1; w <= 6; w++) {
		for (int32_t h = 1; h <= 6; h++) {
			SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
			std::unique_ptr<clPicture> picture(make_picture(w, h));
			// This is w + 8 by h + 5 pixels, so the picture always fits. The origin is off zero to
			// expose parts placed without the destination's offset. The furthest corner is (16,
			// 12), well inside the 40 by 40 grid.
			const zRect dest(3, 2, 3 + w + 7, 2 + h + 4);
			zRect sources[9];
			zRect dests[9];
			int32_t count = 0;
			ASSERT_TRUE(picture->buildRubberImageRects(dest, 'c', 'c', sources, dests, count));
			std::vector<int> destHits(size_t(40 * 40), 0);
			std::vector<int> sourceHits(size_t(w * h), 0);
			for (int32_t i = 0; i < count; i++) {
				for (int32_t y = dests[i].top; y <= dests[i].bottom; y++)
					for (int32_t x = dests[i].left; x <= dests[i].right; x++)
						destHits[size_t(y * 40 + x)]++;
				for (int32_t y = sources[i].top; y <= sources[i].bottom; y++)
					for (int32_t x = sources[i].left; x <= sources[i].right; x++)
						sourceHits[size_t(y * w + x)]++;
			}
			// The scan goes beyond the destination, so a spilled part shows as well as a gap (0
			// hits) or an overlap (2 hits).
			for (int32_t y = 0; y < 40; y++)
				for (int32_t x = 0; x < 40; x++)
					ASSERT_EQ(destHits[size_t(y * 40 + x)], dest.Contains(zPoint(x, y)) ? 1 : 0);
			for (int hits : sourceHits)
				ASSERT_EQ(hits, 1);
		}
	}
}

// A 9x9 picture with coloured corners and a blue centre, drawn into a
// button-sized rectangle: corners stay put, the middle is blue.
TEST(clPictureRubber, DrawsCornersWholeAndStretchesTheMiddle)
{
	clPicture picture;
	ASSERT_EQ(picture.Create(9, 9, 0, nullptr), 0);
	const zColor red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
	// Blue must be drawn first, as the two squares paint over it. Row 4, column 4 and the other
	// two corners stay blue.
	ASSERT_EQ(picture.DrawColor(blue, zRect(0, 0, 8, 8), false), 0);
	ASSERT_EQ(picture.DrawColor(red, zRect(0, 0, 3, 3), false), 0);
	ASSERT_EQ(picture.DrawColor(green, zRect(5, 5, 8, 8), false), 0);

	struct Case {
		char direction;
		char mode;
		int32_t result;
	};
	const Case kCases[] = {{'c', 'c', 0}, {'h', 'e', 0}, {'v', 'e', 0}, {'h', 'c', 0}, {'x', 'c', -1}};
	for (const Case& c : kCases) {
		SCOPED_TRACE(std::string(1, c.direction) + c.mode);
		// A fresh target for each case keeps ink from an earlier one out of the bounds checked
		// below.
		clPicture target;
		ASSERT_EQ(target.Create(100, 100, 0, nullptr), 0);
		clDrawContext* context = target.BorrowDrawContext();
		ASSERT_NE(context, nullptr);
		const zRect dest(10, 20, 89, 59);
		EXPECT_EQ(picture.DrawRubberImage(context->Context(), dest, c.direction, c.mode), c.result);
		target.ReturnDrawContext(context);
		if (c.result < 0) {
			EXPECT_FALSE(clTestInkBounds(target).Valid());
			continue;
		}
		EXPECT_EQ(clTestPixel(target, 10, 20), red);
		EXPECT_TRUE(clTestInkBounds(target).Valid());
		if (c.direction == 'c') {
			// The corners keep their 4 pixels: red ends at (13, 23), the stretched middle starts
			// at (14, 24), and green begins at (86, 56), which is 89 - 3 and 59 - 3.
			EXPECT_EQ(clTestInkBounds(target), dest);
			EXPECT_EQ(clTestPixel(target, 13, 23), red);
			EXPECT_EQ(clTestPixel(target, 14, 24), blue);
			EXPECT_EQ(clTestPixel(target, 50, 40), blue);
			EXPECT_EQ(clTestPixel(target, 89, 59), green);
			EXPECT_EQ(clTestPixel(target, 86, 56), green);
		}
		if (c.direction == 'v') {
			// Stacked parts keep the picture's 9 columns, 10..18, and fill the whole height.
			EXPECT_EQ(clTestInkBounds(target), zRect(10, 20, 18, 59));
		}
	}
}

}  // namespace
