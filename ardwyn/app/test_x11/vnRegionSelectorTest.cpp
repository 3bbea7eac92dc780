#include "x11TestServer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vnAppTestWorld.h"
#include "vnRegionSelector.h"
#include "vnRegionSelectorView.h"
#include "vnXEnvironment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

QScreen* screen_at(const QRect& geometry)
{
	for (QScreen* screen : QGuiApplication::screens()) {
		if (screen->geometry() == geometry)
			return screen;
	}
	return nullptr;
}

// What the user sees at a point: the pattern beneath the overlay, darkened
// by 70 % black outside the selection and lightened by 10 % white inside.
uint32_t seen(uint32_t pattern, bool insideSelection)
{
	uint32_t result = 0;
	for (int shift = 0; shift <= 16; shift += 8) {
		const double channel = (pattern >> shift) & 0xFF;
		const double shaded = insideSelection ? channel * 0.9 + 255 * 0.1 : channel * 0.3;
		result |= uint32_t(shaded + 0.5) << shift;
	}
	return result;
}

bool near(uint32_t a, uint32_t b)
{
	for (int shift = 0; shift <= 16; shift += 8) {
		if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3)
			return false;
	}
	return true;
}

// A bare X server has no compositing manager, so a translucent overlay
// would show black: the overlay paints a grab of its display beneath the
// shading instead, on either display, wherever it lies.
TEST(vnRegionSelectorX11, WithoutACompositingManagerTheOverlayShowsTheScreen)
{
	VN_REQUIRE_WORLD();
	ASSERT_FALSE(vnCompositingManagerRuns());
	Display* display = XOpenDisplay(vnAppTestWorld::DisplayName());
	ASSERT_NE(display, nullptr);
	const std::unique_ptr<Display, int (*)(Display*)> closer(display, XCloseDisplay);

	// Points of the display (x, y from its top-left corner) clear of the
	// world's windows, the knobs and the instruction box; the selection
	// spans x 200 to 600 and y 268 to 468.
	struct Point { int x, y; bool inside; };
	const Point kPoints[] = { { 50, 50, false }, { 900, 700, false }, { 500, 400, true }, { 590, 280, true } };
	for (const QRect& geometry : { QRect(0, 0, 1024, 768), QRect(1024, 0, 1024, 768) }) {
		SCOPED_TRACE(geometry.x());
		vnAppTestWorld::RepaintPattern();
		QScreen* screen = screen_at(geometry);
		ASSERT_NE(screen, nullptr);
		vnRegionSelector selector;
		selector.SetScreen(screen);
		selector.SetSelection(QRectF(200, 300, 400, 200));
		selector.Show();
		ASSERT_NE(selector.OverlayWindow(), nullptr);
		EXPECT_TRUE(selector.View()->HasBackdrop());
		EXPECT_FALSE(selector.OverlayWindow()->testAttribute(Qt::WA_TranslucentBackground));

		// The screenshot, taken once the overlay has been drawn.
		uint32_t got[std::size(kPoints)] = {};
		const bool drawn = vnPumpUntil([&] {
			bool all = true;
			for (size_t i = 0; i < std::size(kPoints); ++i) {
				const Point& p = kPoints[i];
				XImage* image = XGetImage(display, DefaultRootWindow(display), geometry.x() + p.x, p.y, 1, 1,
					AllPlanes, ZPixmap);
				got[i] = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
				XDestroyImage(image);
				all = all && near(got[i], seen(x11PatternPixel(geometry.x() + p.x, p.y), p.inside));
			}
			return all;
		});
		for (size_t i = 0; i < std::size(kPoints); ++i) {
			const Point& p = kPoints[i];
			EXPECT_TRUE(near(got[i], seen(x11PatternPixel(geometry.x() + p.x, p.y), p.inside)))
				<< p.x << "," << p.y << ": 0x" << std::hex << got[i];
		}
		EXPECT_TRUE(drawn);
	}
}

}  // namespace
