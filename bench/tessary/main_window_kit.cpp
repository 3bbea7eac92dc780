/*
 * Brings one studio up in stages and takes it down again. Start makes the display, the modules, Qt
 * and the window manager; OpenSession and OpenWindow then build on the manager and purse it leaves
 * in the members. A stage that fails returns at once with its reason in the string and keeps what
 * it has made so far. Close tests what exists, so it can end a half-built studio too.
 */
#include "main_window_kit.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QWidget>

#include "OpenGLView_qt.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eRuk.h"
#include "eSash.h"
#include "eWindow_qt.h"
#include "ewPlugin.h"
#include "moPilt.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qomWindowGlass.h"
#include "roAudioBufferGroup.h"
#include "roEngineModule.h"
#include "roPlatform.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

// Constructed in the order written, before main runs and so before Start calls zBoot::Startup.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

}  // namespace

MainWindowStudio::MainWindowStudio() : files(new bFakeMold("file"))
{
	molds.AddMold(files);
}

MainWindowStudio::~MainWindowStudio()
{
	// A derived studio may have closed already in its own destructor; this second call then finds
	// the pointers null and the flags false.
	Close();
}

void MainWindowStudio::Close()
{
	// Both are null when Start failed early or no window was made.
	if (manager != nullptr && window != nullptr)
		manager->CloseWindow(window);
	window = nullptr;
	sash = nullptr;
	glass = nullptr;
	if (clocks != nullptr)
		clocks->StopClocks();
	// The session goes before the handler its reports go to.
	session.reset();
	// The controller was built on the raw pointers of both groups, so it is destroyed before they
	// are released.
	clocks.reset();
	video.Reset();
	audio.Reset();
	manager.reset();
	if (qtStarted) {
		// No event loop runs any more, so objects waiting on deleteLater are deleted here, while
		// Qt is still up.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		eGuiPlatform_qt::Shutdown();
	}
	qtStarted = false;
	if (booted)
		zBoot::Shutdown();
	booted = false;
}

void MainWindowStudio::Pump()
{
	// A result of 0 means a message was taken; the first other result ends the loop.
	while (pumped.ObserveOneMessage() == 0) {
	}
}

bool MainWindowStudio::Start(std::string* problem)
{
	if (!server.Start(1280, 800)) {
		*problem = "Xvfb did not start";
		return false;
	}
	// Replaces any DISPLAY the caller had, and must come before Qt connects to a server.
	setenv("DISPLAY", server.Name(), 1);
	setenv("Z_NO_REALTIME", "1", 1);
	zBoot::Startup();
	booted = true;
	eGuiPlatform_qt::Install();
	// QApplication needs argc and argv for its whole life, hence members and not locals. The
	// -platform switch in them outranks QT_QPA_PLATFORM.
	qtStarted = eGuiPlatform::Initialize(argc, argv) == 0;
	if (!qtStarted) {
		*problem = "Qt did not start on the server";
		return false;
	}
	resources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
	purse.resources = &resources;
	manager = std::make_unique<eWindowManager_qt>(nullptr, purse);
	return true;
}

bool MainWindowStudio::OpenSession(const MainWindowPlan& plan, std::string* problem)
{
	// The document and the session must report to the same handler, so it is chosen once for both.
	zObserverHandler* reports =
		plan.reports == MainWindowReports::kPumped ? &pumped : manager->MainEventLoop_ObserverHandler();

	if (roPlatform::CreateVideoBufferGroup(video.Out(), 0) != 0 || !video || video->Open() != 0) {
		*problem = "no OpenGL video group";
		return false;
	}
	auto* sound = new roAudioBufferGroup("null");
	// Held before Open is tried, so a failure leaves the group for Close to release.
	audio.Reset(sound);
	if (sound->Open() != 0) {
		*problem = "ALSA's null PCM does not open";
		return false;
	}
	clocks = std::make_unique<qoClockController>(video.Get(), audio.Get(), plan.frameRate);
	auto document = std::make_unique<qoDocument>();
	if (document->Init(video.Get(), &molds, reports) != 0) {
		*problem = "the document did not start";
		return false;
	}
	document->SetAspectRatioType('ntsc');
	zRecord quad;
	quad.SetCString(kKeyType, "scene");
	quad.SetCString(kKeyUniqueID, "one_quad");
	quad.SetInt32(kKeyMediaType, kMediaScene);
	quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
	int32_t quadID = 0;
	if (document->AssetManager()->AddAsset(quad, &quadID, nullptr, true) != 0) {
		*problem = "the scene the shots are drawn on does not load";
		return false;
	}
	if (plan.moldAssets)
		document->AssetManager()->AddMoldAssets(nullptr);
	// The document is moved in; from here it is reached through the session.
	session = std::make_unique<qoDocumentSession>(clocks.get(), std::move(document), reports,
		std::make_unique<qoAssetIconService>(), nullptr);
	session->AttachApplication(&purse, &app, &library, nullptr);
	return true;
}

void MainWindowStudio::AddColourClip(const char* url, uint32_t paint)
{
	bFakeStream stream;
	stream.colourSpace = 'rgb ';
	stream.width = 720;
	stream.height = 480;
	stream.paint = paint;
	files->SetStreams(url, {stream});
}

// The window as the program's opener makes it.
bool MainWindowStudio::OpenWindow(const std::function<qomWindowGlass*(eSash&)>& embed, std::string* problem)
{
	phoenix.RegisterBuiltInViews();
	for (int32_t i = 0; i < kewKindCount; i++)
		phoenix.RegisterView(kewKinds[i].tag, kewKinds[i].factory);
	phoenix.RegisterView("glview", &OpenGLView_qt::Make);
	if (phoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "glimova_pro.xml").c_str()), "pro") != 0) {
		*problem = "the main window's description does not load";
		return false;
	}
	zRecord element;
	window = manager->NewWindow(element, zRecord(), 0);
	eView* tree = nullptr;
	// The window is tested first, so no view tree is built without one.
	if (window == nullptr || phoenix.NewGUI(purse, zString("/app/gui/*[@name='glimova_pro_gui']"), &tree) != 0) {
		*problem = "the main window was not made";
		return false;
	}
	sash = eSash::Factory(purse, manager->SashData(), manager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(tree);
	manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);
	// Runs once the hierarchy exists and the sash is installed, so the callback can embed into it.
	glass = embed(*sash);
	if (glass == nullptr) {
		*problem = "the main window's glasses were not made";
		return false;
	}
	QWidget* widget = static_cast<eWindow_qt*>(window)->Widget();
	// From the corner, 1200 by 760 fits inside the 1280 by 800 screen; the size is set before the
	// window is shown.
	widget->move(0, 0);
	widget->resize(1200, 760);
	window->Show(true);
	return true;
}
