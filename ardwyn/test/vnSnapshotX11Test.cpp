/*
 * Grabs frames from a test X server through the configurable source and compares them with a
 * painted pattern whose colour follows from the screen position. A focus preset, less the insets
 * and cut to the display, decides the rectangle read; vnGrabInto reports that rectangle and fills
 * a buffer that is kept from one grab to the next. The fixture covers a single display with a
 * chosen device, and the last test lets the focus choose between two monitors. The pattern must be
 * painted before the first grab.
 */
#include "x11TestServer.h"

#include <climits>
#include <cstring>

#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "vnSnapshot_x11.h"
#include "xRef.h"

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Every pixel of the frame is the pattern's pixel of the screen
// rectangle, the frame's first row being the rectangle's bottom row.
::testing::AssertionResult frame_shows_pattern(vnSnapshotBuffer* frame, const zRect& rect)
{
	// Both edges belong to the rectangle, hence the + 1. A rectangle such as (500, 0, 499, 767)
	// has width 0 and passes with an empty frame.
	const int32_t width = rect.right - rect.left + 1;
	const int32_t height = rect.bottom - rect.top + 1;
	// The size is checked before a pixel is read, so the loops below stay inside the frame's data.
	if (frame->Width() != width || frame->Height() != height || frame->RowBytes() != width * 4 ||
		frame->ColorSpace() != kColorSpaceFrame || frame->Size() != uint32_t(width * height * 4))
		return ::testing::AssertionFailure() << "frame " << frame->Width() << "x" << frame->Height();
	for (int32_t row = 0; row < height; ++row) {
		const uint8_t* p = frame->Data() + size_t(row) * size_t(width) * 4;
		const int32_t y = rect.bottom - row;
		for (int32_t x = rect.left; x <= rect.right; ++x, p += 4) {
			// The bytes lie in the order blue, green, red, alpha; they are put together as
			// 0x00RRGGBB to match the pattern, and alpha has to be 255.
			uint32_t got = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
			if (got != x11PatternPixel(x, y) || p[3] != 255)
				return ::testing::AssertionFailure() << "pixel " << x << "," << y;
		}
	}
	return ::testing::AssertionSuccess();
}

class vnSnapshotX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		X11_REQUIRE_XVFB();
		ASSERT_TRUE(fServer.Start(kScreenWidth, kScreenHeight));
		fDisplay = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(fDisplay);
		x11PaintPattern(fDisplay.get());
		fFocus = std::make_unique<vnFocusManager>(fServer.Name());
		fFocus->FocusRect()->SetMaximumRect(zRect(0, 0, kScreenWidth - 1, kScreenHeight - 1));
		fSource.AddDevice("Screen", new vnSnapshot_x11(fServer.Name(), 0));
		fSource.SetCurrentDeviceByIndex(0);
		fSource.SetFocus(fFocus.get());
		ASSERT_EQ(fSource.Open(), 0);
	}
	// googletest runs this even when SetUp failed part way, so Close can meet a source that was
	// never opened.
	void TearDown() override
	{
		fSource.Close();
	}

	// Makes the preset of that title current, with a region when given.
	void use_preset(const char* title, const zRect* region = nullptr)
	{
		// The preset is a copy, so setting a region on it leaves the list's entry as it was.
		for (vnFocusPreset preset : fFocus->FocusRect()->Presets()) {
			if (strcmp(preset.title, title) != 0)
				continue;
			if (region != nullptr)
				preset.SetRect(*region);
			fFocus->FocusRect()->SetCurrent(preset);
			return;
		}
		// FAIL leaves only this helper; the calling test goes on with the preset that was current
		// before.
		FAIL() << "no preset " << title;
	}

	::testing::AssertionResult frame_shows(const zRect& rect) { return frame_shows_pattern(fBuffer.Get(), rect); }

	// Members are destroyed from the last to the first, and the order matters: the display
	// connection closes before the server ends, since Xlib's handlers would end the process on a
	// lost server. The source likewise goes before the focus it points to.
	x11TestServer fServer;
	x11TestDisplay fDisplay;
	std::unique_ptr<vnFocusManager> fFocus;
	vnConfigurableSnapshot fSource;
	xRef<vnSnapshotBuffer> fBuffer;
};

TEST_F(vnSnapshotX11Test, GrabsThePaintedPatternBottomRowFirst)
{
	struct GrabCase {
		const char* name;
		const char* preset;
		zRect region;
		zRect insets;
		int32_t result;
		zRect expected;
	};
	const zRect kNone(0, 0, 0, 0);
	// The centred 800x600 preset starts at (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84, so it
	// spans (112, 84, 911, 683), and the insets leave (122, 104, 881, 643). Insets of 500 and 524
	// give left 500 and right 1023 - 524 = 499, an empty frame that still succeeds; with 525 the
	// right edge is 498 and the grab fails.
	const GrabCase kCases[] = {
		{ "full screen", "Full Screen", kNone, kNone, 0, zRect(0, 0, 1023, 767) },
		{ "centred 800x600 with insets", "800x600, Centered", kNone, zRect(10, 20, 30, 40), 0, zRect(122, 104, 881, 643) },
		{ "negative insets do not grow the focus", "320x240, Centered", kNone, zRect(-50, -60, -70, -80), 0, zRect(352, 264, 671, 503) },
		{ "region partly off the display", "Select Screen Region", zRect(900, 700, 1199, 899), kNone, 0, zRect(900, 700, 1023, 767) },
		{ "region wholly off the display", "Select Screen Region", zRect(-900, -700, -801, -601), kNone, -1, kNone },
		{ "insets meeting in the middle", "Full Screen", kNone, zRect(500, 0, 524, 0), 0, zRect(500, 0, 499, 767) },
		{ "insets crossing over", "Full Screen", kNone, zRect(500, 0, 525, 0), -1, kNone },
		{ "insets at the int32 limit", "Full Screen", kNone, zRect(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), -1, kNone },
	};
	for (const GrabCase& c : kCases) {
		SCOPED_TRACE(c.name);
		// A right edge of 0 stands for no region, so a case cannot use a region that ends there.
		use_preset(c.preset, c.region.right != 0 ? &c.region : nullptr);
		// No case expects this start value, so a match below shows that the grab wrote the
		// rectangle.
		zRect read(1, 1, 1, 1);
		ASSERT_EQ(vnGrabInto(fSource, fBuffer, c.insets, &read), c.result);
		// The buffer passes from case to case, and a failed grab has to leave one in place too.
		ASSERT_TRUE(fBuffer);
		if (c.result < 0)
			continue;
		EXPECT_EQ(read, c.expected);
		EXPECT_TRUE(frame_shows(c.expected));
	}
}

TEST_F(vnSnapshotX11Test, ReplacesABufferOfAnotherKindAndFailsWhenClosed)
{
	// It has no memory to write to, so the grab can only succeed by putting a buffer of its own
	// kind in its place.
	class OtherBuffer : public vnSnapshotBuffer {
	public:
		uint8_t* Data() override { return nullptr; }
		uint32_t Size() const override { return 0; }
		uint32_t Kind() const override { return 'vnMs'; }
	};
	use_preset("320x240, Centered");
	fBuffer.Reset(new OtherBuffer());
	ASSERT_EQ(vnGrabInto(fSource, fBuffer, zRect(0, 0, 0, 0), nullptr), 0);
	EXPECT_EQ(fBuffer->Kind(), vnSnapBuff_x11::kKind);
	EXPECT_TRUE(frame_shows(zRect(352, 264, 671, 503)));

	fSource.Close();
	EXPECT_EQ(vnGrabInto(fSource, fBuffer, zRect(0, 0, 0, 0), nullptr), -1);
	// The failed grab left the earlier picture untouched.
	EXPECT_TRUE(frame_shows(zRect(352, 264, 671, 503)));
	// Opened again, so that TearDown closes an open source.
	ASSERT_EQ(fSource.Open(), 0);
}

TEST_F(vnSnapshotX11Test, GivesTheCursorImageWithRowsTurnedOver)
{
	zRect rect;
	zBuffer pixels;
	int32_t rowBytes = 0;
	uint32_t colorSpace = 0;
	ASSERT_EQ(fSource.MouseInfo(rect, pixels, rowBytes, colorSpace), 0);
	EXPECT_EQ(colorSpace, kColorSpaceCursor);
	EXPECT_EQ(rowBytes, (rect.right - rect.left + 1) * 4);
	// The buffer may be longer than the image needs, but not shorter.
	EXPECT_GE(pixels.Length(), uint32_t(rowBytes * (rect.bottom - rect.top + 1)));
}

// Two monitors side by side on one screen: LEFT at the origin and RIGHT, the
// primary one, beside it; the X11 layer lists RIGHT first. With no current
// device the focus rectangle picks the display it overlaps most.
TEST(vnSnapshotX11, GrabsTheDisplayTheFocusOverlapsMost)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(1600, 600));
	x11TestDisplay control = x11OpenTestDisplay(server);
	ASSERT_TRUE(control);
	x11SetTestMonitor(control.get(), "LEFT", x11Rect{0, 0, 800, 600}, false, true);
	x11SetTestMonitor(control.get(), "RIGHT", x11Rect{800, 0, 800, 600}, true, false);
	x11PaintPattern(control.get());

	vnFocusManager focus(server.Name());
	focus.FocusRect()->SetMaximumRect(zRect(0, 0, 1599, 599));
	vnConfigurableSnapshot source;
	// Device 0 is the right-hand monitor, because the index follows the X11 layer's order and not
	// the position on the screen.
	source.AddDevice("RIGHT", new vnSnapshot_x11(server.Name(), 0));
	source.AddDevice("LEFT", new vnSnapshot_x11(server.Name(), 1));
	source.SetFocus(&focus);
	ASSERT_EQ(source.Open(), 0);
	ASSERT_EQ(source.CurrentDeviceIndex(), -1);
	EXPECT_EQ(source.DeviceSnapshotByIndex(0)->MaximumRect(), zRect(800, 0, 1599, 599));
	EXPECT_EQ(source.DeviceSnapshotByIndex(1)->MaximumRect(), zRect(0, 0, 799, 599));

	struct OverlapCase {
		const char* name;
		zRect region;
		int32_t result;
		zRect expected;  // what the chosen display gives of the region
	};
	// The overlap counts in pixels: the strip has 60 columns on the left and 50 on the right,
	// 36000 against 30000. The frame is then cut to the chosen display, so (700, 0, 999, 99) gives
	// only columns 800 to 999. With 100 columns on either side, device 0 wins.
	const OverlapCase kCases[] = {
		{ "inside the left display", zRect(10, 10, 109, 109), 0, zRect(10, 10, 109, 109) },
		{ "mostly on the right display", zRect(700, 0, 999, 99), 0, zRect(800, 0, 999, 99) },
		{ "mostly on the left display", zRect(400, 0, 899, 99), 0, zRect(400, 0, 799, 99) },
		{ "a full-height strip mostly on the left display", zRect(740, 0, 849, 599), 0, zRect(740, 0, 799, 599) },
		{ "equal halves go to the display added first", zRect(700, 0, 899, 9), 0, zRect(800, 0, 899, 9) },
		{ "off every display", zRect(1700, 0, 1799, 99), -1, zRect() },
	};
	xRef<vnSnapshotBuffer> frame;
	for (const OverlapCase& c : kCases) {
		SCOPED_TRACE(c.name);
		vnFocusPreset region = focus.FocusRect()->Presets()[1];
		ASSERT_TRUE(region.IsRegionSelection());
		region.SetRect(c.region);
		focus.FocusRect()->SetCurrent(region);
		zRect read;
		ASSERT_EQ(vnGrabInto(source, frame, zRect(0, 0, 0, 0), &read), c.result);
		if (c.result < 0)
			continue;
		EXPECT_EQ(read, c.expected);
		// The pattern runs across the whole screen, so a frame of the right monitor is compared in
		// screen coordinates, not from its own corner.
		EXPECT_TRUE(frame_shows_pattern(frame.Get(), c.expected));
	}
	source.Close();
}

}  // namespace
