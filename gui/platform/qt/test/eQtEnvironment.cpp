#include <gtest/gtest.h>

#include <QApplication>

#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eRuk.h"
#include "zBoot.h"
#include "zTestPaths.h"

namespace {

// The GUI module, bound so that the tests' boot starts it.
zBootIncludeModule gRuk(eRuk::boot_Module);

// The test program's one QApplication, made through the platform start on
// Qt's offscreen platform, with DejaVu as the only font so metrics are fixed.
class eQtEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		qputenv("FONTCONFIG_FILE", zTestPath("Z_TEST_DATA_DIR", "fonts.conf").c_str());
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
	char fName[14] = "ruk_qt_tests";
	char fPlatformSwitch[10] = "-platform";
	char fPlatform[10] = "offscreen";
	char* fArgv[4] = {fName, fPlatformSwitch, fPlatform, nullptr};
	int fArgc = 3;
};

const ::testing::Environment* const gQtEnvironment = ::testing::AddGlobalTestEnvironment(new eQtEnvironment);

}  // namespace
