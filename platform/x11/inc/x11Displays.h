#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "x11Rect.h"

class x11Connection;

// One display (monitor) of the X screen.
struct x11Display {
	std::string name;   // the monitor's name (UTF-8, safe for XML); empty when the server has none
	x11Rect bounds;     // in root-window coordinates
	bool isPrimary = false;
	// The monitor's name atom: non-zero and the same while the monitor
	// exists (a monitor made again under the same name gets it again). 0
	// for the unnamed display that stands for the whole screen.
	uint32_t id = 0;
};

// Lists the displays of an X screen: the RandR monitors that are active, the
// primary one first and the others in the server's order. A server without
// RandR monitors gives one unnamed display covering the root window. Owns its
// own connection; use an object from one thread at a time.
class x11Displays {
public:
	// displayName: as for XOpenDisplay; nullptr means $DISPLAY.
	static int32_t Create(const char* displayName, std::unique_ptr<x11Displays>* outDisplays);
	~x11Displays();

	// Asks the server afresh. zerr_connection_lost once the server is gone.
	int32_t List(std::vector<x11Display>* outDisplays);

	// The index of the display that shows the largest area of rect (ties go
	// to the earlier display), or -1 when rect lies on none. Any thread.
	static int32_t IndexForRect(const std::vector<x11Display>& displays, const x11Rect& rect);

private:
	explicit x11Displays(std::unique_ptr<x11Connection> connection);
	int32_t list_monitors(std::vector<x11Display>* outDisplays);

	std::unique_ptr<x11Connection> fConnection;
	bool fHasMonitors = false;  // RandR 1.5 or later
};
