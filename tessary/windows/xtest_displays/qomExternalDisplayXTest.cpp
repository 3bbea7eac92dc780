// The main window's full-screen menu on a real X display with three
// monitors: an Xvfb of the program's own whose primary monitor holds the
// window and two more stand beside it, Qt on xcb with the window's own
// menu bar, the video views' OpenGL on EGL over that server, and a
// session composing a one-colour shot live on the OpenGL video group.
// The menu is opened and chosen through Qt's menu objects, as the user's
// click would; the screen is read back with Xlib.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OpenGLView_qt.h"
#include "bAssetManager.h"
#include "bFakeApp.h"
#include "bKeys.h"
#include "bModule.h"
#include "bTestFakes.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eMenuRecord.h"
#include "eOSMenuBar.h"
#include "eOSMenuBar_qt.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "ewPlugin.h"
#include "moPilt.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qomWindowGlass.h"
#include "roBufferGroup.h"
#include "roEngineModule.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "x11TestServer.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zTestPaths.h"

// Xlib last: its macros (None, Bool, Status) clash with GoogleTest's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

// The primary monitor holds the window; the two others stand to its right.
const x11Rect kMain{0, 0, 1024, 768};
const x11Rect kSideA{1024, 0, 320, 240};
const x11Rect kSideB{1344, 0, 320, 240};

x11TestServer* gServer = nullptr;
Display* gControl = nullptr;

// The server with its monitors and Qt on it, for the whole program: the GL
// layer binds to the display it opens first, and monitors a client defines
// live as long as that client's connection, which stays open.
class qomXEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		X11_REQUIRE_XVFB();
		ASSERT_TRUE(fServer.Start(kSideB.x + kSideB.width, kMain.height));
		fControl = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(fControl);
		x11SetTestMonitor(fControl.get(), "MAIN", kMain, true, true);
		x11SetTestMonitor(fControl.get(), "SIDE_A", kSideA, false, false);
		x11SetTestMonitor(fControl.get(), "SIDE_B", kSideB, false, false);
		setenv("DISPLAY", fServer.Name(), 1);
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
		fQtStarted = true;
		gServer = &fServer;
		gControl = fControl.get();
	}
	void TearDown() override
	{
		if (fQtStarted) {
			eGuiPlatform_qt::Shutdown();
			eGuiPlatform::SetLayer(nullptr);
		}
		gServer = nullptr;
		gControl = nullptr;
		fControl.reset();
	}

private:
	x11TestServer fServer;
	x11TestDisplay fControl;
	char fName[29] = "tessary_mainwin_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = {fName, fSwitch, fPlatform, nullptr};
	int fArgc = 3;
	bool fQtStarted = false;
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new qomXEnvironment);

// The shot's one colour as the screen shows it (0x00RRGGBB); every
// channel differs, so a swap would show. The root behind the side
// monitors is filled with another, which a window taken down leaves to
// the server's background.
constexpr uint32_t kShotColour = 0xFF2080C0;
constexpr uint32_t kRootColour = 0x30C050;

// The mapped top-level windows that cover exactly the rectangle.
int WindowsCovering(const x11Rect& rect)
{
	Window root = 0;
	Window parent = 0;
	Window* children = nullptr;
	unsigned int count = 0;
	if (XQueryTree(gControl, DefaultRootWindow(gControl), &root, &parent, &children, &count) == 0)
		return -1;
	int covering = 0;
	for (unsigned int i = 0; i < count; i++) {
		XWindowAttributes attributes;
		if (XGetWindowAttributes(gControl, children[i], &attributes) != 0 && attributes.map_state == IsViewable
			&& attributes.x == rect.x && attributes.y == rect.y && attributes.width == rect.width
			&& attributes.height == rect.height)
			covering++;
	}
	if (children != nullptr)
		XFree(children);
	return covering;
}

// The screen's colour at the rectangle's centre, 0x00RRGGBB.
uint32_t CentreColour(const x11Rect& rect)
{
	XImage* image = XGetImage(gControl, DefaultRootWindow(gControl), rect.x + rect.width / 2,
		rect.y + rect.height / 2, 1, 1, AllPlanes, ZPixmap);
	if (image == nullptr)
		return 0xFFFFFFFF;
	const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
	XDestroyImage(image);
	return pixel;
}

bool Near(uint32_t a, uint32_t b)
{
	for (int shift : {0, 8, 16}) {
		if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
			return false;
	}
	return true;
}

// An item of the menu as the user sees it.
struct Shown {
	std::string text;
	bool enabled;
	bool checked;
	bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out)
{
	*out << shown.text << (shown.enabled ? "" : " (dimmed)") << (shown.checked ? " (checked)" : "");
}

class qomExternalDisplayX : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(gServer, nullptr) << "no X server";
		auto* files = new bFakeMold("file");
		fMolds.AddMold(files);
		roBufferGroup* group = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, 0), 0);
		fGroup.Reset(group);
		ASSERT_EQ(fGroup->Open(), 0);
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		document->SetAspectRatioType('ntsc');
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t quadID = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(quad, &quadID, nullptr, true), 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
		fPurse.resources = &fResources;
		fSession->AttachApplication(&fPurse, &fApp, &fLibrary, nullptr);

		bFakeStream stream;
		stream.colourSpace = 'rgb ';
		stream.width = 720;
		stream.height = 480;
		stream.paint = kShotColour;
		files->SetStreams("/media/one-colour.mov", {stream});
		int32_t shotID = 0;
		ASSERT_EQ(fSession->Document()->AddMediaToLayer('norm', "/media/one-colour.mov", &shotID), 0);
		fSession->Actions()->PreviewAsset(shotID, 'norm');
		fSession->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
		Pump();
		x11FillRoot(gControl, kSideA, kRootColour);
		x11FillRoot(gControl, kSideB, kRootColour);
	}
	void TearDown() override
	{
		if (fManager != nullptr && fWindow != nullptr)
			fManager->CloseWindow(fWindow);
		fManager.reset();
		if (fClocks != nullptr)
			fClocks->StopClocks();
		fSession.reset();
		fClocks.reset();
		fGroup.Reset();
	}
	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}
	bool Until(const std::function<bool()>& condition)
	{
		return eProcessEventsUntil([&] {
			Pump();
			return condition();
		});
	}

	// The main window of the real "glimova_pro_gui" with the widget kinds,
	// the video views and a menu bar whose Video menu holds the monitors.
	void OpenMainWindow()
	{
		eOSMenuBar::SetMaker(eOSMenuBar_qt::Make);
		fPhoenix.RegisterBuiltInViews();
		for (int32_t i = 0; i < kewKindCount; i++)
			fPhoenix.RegisterView(kewKinds[i].tag, kewKinds[i].factory);
		fPhoenix.RegisterView("glview", &OpenGLView_qt::Make);
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "glimova_pro.xml").c_str()), "pro"), 0);
		fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);

		zRecord bar;
		auto* video = new zRecord;
		video->SetCString(kRukName, "menu_Video");
		eMenuRecord(*video).SetTitle("menu_Video");
		video->SetInt32(kRukMenuId, kVideoMenuID);
		auto* displays = new zRecord;
		displays->SetCString(kRukName, "menu_ExternalDisplay");
		eMenuRecord(*displays).SetTitle("menu_ExternalDisplay");
		eMenuRecord(*displays).Item_Add("none_available", false, "", nullptr, zRecord::kAppend);
		video->AddChild(displays);
		bar.AddChild(video);
		zRecord element;
		fWindow = fManager->NewWindow(element, bar, 0);
		ASSERT_NE(fWindow, nullptr);
		eView* tree = nullptr;
		ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='glimova_pro_gui']"), &tree), 0);
		eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
		sash->CreateHierarchy(tree);
		fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
		fWindow->InstallSash(sash);
		fWindow->Menu_Create();
		fGlass = qomEmbedMainWindowGlasses(*sash, fSession.get(), nullptr, nullptr);
		ASSERT_NE(fGlass, nullptr);
		QWidget* widget = static_cast<eWindow_qt*>(fWindow)->Widget();
		widget->move(0, 0);
		widget->resize(1000, 720);
		fWindow->Show(true);
		fClocks->StartClocks(0);
		ASSERT_TRUE(Until([&] { return widget->windowHandle() != nullptr && widget->windowHandle()->isExposed(); }));
	}

	// Opens the Video menu (the window rebuilds it) and lists its monitors.
	std::vector<Shown> OpenDisplayMenu()
	{
		std::vector<Shown> shown;
		QMenu* displays = DisplayMenu();
		if (displays == nullptr)
			return shown;
		for (QAction* action : displays->actions())
			shown.push_back({action->text().toStdString(), action->isEnabled(), action->isChecked()});
		return shown;
	}
	QMenu* DisplayMenu()
	{
		QMenuBar* bar = static_cast<eWindow_qt*>(fWindow)->Widget()->findChild<QMenuBar*>();
		if (bar == nullptr || bar->actions().empty() || bar->actions().at(0)->menu() == nullptr)
			return nullptr;
		QMenu* video = bar->actions().at(0)->menu();
		emit video->aboutToShow();
		if (video->actions().empty())
			return nullptr;
		return video->actions().at(0)->menu();
	}
	// Chooses the monitor menu's item with that text.
	void Choose(const char* text)
	{
		QMenu* displays = DisplayMenu();
		ASSERT_NE(displays, nullptr);
		for (QAction* action : displays->actions()) {
			if (action->text() == text) {
				action->trigger();
				return;
			}
		}
		FAIL() << "no item " << text;
	}
	// The full-screen program shows on that monitor alone, or on none.
	bool ShowsOn(const x11Rect* monitor)
	{
		const bool onA = WindowsCovering(kSideA) == 1 && Near(CentreColour(kSideA), kShotColour);
		const bool onB = WindowsCovering(kSideB) == 1 && Near(CentreColour(kSideB), kShotColour);
		const bool clearA = WindowsCovering(kSideA) == 0;
		const bool clearB = WindowsCovering(kSideB) == 0;
		if (monitor == &kSideA)
			return onA && clearB;
		if (monitor == &kSideB)
			return onB && clearA && CentreColour(kSideA) == kRootColour;
		return clearA && clearB;
	}

	static constexpr int32_t kVideoMenuID = 0x6D000001;

	zObserverHandler fHandler{"main"};
	roMoldRegistry fMolds;
	xRef<roBufferGroup> fGroup;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	qoPrefsApp fApp;
	bFakeApp fLibrary;
	eResources fResources;
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<eWindowManager_qt> fManager;
	eWindow* fWindow = nullptr;
	qomWindowGlass* fGlass = nullptr;
};

// "off" and the two monitors after the primary; choosing one shows the
// live program full screen there, the check follows the monitor shown,
// and "off" takes the program down again, as closing the window does.
TEST_F(qomExternalDisplayX, TheMonitorMenuShowsTheLiveProgramOnTheChosenMonitor)
{
	OpenMainWindow();
	const struct {
		const char* choose;      // the item chosen before the menu is read
		const x11Rect* showing;  // where the program is then, or nowhere
		std::vector<Shown> menu;
	} kSteps[] = {
		{nullptr, nullptr, {{"off", true, true}, {"SIDE_A", true, false}, {"SIDE_B", true, false}}},
		{"SIDE_B", &kSideB, {{"off", true, false}, {"SIDE_A", true, false}, {"SIDE_B", true, true}}},
		{"SIDE_A", &kSideA, {{"off", true, false}, {"SIDE_A", true, true}, {"SIDE_B", true, false}}},
		{"off", nullptr, {{"off", true, true}, {"SIDE_A", true, false}, {"SIDE_B", true, false}}},
	};
	for (const auto& step : kSteps) {
		SCOPED_TRACE(step.choose != nullptr ? step.choose : "opened");
		if (step.choose != nullptr)
			Choose(step.choose);
		EXPECT_TRUE(Until([&] { return ShowsOn(step.showing); }))
			<< "side A: " << WindowsCovering(kSideA) << " windows, colour " << std::hex << CentreColour(kSideA)
			<< "; side B: " << std::dec << WindowsCovering(kSideB) << " windows, colour " << std::hex
			<< CentreColour(kSideB);
		EXPECT_EQ(OpenDisplayMenu(), step.menu);
		if (const char* folder = std::getenv("QOM_GRAB_DIR"); folder != nullptr && step.showing == &kSideB)
			std::system((std::string("xwd -root -silent -display ") + gServer->Name() + " | convert xwd:- " + folder
				+ "/main_window_side_monitor.png")
					.c_str());
	}

	// Closed while it shows the program full screen, the window takes the
	// full-screen program down with it.
	Choose("SIDE_A");
	ASSERT_TRUE(Until([&] { return ShowsOn(&kSideA); }));
	fManager->CloseWindow(fWindow);
	fWindow = nullptr;
	EXPECT_TRUE(Until([&] { return ShowsOn(nullptr); }));
}

}  // namespace
