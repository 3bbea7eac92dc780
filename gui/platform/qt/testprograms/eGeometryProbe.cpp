// A framework window on a real X display under a window manager, for the
// platform tests: shows a document window with the content frame
// (100, 120)-(419, 359), waits until the window manager has framed it,
// and prints
//   content <x> <y> <width> <height>   the window's ContentRect
//   frame <x> <y> <width> <height>     its WindowRect
//   xdotool <x> <y> <width> <height>   "xdotool getwindowgeometry" of the
//                                      window manager's frame around it
// then exits 0, or says what failed and exits 1.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zBoot.h"
#include "zRecord.h"

// Last: its macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

int fail(const char* what)
{
	std::fprintf(stderr, "geometry probe: %s\n", what);
	return 1;
}

// The window manager's frame: the child of the root that holds the
// window, or the window itself when nothing reparented it.
unsigned long frame_of(unsigned long window)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 0;
	Window current = window;
	for (;;) {
		Window root = 0;
		Window parent = 0;
		Window* children = nullptr;
		unsigned int count = 0;
		if (XQueryTree(display, current, &root, &parent, &children, &count) == 0)
			break;
		if (children != nullptr)
			XFree(children);
		if (parent == root || parent == 0)
			break;
		current = parent;
	}
	XCloseDisplay(display);
	return current;
}

void print(const char* name, const zRect& r)
{
	std::printf("%s %d %d %d %d\n", name, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

int probe()
{
	ePurse purse;
	eWindowManager_qt manager(nullptr, purse);
	zRect frame(100, 120, 419, 359);
	auto* window = static_cast<eWindow_qt*>(manager.NewWindow(zRecord(), frame, zString("Probe"), 0, nullptr));
	if (window == nullptr)
		return fail("no window");
	window->Show(true);
	// The frame extents arrive once the window manager has taken the
	// mapped window; exposure alone can come before that, or later.
	QDeadlineTimer deadline(10000);
	while (window->WindowRect() == window->ContentRect() && !deadline.hasExpired())
		QTest::qWait(20);
	QApplication::sync();
	const bool framed = window->WindowRect() != window->ContentRect();
	print("content", window->ContentRect());
	print("frame", window->WindowRect());
	std::fflush(stdout);
	const unsigned long outer = frame_of(window->Widget()->winId());
	const std::string command =
		"xdotool getwindowgeometry --shell " + std::to_string(outer) + " | tr '\\n' ' ' | sed -e "
		"'s/.*X=\\([0-9-]*\\) Y=\\([0-9-]*\\) WIDTH=\\([0-9]*\\) HEIGHT=\\([0-9]*\\).*/xdotool \\1 \\2 \\3 \\4/'";
	const int result = std::system(command.c_str());
	std::printf("\n");
	manager.CloseWindow(window);
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	if (!framed)
		return fail("the window manager never framed the window");
	return result == 0 ? 0 : fail("xdotool could not read the frame");
}

}  // namespace

int main(int argc, char** argv)
{
	zBoot::Startup();
	eGuiPlatform_qt::Install();
	if (eGuiPlatform::Initialize(argc, argv) != 0)
		return fail("Qt could not start");
	const int result = probe();
	eGuiPlatform_qt::Shutdown();
	zBoot::Shutdown();
	return result;
}
