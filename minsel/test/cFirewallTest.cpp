#include "cFirewall.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cFirewalld.h"
#include "cTestSupport.h"

namespace {

using PortList = std::vector<std::pair<std::string, std::string>>;  // port or range, protocol

// What the fake firewalld answers. Zones with interfaces are its active ones.
struct FakeZone {
	std::string name;
	std::vector<std::string> interfaces;
	std::string target;
	PortList ports;
	std::vector<std::string> services;
};
struct FakeService {
	std::string name;
	PortList ports;
};
struct FakeSettings {
	std::vector<FakeZone> zones;
	std::string defaultZone;
	std::vector<FakeService> services;
};

const char kIntrospection[] = R"(<node>
  <interface name='org.fedoraproject.FirewallD1'>
    <method name='getDefaultZone'><arg type='s' direction='out'/></method>
    <method name='getServiceSettings2'>
      <arg type='s' direction='in'/><arg type='a{sv}' direction='out'/>
    </method>
  </interface>
  <interface name='org.fedoraproject.FirewallD1.zone'>
    <method name='getActiveZones'><arg type='a{sa{sas}}' direction='out'/></method>
    <method name='getZoneSettings2'>
      <arg type='s' direction='in'/><arg type='a{sv}' direction='out'/>
    </method>
  </interface>
</node>)";

GVariant* port_list(const PortList& ports)
{
	GVariantBuilder builder;
	g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
	for (const auto& [range, protocol] : ports)
		g_variant_builder_add(&builder, "(ss)", range.c_str(), protocol.c_str());
	return g_variant_builder_end(&builder);
}

GVariant* string_list(const std::vector<std::string>& strings)
{
	GVariantBuilder builder;
	g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
	for (const std::string& s : strings)
		g_variant_builder_add(&builder, "s", s.c_str());
	return g_variant_builder_end(&builder);
}

// A firewalld stand-in that owns the daemon's name on a private bus and
// answers the four calls the check makes from the settings it was given.
class FakeFirewalld {
public:
	FakeFirewalld(std::string address, FakeSettings settings)
		: fAddress(std::move(address)), fSettings(std::move(settings))
	{
		fContext = g_main_context_new();
		fLoop = g_main_loop_new(fContext, FALSE);
		fThread = std::thread([this] { run(); });
		std::unique_lock<std::mutex> lock(fLock);
		fStarted.wait_for(lock, std::chrono::seconds(10), [this] { return fSetUp; });
	}
	~FakeFirewalld()
	{
		g_main_context_invoke(fContext, [](gpointer loop) -> gboolean {
			g_main_loop_quit(static_cast<GMainLoop*>(loop));
			return G_SOURCE_REMOVE;
		}, fLoop);
		fThread.join();
		g_main_loop_unref(fLoop);
		g_main_context_unref(fContext);
	}

	bool IsServing()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fServing;
	}

private:
	void run()
	{
		g_main_context_push_thread_default(fContext);
		GDBusConnection* bus = serve();
		{
			std::lock_guard<std::mutex> lock(fLock);
			fSetUp = true;
			fServing = bus != nullptr;
		}
		fStarted.notify_all();
		g_main_loop_run(fLoop);
		if (bus != nullptr) {
			g_dbus_connection_close_sync(bus, nullptr, nullptr);
			g_object_unref(bus);
		}
		g_main_context_pop_thread_default(fContext);
	}

	GDBusConnection* serve()
	{
		auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
										  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
		GDBusConnection* bus = g_dbus_connection_new_for_address_sync(fAddress.c_str(), flags, nullptr, nullptr, nullptr);
		if (bus == nullptr)
			return nullptr;
		GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
		static const GDBusInterfaceVTable kVTable = {&FakeFirewalld::on_call, nullptr, nullptr, {}};
		for (GDBusInterfaceInfo** iface = node->interfaces; *iface != nullptr; ++iface)
			g_dbus_connection_register_object(bus, "/org/fedoraproject/FirewallD1", *iface, &kVTable, this, nullptr, nullptr);
		g_dbus_node_info_unref(node);
		GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
			"org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.fedoraproject.FirewallD1", 4u),
			G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
		if (owned != nullptr)
			g_variant_unref(owned);
		return bus;
	}

	static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
		GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
	{
		const FakeSettings& settings = static_cast<FakeFirewalld*>(self)->fSettings;
		std::string method_name = method;
		if (method_name == "getDefaultZone") {
			g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", settings.defaultZone.c_str()));
			return;
		}
		if (method_name == "getActiveZones") {
			GVariantBuilder zones;
			g_variant_builder_init(&zones, G_VARIANT_TYPE("a{sa{sas}}"));
			for (const FakeZone& zone : settings.zones) {
				if (zone.interfaces.empty())
					continue;
				GVariantBuilder members;
				g_variant_builder_init(&members, G_VARIANT_TYPE("a{sas}"));
				g_variant_builder_add(&members, "{s@as}", "interfaces", string_list(zone.interfaces));
				g_variant_builder_add(&zones, "{sa{sas}}", zone.name.c_str(), &members);
			}
			g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sas}})", &zones));
			return;
		}
		const char* name = nullptr;
		g_variant_get(parameters, "(&s)", &name);
		GVariantBuilder answer;
		g_variant_builder_init(&answer, G_VARIANT_TYPE("a{sv}"));
		if (method_name == "getZoneSettings2") {
			for (const FakeZone& zone : settings.zones) {
				if (zone.name != name)
					continue;
				g_variant_builder_add(&answer, "{sv}", "target", g_variant_new_string(zone.target.c_str()));
				g_variant_builder_add(&answer, "{sv}", "ports", port_list(zone.ports));
				g_variant_builder_add(&answer, "{sv}", "services", string_list(zone.services));
			}
		} else {
			for (const FakeService& service : settings.services) {
				if (service.name == name)
					g_variant_builder_add(&answer, "{sv}", "ports", port_list(service.ports));
			}
		}
		g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &answer));
	}

	std::string fAddress;
	FakeSettings fSettings;  // read only on the fake's thread once it runs
	GMainContext* fContext = nullptr;
	GMainLoop* fLoop = nullptr;
	std::thread fThread;
	std::mutex fLock;
	std::condition_variable fStarted;
	bool fSetUp = false;    // guarded by fLock
	bool fServing = false;  // guarded by fLock
};

// A system bus of the test's own, which the check finds through
// DBUS_SYSTEM_BUS_ADDRESS; no root rights needed.
class cFirewallTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char folder[] = "/tmp/minsel_firewall.XXXXXX";
		ASSERT_NE(::mkdtemp(folder), nullptr);
		fFolder = folder;
		std::ofstream(fFolder + "/bus.conf") << "<busconfig><type>custom</type>"
			"<listen>unix:path=" << fFolder << "/bus</listen><auth>EXTERNAL</auth>"
			"<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
			"<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
		fBus = std::make_unique<cTestPeer>(
			"dbus-daemon --nofork --print-address --config-file='" + fFolder + "/bus.conf' 2>/dev/null");
		ASSERT_TRUE(fBus->IsRunning());
		::setenv("DBUS_SYSTEM_BUS_ADDRESS", fBus->FirstLine().c_str(), 1);
	}
	void TearDown() override
	{
		::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
		fBus.reset();
		EXPECT_EQ(std::system(("rm -rf '" + fFolder + "'").c_str()), 0);
	}

	std::string fFolder;
	std::unique_ptr<cTestPeer> fBus;
};

}  // namespace

TEST_F(cFirewallTest, AnswersFromTheZonesOfTheInterfaces)
{
	const std::vector<FakeService> services = {{"ssh", {{"22", "tcp"}}}, {"studio", {{"7000-7300", "tcp"}}}};
	struct Case {
		const char* what;
		FakeSettings settings;
		std::vector<std::string> interfaces;
		cFirewalld::Answer answer;
	};
	const Case kCases[] = {
		{"the port listed in the interface's zone",
			{{{"public", {"eth0"}, "default", {{"7272", "tcp"}}, {}}}, "public", services}, {"eth0"},
			cFirewalld::Answer::kOpen},
		{"a service of the zone covers the port with a range",
			{{{"public", {"eth0"}, "default", {}, {"ssh", "studio"}}}, "public", services}, {"eth0"},
			cFirewalld::Answer::kOpen},
		{"the port open for UDP only, other services",
			{{{"public", {"eth0"}, "default", {{"7272", "udp"}}, {"ssh"}}}, "public", services}, {"eth0"},
			cFirewalld::Answer::kBlocked},
		{"an interface in no active zone falls in the default zone",
			{{{"public", {"eth0"}, "default", {{"7272", "tcp"}}, {}}, {"drop", {}, "DROP", {}, {}}}, "drop", services},
			{"wlan0"}, cFirewalld::Answer::kBlocked},
		{"a zone that accepts everything",
			{{{"trusted", {"eth0"}, "ACCEPT", {}, {}}}, "public", services}, {"eth0"}, cFirewalld::Answer::kOpen},
		{"open through one of two interfaces",
			{{{"public", {"eth0"}, "default", {}, {"ssh"}}, {"home", {"wlan0"}, "default", {{"7272", "tcp"}}, {}}},
				"public", services},
			{"eth0", "wlan0"}, cFirewalld::Answer::kOpen},
		{"blocked through both of two interfaces",
			{{{"public", {"eth0"}, "default", {}, {"ssh"}}, {"home", {"wlan0"}, "default", {{"7273", "tcp"}}, {}}},
				"public", services},
			{"eth0", "wlan0"}, cFirewalld::Answer::kBlocked},
		{"no interface a peer could come through", {{}, "drop", services}, {}, cFirewalld::Answer::kOpen},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.what);
		FakeFirewalld firewalld(fBus->FirstLine(), c.settings);
		ASSERT_TRUE(firewalld.IsServing());
		std::string why;
		EXPECT_EQ(cFirewalld::IsTCPPortOpen(7272, c.interfaces, &why), c.answer);
		EXPECT_EQ(why, "");
	}
}

TEST_F(cFirewallTest, WithoutAnAnswerThePortCountsAsOpen)
{
	std::string why;
	EXPECT_EQ(cFirewalld::IsTCPPortOpen(7272, {"eth0"}, &why), cFirewalld::Answer::kUnknown);
	EXPECT_NE(why, "");
	EXPECT_FALSE(cFirewall::IsTCPPortFirewalled(7272));

	::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + fFolder + "/no_bus").c_str(), 1);
	EXPECT_EQ(cFirewalld::IsTCPPortOpen(7272, {"eth0"}, &why), cFirewalld::Answer::kUnknown);
	EXPECT_NE(why, "");
	EXPECT_FALSE(cFirewall::IsTCPPortFirewalled(7272));
}
