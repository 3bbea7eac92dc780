#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "x11Rect.h"

class x11Connection;

// One top-level window of an application, as its client and the window
// manager describe it. The texts come from other processes: they are UTF-8
// with invalid sequences replaced and the characters XML forbids dropped.
struct x11WindowInfo {
	uint32_t window = 0;    // the client window's X id
	std::string title;      // _NET_WM_NAME, else WM_NAME; may be empty
	std::string ownerName;  // the application's class name (WM_CLASS), else its instance name; may be empty
	int32_t pid = 0;        // the owning process (_NET_WM_PID); 0 when the client does not say
};

// The application windows that an EWMH window manager keeps, for choosing a
// window to capture. Owns its own connection; use an object from one thread
// at a time. Windows come and go at any moment: a window that has gone gives
// zerr_not_found, never an X error that ends the process.
class x11Windows {
public:
	// displayName: as for XOpenDisplay; nullptr means $DISPLAY.
	static int32_t Create(const char* displayName, std::unique_ptr<x11Windows>* outWindows);
	~x11Windows();

	// Whether a window manager that keeps the client list runs now; without
	// one no window can be listed.
	bool IsAvailable();

	// The client windows that are viewable now, in the window manager's
	// order. zerr_unavailable without such a window manager.
	int32_t List(std::vector<x11WindowInfo>* outWindows);

	// The names of one window, viewable or not.
	int32_t Info(uint32_t window, x11WindowInfo* outInfo);

	// Where the window is on the screen, in root-window coordinates, with the
	// frame the window manager draws around it. zerr_not_found when the
	// window has gone or is not viewable.
	int32_t Rect(uint32_t window, x11Rect* outRect);

	// The window that has the focus, as the window manager says; zerr_not_found
	// when none has.
	int32_t ActiveWindow(uint32_t* outWindow);

	// Asks the window manager to bring the window to the front and focus it.
	// The window manager acts later, or not at all.
	int32_t Activate(uint32_t window);

private:
	explicit x11Windows(std::unique_ptr<x11Connection> connection);
	int32_t read_info(unsigned long window, x11WindowInfo* outInfo);
	std::string read_title(unsigned long window);
	std::string read_owner_name(unsigned long window);

	enum AtomIndex { kWMCheck, kClientList, kActiveWindow, kWMName, kWMPid, kFrameExtents, kUTF8String, kAtomCount };

	std::unique_ptr<x11Connection> fConnection;
	unsigned long fAtoms[kAtomCount] = {};
};
