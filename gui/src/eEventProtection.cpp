/*
 * Tells the outermost event from nested ones with one shared depth count, which Enter raises and
 * Exit lowers.
 */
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

bool eEventProtection::Enter()
{
	// The first Enter makes the depth 1 and returns true; a nested one makes it 2 and returns
	// false, yet still needs its Exit. Without an instance the answer is true.
	return gDefault == nullptr || gDefault->fDepth.fetch_add(1) + 1 == 1;
}

void eEventProtection::Exit()
{
	if (gDefault != nullptr)
		gDefault->fDepth.fetch_sub(1);
}
