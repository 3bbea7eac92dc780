/*
 * Boots the engine module through gEngineBoot: startup first declares the modules it depends on,
 * then registers field IDs and the error range and gets the purge timer, which shutdown destroys.
 * The two thread calls pass straight on to moPilt.
 */
#include "roEngineModule.h"

#include "moPilt.h"
#include "roFieldIDs.h"
#include "roPurgeTimer.h"
#include "soModule.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zStringID.h"

namespace {

zBoot gEngineBoot(roEngineModule_Startup, roEngineModule_Shutdown, 'TAMB');

}  // namespace

void roEngineModule_Bind()
{
}

void roEngineModule_Startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	zBoot::Depends('pilt', moPilt::boot_Module);
	zBoot::Depends('OSK_', soModule_Bind);  // the object fields the accessors convert by name
	roEngineModule_RegisterFieldIDs();
	zErrCodeManager::RegisterCodeRange(-2000, -999, "tamb errors");
	roPurgeTimer::Get();
}

void roEngineModule_Shutdown()
{
	roPurgeTimer::Destroy();
}

void roEngineModule_RegisterFieldIDs()
{
	zStringID* ids = zStringID::Default();
	// The accessors pass fields by ID; this table ties each ID to its name.
	for (int32_t i = 0; i < kRoFieldNameCount; i++)
		ids->Add(kRoFieldNames[i].id, kRoFieldNames[i].name);
}

int32_t roEngine_BeginThreadUsage()
{
	return moPilt::BeginThreadUsage();
}

int32_t roEngine_EndThreadUsage()
{
	return moPilt::EndThreadUsage();
}
