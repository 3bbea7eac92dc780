#include "cFirewall.h"

void cFirewall::Startup()
{
}

void cFirewall::Shutdown()
{
}

bool cFirewall::IsTCPPortFirewalled(int32_t)
{
	return false;
}
