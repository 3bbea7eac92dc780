/*
 * Turns a yes-or-no wish into a desktop inhibition held over D-Bus. Hold only stores the wish
 * under a lock and wakes the worker, whose loop compares it with what was last applied and then
 * takes or gives back the hold with the lock released. Taking tries the screen saver first and
 * falls back to login1, so at most one of the two is held. What was taken is recorded in fields
 * that the worker alone uses, and it gives them back itself before it ends, which is why the
 * destructor joins it.
 */
#include "zKeepAwake.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kLoginName = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";
constexpr const char* kLoginWhat = "idle:sleep";
constexpr int kCallTimeoutMillis = 2000;

// The session bus's address from the environment or the user's runtime
// folder; empty when neither names one. GIO would otherwise start a bus
// of its own for an X display, which a hold must not do.
std::string session_bus_address()
{
	if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
		return address;
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || *runtime == '\0')
		return "";
	// With XDG_RUNTIME_DIR set to /run/user/1000 this gives /run/user/1000/bus, accepted only if
	// it exists and is a socket.
	const std::string socket = std::string(runtime) + "/bus";
	struct stat info = {};
	if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
		return "";
	return "unix:path=" + socket;
}

std::string system_bus_address()
{
	gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
	// GIO returns null on failure, and a std::string must not be built from null; the empty text
	// makes connect_to return null.
	std::string text = address != nullptr ? address : "";
	g_free(address);
	return text;
}

// Opens a private connection that the caller owns and must pass to disconnect. Null means an empty
// address or a failed connection, and callers treat both as a bus that is absent.
GDBusConnection* connect_to(const std::string& address)
{
	if (address.empty())
		return nullptr;
	auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
		G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
	return g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
}

void disconnect(GDBusConnection* bus)
{
	if (bus == nullptr)
		return;
	g_dbus_connection_close_sync(bus, nullptr, nullptr);
	g_object_unref(bus);
}

class zKeepAwake_dbus : public zKeepAwake {
public:
	zKeepAwake_dbus(const char* application, const char* reason)
		: fApplication(application != nullptr ? application : ""), fReason(reason != nullptr ? reason : "")
	{
		// Started in the body, not in the initializer list: the fields of the hold are declared
		// after fThread and must be initialised before run() can read them.
		fThread = std::thread([this] { run(); });
	}
	~zKeepAwake_dbus() override
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			// Set under the lock, so that the change cannot fall between the worker's check of its
			// condition and its going to sleep, where the wake-up would be lost.
			fQuit = true;
		}
		fWake.notify_all();
		fThread.join();
	}

	void Hold(bool held) override
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fWanted = held;
		}
		fWake.notify_all();
	}

private:
	void run()
	{
		bool applied = false;
		std::unique_lock<std::mutex> lock(fLock);
		for (;;) {
			// Wishes are merged, not queued: Hold(true) followed by Hold(false) before the worker
			// looks leaves fWanted equal to applied, and no bus is contacted.
			fWake.wait(lock, [&] { return fQuit || fWanted != applied; });
			if (fQuit)
				break;
			// Records the wish, not the outcome. A take that fails is not repeated until the wish
			// has gone to false and back to true.
			applied = fWanted;
			// Bus calls can block for seconds; with the lock kept, Hold would block its caller as
			// long.
			lock.unlock();
			if (applied)
				take();
			else
				give_back();
			lock.lock();
		}
		lock.unlock();
		// Quitting takes precedence over a wish still pending, so a hold may be in place here;
		// with none taken this does nothing.
		give_back();
	}

	// The screen saver keeps the hold while this connection lives; login1
	// while its descriptor is open.
	void take()
	{
		if (take_screen_saver())
			return;
		take_login();
	}

	bool take_screen_saver()
	{
		GDBusConnection* bus = connect_to(session_bus_address());
		if (bus == nullptr)
			return false;
		// Without auto-start, a screen saver service that is not running makes the call fail, and
		// take() goes on to login1. A reply of another type than (u) also comes back as null.
		GVariant* reply = g_dbus_connection_call_sync(bus, kScreenSaverName, kScreenSaverPath, kScreenSaverName,
			"Inhibit", g_variant_new("(ss)", fApplication.c_str(), fReason.c_str()), G_VARIANT_TYPE("(u)"),
			G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMillis, nullptr, nullptr);
		if (reply == nullptr) {
			disconnect(bus);
			return false;
		}
		g_variant_get(reply, "(u)", &fCookie);
		g_variant_unref(reply);
		// Kept open on purpose: closing it would end the hold. Non-null is also the mark that
		// fCookie is valid.
		fScreenSaverBus = bus;
		return true;
	}

	void take_login()
	{
		GDBusConnection* bus = connect_to(system_bus_address());
		if (bus == nullptr)
			return;
		GUnixFDList* descriptors = nullptr;
		GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(bus, kLoginName, kLoginPath,
			kLoginInterface, "Inhibit",
			g_variant_new("(ssss)", kLoginWhat, fApplication.c_str(), fReason.c_str(), "block"),
			G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMillis, nullptr, &descriptors, nullptr, nullptr);
		if (reply != nullptr) {
			gint32 index = -1;
			g_variant_get(reply, "(h)", &index);
			g_variant_unref(reply);
			// The call returns a duplicate that we own, so it outlives the list released below; on
			// failure it gives -1, which already means no hold.
			if (descriptors != nullptr && index >= 0)
				fLoginDescriptor = g_unix_fd_list_get(descriptors, index, nullptr);
		}
		if (descriptors != nullptr)
			g_object_unref(descriptors);
		// Unlike the screen saver's, this connection can go at once, since the hold hangs on the
		// descriptor alone.
		disconnect(bus);
	}

	void give_back()
	{
		if (fScreenSaverBus != nullptr) {
			GVariant* reply = g_dbus_connection_call_sync(fScreenSaverBus, kScreenSaverName, kScreenSaverPath,
				kScreenSaverName, "UnInhibit", g_variant_new("(u)", fCookie), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
				kCallTimeoutMillis, nullptr, nullptr);
			// The result does not matter: closing the connection next ends the hold even if
			// UnInhibit failed.
			if (reply != nullptr)
				g_variant_unref(reply);
			disconnect(fScreenSaverBus);
			fScreenSaverBus = nullptr;
		}
		if (fLoginDescriptor >= 0) {
			::close(fLoginDescriptor);
			fLoginDescriptor = -1;
		}
	}

	const std::string fApplication;
	const std::string fReason;
	std::mutex fLock;
	std::condition_variable fWake;
	bool fWanted = false;  // guarded by fLock
	bool fQuit = false;    // guarded by fLock
	std::thread fThread;
	// The hold taken, touched only on fThread.
	GDBusConnection* fScreenSaverBus = nullptr;
	guint32 fCookie = 0;
	// -1 when none is held, as 0 is a valid descriptor.
	int fLoginDescriptor = -1;
};

}  // namespace

std::unique_ptr<zKeepAwake> zKeepAwake::Factory(const char* application, const char* reason)
{
	return std::make_unique<zKeepAwake_dbus>(application, reason);
}
