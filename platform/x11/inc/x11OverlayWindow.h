#pragma once
#include <cstdint>
#include <memory>

#include "x11Rect.h"

class x11Connection;

// A frameless window that covers one rectangle of the screen, stays above
// every other window and never takes the focus: the surface a full-screen
// output draws into (through EGL, by its X id). The window is unmanaged
// (override-redirect): no window manager frames, moves or raises anything
// over it, and clicks never give it the focus.
//
// Owns its own connection, so the window lives exactly as long as the
// object. Make and destroy it on one thread (the main thread); drawing into
// it through EGL may happen on any thread meanwhile.
class x11OverlayWindow {
public:
	// displayName: as for XOpenDisplay; nullptr means $DISPLAY. The window is
	// shown when this returns. zerr_bad_argument for an empty rectangle,
	// zerr_unavailable without a server, zerr_failed when the server refuses.
	static int32_t Create(const char* displayName, const x11Rect& bounds,
		std::unique_ptr<x11OverlayWindow>* outWindow);
	~x11OverlayWindow();

	x11OverlayWindow(const x11OverlayWindow&) = delete;
	x11OverlayWindow& operator=(const x11OverlayWindow&) = delete;

	// The X id of the window (an XID, as EGL's X11 platform takes it).
	unsigned long Window() const { return fWindow; }
	const x11Rect& Bounds() const { return fBounds; }

private:
	x11OverlayWindow(std::unique_ptr<x11Connection> connection, const x11Rect& bounds);
	int32_t make_window();

	std::unique_ptr<x11Connection> fConnection;
	const x11Rect fBounds;
	unsigned long fWindow = 0;
};
