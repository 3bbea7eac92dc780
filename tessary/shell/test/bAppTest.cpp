/*
 * Tests the application base class through a small subclass, TestApp: preferences, the window
 * menu, feature checks, update notices, service requests and the trace log. The fixture gives a
 * test its own resource and configuration folders, so a second app made in the same test reads
 * what the first one saved. Scenario runs a test's body from within TestApp::Startup, for checks
 * that need the windows' descriptions or translations. Saved files are read from outside with
 * xmllint and xmlstarlet, which must be installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bApp.h"
#include "bPrefs.h"
#include "bUpdateCheck.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eTestFolder.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eWindowManager_fake.h"
#include "qoServiceFake.h"
#include "roOGLOutputView.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zObserverHandler.h"
#include "zThread.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

constexpr char kPrefsFile[] = "com.tolvsoftware.vantrel-test.prefs.xml";

// The window names and the view "box" are the ones that the fixture's Open passes to NewWindow.
constexpr char kDescriptions[] = R"(<app>
  <windows>
    <window name="one" sash="plain" observer_handler="main" title="First"/>
    <window name="two" sash="plain" observer_handler="main" title="Second"/>
  </windows>
  <sash><eSash name="plain"/></sash>
  <threads><thread name="main"/></threads>
  <gui><eView name="box"/></gui>
</app>)";

// The translations the feature check uses: the "needs" text carries a
// conversion besides its "%s" that no value suits.
constexpr char kLanguage[] = R"xml(<patois><language id="en">
  <feature_needs_coreimage1 s="%s needs shaders (%d%%)"/>
  <feature_needs_coreimage2 s="Use a graphics card with fragment programs."/>
  <transition_editor s="The transition editor"/>
</language></patois>)xml";

// Returns what the command writes to its standard output; error output is included only if the
// command redirects it. The exit status is dropped, so a test that needs it ends the command with
// "echo $?". If the pipe cannot be opened the result is empty.
std::string app_output_of(const std::string& command)
{
	std::string output;
	if (FILE* pipe = popen(command.c_str(), "r")) {
		char buffer[256];
		while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
			output += buffer;
		pclose(pipe);
	}
	return output;
}

// The application base with the application's part filled in: the
// scenario runs inside its start-up, with the windows' descriptions
// loaded; the run stops after the start-up.
class TestApp : public bApp {
public:
	TestApp() : bApp(kPrefsFile) {}

	int32_t Startup() override
	{
		bApp::Startup();
		// A failed load returns before the scenario is called, and the fixture's Scenario then
		// reports that its body did not run.
		if (!fDescriptions.empty() && Phoenix()->Load(zString(fDescriptions.c_str()), nullptr) != 0)
			return -5;
		// With a window manager other than the fake one the cast gives null and no limit is set.
		if (auto* fake = dynamic_cast<eWindowManager_fake*>(WindowManager()); fake != nullptr)
			fake->SetIdleLimit(3000);
		return fScenario ? fScenario() : 0;
	}
	int32_t Startup_CommandLine(zRecord*) override { return 1; }
	const char* GUIVariantName() override { return nullptr; }
	const char* ProductId() override { return "vantrel"; }
	// Counted so that tests can tell a change that was saved and re-applied from one that was only
	// saved.
	void PrefsChanged() override { fPrefsChanged++; }
	int32_t OpenDocumentation(const char*, const char*) override { return -1; }
	ePurse& GetPurse() override { return Purse(); }
	ePhoenix* GetPhoenix() override { return Phoenix(); }
	int32_t OpenWindowForGlass(const char*, const char*, eGlass*, int32_t) override { return -1; }

	std::string fDescriptions;
	std::function<int32_t()> fScenario;
	int fPrefsChanged = 0;
};

// A resource folder with the language files and the descriptions, and the
// user's preferences folder, both the test's own.
class bAppFixture : public ::testing::Test {
protected:
	bAppFixture()
	{
		fResources.Write("patois.xml", kLanguage);
		fResources.Write("patois_common_en.xml", "<patois><language id=\"en\"/></patois>");
		fResources.Write("fonts.xml", "<fonts/>");
		fResources.Write("gui.xml", kDescriptions);
	}

	// The apps of one test share the folders but not their state, so making another after a save,
	// or after rewriting the file, reads the preferences from disk again.
	std::unique_ptr<TestApp> Make()
	{
		auto app = std::make_unique<TestApp>();
		app->Resources()->SetBasePaths(zString(fResources.Path().c_str()), zString(""));
		app->fDescriptions = fResources / "gui.xml";
		return app;
	}
	// Runs the scenario inside the application's start-up.
	void Scenario(TestApp& app, const std::function<void()>& body)
	{
		// A failed ASSERT leaves just the body, so ran is set even then: it tells whether the
		// start-up got this far, not whether the checks passed. The lambda refers to locals of
		// this call, so the app must not be run again later without a new scenario.
		bool ran = false;
		app.fScenario = [&] {
			body();
			ran = true;
			return 0;
		};
		app.Run(false, nullptr);
		EXPECT_TRUE(ran) << "the start-up did not reach the scenario";
	}
	eWindow* Open(TestApp& app, const char* name)
	{
		return app.NewWindow(zString(name), zString("box"), nullptr, 0, false, nullptr);
	}
	std::string PrefsPath() const { return fConfig / kPrefsFile; }

	eTestFolder fResources;
	eTestFolder fConfig;
	// Declared after fConfig, because members are initialised in order of declaration and this one
	// needs the folder's path. It must be in place before Make creates an app.
	eScopedVariable fConfigHome{ "XDG_CONFIG_HOME", fConfig.Path() };
};

}  // namespace

// Writes preferences with one app, checks the file with outside tools, then loads it with a second
// app. Asking for a section is what creates it: the record starts with no children.
TEST_F(bAppFixture, ANewFileGrowsTheSectionsAskedForAndPassesXmllint)
{
	auto app = Make();
	zRecord* prefs = app->GetPrefs();
	EXPECT_EQ(prefs->ChildCount(), 0);
	bPrefsSection general;
	app->PrefsGeneral(general);
	EXPECT_TRUE(general.GetOpenLastDocument());
	general.SetOpenLastDocument(false);
	bPrefsSection mru;
	app->PrefsMRU(mru);
	// The ampersand and quotes in the names have to be escaped in the XML. Sixteen files are one
	// more than the list keeps.
	for (int i = 1; i <= 16; i++)
		app->AddRecentFile(("/docs/shot & \"" + std::to_string(i) + "\".kbrt").c_str());
	// One notification for each file added; the general setting changed above has not added to the
	// count.
	EXPECT_EQ(app->fPrefsChanged, 16);
	app->RemoveRecentFile("/docs/shot & \"16\".kbrt");
	EXPECT_EQ(app->fPrefsChanged, 17);

	// The whole output must be "0", so a warning from xmllint fails the check just as a bad exit
	// status does.
	EXPECT_EQ(app_output_of("xmllint --noout '" + PrefsPath() + "' 2>&1; echo $?"), "0\n");
	// The four values are the root's name, its version, the number of recent files and the general
	// setting, where false is stored as 0. 16 added, less the oldest dropped and one removed,
	// leaves 14.
	EXPECT_EQ(app_output_of("xmlstarlet sel -t -v 'name(/*)' -o ' ' -v '/*/@version' -o ' ' -v 'count(/*/mru/mru_file)' "
	                    "-o ' ' -v '/*/general/@pref_open_last_document' '" + PrefsPath() + "'"),
		"preferences 1 14 0");

	auto again = Make();
	bPrefsSection loaded;
	again->PrefsMRU(loaded);
	ASSERT_EQ(loaded.MRUCount(), 14);
	// The newest comes first: with 16 removed the list runs from 15 down to 2.
	EXPECT_STREQ(loaded.MRUFile(0, ""), "/docs/shot & \"15\".kbrt");
	EXPECT_STREQ(loaded.MRUFile(13, ""), "/docs/shot & \"2\".kbrt") << "the oldest went with the 16th";
	again->PrefsGeneral(loaded);
	EXPECT_FALSE(loaded.GetOpenLastDocument());
}

// A file of a newer version with keys of an older one: the version comes
// back to 1 and nothing moves; a file without a version moves its keys.
TEST_F(bAppFixture, OldFilesAreBroughtToTheCurrentVersion)
{
	// No version attribute here, so the keys with the old prefixes are to be moved to their
	// present names.
	fConfig.Write(kPrefsFile, "<preferences><performance qo_performance_drop_shadows=\"0\" "
	                          "ko_performance_preview_fps=\"15\"/><advanced qo_performance_scale_video=\"false\"/>"
	                          "</preferences>");
	auto app = Make();
	bPrefsSection section;
	app->PrefsPerformance(section);
	// The defaults passed in differ from the values in the file (true against 0, 30 against 15),
	// so a key that was not moved would show up as the default.
	EXPECT_FALSE(section.GetDropShadows(true));
	EXPECT_EQ(section.GetPreviewFPS(30), 15);
	// The 0x10 passed in comes back with 0x02 added.
	EXPECT_EQ(section.GetIconFlags(0x10), 0x12u);
	app->PrefsAdvanced(section);
	EXPECT_FALSE(section.GetScaleVideo(true));
	app->SavePrefs();
	// The count of 0 shows that the old key was renamed and not merely copied; the value 0 is now
	// under the new name.
	EXPECT_EQ(app_output_of("xmlstarlet sel -t -v '/*/@version' -o ' ' -v 'count(//@qo_performance_drop_shadows)' -o ' ' "
	                    "-v '/*/performance/@performance_drop_shadows' '" + PrefsPath() + "'"),
		"1 0 0");

	// The same old key, now in a file of version 3. It is not moved, so the getter below finds
	// nothing under the present name and returns its default, true.
	fConfig.Write(kPrefsFile, "<preferences version=\"3\"><performance qo_performance_drop_shadows=\"0\"/>"
	                          "</preferences>");
	auto newer = Make();
	newer->PrefsPerformance(section);
	EXPECT_TRUE(section.GetDropShadows(true)) << "a newer file keeps what it says";
	EXPECT_EQ(newer->GetPrefs()->AsInt32("version", 0), 1);
}

TEST_F(bAppFixture, TheWindowMenuListsTheWindowsOnceAndShowsTheChosenOne)
{
	auto app = Make();
	Scenario(*app, [&] {
		eWindow* first = Open(*app, "one");
		eWindow* second = Open(*app, "two");
		ASSERT_NE(first, nullptr);
		ASSERT_NE(second, nullptr);
		zRecord menu;
		eMenuRecord items(menu);
		// An item that does not belong to the window list; it has to survive both rebuilds and
		// stay in first place.
		items.Item_Add("Minimize", false, "cmd_minimize", nullptr, zRecord::kAppend);
		app->Menu_RebuildItem(menu, "window", nullptr);
		EXPECT_TRUE(app->HandleCommand("cmd_show_window_2"));
		app->Menu_RebuildItem(menu, "window", nullptr);
		// Minimize and two windows make 3; a rebuild that added to the old list would give 5.
		ASSERT_EQ(menu.ChildCount(), 3) << "one list of windows after two rebuilds";
		EXPECT_STREQ(items.Item_Title(0, ""), "Minimize");
		EXPECT_STREQ(items.Item_Title(1, ""), "First");
		EXPECT_STREQ(items.Item_Command(1, ""), "cmd_show_window_1");
		// The default is the opposite of what is expected, here and for the second window, so an
		// item that lacks the check state fails the test.
		EXPECT_FALSE(items.Item_Checked(1, true));
		EXPECT_STREQ(items.Item_Title(2, ""), "Second");
		EXPECT_STREQ(items.Item_Command(2, ""), "cmd_show_window_2");
		EXPECT_TRUE(items.Item_Checked(2, false)) << "the window brought to the front";

		// The prefix alone and an unknown window number both count as handled but change nothing:
		// window 1 is still not in front afterwards.
		EXPECT_TRUE(app->HandleCommand("cmd_show_window_")) << "handled without a number";
		EXPECT_TRUE(app->HandleCommand("cmd_show_window_99"));
		EXPECT_FALSE(app->WindowManager()->IsWindowForemost(1));
		EXPECT_TRUE(app->HandleCommand("cmd_show_window_1"));
		EXPECT_TRUE(app->WindowManager()->IsWindowForemost(1));
		// Without the underscore after "window" this does not have the prefix, so the command is
		// left to others.
		EXPECT_FALSE(app->HandleCommand("cmd_show_windows"));
		EXPECT_FALSE(app->HandleCommand(nullptr));

		// A single item with a show-window command is enabled by the rebuild, although no window 7
		// was opened. IsDimmed gets true as its default, so the state must have been written.
		zRecord item;
		eMenuRecord entry(item);
		entry.SetDimmed(true);
		app->Menu_RebuildItem(item, "any", "cmd_show_window_7");
		EXPECT_FALSE(entry.IsDimmed(true));
	});
}

// Flags 0 to 3 against the graphics record: the OS need is always met
// here, the shader need only by a record that says it has them.
TEST_F(bAppFixture, TheFeatureCheckNamesWhatIsMissing)
{
	auto app = Make();
	Scenario(*app, [&] {
		zRecord with;
		with.SetBool(roOGLOutputView::kHasFragment, true);
		zRecord without;
		without.SetBool(roOGLOutputView::kHasFragment, false);
		// A null record counts as having no shaders: flag 2 fails with it just as with a record
		// that says false, and flag 1 passes with both.
		const struct {
			uint32_t flags;
			const zRecord* record;
			bool met;
		} kCases[] = {
			{ 0, nullptr, true }, { 1, nullptr, true }, { 2, nullptr, false }, { 3, nullptr, false },
			{ 2, &with, true }, { 3, &with, true }, { 2, &without, false }, { 3, &without, false },
			{ 1, &without, true },
		};
		for (const auto& c : kCases) {
			SCOPED_TRACE(std::to_string(c.flags) + (c.record == nullptr ? " null" : c.record == &with ? " with" : " without"));
			zString title("untouched");
			zString text("untouched");
			EXPECT_EQ(app->CheckFeatureRequirements(c.record, title, text, "transition_editor", c.flags), c.met);
			EXPECT_EQ(app->CheckFeature(c.record, "transition_editor", c.flags), c.met);
			// When the requirements are met the two texts must be left as the caller had them.
			if (c.met) {
				EXPECT_STREQ(title.String(), "untouched");
				continue;
			}
			// The "%s" takes the feature's translated name and "%%" becomes "%", while the "%d",
			// which has no value, stays in the text as it is.
			EXPECT_STREQ(title.String(), "The transition editor needs shaders (%d%)");
			EXPECT_STREQ(text.String(), "Use a graphics card with fragment programs.");
		}
	});
}

TEST_F(bAppFixture, SettingAGroupDuringAQuitSavesWithoutReapplying)
{
	auto app = Make();
	Scenario(*app, [&] {
		zRecord devices("exclude_devices");
		devices.SetCString("device", "camera one");
		app->SetPrefsGroup("exclude_devices", devices);
		EXPECT_EQ(app->fPrefsChanged, 1);

		app->Quit_Request();
		ASSERT_TRUE(app->IsQuitInProgress());
		// The same group with a new value, now during the quit: the file must change while the
		// counter stays at 1.
		devices.SetCString("device", "camera two");
		app->SetPrefsGroup("exclude_devices", devices);
		EXPECT_EQ(app->fPrefsChanged, 1) << "not re-applied while quitting";
		// Read while the quit is still in progress, so the save has already happened. The count of
		// 1 shows that the group was replaced and not added a second time.
		EXPECT_EQ(app_output_of("xmlstarlet sel -t -v 'count(/*/exclude_devices)' -o ' ' -v '/*/exclude_devices/@device' '" +
		              PrefsPath() + "'"),
			"1 camera two");
		zRecord back;
		EXPECT_EQ(app->GetPrefsGroup("exclude_devices", back), 0);
		EXPECT_STREQ(back.AsCString("device", ""), "camera two");
		// A group that was not stored gives -1.
		EXPECT_EQ(app->GetPrefsGroup("window_information", back), -1);
	});
	EXPECT_EQ(app->CommandTarget(), nullptr);
}

// Walks the conditions for the notice one at a time: a version has been seen, it is newer than the
// running 1.2, automatic checks are on and the notice has not been shown yet.
TEST_F(bAppFixture, TheUpdateNoticeComesOnceForANewerVersion)
{
	auto app = Make();
	app->Version_SetMarketing("1.2");
	EXPECT_FALSE(app->IsNewVersionAvailable()) << "no check yet";
	bPrefsSection update;
	app->PrefsUpdate(update);
	update.SetUpdateSeenVersion("1.0");
	EXPECT_FALSE(app->IsNewVersionAvailable());
	// Versions compare part by part as numbers: 10 is greater than 2, although as text "1.10"
	// would sort before "1.2".
	update.SetUpdateSeenVersion("1.10");
	EXPECT_TRUE(app->IsNewVersionAvailable());
	update.SetUpdateAutomatic(false);
	EXPECT_FALSE(app->IsNewVersionAvailable());
	update.SetUpdateAutomatic(true);
	app->SetUpdateNoticeShown();
	EXPECT_FALSE(app->IsNewVersionAvailable());
}

// The update check and the log upload from the application, against the
// fake service: the replies come back through the application's own
// messages, and the version seen is kept in the preferences file.
TEST_F(bAppFixture, UpdateCheckAndLogUploadReachTheServiceAndComeBack)
{
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	auto app = Make();
	app->Version_SetMarketing("1.2");
	app->SetServiceSettings(fake.Settings());
	// Delivers the application's messages until the request's status says
	// replied.
	const auto until_replied = [&](const std::function<int32_t(uint32_t*)>& status) {
		// Gives up after 15 seconds. The word returned then lacks the replied bit, and the
		// caller's comparison fails instead of the test hanging.
		const int64_t deadline = zTime::MicroNow() + 15000000;
		uint32_t word = 0;
		while (status(&word) == 0 && (word & kRequestReplied) == 0 && zTime::MicroNow() < deadline) {
			// The body runs inside the start-up, so the test delivers the messages itself; it
			// sleeps 10 ms when none was waiting.
			if (app->MainThreadObserverHandler()->ObserveOneMessage() != 0)
				zThread::MicroSleep(10000);
		}
		return word;
	};
	Scenario(*app, [&] {
		app->CheckForUpdate();
		uint32_t word = 0;
		EXPECT_EQ(app->UpdateCheckStatus(&word), 0);
		// Still running whatever the speed of the service, since no message has been delivered
		// since the request.
		EXPECT_EQ(word, kRequestRunning);
		// An exact comparison, so the running bit must be gone as well.
		EXPECT_EQ(until_replied([&](uint32_t* w) { return app->UpdateCheckStatus(w); }), kRequestReplied);
		EXPECT_TRUE(app->IsNewVersionAvailable());
		app->UploadDebugLog();
		EXPECT_EQ(until_replied([&](uint32_t* w) { return app->LogUploadStatus(w); }), kRequestReplied);
	});
	// Read from the file after the run: the version that the fake service offered was saved, and
	// it is newer than 1.2.
	EXPECT_EQ(app_output_of("xmlstarlet sel -t -v '/*/update/@pref_update_seen_version' '" + PrefsPath() + "'"), "1.3.0");
	const std::vector<std::string> requests = fake.Requests();
	ASSERT_EQ(requests.size(), 2u);
	// rfind with position 0 matches only at the start of the string, so this is a test for a
	// prefix.
	EXPECT_EQ(requests[0].rfind("/updater/vantrel/update-mac.xml\t", 0), 0u) << requests[0];
	EXPECT_EQ(requests[1].rfind("/rpc_send_log.php\tSendLog [\"vantrel\"", 0), 0u) << requests[1];
}

// The detailed block of the trace log: the foundation's line, the kernel,
// the system's name and the FFmpeg libraries, inside one method block.
TEST_F(bAppFixture, TheDetailedTraceBlockDescribesTheSystem)
{
	auto app = Make();
	zMemoryStream trace(4096);
	{
		// The inner block ends the redirection before the stream is read.
		zTraceToFile redirect(nullptr, &trace);
		app->GenerateDetailedTraceLogData();
	}
	zBuffer lines;
	ASSERT_EQ(trace.ReadAll(&lines), 0);
	// Built with the explicit length, so the buffer needs no terminating zero.
	const std::string text(reinterpret_cast<const char*>(lines.Data()), size_t(lines.Length()));
	for (const char* part : { "+GenerateDetailedTraceLogData", "MacOS 0x1068", "Kernel: Linux ", "FFmpeg: ",
		     "-GenerateDetailedTraceLogData" })
		EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
	// The opening mark must come before the details, so that they lie inside the method's block.
	EXPECT_LT(text.find("+GenerateDetailedTraceLogData"), text.find("Kernel: "));
}
