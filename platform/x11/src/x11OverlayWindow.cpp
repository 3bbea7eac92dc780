/*
 * Keeps a black window over a given rectangle of the screen for as long as its object lives.
 * Create opens a connection of its own, and make_window then creates and maps the window and waits
 * for the server's answer; the destructor removes it and waits as well.
 */
#include "x11OverlayWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "x11Connection.h"
#include "zErrors.h"

int32_t x11OverlayWindow::Create(const char* displayName, const x11Rect& bounds,
	std::unique_ptr<x11OverlayWindow>* outWindow)
{
	if (outWindow == nullptr)
		return zerr_bad_argument;
	outWindow->reset();
	// X does not allow a window of zero width or height.
	if (bounds.IsEmpty())
		return zerr_bad_argument;

	std::unique_ptr<x11Connection> connection;
	if (int32_t err = x11Connection::Open(displayName, &connection); err < 0)
		return err;
	std::unique_ptr<x11OverlayWindow> window(new x11OverlayWindow(std::move(connection), bounds));
	if (int32_t err = window->make_window(); err < 0)
		return err;
	*outWindow = std::move(window);
	return 0;
}

x11OverlayWindow::x11OverlayWindow(std::unique_ptr<x11Connection> connection, const x11Rect& bounds)
	: fConnection(std::move(connection)), fBounds(bounds)
{
}

x11OverlayWindow::~x11OverlayWindow()
{
	if (fWindow != 0 && !fConnection->IsLost()) {
		x11ErrorTrap trap(*fConnection);
		XDestroyWindow(fConnection->XDisplay(), fWindow);
		// The window must be gone when the caller goes on: a second window
		// made right after must never meet this one on the screen.
		trap.Sync();
	}
}

int32_t x11OverlayWindow::make_window()
{
	Display* display = fConnection->XDisplay();
	x11ErrorTrap trap(*fConnection);
	XSetWindowAttributes attributes{};
	// Keeps the window manager from placing or decorating the window, so the bounds apply as
	// given.
	attributes.override_redirect = True;
	attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
	attributes.backing_store = NotUseful;
	fWindow = XCreateWindow(display, fConnection->Root(), fBounds.x, fBounds.y, unsigned(fBounds.width),
		unsigned(fBounds.height), 0, CopyFromParent, InputOutput, CopyFromParent,
		CWOverrideRedirect | CWBackPixel | CWBackingStore, &attributes);
	// Input hint off: a window manager that looks at it anyway never
	// focuses the window.
	if (XWMHints* hints = XAllocWMHints()) {
		hints->flags = InputHint;
		hints->input = False;
		XSetWMHints(display, fWindow, hints);
		XFree(hints);
	}
	XMapRaised(display, fWindow);
	// XCreateWindow returns an id before the server has handled the request, so only this round
	// trip shows whether creating and mapping worked.
	if (int32_t err = trap.Sync(); err < 0) {
		if (err != zerr_connection_lost)
			XDestroyWindow(display, fWindow);
		// Create drops the object after a failure; with 0 here its destructor sends no second
		// destroy request.
		fWindow = 0;
		return err == zerr_connection_lost ? err : zerr_failed;
	}
	return 0;
}
