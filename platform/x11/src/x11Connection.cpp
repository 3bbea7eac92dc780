#include "x11Connection.h"

#include <cstdio>
#include <mutex>

#include "zErrors.h"

// Last: Xlib's internal header (for LockDisplay) defines min and max macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// The innermost trap of this thread. Xlib calls the error handler on the
// thread that reads the error from the connection, which is the thread that
// made the request because each connection is used by one thread at a time.
thread_local x11ErrorTrap* tInnermostTrap = nullptr;

std::once_flag gInstallOnce;

// Xlib runs this first when a connection breaks, then the connection's exit
// handler. The default one ends the process itself.
int handle_io_error(Display* display)
{
	std::fprintf(stderr, "X connection to %s lost\n", DisplayString(display));
	return 0;
}

void install_process_handlers()
{
	// Must come before any other Xlib call of the process; later Xlib
	// versions do it themselves, and a second call is harmless.
	XInitThreads();
	// Xlib's default handler prints the error and ends the process.
	XSetErrorHandler(x11ErrorTrap::handle_error);
	XSetIOErrorHandler(handle_io_error);
}

}  // namespace

int32_t x11Connection::Open(const char* displayName, std::unique_ptr<x11Connection>* outConnection)
{
	if (outConnection == nullptr)
		return zerr_bad_argument;
	outConnection->reset();

	std::call_once(gInstallOnce, install_process_handlers);
	Display* display = XOpenDisplay(displayName);
	if (display == nullptr)
		return zerr_unavailable;
	outConnection->reset(new x11Connection(display));
	return 0;
}

x11Connection::x11Connection(Display* display)
	: fDisplay(display)
{
	// Xlib's default exit handler ends the process after an I/O error; ours
	// only marks the connection, and Xlib then fails every further call.
	XSetIOErrorExitHandler(fDisplay, io_error_exit, this);
}

x11Connection::~x11Connection()
{
	XCloseDisplay(fDisplay);
}

// Xlib calls this expecting the process to end. Before, it took the
// connection's user lock for this thread and released the display lock that
// its caller holds. Returning as it stands would leave the user lock held
// for good (any other thread touching the connection, even to close it,
// would wait forever) and let the caller release a lock it no longer holds.
// So: give the user lock back and take the caller's lock again.
void x11Connection::io_error_exit(Display* display, void* connection)
{
	static_cast<x11Connection*>(connection)->fLost.store(true, std::memory_order_release);
	XUnlockDisplay(display);
	LockDisplay(display);
}

x11ErrorTrap::x11ErrorTrap(const x11Connection& connection)
	: fConnection(connection)
	, fOuter(tInnermostTrap)
{
	tInnermostTrap = this;
}

x11ErrorTrap::~x11ErrorTrap()
{
	tInnermostTrap = fOuter;
}

int32_t x11ErrorTrap::Check() const
{
	if (fConnection.IsLost())
		return zerr_connection_lost;
	switch (fErrorCode) {
	case 0:
		return 0;
	case BadWindow:
	case BadDrawable:
		return zerr_not_found;
	default:
		return zerr_failed;
	}
}

int32_t x11ErrorTrap::Sync() const
{
	if (!fConnection.IsLost())
		XSync(fConnection.XDisplay(), False);
	return Check();
}

int x11ErrorTrap::handle_error(Display* display, XErrorEvent* event)
{
	for (x11ErrorTrap* trap = tInnermostTrap; trap != nullptr; trap = trap->fOuter) {
		if (trap->fConnection.XDisplay() != display)
			continue;
		if (trap->fErrorCode == 0)
			trap->fErrorCode = event->error_code;
		return 0;
	}
	// An error no trap expected: a request of another part of the process,
	// or a bug here. Say so, but keep running.
	std::fprintf(stderr, "X error %d on request %d.%d (resource 0x%lx), ignored\n",
		int(event->error_code), int(event->request_code), int(event->minor_code),
		(unsigned long)event->resourceid);
	return 0;
}
