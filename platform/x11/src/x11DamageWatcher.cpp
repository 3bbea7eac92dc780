#include "x11DamageWatcher.h"

#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>
#include <vector>

#include "x11Connection.h"
#include "zErrors.h"

x11DamageWatcher::x11DamageWatcher() = default;

x11DamageWatcher::~x11DamageWatcher()
{
	Stop();
}

int32_t x11DamageWatcher::Start(const char* displayName, Callback callback)
{
	if (!callback)
		return zerr_bad_argument;
	if (fConnection != nullptr)
		return zerr_bad_state;

	if (int32_t err = x11Connection::Open(displayName, &fConnection); err < 0)
		return err;
	Display* display = fConnection->XDisplay();
	int opcode = 0, errorBase = 0, major = 0, minor = 0;
	// The core query first: libXdamage asked about a server without the
	// extension keeps a record that it never frees. The version query is the
	// handshake the extension requires before use.
	if (!XQueryExtension(display, "DAMAGE", &opcode, &fEventBase, &errorBase)
		|| !XDamageQueryExtension(display, &fEventBase, &errorBase) || !XDamageQueryVersion(display, &major, &minor)) {
		fConnection.reset();
		return zerr_unavailable;
	}
	{
		x11ErrorTrap trap(*fConnection);
		// Raw rectangles: every drawing is reported as it happens, and the
		// server keeps no damage region that would have to be cleared.
		fDamage = XDamageCreate(display, fConnection->Root(), XDamageReportRawRectangles);
		if (int32_t err = trap.Sync(); err < 0) {
			fDamage = 0;
			fConnection.reset();
			return err;
		}
	}
	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fWakeFd < 0) {
		release_resources();
		return zerr_failed;
	}

	fCallback = std::move(callback);
	fWatching.store(true, std::memory_order_release);
	try {
		fThread = std::thread(&x11DamageWatcher::run, this);
	} catch (const std::system_error&) {
		fWatching.store(false, std::memory_order_release);
		release_resources();
		return zerr_failed;
	}
	return 0;
}

void x11DamageWatcher::Stop()
{
	if (fThread.joinable()) {
		uint64_t one = 1;
		// Cannot fail short of a counter overflow; the thread wakes either way.
		(void)!write(fWakeFd, &one, sizeof(one));
		fThread.join();
	}
	fWatching.store(false, std::memory_order_release);
	release_resources();
}

void x11DamageWatcher::release_resources()
{
	if (fConnection != nullptr && fDamage != 0 && !fConnection->IsLost()) {
		x11ErrorTrap trap(*fConnection);
		XDamageDestroy(fConnection->XDisplay(), fDamage);
		trap.Sync();
	}
	fDamage = 0;
	fConnection.reset();
	if (fWakeFd >= 0)
		close(fWakeFd);
	fWakeFd = -1;
	fCallback = nullptr;
}

void x11DamageWatcher::run()
{
	pthread_setname_np(pthread_self(), "x11 damage");
	Display* display = fConnection->XDisplay();
	pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {fWakeFd, POLLIN, 0}};
	std::vector<x11Rect> batch;
	for (;;) {
		// XPending reads what has arrived without blocking; it also notices
		// a server that has gone, which marks the connection lost.
		while (XPending(display) > 0) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type != fEventBase + XDamageNotify)
				continue;
			const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
			batch.push_back(x11Rect{area.x, area.y, area.width, area.height});
		}
		if (!batch.empty()) {
			fCallback(batch);
			batch.clear();
		}
		if (fConnection->IsLost())
			break;

		int ready = poll(fds, 2, -1);
		if (ready < 0 && errno != EINTR)
			break;
		if (fds[1].revents != 0)
			break;
		// A hang-up with nothing left to read would wake us forever.
		if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && XPending(display) <= 0)
			break;
	}
	fWatching.store(false, std::memory_order_release);
}
