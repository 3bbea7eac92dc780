// The output window's firewall check against a firewalld stand-in on a
// system bus of the test's own (DBUS_SYSTEM_BUS_ADDRESS).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cTestSupport.h"
#include "qoOutputWindowTest.h"

namespace {

// Both interfaces are served at one path and on_call tells calls apart by method name alone, which
// works because the four names differ. GDBus checks replies against these signatures, so a change
// here needs the matching variant type in on_call.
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

// A firewalld whose only zone, the default, drops everything: every
// interface falls into it, so every port is blocked.
class DroppingFirewalld {
public:
	explicit DroppingFirewalld(std::string address) : fAddress(std::move(address))
	{
		// A context of its own lets the thread answer calls while the test's thread is blocked in
		// a check or a wait.
		fContext = g_main_context_new();
		fLoop = g_main_loop_new(fContext, FALSE);
		fThread = std::thread([this] { run(); });
		std::unique_lock<std::mutex> lock(fLock);
		// fSetUp ends the wait whether or not the bus was reached; fServing holds the outcome.
		// After 10 seconds without word from the thread, the constructor returns all the same.
		fStarted.wait_for(lock, std::chrono::seconds(10), [this] { return fSetUp; });
	}
	~DroppingFirewalld()
	{
		// The quit is queued to the loop's own thread. Called directly, it could come before
		// g_main_loop_run and be lost, and join would then wait forever.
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
		// GDBus delivers calls to the context that is the thread's default when an object is
		// registered, so this must come before serve().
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
			// Closing the connection also gives up the bus name, so later lookups on the same bus
			// find no firewalld.
			g_dbus_connection_close_sync(bus, nullptr, nullptr);
			g_object_unref(bus);
		}
		g_main_context_pop_thread_default(fContext);
	}
	GDBusConnection* serve()
	{
		auto flags = GDBusConnectionFlags(
			G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
		GDBusConnection* bus = g_dbus_connection_new_for_address_sync(fAddress.c_str(), flags, nullptr, nullptr, nullptr);
		if (bus == nullptr)
			return nullptr;
		GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
		static const GDBusInterfaceVTable kVTable = {&DroppingFirewalld::on_call, nullptr, nullptr, {}};
		for (GDBusInterfaceInfo** iface = node->interfaces; *iface != nullptr; ++iface)
			g_dbus_connection_register_object(bus, "/org/fedoraproject/FirewallD1", *iface, &kVTable, this, nullptr, nullptr);
		g_dbus_node_info_unref(node);
		// The name is requested after the objects are registered, so a client that sees it finds
		// them there. Calls that arrive before the loop runs wait in fContext.
		GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
			"org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.fedoraproject.FirewallD1", 4u),
			G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
		if (owned != nullptr)
			g_variant_unref(owned);
		return bus;
	}
	static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
		GDBusMethodInvocation* invocation, gpointer)
	{
		const std::string name = method;
		if (name == "getDefaultZone") {
			g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", "drop"));
			return;
		}
		if (name == "getActiveZones") {
			GVariantBuilder zones;
			// An empty map means no zone is bound to an interface, which sends each interface to
			// the default zone, "drop".
			g_variant_builder_init(&zones, G_VARIANT_TYPE("a{sa{sas}}"));
			g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sas}})", &zones));
			return;
		}
		GVariantBuilder answer;
		g_variant_builder_init(&answer, G_VARIANT_TYPE("a{sv}"));
		// getServiceSettings2 shares this answer and gets an empty map; the zone gets only its
		// target, with no open ports or services listed.
		if (name == "getZoneSettings2")
			g_variant_builder_add(&answer, "{sv}", "target", g_variant_new_string("DROP"));
		g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &answer));
	}

	std::string fAddress;
	GMainContext* fContext = nullptr;
	GMainLoop* fLoop = nullptr;
	std::thread fThread;
	std::mutex fLock;
	std::condition_variable fStarted;
	bool fSetUp = false;    // guarded by fLock
	bool fServing = false;  // guarded by fLock
};

class qoOutputWindowFirewallTest : public qoOutputWindowTest {
protected:
	void SetUp() override
	{
		qoOutputWindowTest::SetUp();
		// The policy lets any client own any name, which DroppingFirewalld needs to take
		// firewalld's.
		fFolder.Write("bus.conf", "<busconfig><type>custom</type><listen>unix:path=" + (fFolder / "bus")
			+ "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
			  "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
		// --print-address makes the daemon write its address first, which FirstLine then hands to
		// the environment and to DroppingFirewalld.
		fBus = std::make_unique<cTestPeer>(
			"dbus-daemon --nofork --print-address --config-file='" + (fFolder / "bus.conf") + "' 2>/dev/null");
		ASSERT_TRUE(fBus->IsRunning());
		ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", fBus->FirstLine().c_str(), 1), 0);
	}
	void TearDown() override
	{
		// The variable goes first, so later tests do not inherit the address of a stopped bus; the
		// daemon outlives the base teardown.
		unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
		qoOutputWindowTest::TearDown();
		fBus.reset();
	}
	// A window with one enabled output of the transport.
	void OpenWithOutput(int32_t transport)
	{
		zRecord outputs;
		auto* output = new zRecord;
		moOutputAccessor(*output).SetOutputType(kMoOutputNetworkStream);
		moOutputAccessor(*output).SetStreamingTransport(transport);
		moOutputAccessor(*output).SetURL("server.example");
		moOutputAccessor(*output).SetOutputEnabled(true);
		moOutputAccessor(*output).SetPresetName("kite one");
		outputs.AddChild(output);
		Document()->SetAdvancedOutput(outputs);
		// Clearing the flag makes a later IsDirty tell only of what the window saved.
		Document()->SetDirty(false);
		Open(qoActions::kJobBroadcast, false);
	}

	std::unique_ptr<cTestPeer> fBus;
};

}  // namespace

TEST_F(qoOutputWindowFirewallTest, BlockedServerPortAsksBeforeSaving)
{
	// Only the second text is set, so the first message shows as its key. The expected string has
	// %d filled with 7070 and %s left as it stands.
	fTexts.fTexts.emplace_back("iss_firewalled_2", "Port %d closed %s");
	DroppingFirewalld firewalld(fBus->FirstLine());
	ASSERT_TRUE(firewalld.IsServing());
	OpenWithOutput(kMoTransportBuiltInServer);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
	ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
	// This is a copy, because the second cmd_okay appends to gAsked and may move its elements.
	const eDialogOptions asked = qoRecordingDialog::gAsked[0];
	EXPECT_EQ(asked.which, qoOutputWindowGlass::kAskFirewall);
	EXPECT_STREQ(asked.message.String(), "iss_firewalled_1");
	EXPECT_STREQ(asked.secondMessage.String(), "Port 7070 closed %s");
	EXPECT_FALSE(Document()->IsDirty());
	// Cancel keeps the window; the first button saves anyway.
	Answer(asked.which, eDialogOptions::kButtonSecond);
	EXPECT_FALSE(Document()->IsDirty());
	EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
	EXPECT_EQ(qoRecordingDialog::gAsked.size(), 2u);
	Answer(asked.which, eDialogOptions::kButtonFirst);
	EXPECT_TRUE(Document()->IsDirty());
}

TEST_F(qoOutputWindowFirewallTest, NothingShowsWithoutFirewalldOrForOtherTransports)
{
	struct Case {
		const char* what;
		bool firewalld;
		int32_t transport;
	};
	const Case cases[] = {
		{"no firewalld on the bus", false, kMoTransportBuiltInServer},
		{"an announce does not use the port", true, kMoTransportAnnounce},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		qoRecordingDialog::gAsked.clear();
		std::unique_ptr<DroppingFirewalld> firewalld;
		if (c.firewalld)
			firewalld = std::make_unique<DroppingFirewalld>(fBus->FirstLine());
		OpenWithOutput(c.transport);
		EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
		EXPECT_TRUE(qoRecordingDialog::gAsked.empty());
		EXPECT_TRUE(Document()->IsDirty());
		Close();
	}
}
