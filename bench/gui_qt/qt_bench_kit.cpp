/*
 * Boots the framework before the Qt platform and ends them in the opposite order, so a
 * QtBenchManager has to live within a started QtBenchApp.
 */
#include "qt_bench_kit.h"

#include <QCoreApplication>
#include <cstdio>

#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eRuk.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

}  // namespace

QtBenchApp::QtBenchApp(const char* program, char* argv0) : fArgv{argv0, fSwitch, fPlatform, nullptr}
{
	zBoot::Startup();
	eGuiPlatform_qt::Install();
	fStarted = eGuiPlatform::Initialize(fArgc, fArgv) == 0;
	if (!fStarted)
		std::fprintf(stderr, "%s: Qt could not start\n", program);
}

QtBenchApp::~QtBenchApp()
{
	if (!fStarted)
		return;
	// Deferred deletions normally wait for an event loop; none runs here, so they are delivered by
	// hand while the platform still exists.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	eGuiPlatform_qt::Shutdown();
	zBoot::Shutdown();
}

QtBenchManager::QtBenchManager(QtBenchWindows windows) : manager(nullptr, purse)
{
	if (windows == QtBenchWindows::kOne) {
		zRecord element;
		fWindow = manager.NewWindow(element, zRecord(), 0);
	}
}

QtBenchManager::~QtBenchManager()
{
	if (fWindow != nullptr)
		manager.CloseWindow(fWindow);
}
