#pragma once
#include <cstdint>

// Whether the system firewall blocks incoming TCP connections on a port,
// so that the presenter can warn before it announces its server. This
// system keeps no firewall settings the check could read, and without
// firewall information a port counts as open. Safe from any thread.
class cFirewall {
public:
	static void Startup();
	static void Shutdown();
	static bool IsTCPPortFirewalled(int32_t port);
};
