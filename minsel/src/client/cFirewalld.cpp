/*
 * Works out from firewalld's D-Bus answers whether a TCP port is open. The interfaces are first
 * mapped to their zones, then zone after zone is asked for its target, ports and services until
 * one opens the port or a call fails. All calls for one question run over one Query, which keeps
 * the first error as the reason for an unknown answer. Replies are held in Variant; strings read
 * from them with "&s" are borrowed and last only as long as the reply.
 */
#include "cFirewalld.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kBusName = "org.fedoraproject.FirewallD1";
constexpr const char* kObjectPath = "/org/fedoraproject/FirewallD1";
constexpr const char* kMainInterface = "org.fedoraproject.FirewallD1";
constexpr const char* kZoneInterface = "org.fedoraproject.FirewallD1.zone";
constexpr int kCallTimeoutMillis = 2000;

struct VariantUnref {
	void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Whether a firewalld port entry ("7272" or "7000-7300", with its protocol)
// covers the port for TCP.
bool entry_covers(const char* ports, const char* protocol, int32_t port)
{
	if (std::string_view(protocol) != "tcp")
		return false;
	char* end = nullptr;
	// "7272" leaves end at the terminator and last equal to first; "7000-7300" stops at the dash
	// and then reads 7300, so 7272 is covered. Text left over after the numbers makes the entry
	// cover nothing.
	long first = std::strtol(ports, &end, 10);
	long last = first;
	if (*end == '-')
		last = std::strtol(end + 1, &end, 10);
	return *end == '\0' && first <= port && port <= last;
}

// Whether a settings dictionary's "ports" array, a(ss), covers the port.
bool ports_cover(GVariant* settings, int32_t port)
{
	// A missing key or a value of another type gives null, taken as no ports.
	Variant ports(g_variant_lookup_value(settings, "ports", G_VARIANT_TYPE("a(ss)")));
	if (!ports)
		return false;
	GVariantIter iter;
	g_variant_iter_init(&iter, ports.get());
	const char* range = nullptr;
	const char* protocol = nullptr;
	while (g_variant_iter_next(&iter, "(&s&s)", &range, &protocol)) {
		if (entry_covers(range, protocol, port))
			return true;
	}
	return false;
}

// One connection to the system bus and the calls made on it.
class Query {
public:
	Query()
	{
		GError* error = nullptr;
		// The connection is private, not GLib's shared one, so the destructor can close it without
		// cutting off other users of the bus in this process.
		gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
		if (address != nullptr) {
			// The message bus flag makes GIO send the opening Hello, without which the bus accepts
			// no other call.
			auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
											  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
			fBus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
			g_free(address);
		}
		take_error(error);
	}
	~Query()
	{
		if (fBus != nullptr) {
			g_dbus_connection_close_sync(fBus, nullptr, nullptr);
			g_object_unref(fBus);
		}
	}
	Query(const Query&) = delete;
	Query& operator=(const Query&) = delete;

	const std::string& Why() const { return fWhy; }

	// The reply's values, or none (with the reason kept) when the call fails.
	Variant Call(const char* interface, const char* method, GVariant* args, const char* replyType)
	{
		if (fBus == nullptr) {
			// g_variant_new returns a floating reference that the bus call would have consumed;
			// with no connection it is sunk and released here, or it would leak.
			if (args != nullptr)
				g_variant_unref(g_variant_ref_sink(args));
			return nullptr;
		}
		GError* error = nullptr;
		GVariant* reply = g_dbus_connection_call_sync(fBus, kBusName, kObjectPath, interface, method, args,
			G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMillis, nullptr, &error);
		take_error(error);
		return Variant(reply);
	}

private:
	void take_error(GError* error)
	{
		if (error == nullptr)
			return;
		if (fWhy.empty())
			fWhy = error->message;
		g_error_free(error);
	}

	GDBusConnection* fBus = nullptr;
	std::string fWhy;
};

// The zones that apply to the interfaces, in no particular order; false
// when firewalld did not say.
bool zones_of(Query& query, const std::vector<std::string>& interfaces, std::vector<std::string>* outZones)
{
	Variant active = query.Call(kZoneInterface, "getActiveZones", nullptr, "(a{sa{sas}})");
	Variant fallback = query.Call(kMainInterface, "getDefaultZone", nullptr, "(s)");
	if (!active || !fallback)
		return false;
	const char* defaultZone = nullptr;
	g_variant_get(fallback.get(), "(&s)", &defaultZone);
	Variant zones(g_variant_get_child_value(active.get(), 0));
	for (const std::string& name : interfaces) {
		// Starts as the default zone and is replaced when an active zone lists the interface.
		std::string zone = defaultZone;
		GVariantIter iter;
		g_variant_iter_init(&iter, zones.get());
		const char* zoneName = nullptr;
		GVariant* members = nullptr;
		while (g_variant_iter_next(&iter, "{&s@a{sas}}", &zoneName, &members)) {
			// The "@" format hands over a new reference on each turn, which hold releases.
			Variant hold(members);
			Variant listed(g_variant_lookup_value(members, "interfaces", G_VARIANT_TYPE("as")));
			const gchar** names = listed ? g_variant_get_strv(listed.get(), nullptr) : nullptr;
			for (const gchar** n = names; n != nullptr && *n != nullptr; ++n) {
				if (name == *n)
					zone = zoneName;
			}
			// Only the array is freed; its strings belong to listed.
			g_free(names);
		}
		// Two interfaces in one zone add it once, which saves asking about it again.
		if (std::find(outZones->begin(), outZones->end(), zone) == outZones->end())
			outZones->push_back(zone);
	}
	return true;
}

// Whether the zone opens the port; kUnknown when firewalld did not say.
cFirewalld::Answer zone_answer(Query& query, const std::string& zone, int32_t port)
{
	Variant reply = query.Call(kZoneInterface, "getZoneSettings2", g_variant_new("(s)", zone.c_str()), "(a{sv})");
	if (!reply)
		return cFirewalld::Answer::kUnknown;
	Variant settings(g_variant_get_child_value(reply.get(), 0));
	const char* target = nullptr;
	if (g_variant_lookup(settings.get(), "target", "&s", &target) && std::string_view(target) == "ACCEPT")
		return cFirewalld::Answer::kOpen;
	if (ports_cover(settings.get(), port))
		return cFirewalld::Answer::kOpen;

	// A service keeps its ports in settings of its own, so each takes a further call. One failed
	// call makes the zone unknown, since that service might have opened the port.
	Variant services(g_variant_lookup_value(settings.get(), "services", G_VARIANT_TYPE("as")));
	if (!services)
		return cFirewalld::Answer::kBlocked;
	GVariantIter iter;
	g_variant_iter_init(&iter, services.get());
	const char* service = nullptr;
	while (g_variant_iter_next(&iter, "&s", &service)) {
		Variant described =
			query.Call(kMainInterface, "getServiceSettings2", g_variant_new("(s)", service), "(a{sv})");
		if (!described)
			return cFirewalld::Answer::kUnknown;
		Variant serviceSettings(g_variant_get_child_value(described.get(), 0));
		if (ports_cover(serviceSettings.get(), port))
			return cFirewalld::Answer::kOpen;
	}
	return cFirewalld::Answer::kBlocked;
}

}  // namespace

cFirewalld::Answer cFirewalld::IsTCPPortOpen(int32_t port, const std::vector<std::string>& interfaces,
	std::string* outWhy)
{
	outWhy->clear();
	if (interfaces.empty())
		return Answer::kOpen;

	Query query;
	std::vector<std::string> zones;
	Answer answer = Answer::kUnknown;
	if (zones_of(query, interfaces, &zones)) {
		answer = Answer::kBlocked;
		// Blocked stands only when every zone says so. An open zone settles the question, and an
		// unknown one ends it too, because blocked can no longer be concluded.
		for (const std::string& zone : zones) {
			answer = zone_answer(query, zone, port);
			if (answer != Answer::kBlocked)
				break;
		}
	}
	if (answer == Answer::kUnknown)
		*outWhy = query.Why().empty() ? "firewalld gave no usable answer" : query.Why();
	return answer;
}
