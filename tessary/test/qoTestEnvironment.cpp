#include "moPilt.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

// The modules the application's tests run on.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);

}  // namespace
