// The world every application test runs in: the modules booted, Qt on its
// offscreen platform with no X display, no session bus but a private one,
// the user's folders in a temporary folder, and ALSA's default device on
// the null device.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bModule.h"
#include "cMinsel.h"
#include "clTovar.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eRuk.h"
#include "eTestFolder.h"
#include "moPilt.h"
#include "qoAppTestKit.h"
#include "roEngineModule.h"
#include "soModule.h"
#include "wiSorn.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gTovar(clTovar::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gScenes(soModule_Bind);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gSorn(wiSorn::boot_Module);
zBootIncludeModule gMinsel(cMinsel::boot_Module);
zBootIncludeModule gRuk(eRuk::boot_Module);
zBootIncludeModule gDocuments(bModule_Bind);

class AppEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		unsetenv("DISPLAY");
		unsetenv("DBUS_SESSION_BUS_ADDRESS");
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		setenv("ALSA_CONFIG_PATH", zTestPath("Z_ALSA_NULL_CONFIG"), 1);
		setenv("XDG_RUNTIME_DIR", (fFolder / "runtime").c_str(), 1);
		setenv("XDG_DATA_HOME", (fFolder / "data").c_str(), 1);
		setenv("XDG_STATE_HOME", (fFolder / "state").c_str(), 1);
		setenv("XDG_CACHE_HOME", (fFolder / "cache").c_str(), 1);
		fFolder.Write("runtime/.keep", "");
		std::filesystem::permissions(fFolder / "runtime", std::filesystem::perms::owner_all);
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
		qoAppTestKit::InstallRecordingAlerts();
	}
	void TearDown() override
	{
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		eGuiPlatform_qt::Shutdown();
		eGuiPlatform::SetLayer(nullptr);
	}

private:
	eTestFolder fFolder;
	char fName[18] = "vantrel_app_tests";
	char* fArgv[2] = {fName, nullptr};
	int fArgc = 1;
};

const ::testing::Environment* const gAppEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
