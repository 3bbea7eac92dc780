/*
 * Finds the windows that the window manager lists on the root and reads or changes their state
 * over one X connection. Create opens that connection and interns the atoms in fAtoms, which the
 * later calls use as property names and types. The calls that fill an output clear it first and
 * set it only on success. Requests run under an x11ErrorTrap, so a window that closes halfway
 * through ends in an error code for the caller. List joins the parts: it asks IsAvailable, reads
 * the client list, then runs read_info on each viewable window.
 */
#include "x11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <climits>

#include "x11Connection.h"
#include "x11Property.h"
#include "x11Text.h"
#include "zErrors.h"

namespace {

// Limits on what another client can make us read.
constexpr long kMaxWindows = 65536;
constexpr long kMaxTitleBytes = 16384;
constexpr long kMaxClassBytes = 1024;
// With each extent at most 32767, the casts to int32_t in Rect lose nothing and the sum of two
// extents stays at or below 65534.
constexpr unsigned long kMaxFrameExtent = 32767;

// XInternAtoms fills fAtoms in this order, and the code indexes fAtoms with constants such as
// kWMCheck, so both orders must agree. The static_assert in Create compares only the counts.
const char* const kAtomNames[] = {
	"_NET_SUPPORTING_WM_CHECK",
	"_NET_CLIENT_LIST",
	"_NET_ACTIVE_WINDOW",
	"_NET_WM_NAME",
	"_NET_WM_PID",
	"_NET_FRAME_EXTENTS",
	"UTF8_STRING",
};

// The result of a failed call that waits for a reply.
int32_t failure(const x11ErrorTrap& trap)
{
	int32_t err = trap.Check();
	// The call may have failed without a trapped error; zerr_failed then keeps the caller from
	// returning success.
	return err < 0 ? err : zerr_failed;
}

}  // namespace

int32_t x11Windows::Create(const char* displayName, std::unique_ptr<x11Windows>* outWindows)
{
	if (outWindows == nullptr)
		return zerr_bad_argument;
	outWindows->reset();

	std::unique_ptr<x11Connection> connection;
	if (int32_t err = x11Connection::Open(displayName, &connection); err < 0)
		return err;
	std::unique_ptr<x11Windows> windows(new x11Windows(std::move(connection)));
	static_assert(sizeof(kAtomNames) / sizeof(kAtomNames[0]) == kAtomCount);
	// The trap is still alive when windows is moved out below. The move hands over only the
	// pointer, so the connection the trap refers to stays in place.
	x11ErrorTrap trap(*windows->fConnection);
	// False makes the server create names it does not know yet, so the atoms are valid even if a
	// window manager starts later.
	if (XInternAtoms(windows->fConnection->XDisplay(), const_cast<char**>(kAtomNames), kAtomCount, False,
			windows->fAtoms) == 0)
		return failure(trap);
	*outWindows = std::move(windows);
	return 0;
}

x11Windows::x11Windows(std::unique_ptr<x11Connection> connection)
	: fConnection(std::move(connection))
{
}

x11Windows::~x11Windows() = default;

// The window manager names a check window on the root, and the check window
// names itself; a property left behind by a window manager that has gone
// points to a window that no longer does.
bool x11Windows::IsAvailable()
{
	if (fConnection->IsLost())
		return false;
	Display* display = fConnection->XDisplay();
	x11ErrorTrap trap(*fConnection);
	std::vector<unsigned long> check, self, clients;
	// The short circuits matter: check[0] is read only once its size is known to be 1. The client
	// list is read with a limit of 0 and its content ignored, as only the success of the read
	// counts.
	return x11ReadLongs(display, fConnection->Root(), fAtoms[kWMCheck], XA_WINDOW, 1, &check) && check.size() == 1
		&& x11ReadLongs(display, check[0], fAtoms[kWMCheck], XA_WINDOW, 1, &self) && self == check
		&& x11ReadLongs(display, fConnection->Root(), fAtoms[kClientList], XA_WINDOW, 0, &clients)
		&& trap.Check() == 0;
}

int32_t x11Windows::List(std::vector<x11WindowInfo>* outWindows)
{
	if (outWindows == nullptr)
		return zerr_bad_argument;
	outWindows->clear();
	if (fConnection->IsLost())
		return zerr_connection_lost;
	// IsAvailable answers false for a missing window manager and for a broken connection alike, so
	// the connection is asked again to tell them apart.
	if (!IsAvailable())
		return fConnection->IsLost() ? zerr_connection_lost : zerr_unavailable;

	Display* display = fConnection->XDisplay();
	std::vector<unsigned long> clients;
	{
		x11ErrorTrap trap(*fConnection);
		if (!x11ReadLongs(display, fConnection->Root(), fAtoms[kClientList], XA_WINDOW, kMaxWindows, &clients)) {
			int32_t err = trap.Check();
			// No X error here means that the property could not be read although IsAvailable had
			// just found it, as when the window manager quits in between.
			return err < 0 ? err : zerr_unavailable;
		}
	}
	std::vector<x11WindowInfo> windows;
	for (unsigned long client : clients) {
		x11ErrorTrap trap(*fConnection);  // a window that has gone fails with BadWindow: skipped
		XWindowAttributes attributes;
		// A window that is unmapped, or has an unmapped ancestor, is not viewable and is left out.
		if (XGetWindowAttributes(display, client, &attributes) == 0 || attributes.map_state != IsViewable)
			continue;
		x11WindowInfo info;
		int32_t err = read_info(client, &info);
		// A lost connection ends the whole listing; another error drops just this window.
		if (err == zerr_connection_lost)
			return err;
		if (err == 0)
			windows.push_back(std::move(info));
	}
	// XGetWindowAttributes also fails when the connection breaks, and the loop then merely skips.
	// Without this check a shortened list would pass for a complete one.
	if (fConnection->IsLost())
		return zerr_connection_lost;
	*outWindows = std::move(windows);
	return 0;
}

// Takes any window id: unlike List, it asks neither for a viewable window nor for one in the
// client list.
int32_t x11Windows::Info(uint32_t window, x11WindowInfo* outInfo)
{
	if (outInfo == nullptr)
		return zerr_bad_argument;
	*outInfo = x11WindowInfo();
	if (fConnection->IsLost())
		return zerr_connection_lost;
	x11WindowInfo info;
	if (int32_t err = read_info(window, &info); err < 0)
		return err;
	*outInfo = std::move(info);
	return 0;
}

// A missing property is no failure: the title or owner name stays empty and pid keeps its default.
// On an error outInfo may be partly filled, so callers pass a local and copy it only on success.
int32_t x11Windows::read_info(unsigned long window, x11WindowInfo* outInfo)
{
	x11ErrorTrap trap(*fConnection);
	outInfo->window = uint32_t(window);
	outInfo->title = read_title(window);
	outInfo->ownerName = read_owner_name(window);
	std::vector<unsigned long> pid;
	if (x11ReadLongs(fConnection->XDisplay(), window, fAtoms[kWMPid], XA_CARDINAL, 1, &pid) && pid.size() == 1
		&& pid[0] <= static_cast<unsigned long>(INT32_MAX))
		outInfo->pid = int32_t(pid[0]);
	// A window that has gone fails each read with BadWindow.
	return trap.Check();
}

std::string x11Windows::read_title(unsigned long window)
{
	Display* display = fConnection->XDisplay();
	std::string bytes;
	Atom type = None;
	if (x11ReadBytes(display, window, fAtoms[kWMName], kMaxTitleBytes, &bytes, &type)
		&& type == fAtoms[kUTF8String])
		return x11SanitizeText(bytes);
	if (!x11ReadBytes(display, window, XA_WM_NAME, kMaxTitleBytes, &bytes, &type))
		return std::string();
	// WM_NAME is STRING (ISO 8859-1) by the rules, sometimes UTF8_STRING. For
	// COMPOUND_TEXT this keeps the ISO 8859-1 part, its default, and drops
	// the escape characters of other character sets.
	return type == fAtoms[kUTF8String] ? x11SanitizeText(bytes) : x11SanitizeLatin1(bytes);
}

// WM_CLASS holds two texts, each ended by a NUL: the instance and the class.
std::string x11Windows::read_owner_name(unsigned long window)
{
	std::string bytes;
	Atom type = None;
	if (!x11ReadBytes(fConnection->XDisplay(), window, XA_WM_CLASS, kMaxClassBytes, &bytes, &type))
		return std::string();
	// For "xterm\0XTerm\0" end is 5, the instance is "xterm" and the class "XTerm", which wins.
	// Without a NUL, end is npos, the instance is the whole text and the class stays empty, so the
	// instance is used.
	size_t end = bytes.find('\0');
	std::string_view instance = std::string_view(bytes).substr(0, end);
	std::string_view className;
	if (end != std::string::npos) {
		className = std::string_view(bytes).substr(end + 1);
		className = className.substr(0, className.find('\0'));
	}
	std::string_view name = className.empty() ? instance : className;
	return type == fAtoms[kUTF8String] ? x11SanitizeText(name) : x11SanitizeLatin1(name);
}

int32_t x11Windows::Rect(uint32_t window, x11Rect* outRect)
{
	if (outRect == nullptr)
		return zerr_bad_argument;
	*outRect = x11Rect();
	if (fConnection->IsLost())
		return zerr_connection_lost;

	Display* display = fConnection->XDisplay();
	x11ErrorTrap trap(*fConnection);
	XWindowAttributes attributes;
	if (XGetWindowAttributes(display, window, &attributes) == 0)
		return failure(trap);
	if (attributes.map_state != IsViewable)
		return zerr_not_found;
	int x = 0, y = 0;
	Window child = None;
	// The position in attributes is relative to the parent, which may be a window manager's frame,
	// so the window's origin is translated to root coordinates instead.
	if (XTranslateCoordinates(display, window, fConnection->Root(), 0, 0, &x, &y, &child) == 0)
		return failure(trap);

	// (x, y) is the inside corner; the X border lies outside it, and the
	// window manager's frame outside that.
	int border = attributes.border_width;
	x11Rect rect{x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border};
	std::vector<unsigned long> extents;
	// The extents come as left, right, top, bottom and count only if all four are present and in
	// range; otherwise the rectangle ends at the X border. Example: inside corner (100, 80), size
	// 300x200 and border 1 give {99, 79, 302, 202}; extents 4, 4, 24, 4 make that {95, 55, 310,
	// 230}.
	if (x11ReadLongs(display, window, fAtoms[kFrameExtents], XA_CARDINAL, 4, &extents) && extents.size() == 4
		&& extents[0] <= kMaxFrameExtent && extents[1] <= kMaxFrameExtent && extents[2] <= kMaxFrameExtent
		&& extents[3] <= kMaxFrameExtent) {
		int32_t left = int32_t(extents[0]), right = int32_t(extents[1]);
		int32_t top = int32_t(extents[2]), bottom = int32_t(extents[3]);
		rect = x11Rect{rect.x - left, rect.y - top, rect.width + left + right, rect.height + top + bottom};
	}
	if (int32_t err = trap.Check(); err < 0)
		return err;
	*outRect = rect;
	return 0;
}

int32_t x11Windows::ActiveWindow(uint32_t* outWindow)
{
	if (outWindow == nullptr)
		return zerr_bad_argument;
	*outWindow = 0;
	if (fConnection->IsLost())
		return zerr_connection_lost;

	x11ErrorTrap trap(*fConnection);
	std::vector<unsigned long> active;
	bool found = x11ReadLongs(fConnection->XDisplay(), fConnection->Root(), fAtoms[kActiveWindow], XA_WINDOW, 1,
		&active);
	// X errors are told apart first; after that, a missing property or the value None just means
	// that no window is active.
	if (int32_t err = trap.Check(); err < 0)
		return err;
	if (!found || active.size() != 1 || active[0] == None)
		return zerr_not_found;
	*outWindow = uint32_t(active[0]);
	return 0;
}

// Sends a request that the window manager may act on or ignore, so 0 does not prove that the
// window became active.
int32_t x11Windows::Activate(uint32_t window)
{
	if (fConnection->IsLost())
		return zerr_connection_lost;

	XEvent event{};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = fAtoms[kActiveWindow];
	event.xclient.format = 32;
	event.xclient.data.l[0] = 2;  // the request comes from a pager-like tool: window managers honour it
	event.xclient.data.l[1] = CurrentTime;
	x11ErrorTrap trap(*fConnection);
	// The event goes to the root, and the masks pick the clients that selected substructure events
	// there, as a window manager does.
	XSendEvent(fConnection->XDisplay(), fConnection->Root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
		&event);
	// XSendEvent waits for no reply, so an error could still be on its way; hence Sync here where
	// the other methods use Check.
	return trap.Sync();
}
