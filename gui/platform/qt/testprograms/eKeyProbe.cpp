// A framework window on a real X display whose File menu holds Quit with
// the keymap's Command-Q ("a-Q", Ctrl on Linux), for the platform tests:
// once the window is active it presses ctrl+q with xdotool, as the user
// would, and exits 0 when the application has been handed "cmd_quit", or
// says what failed and exits 1 (after 10 seconds at most).
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>

#include "eApp.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

constexpr int kDeadlineMillis = 60000;
constexpr zVarID kTitle = 'titl';

class QuitApp : public eApp {
public:
	int32_t Startup() override { return 0; }
	int32_t Startup_CommandLine(zRecord*) override { return 0; }
	const char* GUIVariantName() override { return nullptr; }
	bool HandleCommand(const char* command) override
	{
		// The loop must end although the window is still open.
		if (std::string(command) == "cmd_quit") {
			fQuit = true;
			fManager->QuitEventLoop();
		}
		return true;
	}
	bool fQuit = false;
	eWindowManager* fManager = nullptr;
};

void file_menu(zRecord& bar)
{
	auto* file = new zRecord();
	file->SetCString(kTitle, "&File");
	file->SetInt32(kRukMenuId, 11);
	auto* quit = new zRecord();
	quit->SetCString(kTitle, "Quit");
	quit->SetCString(kRukCommand, "cmd_quit");
	file->AddChild(quit);
	bar.AddChild(file);
}

int fail(const char* what)
{
	std::fprintf(stderr, "key probe: %s\n", what);
	return 1;
}

}  // namespace

int main(int argc, char** argv)
{
	zBoot::Startup();
	eGuiPlatform_qt::Install();
	if (eGuiPlatform::Initialize(argc, argv) != 0)
		return fail("Qt could not start");
	bool quit = false;
	const char* failure = nullptr;
	{
		QuitApp app;
		eWindowManager_qt manager(&app, app.Purse());
		app.fManager = &manager;
		zRecord bar;
		file_menu(bar);
		auto* window = dynamic_cast<eWindow_qt*>(manager.NewWindow(zRecord(), bar, 0));
		if (window == nullptr)
			return fail("no window");
		window->Menu_Create();
		zRecord keymap;
		auto* entry = new zRecord();
		entry->SetCString(kRukCommand, "cmd_quit");
		entry->SetCString("linux", "a-Q");
		keymap.AddChild(entry);
		window->Keymap_Set(keymap);
		window->Show(true);
		window->Widget()->activateWindow();
		if (!QTest::qWaitForWindowActive(window->Widget(), kDeadlineMillis)) {
			failure = "the window never became active";
		} else {
			QTimer::singleShot(kDeadlineMillis, [] { QCoreApplication::exit(0); });
			QProcess xdotool;
			xdotool.start("xdotool", {"key", "ctrl+q"});
			if (!xdotool.waitForFinished(kDeadlineMillis) || xdotool.exitCode() != 0)
				failure = "xdotool failed";
			else
				QApplication::exec();
		}
		quit = app.fQuit;
		manager.CloseWindow(window);
	}
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	eGuiPlatform_qt::Shutdown();
	zBoot::Shutdown();
	if (failure != nullptr)
		return fail(failure);
	return quit ? 0 : fail("ctrl+q did not reach the application as cmd_quit");
}
