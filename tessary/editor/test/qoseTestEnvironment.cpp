// The shot editor bench's process: the application's modules, Qt on its
// offscreen platform through the Qt layer, and no X display, so the video
// view's OpenGL runs on EGL's surfaceless display (llvmpipe without a GPU).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "bModule.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eRuk.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

const bool gNoDisplay = [] {
	unsetenv("DISPLAY");
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	return true;
}();

class qoseQtEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		qputenv("FONTCONFIG_FILE", zTestPath("Z_QT_TEST_DATA_DIR", "fonts.conf").c_str());
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
	}
	void TearDown() override
	{
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		eGuiPlatform_qt::Shutdown();
		eGuiPlatform::SetLayer(nullptr);
	}

private:
	char fName[24] = "tessary_shoted_tests";
	char fPlatformSwitch[10] = "-platform";
	char fPlatform[10] = "offscreen";
	char* fArgv[4] = { fName, fPlatformSwitch, fPlatform, nullptr };
	int fArgc = 3;
};

::testing::Environment* const gQtEnvironment = ::testing::AddGlobalTestEnvironment(new qoseQtEnvironment);

}  // namespace
