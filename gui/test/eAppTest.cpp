/*
 * Starts and stops a whole application on the recording fake platform and compares the hooks it
 * logged with the expected order. A test either uses Scenario, which works during start-up and
 * ends the run before the message loop, or sets the command-line result to 0 so that the loop
 * runs. In the second case the scenario must post something that leads to a quit. Other tests take
 * away a resource file or the platform layer to see how far Run gets.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "eAppTestKit.h"
#include "eGridDrawCell.h"
#include "eGuiPlatform.h"
#include "eKeyBoard.h"
#include "eLayoutViews.h"
#include "eOSMenuBar.h"
#include "eView.h"
#include "ePhoenix.h"
#include "zObserverHandler.h"
#include "zErrors.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

using Strings = std::vector<std::string>;

// Global because the alert hook is a plain function and can capture nothing. It has to be cleared
// before use.
Strings gAlerts;

void record_alert(const char* message, const char* explanation)
{
	gAlerts.push_back(std::string(message) + " / " + explanation);
}

// Asks the application to quit through its own message, as a menu would.
void post_quit(eApp& app)
{
	// Posting leaves the command in the queue until the loop runs, so start-up finishes first and
	// the quit follows the normal path.
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, eApp::kCommand);
	note->SetCString(kRukCommand, "cmd_quit");
	zObserverHandler::PostNotification(app.ObserverID(), note);
}

}  // namespace

TEST_F(eAppFixture, RunCallsTheHooksInOrder)
{
	// Waiting for the OS leaves out the Startup_OSDoneLoadingDocuments call and changes nothing
	// else. A command-line result of -2 ends the run at once with that value, and neither the
	// scripting hooks nor Shutdown are called.
	const struct {
		bool waitForOS;
		int32_t commandLine;
		int32_t result;
		Strings hooks;
	} kCases[] = {
		{false, 0, 0,
			{"OnAppLaunch", "Startup", "Startup_CommandLine", "Startup_OSDoneLoadingDocuments", "Scripting_Startup",
				"app cmd_quit", "Quit_Request", "eaQr", "Scripting_Shutdown", "Shutdown"}},
		{true, 0, 0,
			{"OnAppLaunch", "Startup", "Startup_CommandLine", "Scripting_Startup", "app cmd_quit", "Quit_Request", "eaQr",
				"Scripting_Shutdown", "Shutdown"}},
		{false, -2, -2, {"OnAppLaunch", "Startup", "Startup_CommandLine"}},
	};
	int index = 0;
	for (const auto& c : kCases) {
		SCOPED_TRACE(index++);
		std::vector<std::string> log;
		// Each row needs an application and log of its own. The log comes first because the
		// application keeps a reference to it.
		eTestApp app(log);
		app.Resources()->SetBasePaths(zString(fFolder.Path().c_str()), zString(""));
		app.fCommandLineResult = c.commandLine;
		app.fScenario = [&app] {
			post_quit(app);
			return 0;
		};
		EXPECT_EQ(app.Run(c.waitForOS, nullptr), c.result);
		EXPECT_EQ(log, c.hooks);
	}
}

TEST_F(eAppFixture, MissingLanguageFilesStopTheRunWithAnAlert)
{
	// The file is removed after the fixture has been built, which works because the resources are
	// not read until Run.
	std::remove((fFolder / "patois_common_en.xml").c_str());
	gAlerts.clear();
	eApp::SetAlertHook(record_alert);
	EXPECT_EQ(fApp.Run(false, nullptr), -1);
	// The hook is taken out before the checks, so it does not stay set for later tests.
	eApp::SetAlertHook(nullptr);
	EXPECT_EQ(gAlerts, Strings({"Language resources not located / Please reinstall application."}));
	// Startup is missing from the log: the language check comes before it.
	EXPECT_EQ(fLog, Strings({"OnAppLaunch"}));
	EXPECT_FALSE(fApp.IsRunning());
}

// A program that forgot to install its platform layer is told so and
// does not run on the tests' fake.
TEST_F(eAppFixture, WithoutAPlatformLayerNothingRunsAndTheErrorSaysWhy)
{
	// The layer is shared by the whole process, so the fake must be put back before this test
	// ends.
	eGuiPlatform::SetLayer(nullptr);
	int argc = 1;
	char name[] = "app";
	char* argv[] = {name, nullptr};
	testing::internal::CaptureStderr();
	const int32_t initialized = eGuiPlatform::Initialize(argc, argv);
	const int32_t ran = fApp.Run(false, nullptr);
	const std::string said = testing::internal::GetCapturedStderr();
	eGuiPlatform::UseRecordingFake();
	EXPECT_EQ(initialized, zerr_unavailable);
	EXPECT_EQ(ran, zerr_unavailable);
	EXPECT_NE(said.find("No GUI platform layer is installed"), std::string::npos) << said;
	EXPECT_EQ(fLog, Strings({"OnAppLaunch"}));
	// Without a layer no window manager is made, so code that runs after a failed start must not
	// use it.
	EXPECT_EQ(fApp.WindowManager(), nullptr);
	EXPECT_FALSE(fApp.IsRunning());
}

// Unlike the language files, a missing font table does not end the run: it reaches the loop, quits
// and shuts down.
TEST_F(eAppFixture, WithoutAFontTableTheRunStillQuits)
{
	std::remove((fFolder / "fonts.xml").c_str());
	fApp.fCommandLineResult = 0;
	fApp.fScenario = [this] {
		post_quit(fApp);
		return 0;
	};
	EXPECT_EQ(fApp.Run(false, nullptr), 0);
	EXPECT_EQ(Count("eaQr"), 1);
	EXPECT_EQ(Count("Shutdown"), 1);
	EXPECT_FALSE(fApp.IsRunning());
}

TEST_F(eAppFixture, QuitCommandReachesQuitRequestOnlyWhenDeclined)
{
	Scenario([&] {
		// fTakes makes the application accept the command itself, and then Quit_Request is not
		// called. Once it is cleared, the command falls through to Quit_Request, although
		// Cmd_Execute still returns false.
		fApp.fTakes = "cmd_quit";
		EXPECT_TRUE(fApp.Cmd_Execute("cmd_quit"));
		EXPECT_EQ(Count("Quit_Request"), 0);
		fApp.fTakes.clear();
		EXPECT_FALSE(fApp.Cmd_Execute("cmd_quit"));
		EXPECT_EQ(Count("Quit_Request"), 1);
		EXPECT_FALSE(fApp.Cmd_Execute("cmd_other"));
		EXPECT_EQ(Count("Quit_Request"), 1);
	});
}

TEST_F(eAppFixture, ApplicationMenuBarIsBuiltAfterStartup)
{
	fApp.fCommandLineResult = 0;
	fApp.fScenario = [this] {
		post_quit(fApp);
		return 0;
	};
	EXPECT_EQ(fApp.Run(false, nullptr), 0);
	// The bar is still there after Run has returned.
	auto* bar = dynamic_cast<eOSMenuBar_fake*>(fApp.AppMenuBar());
	ASSERT_NE(bar, nullptr);
	// The counts match the descriptions: main_menubar has one menu and map_main has two keys.
	EXPECT_EQ(bar->fLog, Strings({"build 1", "keymap 2", "install"}));
}

TEST_F(eAppFixture, ThePurseNamesTheFrameworkGridPainters)
{
	// There is no Run here: the purse has its painters as soon as the application is constructed.
	ASSERT_NE(fApp.Purse().drawCells, nullptr);
	zRecord configuration;
	EXPECT_NE(fApp.Purse().drawCells->NewDrawCell(eGridDrawCellManager::kText, configuration, fApp.Purse()), nullptr);
	EXPECT_NE(fApp.Purse().drawCells->NewDrawBack(eGridDrawCellManager::kPlain, configuration, fApp.Purse()), nullptr);
}

TEST_F(eAppFixture, DescriptionCopies)
{
	Scenario([&] {
		zRecord first;
		zRecord second;
		// Both calls copy the same description, but each copy gets menu ids of its own, so that
		// two bars made from one description can be told apart.
		ASSERT_EQ(fApp.GetMenuBarRecord("main_menubar", first), 0);
		ASSERT_EQ(fApp.GetMenuBarRecord("main_menubar", second), 0);
		const zRecord* item = first.Child(0)->Child(0);
		EXPECT_STREQ(item->AsCString(kRukCommand, ""), "cmd_quit");
		EXPECT_NE(item->AsInt32(kRukMenuId, 0), 0);
		EXPECT_NE(item->AsInt32(kRukMenuId, 0), first.Child(0)->AsInt32(kRukMenuId, 0));
		EXPECT_NE(item->AsInt32(kRukMenuId, 0), second.Child(0)->Child(0)->AsInt32(kRukMenuId, 0));
		zRecord untouched;
		untouched.SetInt32(kRukValue, 5);
		// A null name counts as "no menu bar": it succeeds and leaves the record alone. An unknown
		// name is an error.
		EXPECT_EQ(fApp.GetMenuBarRecord(nullptr, untouched), 0);
		EXPECT_EQ(untouched.AsInt32(kRukValue, 0), 5);
		EXPECT_EQ(fApp.GetMenuBarRecord("absent", untouched), -1);

		zRecord sash;
		EXPECT_EQ(fApp.GetSashDNA("plain", sash, nullptr), 0);
		zRecord override;
		ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &override,
					  "<app><sash><eSash name='plain' marker='7'/></sash></app>", -1),
			0);
		// The description passed in wins over the loaded one of the same name, which has no
		// marker.
		EXPECT_EQ(fApp.GetSashDNA("plain", sash, &override), 0);
		EXPECT_EQ(sash.AsInt32("marker", 0), 7);
		EXPECT_TRUE(fApp.CanShowWindow(zString("doc"), zString("box")));
		// The window "doc" is described in both calls; only the missing view makes the answer
		// false.
		EXPECT_FALSE(fApp.CanShowWindow(zString("doc"), zString("absent")));
	});
}

TEST_F(eAppFixture, PluginViewsJoinAfterTheBuiltInOnes)
{
	Scenario([&] {
		EXPECT_EQ(fApp.LoadRukPlugins(nullptr), -1);
		ASSERT_EQ(fApp.LoadRukPlugins(zTestPath("RUK_TEST_PLUGIN_DIR")), 0);
		const struct {
			const char* tag;
			const char* name;  // null: the built-in flow
		} kCases[] = {{"eGlobe", "plugin eGlobe"}, {"eTorus", "plugin eTorus"}, {"eFlow", nullptr}};
		// eFlow is in the table to check that the framework's own class is still the one made
		// after plugins have been loaded.
		for (const auto& c : kCases) {
			SCOPED_TRACE(c.tag);
			eView* view = nullptr;
			const std::string xml = std::string("<") + c.tag + " name='x'/>";
			ASSERT_EQ(fApp.Phoenix()->NewGUIFromXML(fApp.Purse(), zString(xml.c_str()), &view), 0);
			ASSERT_NE(view, nullptr);
			if (c.name != nullptr)
				EXPECT_STREQ(view->Name(), c.name);
			else
				EXPECT_NE(dynamic_cast<eFlow*>(view), nullptr);
			// The caller owns the view it gets from NewGUIFromXML.
			delete view;
		}
	});
}

TEST_F(eAppFixture, AKeymapCommandQuitsTheApplicationThroughItsWindow)
{
	fApp.fCommandLineResult = 0;
	eLogGlass* glass = nullptr;
	fApp.fScenario = [&] {
		eWindow* window = Open("plain", 0, &glass, "G");
		if (window == nullptr)
			return -3;
		int32_t key = 0;
		int32_t modifiers = 0;
		// Only the modifiers are used from the parsed key; the letter itself is sent as text.
		eKeyBoard::ParseHotkeyString("c-L", &key, &modifiers);
		// -3 and -4 tell in the test output whether opening the window or posting the key failed.
		return Manager().PostKeyCommand(window->WindowID(), "l", modifiers) ? 0 : -4;
	};
	EXPECT_EQ(fApp.Run(false, nullptr), 0);
	// The key finds cmd_leave in the application's keymap and the glass sees it before it is asked
	// to close. The application then answers with a posted cmd_quit, which closes the window.
	EXPECT_EQ(Taken("G "), Strings({"G install", "G default", "G command cmd_leave", "G close?", "G remove"}));
	const Strings expectedEnd({"wClo 1", "NoWindowsLeft", "eaQr", "Scripting_Shutdown", "Shutdown"});
	// Stops the test when there are fewer than five lines, since end() - 5 would then point before
	// the start.
	ASSERT_GE(fLog.size(), expectedEnd.size());
	EXPECT_EQ(Strings(fLog.end() - 5, fLog.end()), expectedEnd);
	EXPECT_EQ(Count("app cmd_leave"), 1);
	EXPECT_EQ(Count("Quit_Request"), 1);
	EXPECT_EQ(Manager().WindowCount(), 0);
}
