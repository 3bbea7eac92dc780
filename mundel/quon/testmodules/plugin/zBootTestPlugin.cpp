// A plug-in with a boot module of its own, loaded by the tests after the
// modules have started: its module must start while dlopen runs.

#include <cstdint>

#include "zBoot.h"
#include "zQuon.h"
#include "zTrace.h"

namespace {

int32_t gStartCount = 0;
int32_t gStopCount = 0;

void plugin_startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	gStartCount++;
	zTrace::Default()->TraceNote("test plug-in module started\n");
}

void plugin_shutdown()
{
	gStopCount++;
}

zBoot gPluginBoot(plugin_startup, plugin_shutdown, 'tPlg');

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t zBootTestPlugin_StartCount()
{
	return gStartCount;
}

__attribute__((visibility("default"))) int32_t zBootTestPlugin_StopCount()
{
	return gStopCount;
}

}
