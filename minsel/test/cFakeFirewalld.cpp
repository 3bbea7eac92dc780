/*
 * Plays the firewalld service on a D-Bus bus, answering from fixed settings, and can start a
 * private bus for it. The constructor starts a thread that connects, registers the objects,
 * requests the name and then runs a GLib main loop, on which the method calls are answered. The
 * lock guards only the two flags that tell the constructor and IsServing how the start went. The
 * private bus must be up before a fake is given its address.
 */
#include "cFakeFirewalld.h"

#include <chrono>
#include <fstream>

namespace {

// GDBus checks calls and replies against these signatures, so a change here needs the same change
// in on_call. Methods not listed are refused before they reach it.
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

// The result is a floating reference, which the builder it is added to takes over, so callers do
// not unref it. An empty list still has the type a(ss).
GVariant* port_list(const cPortList& ports)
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

}  // namespace

cFakeFirewalld::cFakeFirewalld(std::string address, cFakeSettings settings)
	: fAddress(std::move(address)), fSettings(std::move(settings))
{
	// The context and loop must exist before the thread that uses them starts. The predicate
	// covers a thread that finishes its setup before the wait begins; after 10 seconds the
	// constructor returns anyway.
	fContext = g_main_context_new();
	fLoop = g_main_loop_new(fContext, FALSE);
	fThread = std::thread([this] { run(); });
	std::unique_lock<std::mutex> lock(fLock);
	fStarted.wait_for(lock, std::chrono::seconds(10), [this] { return fSetUp; });
}

cFakeFirewalld::~cFakeFirewalld()
{
	// The quit is queued on the context and run by the loop's own thread. A direct quit that came
	// before g_main_loop_run would be lost, and the join would never return.
	g_main_context_invoke(fContext, [](gpointer loop) -> gboolean {
		g_main_loop_quit(static_cast<GMainLoop*>(loop));
		return G_SOURCE_REMOVE;
	}, fLoop);
	fThread.join();
	g_main_loop_unref(fLoop);
	g_main_context_unref(fContext);
}

bool cFakeFirewalld::IsServing()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fServing;
}

void cFakeFirewalld::run()
{
	// GDBus delivers method calls to the context that is the thread's default at registration, so
	// this comes before serve.
	g_main_context_push_thread_default(fContext);
	GDBusConnection* bus = serve();
	{
		std::lock_guard<std::mutex> lock(fLock);
		fSetUp = true;
		fServing = bus != nullptr;
	}
	fStarted.notify_all();
	// The loop runs even without a bus, so the destructor ends the thread the same way in both
	// cases.
	g_main_loop_run(fLoop);
	if (bus != nullptr) {
		g_dbus_connection_close_sync(bus, nullptr, nullptr);
		g_object_unref(bus);
	}
	g_main_context_pop_thread_default(fContext);
}

GDBusConnection* cFakeFirewalld::serve()
{
	auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
									  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
	GDBusConnection* bus = g_dbus_connection_new_for_address_sync(fAddress.c_str(), flags, nullptr, nullptr, nullptr);
	if (bus == nullptr)
		return nullptr;
	GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
	static const GDBusInterfaceVTable kVTable = {&cFakeFirewalld::on_call, nullptr, nullptr, {}};
	// The objects are registered before the name is requested, so a client that sees the name
	// finds them there.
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

void cFakeFirewalld::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
	GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
	const cFakeSettings& settings = static_cast<cFakeFirewalld*>(self)->fSettings;
	std::string method_name = method;
	if (method_name == "getDefaultZone") {
		g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", settings.defaultZone.c_str()));
		return;
	}
	if (method_name == "getActiveZones") {
		GVariantBuilder zones;
		g_variant_builder_init(&zones, G_VARIANT_TYPE("a{sa{sas}}"));
		for (const cFakeZone& zone : settings.zones) {
			// A zone without interfaces is not active: of "public" with eth0 and "dmz" with none,
			// only "public" is listed.
			if (zone.interfaces.empty())
				continue;
			GVariantBuilder members;
			g_variant_builder_init(&members, G_VARIANT_TYPE("a{sas}"));
			g_variant_builder_add(&members, "{s@as}", "interfaces", string_list(zone.interfaces));
			// Adding a builder by its address also ends it, so members needs no
			// g_variant_builder_end.
			g_variant_builder_add(&zones, "{sa{sas}}", zone.name.c_str(), &members);
		}
		g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sas}})", &zones));
		return;
	}
	const char* name = nullptr;
	// The & borrows the string from parameters, so name is not freed.
	g_variant_get(parameters, "(&s)", &name);
	GVariantBuilder answer;
	g_variant_builder_init(&answer, G_VARIANT_TYPE("a{sv}"));
	// An unknown zone or service name leaves the dictionary empty; it is not answered with an
	// error.
	if (method_name == "getZoneSettings2") {
		for (const cFakeZone& zone : settings.zones) {
			if (zone.name != name)
				continue;
			g_variant_builder_add(&answer, "{sv}", "target", g_variant_new_string(zone.target.c_str()));
			g_variant_builder_add(&answer, "{sv}", "ports", port_list(zone.ports));
			g_variant_builder_add(&answer, "{sv}", "services", string_list(zone.services));
		}
	} else {
		// Only getServiceSettings2 is left here, the last of the four declared methods.
		for (const cFakeService& service : settings.services) {
			if (service.name == name)
				g_variant_builder_add(&answer, "{sv}", "ports", port_list(service.ports));
		}
	}
	g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &answer));
}

cPrivateSystemBus::cPrivateSystemBus(const std::string& folder)
{
	// The temporary stream closes at the end of this statement, so the file is complete before the
	// daemon reads it. The policy lets any user own any name, which the fake needs to claim
	// firewalld's.
	std::ofstream(folder + "/bus.conf") << "<busconfig><type>custom</type>"
		"<listen>unix:path=" << folder << "/bus</listen><auth>EXTERNAL</auth>"
		"<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
		"<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
	fBus = std::make_unique<cTestPeer>(
		"dbus-daemon --nofork --print-address --config-file='" + folder + "/bus.conf' 2>/dev/null");
	// Clients in this process that look up the system bus after this find the private one.
	if (fBus->IsRunning())
		::setenv("DBUS_SYSTEM_BUS_ADDRESS", fBus->FirstLine().c_str(), 1);
}

cPrivateSystemBus::~cPrivateSystemBus()
{
	::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
