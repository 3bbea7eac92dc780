#include "bModule.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

// The modules the presets' and outputs' tests run on, bound as the
// application binds them.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

}  // namespace
