/*
 * Draws small record trees into a caller's pixel buffer and checks which pixels changed. The box,
 * placed and titled helpers build a description, a clVeil takes it, and build draws it into a
 * Frame prefilled with a known word. Tests then probe single pixels or let ink find the bounds of
 * everything that differs from the fill, so untouched areas are checked as closely as drawn ones.
 * LayerInfo is checked on its own, without drawing.
 */
#include "clVeil.h"

#include <gtest/gtest.h>

#include <vector>

#include "clFontManager.h"
#include "clPicture.h"
#include "clPictureProvider.h"
#include "clTestSupport.h"
#include "clTovar.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// Words are alpha, red, green, blue from the top byte down. All four are opaque, so premultiplying
// does not change them.
constexpr uint32_t kVeilRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kVeilBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF808080;

// The box has no rectangle and is returned unowned; adding it to a parent hands it over. Without a
// layer it counts as static.
zRecord* box(const zColor& color, const char* layer = nullptr)
{
	zRecord* element = new zRecord("color");
	element->SetColor(kVarColor, color);
	if (layer != nullptr)
		element->SetCString("layer", layer);
	return element;
}

// Returns the element it was given, so calls can be nested inside a list of children.
zRecord* placed(zRecord* element, const zRect& rect)
{
	element->SetRect(kTovarRect, rect);
	return element;
}

// The root takes over the children, so each pointer may be passed to one parent only.
zRecord titled(int32_t width, int32_t height, std::vector<zRecord*> children)
{
	zRecord root("veil");
	root.SetInt32(kTovarWidth, width);
	root.SetInt32(kTovarHeight, height);
	for (zRecord* child : children)
		root.AddChild(child);
	return root;
}

// A frame buffer of packed words, prefilled.
struct Frame {
	Frame(int32_t w, int32_t h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
	uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
	zRect area() const { return zRect(0, 0, width - 1, height - 1); }
	int32_t width;
	int32_t height;
	std::vector<uint32_t> pixels;
};

// The defaults draw both layers at time 0 with no background, which leaves the frame's fill
// visible wherever nothing is drawn.
int32_t build(clVeil& veil, Frame& frame, uint8_t mask = 3, int64_t time = 0,
	const zColor* background = nullptr)
{
	clPathPictureProvider provider(zTestPath("Z_TEST_DATA_DIR"));
	return veil.BuildToBuffer(frame.pixels.data(), frame.area(), frame.width * 4, provider, mask,
		time, background);
}

// The smallest rectangle of pixels that differ from the fill.
zRect ink(const Frame& frame, uint32_t fill)
{
	zRect bounds(frame.width, frame.height, -1, -1);
	for (int32_t y = 0; y < frame.height; y++)
		for (int32_t x = 0; x < frame.width; x++)
			if (frame.at(x, y) != fill)
				bounds.Union(zRect(x, y, x, y));
	return bounds;
}

TEST(clVeil, WithoutWidthNothingIsTouched)
{
	clFontManager fonts;
	zRecord description("veil");
	description.AddChild(box(zColor(255, 0, 0, 255)));
	clVeil veil(fonts, description);
	Frame frame(8, 8, kGrey);
	EXPECT_EQ(build(veil, frame), -1);
	// ink starts with right at -1, so that value means no pixel differs from the fill.
	EXPECT_EQ(ink(frame, kGrey).right, -1);

	// The outputs start with distinct values, so a failed call that writes to one of them is
	// noticed.
	zRect extent(1, 2, 3, 4);
	int64_t scale = 7;
	int64_t duration = 8;
	EXPECT_EQ(veil.LayerInfo(&extent, 3, &scale, &duration), -1);
	EXPECT_EQ(extent, zRect(1, 2, 3, 4));
	EXPECT_EQ(scale, 7);
	EXPECT_EQ(duration, 8);
}

// The caller's buffer is described by the area and row bytes; what does
// not describe a whole picture is refused before a byte is written.
TEST(clVeil, CallerBufferIsChecked)
{
	clFontManager fonts;
	clVeil veil(fonts, titled(8, 8, {box(zColor(255, 0, 0, 255))}));
	struct Case {
		const char* name;
		zRect area;
		int32_t rowBytes;
		bool nullBuffer;
		int32_t result;
	};
	// Eight pixels need 32 bytes a row, so 28 is too short. Seven pixels would fit into 30 bytes,
	// but 30 is not a multiple of 4. Four pixels in 32 bytes simply leave padding. The width of
	// the huge area is 2^32, which wraps to 0 in 32 bits, so it must not be computed in int32_t.
	const Case kCases[] = {
		{"fits", zRect(0, 0, 7, 7), 32, false, 0},
		{"padded rows", zRect(0, 0, 3, 3), 32, false, 0},
		{"moved area", zRect(100, 100, 107, 107), 32, false, 0},
		{"null buffer", zRect(0, 0, 7, 7), 32, true, -1},
		{"rows too short", zRect(0, 0, 7, 7), 28, false, -1},
		{"rows not whole words", zRect(0, 0, 6, 7), 30, false, -1},
		{"row bytes zero", zRect(0, 0, 7, 7), 0, false, -1},
		{"row bytes negative", zRect(0, 0, 7, 7), -32, false, -1},
		{"empty width", zRect(5, 0, 4, 7), 32, false, -1},
		{"negative height", zRect(0, 7, 7, 0), 32, false, -1},
		{"huge", zRect(INT32_MIN, 0, INT32_MAX, 7), 32, false, -1},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		Frame frame(8, 8, kGrey);
		clPathPictureProvider provider(zTestPath("Z_TEST_DATA_DIR"));
		const zColor clear(0, 0, 0, 0);
		EXPECT_EQ(veil.BuildToBuffer(c.nullBuffer ? nullptr : frame.pixels.data(), c.area,
					  c.rowBytes, provider, 3, 0, &clear),
			c.result);
		if (c.result < 0) {
			EXPECT_EQ(ink(frame, kGrey).right, -1);
		}
	}
}

TEST(clVeil, Backgrounds)
{
	clFontManager fonts;
	const zRect corner(0, 0, 3, 3);
	clVeil plain(fonts, titled(10, 10, {placed(box(zColor(0, 0, 255, 255)), corner)}));

	// Neither: the old content shows where nothing draws.
	Frame keep(10, 10, kGrey);
	ASSERT_EQ(build(plain, keep), 0);
	EXPECT_EQ(keep.at(0, 0), kVeilBlue);
	EXPECT_EQ(keep.at(9, 9), kGrey);

	// A transparent background clears; a translucent one is premultiplied.
	Frame cleared(10, 10, kGrey);
	const zColor transparent(0, 0, 0, 0);
	ASSERT_EQ(build(plain, cleared, 3, 0, &transparent), 0);
	EXPECT_EQ(cleared.at(9, 9), 0u);
	Frame half(10, 10, kGrey);
	const zColor halfRed(255, 0, 0, 128);
	ASSERT_EQ(build(plain, half, 3, 0, &halfRed), 0);
	// Red 255 at alpha 128 is stored as 255 * 128 / 255 = 128, or 0x80, in both the alpha and red
	// bytes.
	EXPECT_EQ(half.at(9, 9), 0x80800000u);

	// The description's colour wins over the caller's.
	zRecord description = titled(10, 10, {placed(box(zColor(0, 0, 255, 255)), corner)});
	description.SetColor(kVarColor, zColor(0, 255, 0, 255));
	clVeil green(fonts, description);
	Frame filled(10, 10, kGrey);
	ASSERT_EQ(build(green, filled, 3, 0, &halfRed), 0);
	EXPECT_EQ(filled.at(9, 9), kGreen);
	EXPECT_EQ(filled.at(0, 0), kVeilBlue);
}

TEST(clVeil, LayerMaskSelectsElements)
{
	clFontManager fonts;
	// A static box, a dynamic box, and a static box nested in the dynamic
	// one: drawn whenever statics are, whatever its parent.
	zRecord* dynamicBox = placed(box(zColor(0, 255, 0, 255), "dynamic"), zRect(4, 0, 7, 3));
	// The child's rectangle is measured from the veil, not from its parent at x = 4: it is
	// expected at 8..11, where an offset would push it out of the 12-pixel frame.
	dynamicBox->AddChild(placed(box(zColor(0, 0, 255, 255)), zRect(8, 0, 11, 3)));
	clVeil veil(fonts, titled(12, 4, {placed(box(zColor(255, 0, 0, 255)), zRect(0, 0, 3, 3)),
							   dynamicBox}));
	struct Case {
		uint8_t mask;
		uint32_t first, second, third;
	};
	// Bit 1 selects static elements and bit 2 dynamic ones. With mask 1 the nested blue box
	// appears although its green parent is skipped; with mask 2 it is the other way round. Mask 0
	// draws nothing and still succeeds.
	const Case kCases[] = {
		{1, kVeilRed, kGrey, kVeilBlue},
		{2, kGrey, kGreen, kGrey},
		{3, kVeilRed, kGreen, kVeilBlue},
		{0, kGrey, kGrey, kGrey},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(int(c.mask));
		Frame frame(12, 4, kGrey);
		ASSERT_EQ(build(veil, frame, c.mask), 0);
		EXPECT_EQ(frame.at(1, 1), c.first);
		EXPECT_EQ(frame.at(5, 1), c.second);
		EXPECT_EQ(frame.at(9, 1), c.third);
	}
}

TEST(clVeil, FlowsStackChildren)
{
	clFontManager fonts;
	// These boxes carry only a size, so the flow alone decides where they go.
	auto sized = [](const zColor& color, int32_t w, int32_t h) {
		zRecord* element = box(color);
		element->SetInt32(kTovarWidth, w);
		element->SetInt32(kTovarHeight, h);
		return element;
	};
	// A 'v' flow with gap 4 inside insets (2, 3): boxes 20 high land at
	// 3 and 27. An 'h' flow with gap 1 puts 5-wide boxes at 0 and, past
	// an element that draws nothing, at 8.
	zRecord* column = placed(new zRecord("group"), zRect(0, 0, 39, 59));
	column->SetCString(kTovarFlow, "vertical");
	column->SetInt32(kTovarGap, 4);
	column->SetRect(kTovarBorder, zRect(2, 3, 0, 0));
	column->AddChild(sized(zColor(255, 0, 0, 255), 10, 20));
	column->AddChild(sized(zColor(0, 255, 0, 255), 10, 20));
	zRecord* row = placed(new zRecord("group"), zRect(0, 55, 39, 59));
	row->SetCString(kTovarFlow, "h");
	row->SetInt32(kTovarGap, 1);
	row->AddChild(sized(zColor(0, 0, 255, 255), 5, 5));
	// The first box covers 0..4 and the gap of 1 moves the position to 6. This element adds 1 + 1,
	// so the next box starts at 8.
	row->AddChild(new zRecord("nothing"));  // draws nothing: advances by gap + 1
	row->AddChild(sized(zColor(255, 0, 0, 255), 5, 5));
	clVeil veil(fonts, titled(40, 60, {column, row}));

	Frame frame(40, 60, kGrey);
	ASSERT_EQ(build(veil, frame), 0);
	// The probes sit on both sides of each edge: red covers rows 3..22, the gap rows 23..26 and
	// green rows 27..46, while the left inset keeps columns 0 and 1 grey.
	EXPECT_EQ(frame.at(2, 2), kGrey);
	EXPECT_EQ(frame.at(2, 3), kVeilRed);
	EXPECT_EQ(frame.at(11, 22), kVeilRed);
	EXPECT_EQ(frame.at(2, 23), kGrey);
	EXPECT_EQ(frame.at(2, 26), kGrey);
	EXPECT_EQ(frame.at(2, 27), kGreen);
	EXPECT_EQ(frame.at(11, 46), kGreen);
	EXPECT_EQ(frame.at(1, 27), kGrey);
	EXPECT_EQ(frame.at(0, 57), kVeilBlue);
	EXPECT_EQ(frame.at(5, 57), kGrey);
	EXPECT_EQ(frame.at(7, 57), kGrey);
	EXPECT_EQ(frame.at(8, 57), kVeilRed);
	EXPECT_EQ(frame.at(12, 57), kVeilRed);
	EXPECT_EQ(frame.at(13, 57), kGrey);
}

// A dynamic text moves left by the time modulo its period; static texts,
// time 0 and periods that are not positive leave it in place.
TEST(clVeil, DynamicTextScrolls)
{
	clFontManager fonts;
	struct Case {
		const char* name;
		const char* layer;
		int64_t duration;
		int64_t time;
		int32_t shift;
	};
	// The shift is the remainder: 650 % 300 and 950 % 300 are both 50. The remainder keeps the
	// sign of the time, so -20 gives -20 and moves the text to the right. The time zero case must
	// stay first, because it sets the position for the rest.
	const Case kCases[] = {
		{"time zero", "dynamic", 300, 0, 0},  // the place the others are measured from
		{"scrolled", "dynamic", 300, 650, 50},
		{"next period", "dynamic", 300, 950, 50},
		{"period zero", "dynamic", 0, 650, 0},
		{"period negative", "dynamic", -300, 650, 0},
		{"static", "static", 300, 650, 0},
		{"before the start", "dynamic", 300, -20, -20},
	};
	// Lives outside the loop so that the position measured in the first case is still there for
	// the later ones.
	zRect rest;
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		// Starting at x = 100 leaves room for a shift of 50 to the left, so the text's left edge
		// is not cut off by the frame.
		zRecord* text = placed(new zRecord("text"), zRect(100, 0, 399, 39));
		text->SetCString(kTovarText, "Scrolling news");
		text->SetCString(kTovarFontFamily, "DejaVu Sans");
		text->SetInt32(kTovarFontSize, 20);
		text->SetCString("layer", c.layer);
		text->SetInt64(kTovarDuration, c.duration);
		clVeil veil(fonts, titled(400, 40, {text}));
		Frame frame(400, 40, 0);
		ASSERT_EQ(build(veil, frame, 3, c.time), 0);
		zRect drawn = ink(frame, 0);
		ASSERT_GE(drawn.right, drawn.left);
		if (c.shift == 0 && c.time == 0)
			rest = drawn;
		if (rest.right >= rest.left) {
			EXPECT_EQ(drawn.left, rest.left - c.shift);
		}
	}
}

TEST(clVeil, ImagesArePlacedFromTheBottom)
{
	clFontManager fonts;
	zRecord* image = placed(new zRecord("image"), zRect(0, 0, 9, 9));
	image->SetCString(kTovarURL, "red16.png");
	// This name yields no picture. Its place stays grey and the build still returns 0, so one
	// absent image does not stop the others.
	zRecord* missing = placed(new zRecord("image"), zRect(20, 0, 29, 9));
	missing->SetCString(kTovarURL, "../red16.png");
	clVeil veil(fonts, titled(40, 30, {image, missing}));
	Frame frame(40, 30, kGrey);
	ASSERT_EQ(build(veil, frame), 0);
	// The rectangle's y counts up from the bottom edge: in a 30-high frame, 0..9 becomes 29 - 9 =
	// 20 to 29 - 0 = 29.
	EXPECT_EQ(ink(frame, kGrey), zRect(0, 20, 9, 29));
}

TEST(clVeil, LayerInfoGathersDirectChildren)
{
	clFontManager fonts;
	zRecord* fixed = placed(box(zColor()), zRect(-10, 0, 100, 300));
	fixed->SetInt64(kTovarDuration, 100);
	fixed->SetInt64(kTovarTimescale, 600);
	zRecord* moving = box(zColor(), "dynamic");
	moving->SetInt64(kTovarDuration, 400);
	moving->SetInt64(kTovarTimescale, 30);
	zRecord* nested = placed(box(zColor()), zRect(-500, -500, 900, 900));
	nested->SetInt64(kTovarDuration, 9000);
	moving->AddChild(nested);  // nested elements do not count
	clVeil veil(fonts, titled(320, 240, {fixed, moving}));

	struct Case {
		uint8_t mask;
		zRect extent;
		int64_t timescale;
		int64_t duration;
	};
	// The extent joins the veil's own 0..319 by 0..239 with the selected children, so the static
	// box widens it to -10 and 300. Timescale and duration are each the largest value found, taken
	// separately and not converted: mask 3 pairs 600 from one child with 400 from the other.
	const Case kCases[] = {
		{1, zRect(-10, 0, 319, 300), 600, 100},
		{2, zRect(0, 0, 319, 239), 30, 400},
		{3, zRect(-10, 0, 319, 300), 600, 400},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(int(c.mask));
		zRect extent;
		int64_t timescale = -1;
		int64_t duration = -1;
		ASSERT_EQ(veil.LayerInfo(&extent, c.mask, &timescale, &duration), 0);
		EXPECT_EQ(extent, c.extent);
		EXPECT_EQ(timescale, c.timescale);
		EXPECT_EQ(duration, c.duration);
	}
	// Each output is optional, so null pointers are accepted.
	EXPECT_EQ(veil.LayerInfo(nullptr, 3, nullptr, nullptr), 0);

	clVeil empty(fonts, titled(320, 240, {}));
	zRect extent(1, 1, 1, 1);
	ASSERT_EQ(empty.LayerInfo(&extent, 3, nullptr, nullptr), 0);
	// Without children the extent is the single point at the origin, not the veil's 320 by 240.
	EXPECT_EQ(extent, zRect(0, 0, 0, 0));
}

// Templates are outside input: absurd numbers and deep nesting draw what
// they can and return.
TEST(clVeil, HostileNumbersAndNesting)
{
	clFontManager fonts;
	zRecord* wild = box(zColor(255, 0, 0, 255));
	wild->SetInt64(kTovarWidth, INT64_MAX);
	wild->SetInt64(kTovarHeight, INT64_MIN);
	zRecord* flow = new zRecord("group");
	flow->SetCString(kTovarFlow, "v");
	flow->SetInt64(kTovarGap, INT64_MAX);
	flow->SetRect(kTovarBorder, zRect(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX));
	// The rectangle is inverted as far as the type allows, so its width and height cannot be
	// computed in 32 bits.
	flow->AddChild(placed(box(zColor()), zRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN)));
	flow->AddChild(box(zColor()));
	flow->AddChild(box(zColor()));
	zRecord* text = new zRecord("text");
	text->SetCString(kTovarText, "x");
	text->SetCString("layer", "d");
	text->SetInt64(kTovarDuration, INT64_MAX);
	zRecord* deep = new zRecord("group");
	zRecord* tip = deep;
	// Each new group becomes the parent of the next, giving a chain 5000 levels deep instead of
	// 5000 siblings.
	for (int i = 0; i < 5000; i++) {
		zRecord* next = new zRecord("group");
		tip->AddChild(next);
		tip = next;
	}
	clVeil veil(fonts, titled(INT32_MAX, INT32_MIN, {wild, flow, text, deep}));
	Frame frame(16, 16, kGrey);
	// Against the text's period of INT64_MAX, the two times leave remainders of -1 and 0. Only the
	// return value is checked, as what gets drawn is not fixed here.
	EXPECT_EQ(build(veil, frame, 3, INT64_MIN), 0);
	EXPECT_EQ(build(veil, frame, 3, INT64_MAX), 0);
	zRect extent;
	EXPECT_EQ(veil.LayerInfo(&extent, 3, nullptr, nullptr), 0);
}

}  // namespace
