/*
 * Tests whether the display that DISPLAY names can be opened, by connecting and closing again; on
 * failure outProblem gets a message for the user, otherwise it stays empty.
 */
#include "x11Reachable.h"

#include <cstdlib>

#include <X11/Xlib.h>

bool x11DisplayReachable(std::string& outProblem, const char* purpose)
{
	outProblem.clear();
	const char* name = std::getenv("DISPLAY");
	if (name == nullptr || name[0] == '\0') {
		outProblem = std::string("needs an X display ") + purpose
			+ ", and DISPLAY is not set (for example DISPLAY=:0)";
		return false;
	}
	Display* display = XOpenDisplay(name);
	if (display == nullptr) {
		outProblem = std::string("cannot open the X display \"") + name + "\" that DISPLAY names";
		return false;
	}
	XCloseDisplay(display);
	return true;
}
