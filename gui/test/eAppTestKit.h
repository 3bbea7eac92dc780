/*
 * Provides an application whose hooks write to a log, and a fixture that gives it a folder of
 * language, font and description files to run on. Run calls Startup, which loads the descriptions
 * and then the test's scenario, so a scenario finds the window manager and all descriptions ready.
 * The fixture's command-line result of 1 ends the run right after that; a test that wants the
 * message loop sets it to 0 and must see to it that something quits. The application, the platform
 * hooks and the glass views are given the same log, so the order of its lines is the order of
 * events across them.
 */
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eApp.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eSashTestKit.h"
#include "eTestFolder.h"
#include "eWindow.h"
#include "eWindowManager_fake.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

// An application whose hooks log their calls. Startup runs the test's
// scenario, when one is set, with the window manager made and the
// descriptions loaded; its result is Startup's.
class eTestApp : public eApp {
public:
	// Keeps a reference, so the log must outlive the application.
	explicit eTestApp(std::vector<std::string>& log) : fLog(log) {}

	void OnAppLaunch() override { fLog.push_back("OnAppLaunch"); }
	int32_t Startup() override
	{
		fLog.push_back("Startup");
		// Descriptions are loaded before the scenario runs, and a failed load returns -5 without
		// running it. With an empty path nothing is loaded.
		if (!fDescriptions.empty() && Phoenix()->Load(zString(fDescriptions.c_str()), nullptr) != 0)
			return -5;
		// The idle limit belongs to the fake, so any other window manager, or none, is skipped.
		if (auto* fake = dynamic_cast<eWindowManager_fake*>(WindowManager()); fake != nullptr)
			fake->SetIdleLimit(3000);
		return fScenario ? fScenario() : 0;
	}
	int32_t Startup_CommandLine(zRecord*) override
	{
		fLog.push_back("Startup_CommandLine");
		return fCommandLineResult;
	}
	const char* GUIVariantName() override { return nullptr; }
	void Startup_OSDoneLoadingDocuments() override { fLog.push_back("Startup_OSDoneLoadingDocuments"); }
	void Scripting_Startup() override { fLog.push_back("Scripting_Startup"); }
	void Scripting_Shutdown() override { fLog.push_back("Scripting_Shutdown"); }
	int32_t Shutdown() override
	{
		fLog.push_back("Shutdown");
		return 0;
	}
	// "cmd_leave" asks to quit by a message, as application code does.
	bool HandleCommand(const char* command) override
	{
		fLog.push_back(std::string("app ") + command);
		// Taken whatever fTakes holds. The quit is posted and not called, so this command is
		// finished before closing begins.
		if (std::string(command) == "cmd_leave") {
			auto* note = new zRecord();
			note->SetUInt32(kVarWhat, kCommand);
			note->SetCString(kRukCommand, "cmd_quit");
			zObserverHandler::PostNotification(ObserverID(), note);
			return true;
		}
		return fTakes == command;
	}
	void Quit_Request() override
	{
		// Logged before the base class acts, so this line comes ahead of those its work causes.
		fLog.push_back("Quit_Request");
		eApp::Quit_Request();
	}
	void NoWindowsLeft() override
	{
		fLog.push_back("NoWindowsLeft");
		eApp::NoWindowsLeft();
	}
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override
	{
		// The line is written before the base class handles the message: "wClo 1" therefore stands
		// before the NoWindowsLeft that follows from it.
		if (what == kQuitConfirmed)
			fLog.push_back("eaQr");
		else if (what == kWindowClosed)
			fLog.push_back("wClo " + std::to_string(message->AsInt32(kRukWindowId, 0)));
		eApp::HandleMessage(what, message, newValues, oldValues);
	}

	std::string fDescriptions;
	// Its result becomes that of Startup, so it returns 0 to let the run go on.
	std::function<int32_t()> fScenario;
	// With 0 the run goes on into the loop; another value ends it and is returned by Run.
	int32_t fCommandLineResult = 0;
	// The one command HandleCommand accepts, compared as a whole. While it is empty, ordinary
	// commands are declined.
	std::string fTakes;

private:
	std::vector<std::string>& fLog;
};

// A resource folder with the language files, a font table and the
// descriptions below, and an application on it.
class eAppFixture : public ::testing::Test {
protected:
	// Some entries refer to things that are not described, on purpose: the window "lost" has no
	// sash to find and "nothing" names a keymap that does not exist. The counts of menus and keys
	// matter too, because tests compare them with the fake menu bar's log.
	static constexpr const char* kDescriptions = R"(<app menu_bar="main_menubar" keymap="map_main">
  <windows>
    <window name="doc" sash="plain" observer_handler="main" menu_bar="other" keymap="map_other" title="Report">
      <rect left="10" top="20" width="300" height="200"/>
    </window>
    <window name="plain" sash="plain" observer_handler="main"/>
    <window name="dialog" sash="plain" observer_handler="main" menu_bar="dialog" center_as_dialog="true"/>
    <window name="child" sash="plain" observer_handler="main" menu_bar="parent" keymap="parent"/>
    <window name="foremost" sash="plain" observer_handler="main" menu_bar="foremost_window_menubar"
      keymap="foremost_window_keymap"/>
    <window name="nothing" sash="plain" observer_handler="main" keymap="missing"/>
    <window name="worker" sash="plain" observer_handler="worker"/>
    <window name="lost" sash="missing" observer_handler="main"/>
  </windows>
  <sash><eSash name="plain"/></sash>
  <threads><thread name="main"/><thread name="worker"/></threads>
  <gui><eView name="box"><eView name="ok"/></eView></gui>
  <menus>
    <bar name="main_menubar"><menu name="file"><item name="quit" command="cmd_quit"/></menu></bar>
    <bar name="other"><menu name="a"/><menu name="b"/></bar>
  </menus>
  <keymaps>
    <keymap name="map_main"><key linux="c-Q" command="cmd_quit"/><key linux="c-L" command="cmd_leave"/></keymap>
    <keymap name="map_other"><key linux="c-O" command="cmd_other"/></keymap>
  </keymaps>
</app>)";

	eAppFixture()
	{
		// Translates the title "Report" of the window "doc", so a test can tell a translated title
		// from a raw one.
		fFolder.Write("patois.xml", "<patois><language id=\"en\"><Report s=\"Quarterly\"/></language></patois>");
		fFolder.Write("patois_common_en.xml", "<patois><language id=\"en\"/></patois>");
		fFolder.Write("fonts.xml", "<fonts/>");
		fFolder.Write("gui.xml", kDescriptions);
		// Only the paths are set here. The files are read during Run, so a test may still delete
		// or replace them.
		fApp.Resources()->SetBasePaths(zString(fFolder.Path().c_str()), zString(""));
		fApp.fDescriptions = fFolder / "gui.xml";
		fApp.fCommandLineResult = 1;  // no loop unless a test asks for it
	}

	// Runs the scenario inside the application's start-up; Run's result.
	int32_t Scenario(std::function<void()> body)
	{
		// The stored function refers to this local variable, so it is good only for the Run below.
		// A test that runs the application again must set another scenario first.
		bool ran = false;
		fApp.fScenario = [body, &ran] {
			body();
			ran = true;
			return 0;
		};
		const int32_t result = fApp.Run(false, nullptr);
		EXPECT_TRUE(ran) << "the start-up did not reach the scenario: " << result;
		return result;
	}
	// Usable once Run has made the window manager, which is the case inside a scenario.
	eWindowManager& Manager() { return *fApp.WindowManager(); }
	eWindow* Open(const char* name, int32_t parentID = 0, eLogGlass** outGlass = nullptr,
		const char* glassName = nullptr)
	{
		// Every window shows the view "box"; only its description differs by name. When the window
		// cannot be made, null is returned and outGlass stays as it was.
		eWindow* window = fApp.NewWindow(zString(name), zString("box"), nullptr, parentID, false, nullptr);
		if (window != nullptr && glassName != nullptr) {
			auto* glass = new eLogGlass(fApp.Purse(), glassName, fLog);
			window->EmbedGlass(glass);
			if (outGlass != nullptr)
				*outGlass = glass;
		}
		return window;
	}
	// Drains "main" until the condition holds; false after 200 rounds.
	bool DrainUntil(const std::function<bool()>& done)
	{
		for (int i = 0; i < 200; i++) {
			// One round is drained before the condition is first checked, so messages are handled
			// even when it already holds. The limit turns a condition that is not met into a
			// failed test instead of a hang.
			Manager().spin_observe(false);
			if (done())
				return true;
		}
		return false;
	}
	std::vector<std::string> Taken(const std::string& prefix)
	{
		std::vector<std::string> found;
		for (const std::string& line : fLog) {
			// End the prefix with a blank, as in "G ", or it also matches longer names that begin
			// the same way.
			if (line.compare(0, prefix.size(), prefix) == 0)
				found.push_back(line);
		}
		return found;
	}
	// The close questions asked, in order.
	std::vector<std::string> Asked()
	{
		std::vector<std::string> asked;
		for (const std::string& line : fLog) {
			// " close?" is 7 characters long. The size is checked first because size() - 7 would
			// wrap round on a shorter line.
			if (line.size() > 7 && line.compare(line.size() - 7, 7, " close?") == 0)
				asked.push_back(line);
		}
		return asked;
	}
	int Count(const std::string& line)
	{
		// Counts whole lines, so "Startup" does not count "Startup_CommandLine".
		return int(std::count(fLog.begin(), fLog.end(), line));
	}

	// The order of these members matters: the hooks and the application hold references to the
	// log, so it is built first and destroyed last.
	std::vector<std::string> fLog;
	eFakePlatformHooks fHooks{fLog};
	eTestFolder fFolder;
	eTestApp fApp{fLog};
};
