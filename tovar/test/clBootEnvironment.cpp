#include "clTovar.h"
#include "zBoot.h"

namespace {

// The drawing module, bound so that the tests' boot starts it.
zBootIncludeModule gTovar(clTovar::boot_Module);

}  // namespace
