#include "zBoot.h"
#include "zXML.h"

namespace {

// The XML module, bound so that the tests' boot starts it.
zBootIncludeModule gXML(zXML::boot_Module);

}  // namespace
