/*
 * Lists the monitors of an X screen with their names and bounds, and finds the one a rectangle
 * overlaps most. The constructor settles once whether RandR 1.5 monitors can be asked for; each
 * List call then queries the server afresh and describes the whole root window as one display when
 * that yields no monitor. Primary entries are moved to the front, so an index holds only for the
 * list it was computed from.
 */
#include "x11Displays.h"

#include <X11/extensions/Xrandr.h>
#include <algorithm>

#include "x11Connection.h"
#include "x11Text.h"
#include "zErrors.h"

int32_t x11Displays::Create(const char* displayName, std::unique_ptr<x11Displays>* outDisplays)
{
	if (outDisplays == nullptr)
		return zerr_bad_argument;
	outDisplays->reset();

	std::unique_ptr<x11Connection> connection;
	if (int32_t err = x11Connection::Open(displayName, &connection); err < 0)
		return err;
	outDisplays->reset(new x11Displays(std::move(connection)));
	return 0;
}

x11Displays::x11Displays(std::unique_ptr<x11Connection> connection)
	: fConnection(std::move(connection))
{
	Display* display = fConnection->XDisplay();
	int opcode = 0, eventBase = 0, errorBase = 0, major = 0, minor = 0;
	// The core query first: libXrandr asked about a server without the
	// extension keeps a record that it never frees.
	fHasMonitors = XQueryExtension(display, "RANDR", &opcode, &eventBase, &errorBase)
		&& XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor)
		&& (major > 1 || (major == 1 && minor >= 5));
}

x11Displays::~x11Displays() = default;

int32_t x11Displays::List(std::vector<x11Display>* outDisplays)
{
	if (outDisplays == nullptr)
		return zerr_bad_argument;
	outDisplays->clear();

	if (fConnection->IsLost())
		return zerr_connection_lost;

	std::vector<x11Display> displays;
	if (fHasMonitors) {
		if (int32_t err = list_monitors(&displays); err < 0)
			return err;
	}
	if (displays.empty()) {
		x11ErrorTrap trap(*fConnection);
		XWindowAttributes root;
		if (XGetWindowAttributes(fConnection->XDisplay(), fConnection->Root(), &root) == 0) {
			int32_t err = trap.Check();
			return err < 0 ? err : zerr_failed;
		}
		displays.push_back(x11Display{std::string(), x11Rect{0, 0, root.width, root.height}, true});
	}
	// Stable, so the other monitors keep the server's order: A, B, C with B primary becomes B, A,
	// C.
	std::stable_partition(displays.begin(), displays.end(),
		[](const x11Display& display) { return display.isPrimary; });
	*outDisplays = std::move(displays);
	return 0;
}

int32_t x11Displays::list_monitors(std::vector<x11Display>* outDisplays)
{
	Display* display = fConnection->XDisplay();
	x11ErrorTrap trap(*fConnection);
	int count = 0;
	XRRMonitorInfo* monitors = XRRGetMonitors(display, fConnection->Root(), True, &count);
	// Null without an X error returns 0 and an empty list, which sends List to its root window
	// entry.
	if (monitors == nullptr)
		return trap.Check();
	for (int i = 0; i < count; i++) {
		const XRRMonitorInfo& monitor = monitors[i];
		x11Display entry;
		if (char* name = monitor.name != None ? XGetAtomName(display, monitor.name) : nullptr) {
			entry.name = x11SanitizeText(name);
			XFree(name);
		}
		entry.bounds = x11Rect{monitor.x, monitor.y, monitor.width, monitor.height};
		entry.isPrimary = monitor.primary != False;
		entry.id = uint32_t(monitor.name);
		outDisplays->push_back(std::move(entry));
	}
	XRRFreeMonitors(monitors);
	// An X error in any request above, even a single name lookup, discards the whole list instead
	// of returning part of it.
	if (int32_t err = trap.Check(); err < 0) {
		outDisplays->clear();
		return err;
	}
	return 0;
}

int32_t x11Displays::IndexForRect(const std::vector<x11Display>& displays, const x11Rect& rect)
{
	int32_t best = -1;
	int64_t bestArea = 0;
	for (size_t i = 0; i < displays.size(); i++) {
		x11Rect common = x11Intersect(displays[i].bounds, rect);
		int64_t area = int64_t(common.width) * common.height;
		// Strictly greater, so a tie goes to the earlier entry and no overlap leaves -1. A
		// rectangle 50 high with 60 columns on display 0 and 40 on display 1 compares 3000 with
		// 2000 and gives 0.
		if (area > bestArea) {
			best = int32_t(i);
			bestArea = area;
		}
	}
	return best;
}
