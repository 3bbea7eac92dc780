// The shot editor's preview on a real X display: an Xvfb of the program's
// own, Qt on xcb, the video view's OpenGL on EGL over that server, and
// the session composing on the OpenGL video group. The window is a window
// of the Qt layer, whose layout hook tells where the preview is; an xwd
// dump of the screen is read there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "OpenGLView_qt.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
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
#include "roBufferGroup.h"
#include "roEngineModule.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "x11TestServer.h"
#include "bShotAccessors.h"
#include "eXIPlugin.h"
#include "jigManager.h"
#include "qoseWindowGlass.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "zTestPaths.h"
#include "zUndo.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"

namespace {

// Two tests drive real windows on a private X server and judge the result by what that server's
// screen shows. The environment brings up the server and Qt once. The fixture then builds a
// document, a session and a one-colour shot for each test and takes them down afterwards. A test
// opens a window, waits for its layout file to give the preview's frame, and polls screen pixels
// there. Session messages are not run by Qt's loop here, so the screen waits call Pump themselves.
// The second test also drags with the mouse and compares the channel's position before and after.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

// Borrowed from the environment, and set only once both the server and Qt are up. screen_pixel
// uses it unchecked, so the fixture's SetUp asserts it first.
x11TestServer* gServer = nullptr;

// The server and Qt on it, for the whole program: the GL layer binds to
// the display it opens first. A server that cannot start fails the test.
class qoseXEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start(640, 480));
		// Has to come before Initialize, since Qt's xcb platform takes its server from DISPLAY.
		// The xdotool run of the drag test inherits it too.
		setenv("DISPLAY", fServer.Name(), 1);
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
		fQtStarted = true;
		gServer = &fServer;
	}
	void TearDown() override
	{
		// GoogleTest calls TearDown even when SetUp stopped at a failed assertion, so the flag
		// keeps Shutdown away from a Qt that never started. The server is a member and still
		// exists while Qt goes down.
		if (fQtStarted) {
			eGuiPlatform_qt::Shutdown();
			eGuiPlatform::SetLayer(nullptr);
		}
		gServer = nullptr;
	}

private:
	x11TestServer fServer;
	// Writable arrays rather than literals, because argv is an array of char*. They are members
	// because Qt needs argc and argv to stay valid as long as its application object. Each size
	// includes the final zero: "-platform" is 9 characters in 10.
	char fName[28] = "tessary_shoted_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = { fName, fSwitch, fPlatform, nullptr };
	int fArgc = 3;
	bool fQtStarted = false;
};

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so nothing here may.
const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new qoseXEnvironment);

// The one colour the shot paints, as the screen shows it (0x00RRGGBB);
// every channel differs, so a swap would show.
constexpr uint32_t kShotColour = 0xFF2080C0;

// The frame the layout hook gives a view: left, top, width, height.
struct PreviewXFrame {
	int left = 0, top = 0, width = 0, height = 0;
};

// Looks for the first line of the form "view", tab, name, tab, four numbers: "view preview 10 20
// 360 240", with tabs between, gives left 10, top 20, width 360 and height 240. A file not yet
// written gives false, as does a line cut short, which may already have changed part of out.
// Callers therefore poll and use the frame only after true.
bool frame_of(const std::string& path, const char* view, PreviewXFrame* out)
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
	// Without a -display argument of its own, xwd would follow the environment; naming the server
	// ties the dump to this one.
	const std::string command = std::string("xwd -root -silent -display ") + gServer->Name()
		+ " | convert xwd:- -format '%[hex:u.p{" + std::to_string(x) + "," + std::to_string(y) + "}]' info:-";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return false;
	char text[16] = {};
	const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
	// pclose comes first in the condition so that the pipe is closed even when nothing was read.
	// The status is that of the last program in the pipeline, so a failing xwd shows only through
	// what convert makes of its output.
	if (pclose(pipe) != 0 || !read)
		return false;
	*out = uint32_t(std::strtoul(text, nullptr, 16));
	return true;
}

// Holds what both tests share: a session with one shot of a single colour, plus the parts a window
// is built from. Each test creates its own window into fManager and fWindow, and TearDown closes
// it.
class qosePreviewX : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(gServer, nullptr) << "no X server";
		// The process id keeps test programs running at the same time out of each other's layout
		// files. The variable is set before a test makes its window.
		fFolder = std::filesystem::temp_directory_path() / ("qose-layout-" + std::to_string(getpid()));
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
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t quadID = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(quad, &quadID, nullptr, true), 0);
		// The document belongs to the session from here on and is reached through
		// fSession->Document(). The session keeps working with fClocks and fHandler, which the
		// fixture owns.
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);

		bFakeStream stream;
		stream.colourSpace = 'rgb ';
		stream.width = 720;
		stream.height = 480;
		stream.paint = kShotColour;
		files->SetStreams("/media/one-colour.mov", { stream });
		int32_t shotID = 0;
		ASSERT_EQ(fSession->Document()->AddMediaToLayer('norm', "/media/one-colour.mov", &shotID), 0);
		fShotAsset = shotID;
		fSession->Actions()->PreviewAsset(shotID, 'norm');
		fSession->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
		Pump();
	}
	// Runs after a failed SetUp or test body as well, hence the null checks. The order is the
	// reverse of building: the window goes before the session its glass was given, the session
	// before the clocks, and the clocks before the buffer group.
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
		// With an error code remove_all does not throw, so a folder that cannot be removed does
		// not fail the test.
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}
	// Runs the messages waiting on fHandler, on the calling thread, until ObserveOneMessage
	// answers something other than 0.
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
	// The asset id AddMediaToLayer gave the shot; the drag test opens the editor on it.
	int32_t fShotAsset = 0;
};

// The preview of a shot that paints one colour shows that colour where
// the window says its preview is.
TEST_F(qosePreviewX, AOneColourShotsPreviewShowsItsColour)
{
	fPhoenix.RegisterBuiltInViews();
	// The XML below names "glview", so the kind is registered before the tree is built.
	fPhoenix.RegisterView("glview", &OpenGLView_qt::Make);
	fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
	zRecord element;
	fWindow = fManager->NewWindow(element, zRecord(), 0);
	ASSERT_NE(fWindow, nullptr);
	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString("<eView><glview name='preview' shadow='false'/></eView>"), &tree),
		0);
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(tree);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	auto* glass = new qoDisplayGlass(fPurse, fSession.get());
	fWindow->EmbedGlass(glass);
	// 360 by 240 has the same 3:2 shape as the 720 by 480 stream, and the display format below
	// asks for the same size.
	static_cast<eWindow_qt*>(fWindow)->Widget()->resize(360, 240);
	fWindow->Show(true);

	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 360);
	format.SetInt32(kMoHeight, 240);
	ASSERT_EQ(glass->AttachDisplay("preview", fSession->Document()->LiveModel(), format, fClocks->CurrentClock(), 0,
				  nullptr, nullptr),
		0);
	glass->Start();
	fClocks->StartClocks(0);

	const std::string layout = (fFolder / ("window-" + std::to_string(fWindow->WindowID()) + ".txt")).string();
	PreviewXFrame preview;
	// The file is read again on each try, as the layout may come late or start out tiny; a width
	// of 20 or less is not accepted as the final frame.
	ASSERT_TRUE(eProcessEventsUntil([&] { return frame_of(layout, "preview", &preview) && preview.width > 20; }))
		<< "the window wrote no frame for its preview";
	// The middle of the frame, far from any edge. The frame's numbers are used directly as screen
	// coordinates, with no window offset added.
	const int x = preview.left + preview.width / 2;
	const int y = preview.top + preview.height / 2;
	uint32_t shown = 0;
	// Frames reach the screen some time after the clocks start, so the pixel is polled. The mask
	// drops the alpha byte: 0xFF2080C0 becomes 0x2080C0. As an EXPECT, a failure still lets the
	// glass be stopped below.
	EXPECT_TRUE(eProcessEventsUntil([&] {
		Pump();
		return screen_pixel(x, y, &shown) && shown == (kShotColour & 0xffffff);
	})) << std::hex << shown << std::dec << " at " << x << ", " << y;
	glass->Stop();
}

// A drag with the mouse in the shot editor's preview: the editor window of
// "edit_gui" in-process, xdotool pressing and moving the pointer where the
// layout hook says the preview is.

// The widget plug-in's kinds, loaded once for the program.
void register_widget_kinds(ePhoenix& phoenix)
{
	static jigManager* manager = [] {
		auto* made = new jigManager;
		const std::filesystem::path folder =
			std::filesystem::temp_directory_path() / ("qose-xplugins-" + std::to_string(getpid()));
		std::filesystem::create_directories(folder);
		std::error_code ignored;
		// The folder holds a link to this one plug-in, so LoadFromPath finds no others. Removing
		// the folder afterwards deletes the link, not the library it points to.
		std::filesystem::create_symlink(zTestPath("Z_PLUGINS_DIR", "RukWidgets.so"), folder / "RukWidgets.so", ignored);
		EXPECT_EQ(made->LoadFromPath(folder.c_str()), 0);
		std::filesystem::remove_all(folder, ignored);
		return made;
	}();
	jigIterator lists(*manager, "eXIPluginList");
	for (lists.Init(); !lists.Done(); lists.Next()) {
		xRef<eXIPluginList> list;
		if (lists.GetInterface(reinterpret_cast<void**>(list.Out())) != 0)
			continue;
		for (int32_t i = 0; i < list->Count(); i++)
			phoenix.RegisterEntry(new ePluginPhoenix(list->Item(i)));
	}
}

bool tool(const std::string& command) { return std::system(command.c_str()) == 0; }

// Follows the shot event to its overlay layer, then channel A, then the object there, and reads
// the position under the theater's read lock. If a step fails the answer is (-100, -100), with no
// other sign of the failure.
zFloatPoint position_of_a(roTheater* theater, int32_t shotEvent)
{
	bShotAccessor shot;
	shot.Attach(shotEvent, theater, roEventAccessor::kLockPerCall, nullptr);
	bLayerAccessor layer;
	bChannelAccessor channel;
	roObjectAccessor object;
	zFloatPoint position(-100, -100);
	if (shot.find_layer(&layer, kLayerOverlay, false) == 0 && layer.FindChannelA(&channel, false) == 0
		&& channel.GetObjectAccessor(&object) == 0) {
		theater->LockRead();
		position = object.GetPosition();
		theater->UnlockRead();
	}
	return position;
}

TEST_F(qosePreviewX, AMouseDragInTheEditorsPreviewMovesChannelA)
{
	fPhoenix.RegisterBuiltInViews();
	fPhoenix.RegisterView("glview", &OpenGLView_qt::Make);
	register_widget_kinds(fPhoenix);
	ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "edit_gui.xml").c_str()), "pro"), 0);
	fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
	zRecord element;
	fWindow = fManager->NewWindow(element, zRecord(), 0);
	ASSERT_NE(fWindow, nullptr);
	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='edit_gui']"), &tree), 0);
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(tree);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	auto* editor = new qoseWindowGlass(fPurse, fSession.get(), fShotAsset, false, 'norm');
	fWindow->EmbedGlass(editor);
	static_cast<eWindow_qt*>(fWindow)->Widget()->resize(620, 460);
	fWindow->Show(true);
	fClocks->StartPreviewClock();
	const int32_t shotEvent = editor->ShotEventId();
	ASSERT_NE(shotEvent, 0);
	roTheater* theater = fSession->Document()->Theater();
	const zFloatPoint before = position_of_a(theater, shotEvent);

	const std::string layout = (fFolder / ("window-" + std::to_string(fWindow->WindowID()) + ".txt")).string();
	PreviewXFrame preview;
	ASSERT_TRUE(eProcessEventsUntil(
		[&] { return frame_of(layout, "preview_video_view", &preview) && preview.width > 40; }))
		<< "the window wrote no frame for its preview";
	const int x = preview.left + preview.width / 2;
	const int y = preview.top + preview.height / 2;
	// A quarter of the width keeps the drag inside the preview: at width 360 it starts at 180 and
	// ends at 270, counted from the left edge.
	const int dx = preview.width / 4;
	// Empties the stack so that the marks counted below come from the drag alone.
	editor->Undo()->MakeUndoEmpty();
	// One xdotool run presses, moves in two steps and releases; --sync waits for each move to take
	// effect. The call blocks this thread, so the window handles the events only in the wait that
	// follows.
	ASSERT_TRUE(tool("xdotool mousemove --sync " + std::to_string(x) + " "
		+ std::to_string(y) + " mousedown 1 mousemove --sync " + std::to_string(x + dx / 2) + " "
		+ std::to_string(y) + " mousemove --sync " + std::to_string(x + dx) + " " + std::to_string(y)
		+ " mouseup 1"));
	zFloatPoint after = before;
	EXPECT_TRUE(eProcessEventsUntil([&] {
		Pump();
		after = position_of_a(theater, shotEvent);
		return after.x > before.x + 0.1f;
	})) << "channel A stayed at " << after.x << ", " << after.y;
	// The preview's full width stands for 7.2 position units. At width 360, dx is 90 and the
	// expected shift is 90 * 7.2 / 360 = 1.8.
	EXPECT_NEAR(after.x - before.x, float(dx) * 7.2f / float(preview.width), 0.2f);
	EXPECT_NEAR(after.y, before.y, 0.05f);
	// The drag has two moves but must leave a single mark on the undo stack.
	int32_t marks = 0;
	zList<zRecord*>& stack = editor->Undo()->UndoStack();
	for (uint32_t i = 0; i < stack.Count(); i++)
		marks += zUndo::IsMarkEntry(stack.ItemAt(i)) ? 1 : 0;
	EXPECT_EQ(marks, 1);

	// The picture moved right: the preview's left strip no longer shows it.
	uint32_t shown = 0;
	EXPECT_TRUE(eProcessEventsUntil([&] {
		Pump();
		return screen_pixel(preview.left + 3, y, &shown) && shown != (kShotColour & 0xffffff);
	})) << std::hex << shown;
	// The right edge must still show the colour; otherwise a picture that had vanished altogether
	// would satisfy the left strip's check.
	EXPECT_TRUE(eProcessEventsUntil([&] {
		Pump();
		return screen_pixel(preview.left + preview.width - 4, y, &shown) && shown == (kShotColour & 0xffffff);
	})) << std::hex << shown;
	// Optional: with QOSE_GRAB_DIR set, a picture of the final screen is kept there. Its result is
	// ignored and cannot fail the test.
	if (const char* folder = std::getenv("QOSE_GRAB_DIR"))
		tool(std::string("xwd -root -silent -display ") + gServer->Name() + " | convert xwd:- " + folder
			+ "/shot_editor_drag.png");
}

}  // namespace
