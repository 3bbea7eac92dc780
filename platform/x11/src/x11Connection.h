#pragma once
#include <X11/Xlib.h>
#include <atomic>
#include <cstdint>
#include <memory>

// One Xlib connection of this layer. Each object of the layer owns one and
// uses it from one thread at a time; IsLost may be asked from any thread.
//
// Opening the first connection makes Xlib thread-safe and installs the
// process-wide X error handler: a protocol error never ends the process, it
// lands in the x11ErrorTrap of the thread that made the request (or is
// written to stderr when no trap is set). A connection whose server goes
// away is marked lost instead of ending the process; every later call on it
// returns at once and the object reports zerr_connection_lost. (Connections
// that other code opens keep Xlib's exit handler, which still ends the
// process then.)
class x11Connection {
public:
	// displayName: as for XOpenDisplay; nullptr means $DISPLAY.
	static int32_t Open(const char* displayName, std::unique_ptr<x11Connection>* outConnection);
	~x11Connection();

	x11Connection(const x11Connection&) = delete;
	x11Connection& operator=(const x11Connection&) = delete;

	Display* XDisplay() const { return fDisplay; }
	Window Root() const { return DefaultRootWindow(fDisplay); }
	bool IsLost() const { return fLost.load(std::memory_order_acquire); }

private:
	explicit x11Connection(Display* display);
	static void io_error_exit(Display* display, void* connection);

	Display* fDisplay;
	std::atomic<bool> fLost{false};
};

// Collects the X errors that requests made on one connection raise while the
// trap lives, on the thread that made them. Traps nest; the innermost one for
// the connection gets the error. Create, use and destroy it on one thread.
class x11ErrorTrap {
public:
	explicit x11ErrorTrap(const x11Connection& connection);
	~x11ErrorTrap();

	x11ErrorTrap(const x11ErrorTrap&) = delete;
	x11ErrorTrap& operator=(const x11ErrorTrap&) = delete;

	// The outcome so far without a round trip: right after a call that waits
	// for a reply, every error of the requests before it has arrived.
	// zerr_connection_lost, zerr_not_found (the window or drawable is gone),
	// zerr_failed (any other X error) or 0.
	int32_t Check() const;
	// Waits until the server has handled every request made so far, then Check.
	int32_t Sync() const;

	// The process-wide handler; installed by x11Connection::Open.
	static int handle_error(Display* display, XErrorEvent* event);

private:

	const x11Connection& fConnection;
	x11ErrorTrap* fOuter;
	int fErrorCode = 0;
};
