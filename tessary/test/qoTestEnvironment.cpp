#include "bModule.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

// The modules the application's tests run on.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

}  // namespace
