#include "eEventProtection.h"

namespace {

eEventProtection* gDefault = nullptr;  // main thread: boot and shutdown only

}  // namespace

void eEventProtection::Startup()
{
	if (gDefault == nullptr)
		gDefault = new eEventProtection();
}

void eEventProtection::Shutdown()
{
	delete gDefault;
	gDefault = nullptr;
}

eEventProtection* eEventProtection::Default()
{
	return gDefault;
}
