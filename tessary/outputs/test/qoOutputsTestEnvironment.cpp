#include "bModule.h"
#include "eRuk.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

// The modules the output job thread's tests run on.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

}  // namespace
