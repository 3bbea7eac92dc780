#include "vnXEnvironment.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

// Last: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>

bool vnXDisplayReachable(std::string& outProblem, const char* purpose)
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

bool vnCompositingManagerRuns()
{
	auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
	Display* display = x11 != nullptr ? x11->display() : nullptr;
	if (display == nullptr)
		return true;
	char selection[32];
	std::snprintf(selection, sizeof selection, "_NET_WM_CM_S%d", DefaultScreen(display));
	const Atom atom = XInternAtom(display, selection, False);
	return XGetSelectionOwner(display, atom) != None;
}
