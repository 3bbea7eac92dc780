#include <gtest/gtest.h>

#include "bModule.h"
#include "eGuiPlatform.h"
#include "eRuk.h"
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
zBootIncludeModule gRuk(eRuk::boot_Module);

// The application base runs on the GUI framework's recording platform,
// which needs no display.
class RecordingPlatform : public ::testing::Environment {
public:
	void SetUp() override { eGuiPlatform::UseRecordingFake(); }
	void TearDown() override { eGuiPlatform::SetLayer(nullptr); }
};

::testing::Environment* const gRecordingPlatform = ::testing::AddGlobalTestEnvironment(new RecordingPlatform());

}  // namespace
