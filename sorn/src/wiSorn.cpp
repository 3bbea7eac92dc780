/*
 * Ties the module to the boot system: startup declares its need for 'quon', then registers two
 * setting names and an error range; shutdown closes the default idler.
 */
#include "wiSorn.h"

#include "wiIdler.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

zBoot gwiSorn_Bootstrap(wiSorn::boot_Startup, wiSorn::boot_Shutdown, 'SORN');

}  // namespace

void wiSorn::boot_Startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	zStringID* registry = zStringID::Default();
	registry->Add(kWiQuality, "wi:quality");
	registry->Add(kWiDeinterlace, "wi:deinterlace");
	zErrCodeManager::RegisterCodeRange(-2000, -1000, "sorn errors");
}

void wiSorn::boot_Shutdown()
{
	wiIdler::CloseDefault();
}

void wiSorn::boot_Module()
{
}
