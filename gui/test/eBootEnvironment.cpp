#include "eRuk.h"
#include "zBoot.h"

namespace {

// The GUI module, bound so that the tests' boot starts it.
zBootIncludeModule gRuk(eRuk::boot_Module);

}  // namespace
