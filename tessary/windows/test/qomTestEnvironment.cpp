#include "bModule.h"
#include "clTovar.h"
#include "eRuk.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

// The modules the main windows run on, bound as the application binds them.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);
zBootIncludeModule gTitles(clTovar::boot_Module);

}  // namespace
