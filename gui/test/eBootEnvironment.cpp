#include <gtest/gtest.h>

#include "eGuiPlatform.h"
#include "eRuk.h"
#include "zBoot.h"

namespace {

// The GUI module, bound so that the tests' boot starts it.
zBootIncludeModule gRuk(eRuk::boot_Module);

// The framework's tests run on the recording fake, which needs no display.
class eFakePlatform : public ::testing::Environment {
public:
	void SetUp() override { eGuiPlatform::UseRecordingFake(); }
	void TearDown() override { eGuiPlatform::SetLayer(nullptr); }
};

::testing::Environment* const gFakePlatform = ::testing::AddGlobalTestEnvironment(new eFakePlatform());

}  // namespace
