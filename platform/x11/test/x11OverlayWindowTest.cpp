/*
 * Tests x11OverlayWindow from the outside: a second connection to the same Xvfb server lists the
 * mapped children of the root and reads the overlay's attributes and hints. This shows what other
 * clients see, both while the object lives and after it is gone.
 */
#include "x11TestServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11OverlayWindow.h"
#include "zErrors.h"

namespace {

// The root's children that are mapped, as the test's own connection sees them.
std::vector<Window> MappedTopLevels(Display* display)
{
	Window root = 0, parent = 0;
	Window* children = nullptr;
	unsigned int count = 0;
	std::vector<Window> mapped;
	if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
		return mapped;
	for (unsigned int i = 0; i < count; i++) {
		XWindowAttributes attributes;
		if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
			mapped.push_back(children[i]);
	}
	// Xlib allocated the list of children; mapped holds copies of the ids.
	XFree(children);
	return mapped;
}

TEST(x11OverlayWindow, CoversItsRectangleUnmanagedWithoutFocusAndGoesWithTheObject)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(640, 240));
	x11TestDisplay control = x11OpenTestDisplay(server);
	ASSERT_TRUE(control);

	std::unique_ptr<x11OverlayWindow> window;
	ASSERT_EQ(x11OverlayWindow::Create(server.Name(), x11Rect{320, 0, 320, 240}, &window), 0);
	std::vector<Window> mapped = MappedTopLevels(control.get());
	// The test maps no window itself, so the overlay must be the only one.
	ASSERT_EQ(mapped.size(), 1u);
	EXPECT_EQ(mapped[0], Window(window->Window()));
	XWindowAttributes attributes;
	ASSERT_NE(XGetWindowAttributes(control.get(), mapped[0], &attributes), 0);
	EXPECT_EQ(attributes.x, 320);
	EXPECT_EQ(attributes.y, 0);
	EXPECT_EQ(attributes.width, 320);
	EXPECT_EQ(attributes.height, 240);
	EXPECT_EQ(attributes.border_width, 0);
	// Override-redirect keeps a window manager from placing or framing the window.
	EXPECT_TRUE(attributes.override_redirect);
	XWMHints* hints = XGetWMHints(control.get(), mapped[0]);
	ASSERT_NE(hints, nullptr);
	// The input field means something only when the InputHint flag is set, so the flag is checked
	// first.
	EXPECT_TRUE(hints->flags & InputHint);
	EXPECT_FALSE(hints->input);
	XFree(hints);

	window.reset();
	// There is no waiting here: the window must be gone from the server once the destructor
	// returns.
	EXPECT_TRUE(MappedTopLevels(control.get()).empty());
}

TEST(x11OverlayWindow, RefusesAnEmptyRectangleAndAMissingServer)
{
	std::unique_ptr<x11OverlayWindow> window;
	EXPECT_EQ(x11OverlayWindow::Create(nullptr, x11Rect{0, 0, 0, 10}, &window), zerr_bad_argument);
	EXPECT_EQ(x11OverlayWindow::Create(":65000", x11Rect{0, 0, 10, 10}, &window), zerr_unavailable);
	EXPECT_EQ(window, nullptr);
	// The server is missing too, so zerr_bad_argument shows that the output pointer is checked
	// before connecting.
	EXPECT_EQ(x11OverlayWindow::Create(":65000", x11Rect{0, 0, 10, 10}, nullptr), zerr_bad_argument);
}

}  // namespace
