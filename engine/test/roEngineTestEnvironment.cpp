#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

// The modules the engine's tests run on, bound here as a program binds
// them: the engine last, so that its start-up has to start its own
// dependencies.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);

}  // namespace
