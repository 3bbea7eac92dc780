#include "eFilePanel.h"

namespace {

eFilePanel* gDefault = nullptr;  // main thread: boot and shutdown only

}  // namespace

void eFilePanel::Startup()
{
	if (gDefault == nullptr)
		gDefault = new eFilePanel();
}

void eFilePanel::Shutdown()
{
	delete gDefault;
	gDefault = nullptr;
}

eFilePanel* eFilePanel::Default()
{
	return gDefault;
}
