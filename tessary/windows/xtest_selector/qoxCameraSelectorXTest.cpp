// The camera selector from the application's own description on a real X
// display: an Xvfb of the program's own, Qt on xcb, the video views'
// OpenGL on EGL over that server, the previews drawn by the session's
// tickers on the OpenGL video group. The cameras are capture assets the
// document library's fake molds paint in one colour each; the titles are
// drawn by the real title renderer. The window's layout hook tells where
// each preview is; an xwd dump of the screen is read there. With
// QOX_GRAB_DIR set, a screenshot of the screen goes there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "OpenGLView_qt.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
#include "bTestFakes.h"
#include "clFontManager.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eRuk.h"
#include "eSash.h"
#include "eView.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "ewKinds.h"
#include "moPilt.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoxAliasSelectorGlass.h"
#include "roBufferGroup.h"
#include "roEngineModule.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "roVeilRenderer.h"
#include "x11TestServer.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

x11TestServer* gServer = nullptr;

// The server and Qt on it, for the whole program: the GL layer binds to
// the display it opens first. A server that cannot start fails the test.
class qoxSelectorXEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start(1800, 640));
		setenv("DISPLAY", fServer.Name(), 1);
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
		fQtStarted = true;
		gServer = &fServer;
	}
	void TearDown() override
	{
		if (fQtStarted) {
			QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
			eGuiPlatform_qt::Shutdown();
			eGuiPlatform::SetLayer(nullptr);
		}
		gServer = nullptr;
	}

private:
	x11TestServer fServer;
	char fName[30] = "tessary_selector_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = {fName, fSwitch, fPlatform, nullptr};
	int fArgc = 3;
	bool fQtStarted = false;
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new qoxSelectorXEnvironment);

struct Frame {
	int left = 0, top = 0, width = 0, height = 0;
};

bool frame_of(const std::string& path, const std::string& view, Frame* out)
{
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);) {
		std::istringstream fields(line);
		std::string kind;
		std::string name;
		if (std::getline(fields, kind, '\t') && kind == "view" && std::getline(fields, name, '\t') && name == view)
			return bool(fields >> out->left >> out->top >> out->width >> out->height);
	}
	return false;
}

int32_t channel_difference(uint32_t a, uint32_t b)
{
	int32_t most = 0;
	for (int32_t shift : {0, 8, 16})
		most = std::max(most, std::abs(int32_t((a >> shift) & 0xff) - int32_t((b >> shift) & 0xff)));
	return most;
}

// The cameras' colours (0x00RRGGBB): dark enough that the titles' pale
// text stands out on each, and every channel differs between any two.
constexpr uint32_t kCameraColours[] = {0x802010, 0x104080, 0x206020, 0x603070, 0x505010, 0x105858};
constexpr int32_t kColourTolerance = 24;
// The titles' text colour, #F0F8FF.
constexpr uint32_t kTitleColour = 0xF0F8FF;
constexpr int32_t kTitleTolerance = 40;
// The title's first text runs from 410 of the title's 480 rows down: the
// lowest fifth of a preview holds it, the top half none of it.
constexpr int kBandPercent = 20;
constexpr int kMinTitlePixels = 40;

class qoxCameraSelectorX : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(gServer, nullptr) << "no X server";
		fFolder = std::filesystem::temp_directory_path() / ("qox-layout-" + std::to_string(getpid()));
		std::filesystem::create_directories(fFolder);
		ASSERT_EQ(setenv("RUK_LAYOUT_DIR", fFolder.c_str(), 1), 0);

		fCameras = new bFakeMold("capture");
		fMolds.AddMold(fCameras);
		zString graphics(zTestPath("TESSARY_RESOURCES_DIR", "graphics").c_str());
		zList<const zString*> folders;
		folders.Append(&graphics);
		fMolds.AddMold(roVeilMold_New(folders, &fFonts));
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
		fSession->AttachApplication(&fPurse, nullptr, nullptr, nullptr);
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
		fPurse.resources = nullptr;
		unsetenv("RUK_LAYOUT_DIR");
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}
	// Cameras named "Camera 1" on, each painting its colour.
	void AddCameras(int32_t count)
	{
		for (int32_t i = 0; i < count; i++) {
			const std::string url = "/dev/video" + std::to_string(i);
			bFakeStream stream;
			stream.colourSpace = 'rgb ';
			stream.width = 640;
			stream.height = 480;
			stream.paint = 0xFF000000 | kCameraColours[i];
			fCameras->SetStreams(url.c_str(), {stream});
			zRecord camera;
			camera.SetCString(kKeyType, "capture");
			camera.SetCString(kKeyUrl, url.c_str());
			camera.SetInt32(kKeyMediaType, kMediaLiveVideo);
			camera.SetCString(kKeyName, ("Camera " + std::to_string(i + 1)).c_str());
			int32_t id = 0;
			ASSERT_EQ(fSession->Document()->AssetManager()->AddAsset(camera, &id, nullptr, true), 0);
		}
	}
	// The window as the application opens it, from its own description.
	void Open()
	{
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eButton", &ewButton::Make);
		fPhoenix.RegisterView("glview", &OpenGLView_qt::Make);
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "alias_camera_selector_gui.xml").c_str()), "pro"), 0);
		fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
		fWindow = fManager->NewWindow(zRecord(), zRecord(), 0);
		ASSERT_NE(fWindow, nullptr);
		eView* tree = nullptr;
		ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='alias_camera_selector_gui']"), &tree), 0);
		eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
		sash->CreateHierarchy(tree);
		fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
		fWindow->InstallSash(sash);
		fGlass = new qoxAliasSelectorGlass(fPurse, fSession.get());
		fWindow->EmbedGlass(fGlass);
		static_cast<eWindow_qt*>(fWindow)->Widget()->resize(960, 560);
		fClocks->StartClocks(0);
		fClocks->StartPreviewClock();
		fWindow->Show(true);
	}
	std::string LayoutPath() const
	{
		return (fFolder / ("window-" + std::to_string(fWindow->WindowID()) + ".txt")).string();
	}
	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}
	void Grab(const char* name)
	{
		if (const char* folder = std::getenv("QOX_GRAB_DIR")) {
			EXPECT_EQ(std::system((std::string("xwd -root -silent -display ") + gServer->Name() + " | convert xwd:- "
									  + folder + "/" + name)
									  .c_str()),
				0);
		}
	}

	std::filesystem::path fFolder;
	zObserverHandler fHandler{"main"};
	roMoldRegistry fMolds;
	bFakeMold* fCameras = nullptr;  // the registry's
	clFontManager fFonts;
	xRef<roBufferGroup> fGroup;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	eResources fResources;
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<eWindowManager_qt> fManager;
	eWindow* fWindow = nullptr;
	qoxAliasSelectorGlass* fGlass = nullptr;  // the window's
};

// What one preview shows: pixels of the title's colour in its lowest
// band and in its top half, and the colour at its middle.
struct PreviewLook {
	int bandTitlePixels = 0;
	int topTitlePixels = 0;
	uint32_t middle = 0;
};

PreviewLook look_at(const x11DumpImage& screen, const Frame& view)
{
	PreviewLook look;
	const int bandTop = view.top + view.height * (100 - kBandPercent) / 100;
	for (int y = view.top; y < view.top + view.height && y < screen.height; y++) {
		for (int x = view.left; x < view.left + view.width && x < screen.width; x++) {
			if (channel_difference(screen.At(x, y), kTitleColour) > kTitleTolerance)
				continue;
			if (y >= bandTop)
				look.bandTitlePixels++;
			else if (y < view.top + view.height / 2)
				look.topTitlePixels++;
		}
	}
	look.middle = screen.At(view.left + view.width / 2, view.top + view.height * 2 / 5);
	return look;
}

TEST_F(qoxCameraSelectorX, EachPreviewShowsItsCameraWithItsNameInTheLowerBand)
{
	ASSERT_NO_FATAL_FAILURE(AddCameras(qoxAliasSelectorGlass::kPreviews));
	ASSERT_NO_FATAL_FAILURE(Open());

	// One dump of the screen serves all six previews at each look.
	Frame previews[qoxAliasSelectorGlass::kPreviews];
	PreviewLook looks[qoxAliasSelectorGlass::kPreviews];
	const auto shows_all = [&] {
		x11DumpImage screen;
		if (!x11DumpRoot(*gServer, &screen))
			return false;
		bool all = true;
		for (int32_t i = 0; i < qoxAliasSelectorGlass::kPreviews; i++) {
			const std::string name = std::string("qox_live_") + char('a' + i);
			if (!frame_of(LayoutPath(), name, &previews[i]) || previews[i].width < 100)
				return false;
			looks[i] = look_at(screen, previews[i]);
			all = all && channel_difference(looks[i].middle, kCameraColours[i]) <= kColourTolerance
				&& looks[i].bandTitlePixels >= kMinTitlePixels;
		}
		return all;
	};
	EXPECT_TRUE(eProcessEventsUntil([&] {
		Pump();
		return shows_all();
	}));
	for (int32_t i = 0; i < qoxAliasSelectorGlass::kPreviews; i++) {
		SCOPED_TRACE(std::string("qox_live_") + char('a' + i));
		EXPECT_LE(channel_difference(looks[i].middle, kCameraColours[i]), kColourTolerance)
			<< std::hex << looks[i].middle;
		EXPECT_GE(looks[i].bandTitlePixels, kMinTitlePixels) << "in the band of " << previews[i].left << ", "
															  << previews[i].top << ", " << previews[i].width
															  << " x " << previews[i].height;
		EXPECT_EQ(looks[i].topTitlePixels, 0) << "the title stays in the lower band";
	}
	Grab("camera_selector.png");
}

}  // namespace
