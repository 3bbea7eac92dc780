#pragma once
#include <gio/gio.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cTestSupport.h"

using cPortList = std::vector<std::pair<std::string, std::string>>;  // port or range, protocol

// What the fake firewalld answers. Zones with interfaces are its active ones.
struct cFakeZone {
	std::string name;
	std::vector<std::string> interfaces;
	std::string target;
	cPortList ports;
	std::vector<std::string> services;
};
struct cFakeService {
	std::string name;
	cPortList ports;
};
struct cFakeSettings {
	std::vector<cFakeZone> zones;
	std::string defaultZone;
	std::vector<cFakeService> services;
};

// A firewalld stand-in that owns the daemon's name on a private bus and
// answers the four calls the firewall check makes from the settings it
// was given, on a thread of its own until it is deleted.
class cFakeFirewalld {
public:
	cFakeFirewalld(std::string address, cFakeSettings settings);
	~cFakeFirewalld();
	cFakeFirewalld(const cFakeFirewalld&) = delete;
	cFakeFirewalld& operator=(const cFakeFirewalld&) = delete;

	bool IsServing();

private:
	void run();
	GDBusConnection* serve();
	static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
		GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

	std::string fAddress;
	cFakeSettings fSettings;  // read only on the fake's thread once it runs
	GMainContext* fContext = nullptr;
	GMainLoop* fLoop = nullptr;
	std::thread fThread;
	std::mutex fLock;
	std::condition_variable fStarted;
	bool fSetUp = false;    // guarded by fLock
	bool fServing = false;  // guarded by fLock
};

// A system bus of the test's own, listening in the folder, which the
// firewall check finds through DBUS_SYSTEM_BUS_ADDRESS while the bus
// lives; no root rights needed.
class cPrivateSystemBus {
public:
	explicit cPrivateSystemBus(const std::string& folder);
	~cPrivateSystemBus();
	cPrivateSystemBus(const cPrivateSystemBus&) = delete;
	cPrivateSystemBus& operator=(const cPrivateSystemBus&) = delete;

	bool IsRunning() const { return fBus->IsRunning(); }
	std::string Address() const { return fBus->FirstLine(); }

private:
	std::unique_ptr<cTestPeer> fBus;
};
