#pragma once
#include <cstdint>

// Whether the system firewall blocks incoming TCP connections on a port,
// so that the presenter can warn before it announces its server. The answer
// comes from firewalld over the system bus; where it does not answer (no
// firewalld, no bus, no right to ask), the port counts as open and the trace
// says that the answer is unknown. Safe from any thread; may wait up to a
// few seconds for the bus.
class cFirewall {
public:
	static void Startup();
	static void Shutdown();
	static bool IsTCPPortFirewalled(int32_t port);
};
