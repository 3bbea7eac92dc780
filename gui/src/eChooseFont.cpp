#include "eChooseFont.h"

namespace {

eChooseFont* gDefault = nullptr;  // main thread: boot and shutdown only

}  // namespace

void eChooseFont::Startup()
{
	if (gDefault == nullptr)
		gDefault = new eChooseFont();
}

void eChooseFont::Shutdown()
{
	delete gDefault;
	gDefault = nullptr;
}

eChooseFont* eChooseFont::Default()
{
	return gDefault;
}
