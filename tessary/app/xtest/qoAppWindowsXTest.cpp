// The application's editor windows on an X server of the test's own (Qt on
// xcb, the video views' OpenGL on EGL over that server), opened through
// the application's openers as its main window opens them: the shot
// editor showing its chroma key panel, and the transition editor, whose
// preview is read back from its window where the window's layout hook
// says it is. With VANTREL_GRAB_DIR set, a screenshot of each window
// goes there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bModule.h"
#include "cMinsel.h"
#include "clTovar.h"
#include "eDialogOptions.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eRuk.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindow_qt.h"
#include "eWindowManager.h"
#include "ewGridInterfaces.h"
#include "moPilt.h"
#include "qoAppTestKit.h"
#include "qoAppXKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTickerSet.h"
#include "qoseWindowGlass.h"
#include "roEngineModule.h"
#include "soModule.h"
#include "wiSorn.h"
#include "x11TestServer.h"
#include "xRef.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"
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

// The server, Qt on it and the application's world for the whole program:
// the GL layer binds to the display it opens first. A server that cannot
// start fails the tests.
class AppXEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start(1280, 1024));
		setenv("DISPLAY", fServer.Name(), 1);
		unsetenv("DBUS_SESSION_BUS_ADDRESS");
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		setenv("ALSA_CONFIG_PATH", zTestPath("Z_ALSA_NULL_CONFIG"), 1);
		for (const char* folder : { "runtime", "data", "state", "cache", "layout" })
			fFolder.Write(std::string(folder) + "/.keep", "");
		std::filesystem::permissions(fFolder / "runtime", std::filesystem::perms::owner_all);
		setenv("XDG_RUNTIME_DIR", (fFolder / "runtime").c_str(), 1);
		setenv("XDG_DATA_HOME", (fFolder / "data").c_str(), 1);
		setenv("XDG_STATE_HOME", (fFolder / "state").c_str(), 1);
		setenv("XDG_CACHE_HOME", (fFolder / "cache").c_str(), 1);
		setenv("RUK_LAYOUT_DIR", (fFolder / "layout").c_str(), 1);
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
		fQtStarted = true;
		qoAppTestKit::InstallRecordingAlerts();
	}
	void TearDown() override
	{
		if (fQtStarted) {
			QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
			eGuiPlatform_qt::Shutdown();
			eGuiPlatform::SetLayer(nullptr);
		}
	}

private:
	x11TestServer fServer;
	eTestFolder fFolder;
	char fName[22] = "vantrel_app_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = { fName, fSwitch, fPlatform, nullptr };
	int fArgc = 3;
	bool fQtStarted = false;
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new AppXEnvironment);

using qoAppXKit::Frame;
using qoAppXKit::FrameOf;
using qoAppXKit::Grab;
using qoAppXKit::ProcessUntil;
using qoAppXKit::WindowPixel;

QWidget* app_windows_x_widget_of(eWindow* window)
{
	return static_cast<eWindow_qt*>(window)->Widget();
}

int32_t channel_difference(uint32_t a, uint32_t b)
{
	int32_t most = 0;
	for (int32_t shift : { 0, 8, 16 })
		most = std::max(most, std::abs(int32_t((a >> shift) & 0xff) - int32_t((b >> shift) & 0xff)));
	return most;
}

// Waits until the window has painted the named view: its centre is no
// longer black.
bool painted(eWindow* window, int32_t windowID, const char* view)
{
	return ProcessUntil([&] {
		Frame frame;
		uint32_t shown = 0;
		return FrameOf(windowID, view, &frame) && frame.width > 0
			&& WindowPixel(app_windows_x_widget_of(window), frame.left + frame.width / 2, frame.top + frame.height / 2, &shown)
			&& shown != 0;
	});
}

int32_t window_of_class(qoApp& app, uint32_t windowClass)
{
	zRecord match;
	match.SetInt32('winC', int32_t(windowClass));
	return app.WindowManager()->FindWindowByMatchingInformation(match);
}

// Sample A's red bar and sample B's blue at the same place of the
// preview: 5 % from the left, 70 % down.
constexpr uint32_t kSampleARed = 0xFE0000;
constexpr uint32_t kSampleBBlue = 0x0000C0;

TEST(AppWindowsX, TheShotEditorsChromaPanelAndTheTransitionEditorOpenThroughTheirOpeners)
{
	qoAppTestKit::FolderTree tree;
	qoAppTestKit::TestApp app(tree);
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		int32_t shot = 0;
		ASSERT_EQ(session->Document()->AddMediaToLayer('norm', (tree.Resources() + "/A.jpg").c_str(), &shot), 0);

		// The transition editor over the main window: its preview shows A.
		ASSERT_EQ(app.OpenTransitionWindow(session, session->TickerSet(), session->MainWindowID(), nullptr), 0);
		const int32_t transitionID = window_of_class(app, 'bTRe');
		eWindow* transitions = app.WindowManager()->WindowByID(transitionID);
		ASSERT_NE(transitions, nullptr);
		Frame preview;
		ASSERT_TRUE(ProcessUntil([&] {
			return FrameOf(transitionID, "b_transition_3dview", &preview) && preview.width >= 400;
		})) << "the window wrote no frame for its preview";
		const int x = preview.left + preview.width * 3 / 20;
		const int y = preview.top + preview.height * 7 / 10;
		uint32_t shown = 0;
		auto shows = [&](uint32_t colour) {
			return ProcessUntil([&] {
				return WindowPixel(app_windows_x_widget_of(transitions), x, y, &shown) && channel_difference(shown, colour) <= 24;
			});
		};
		EXPECT_TRUE(shows(kSampleARed)) << std::hex << shown << std::dec << " at " << x << ", " << y;
		EXPECT_TRUE(painted(transitions, transitionID, "b_transition_gap"));
		Grab(app_windows_x_widget_of(transitions), "transition_editor");

		// A run ends on B.
		EXPECT_TRUE(transitions->Sash()->HandleCommand("cmd_run_transition"));
		EXPECT_TRUE(shows(kSampleBBlue)) << std::hex << shown;
		Grab(app_windows_x_widget_of(transitions), "transition_editor_after_run");
		const int32_t windows = app.WindowManager()->WindowCount();
		EXPECT_TRUE(transitions->Sash()->HandleCommand("cmd_cancel"));
		ASSERT_TRUE(ProcessUntil([&] { return app.WindowManager()->WindowCount() == windows - 1; }));

		// The shot editor on channel A, its chroma key panel in front.
		ASSERT_EQ(app.OpenShotEditor(session, shot, false, 'norm', nullptr), 0);
		const int32_t editorID = window_of_class(app, qoseWindowGlass::kWindowClass);
		eWindow* editor = app.WindowManager()->WindowByID(editorID);
		ASSERT_NE(editor, nullptr);
		EXPECT_TRUE(editor->Sash()->HandleCommand("cmd_layer_channel_a"));
		editor->Sash()->LockWrite();
		eView* tabs = editor->Sash()->ViewFindByName("edit_tab");
		xRef<ewTabView_XI> tabXI;
		if (tabs != nullptr)
			tabs->QueryInterface("ewTabView_XI", reinterpret_cast<void**>(tabXI.Out()));
		const int32_t selected = tabXI ? tabXI->SelectItem(qosePanel::ItemOfBit(qosePanel::kChromaKey)) : -1;
		editor->Sash()->UnlockWrite();
		EXPECT_EQ(selected, 0) << "the chroma key tab can be shown";
		Frame panel;
		EXPECT_TRUE(ProcessUntil([&] { return FrameOf(editorID, "chroma_key_active", &panel) && panel.width > 0; }))
			<< "the chroma key panel is laid out";
		EXPECT_TRUE(painted(editor, editorID, "chroma_controls"));
		Grab(app_windows_x_widget_of(editor), "shot_editor_chroma_key");
		// The picture made the document dirty: at quit the main window asks
		// to save it, and the user answers Don't Save.
		qoAppTestKit::SetAlertAnswer(eDialogOptions::kButtonThird);
		app.AnswerDialogWindows();
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	const std::vector<qoAppTestKit::Alert> alerts = qoAppTestKit::TakeAlerts();
	EXPECT_TRUE(std::any_of(alerts.begin(), alerts.end(),
		[](const qoAppTestKit::Alert& alert) { return alert.header == "app_ask_close_dirty"; }))
		<< "the quit did not ask to save the changed document";
}

}  // namespace
