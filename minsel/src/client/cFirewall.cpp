/*
 * Tells whether the firewall blocks a TCP port, by passing the names of the interfaces that are up
 * and not loopback to cFirewalld. An unknown answer is traced and counts as not blocked.
 */
#include "cFirewall.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cFirewalld.h"
#include "zTrace.h"

namespace {

// The interfaces a peer could reach this computer through: up, and not the
// loopback, which no firewall zone filters.
std::vector<std::string> reachable_interfaces()
{
	std::vector<std::string> names;
	ifaddrs* all = nullptr;
	if (::getifaddrs(&all) < 0)
		return names;
	for (ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
		if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
			continue;
		// getifaddrs gives an interface one entry per address, so names repeat: one with an IPv4
		// and an IPv6 address comes up at least twice.
		if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
			names.push_back(entry->ifa_name);
	}
	::freeifaddrs(all);
	return names;
}

}  // namespace

void cFirewall::Startup()
{
}

void cFirewall::Shutdown()
{
}

bool cFirewall::IsTCPPortFirewalled(int32_t port)
{
	std::string why;
	cFirewalld::Answer answer = cFirewalld::IsTCPPortOpen(port, reachable_interfaces(), &why);
	if (answer == cFirewalld::Answer::kUnknown) {
		zTrace::Default()->TraceNote("cFirewall: whether TCP port %d is open is unknown (%s); taken as open\n",
			int(port), why.c_str());
	}
	return answer == cFirewalld::Answer::kBlocked;
}
