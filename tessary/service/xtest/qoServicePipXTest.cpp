// A service shot laid out as picture in picture, taken live and drawn on
// a real X display: an Xvfb of the program's own, Qt on xcb, the video
// view's OpenGL on EGL over that server, the session composing on the
// OpenGL video group. The window is a window of the Qt layer, whose
// layout hook tells where the live view is; an xwd dump of the screen is
// read there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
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
#include "bShotModel.h"
#include "bTestFakes.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eRuk.h"
#include "eSash.h"
#include "eView.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoSettingsStore.h"
#include "qoShotFactory.h"
#include "qoShotLayout.h"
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

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

x11TestServer* gServer = nullptr;

// The server and Qt on it, for the whole program: the GL layer binds to
// the display it opens first. A server that cannot start fails the test.
class qoServiceXEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start(640, 480));
		setenv("DISPLAY", fServer.Name(), 1);
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
		fQtStarted = true;
		gServer = &fServer;
	}
	void TearDown() override
	{
		if (fQtStarted) {
			eGuiPlatform_qt::Shutdown();
			eGuiPlatform::SetLayer(nullptr);
		}
		gServer = nullptr;
	}

private:
	x11TestServer fServer;
	char fName[29] = "tessary_service_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = { fName, fSwitch, fPlatform, nullptr };
	int fArgc = 3;
	bool fQtStarted = false;
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new qoServiceXEnvironment);

// The two one-colour media, as the screen shows them (0x00RRGGBB); every
// channel differs between them.
constexpr uint32_t kPictureColour = 0xFF2080C0;
constexpr uint32_t kSecondColour = 0xFFC04010;

struct Frame {
	int left = 0, top = 0, width = 0, height = 0;
};

bool frame_of(const std::string& path, const char* view, Frame* out)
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

// The screen's pixel at (x, y) as 0x00RRGGBB, from an xwd dump of the
// root window read by ImageMagick; false when either program fails.
bool screen_pixel(int x, int y, uint32_t* out)
{
	const std::string command = std::string("xwd -root -silent -display ") + gServer->Name()
		+ " | convert xwd:- -format '%[hex:u.p{" + std::to_string(x) + "," + std::to_string(y) + "}]' info:-";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return false;
	char text[16] = {};
	const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
	if (pclose(pipe) != 0 || !read)
		return false;
	*out = uint32_t(std::strtoul(text, nullptr, 16));
	return true;
}

class qoServicePipX : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(gServer, nullptr) << "no X server";
		fFolder = std::filesystem::temp_directory_path() / ("qoservice-layout-" + std::to_string(getpid()));
		std::filesystem::create_directories(fFolder);
		ASSERT_EQ(setenv("RUK_LAYOUT_DIR", fFolder.c_str(), 1), 0);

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
		document->SetDocumentType(qoDocument::kTypeService);
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t quadID = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(quad, &quadID, nullptr, true), 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);

		const int32_t picture = add_medium(files, "/media/picture.mov", 720, 480, kPictureColour);
		const int32_t second = add_medium(files, "/media/second.mov", 640, 480, kSecondColour);
		bAssetManager* assets = fSession->Document()->AssetManager();
		bShotModel* model = fSession->Document()->LiveModel();
		int32_t shotID = 0;
		ASSERT_EQ(qoShotFactory::NewShot(assets, model, &shotID, &fShotAsset, kLayerNormal, false, false), 0);
		set_shot_sources(fSession.get(), fShotAsset, {picture, 0, 0});
		qoLayoutPictureInPicture(fSession.get()).Apply(fShotAsset, second);
		fSession->Actions()->PreviewAsset(fShotAsset, 'norm');
		fSession->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
		Pump();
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
		unsetenv("RUK_LAYOUT_DIR");
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}
	int32_t add_medium(bFakeMold* files, const char* url, int32_t width, int32_t height, uint32_t colour)
	{
		bFakeStream stream;
		stream.colourSpace = 'rgb ';
		stream.width = width;
		stream.height = height;
		stream.paint = colour;
		files->SetStreams(url, {stream});
		int32_t id = 0;
		EXPECT_EQ(fSession->Document()->AssetManager()->AddMediaFile(url, nullptr, &id, nullptr), 0);
		return id;
	}
	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	std::filesystem::path fFolder;
	zObserverHandler fHandler{ "main" };
	roMoldRegistry fMolds;
	xRef<roBufferGroup> fGroup;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<eWindowManager_qt> fManager;
	eWindow* fWindow = nullptr;
	int32_t fShotAsset = 0;
};

// The second medium at 0.4 of the frame sits in the bottom-left corner
// (flags 0x14), moved inwards by 0.05 units; the picture fills the rest.
TEST_F(qoServicePipX, TheSecondMediumShowsInTheCornerItsFlagsGive)
{
	fPhoenix.RegisterBuiltInViews();
	fPhoenix.RegisterView("glview", &OpenGLView_qt::Make);
	fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
	zRecord element;
	fWindow = fManager->NewWindow(element, zRecord(), 0);
	ASSERT_NE(fWindow, nullptr);
	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString("<eView><glview name='live' shadow='false'/></eView>"), &tree),
		0);
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(tree);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	auto* glass = new qoDisplayGlass(fPurse, fSession.get());
	fWindow->EmbedGlass(glass);
	static_cast<eWindow_qt*>(fWindow)->Widget()->resize(360, 240);
	fWindow->Show(true);

	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 360);
	format.SetInt32(kMoHeight, 240);
	ASSERT_EQ(glass->AttachDisplay("live", fSession->Document()->LiveModel(), format, fClocks->CurrentClock(), 0,
				  nullptr, nullptr),
		0);
	glass->Start();
	fClocks->StartClocks(0);

	const std::string layout = (fFolder / ("window-" + std::to_string(fWindow->WindowID()) + ".txt")).string();
	Frame live;
	ASSERT_TRUE(eProcessEventsUntil([&] { return frame_of(layout, "live", &live) && live.width > 20; }))
		<< "the window wrote no frame for its live view";
	// Scene units to the view's pixels: 7.2 by 4.8 units across the view,
	// y upwards. The small picture is 0.4 * 8/9 * 7.2 = 2.56 units wide
	// and 1.92 high, centred at (-2.27, -1.39).
	auto at = [&](float x, float y) {
		return std::pair{ live.left + int((x + 3.6f) / 7.2f * float(live.width)),
			live.top + int((2.4f - y) / 4.8f * float(live.height)) };
	};
	const struct {
		const char* where;
		float x, y;
		uint32_t colour;
	} kProbes[] = {
		{ "the small picture's centre", -2.27f, -1.39f, kSecondColour },
		{ "inside its right edge", -2.27f + 1.1f, -1.39f, kSecondColour },
		{ "right of it", -2.27f + 1.5f, -1.39f, kPictureColour },
		{ "above it", -2.27f, -1.39f + 1.3f, kPictureColour },
		{ "the mirrored corner", 2.27f, -1.39f, kPictureColour },
		{ "the frame's centre", 0, 0, kPictureColour },
	};
	for (const auto& probe : kProbes) {
		SCOPED_TRACE(probe.where);
		const auto [x, y] = at(probe.x, probe.y);
		uint32_t shown = 0;
		EXPECT_TRUE(eProcessEventsUntil([&] {
			Pump();
			return screen_pixel(x, y, &shown) && shown == (probe.colour & 0xffffff);
		})) << std::hex << shown << std::dec << " at " << x << ", " << y;
	}
	if (const char* folder = std::getenv("QOSERVICE_GRAB_DIR"))
		std::system((std::string("xwd -root -silent -display ") + gServer->Name() + " | convert xwd:- " + folder
			+ "/service_picture_in_picture.png")
				.c_str());
	glass->Stop();
}

}  // namespace
