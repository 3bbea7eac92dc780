/*
 * Tells whether a compositing manager runs on Qt's X display, by looking for an owner of its
 * selection; without an X11 display the answer is true.
 */
#include "vnXEnvironment.h"

#include <QGuiApplication>

#include <cstdio>

// Last: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>

bool vnCompositingManagerRuns()
{
	auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
	Display* display = x11 != nullptr ? x11->display() : nullptr;
	if (display == nullptr)
		return true;
	char selection[32];
	// Screen 0 gives _NET_WM_CM_S0.
	std::snprintf(selection, sizeof selection, "_NET_WM_CM_S%d", DefaultScreen(display));
	const Atom atom = XInternAtom(display, selection, False);
	return XGetSelectionOwner(display, atom) != None;
}
