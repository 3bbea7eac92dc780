// The application's commands, menu items, messages and window openers in
// the running application (Qt offscreen).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bPrefs.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "cBonjour.h"
#include "eFilePanel.h"
#include "eGlass.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "eSashTestKit.h"
#include "eTestFolder.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "qoAppTestKit.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoGlassMakers.h"
#include "qoShotFactory.h"
#include "qoTickerSet.h"
#include "zCmdLine.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

using qoAppTestKit::CloseAll;
using qoAppTestKit::FolderTree;
using qoAppTestKit::RecordingApp;
using qoAppTestKit::TestApp;

constexpr int kAppCommandsDeadlineMillis = 20000;
constexpr uint32_t kDialogAnswer = 'DlgW';

// Turns the loop until the condition holds or the deadline passes.
template <typename Condition>
bool app_commands_process_until(Condition condition)
{
	return eProcessEventsUntil(condition, std::chrono::milliseconds(kAppCommandsDeadlineMillis));
}

// Counts the presenter addresses that came back from the resolver.
class PresenterApp : public RecordingApp {
public:
	using RecordingApp::RecordingApp;
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override
	{
		if (what == kPresenterResolved)
			++fResolved;
		RecordingApp::HandleMessage(what, message, newValues, oldValues);
	}
	int fResolved = 0;
};

void fill_recent_files(qoApp& app, int count)
{
	bPrefsSection mru;
	app.PrefsMRU(mru);
	while (mru.MRUCount() > 0)
		mru.RemoveMRUFile(mru.MRUFile(0, ""));
	for (int i = count - 1; i >= 0; --i)
		mru.AddMRUFile(("/nowhere/recent" + std::to_string(i) + ".hqtz").c_str(), 15);
}

// Commands answer whether they were the application's: an index past the
// recent files and a window command without a window still are, a
// command nobody knows is not; neither opens anything.
TEST(AppCommands, AnswerWhetherTheyWereTheApplications)
{
	const struct {
		const char* command;
		bool handled;
		uint32_t opened;  // the document type of the session opened, 0 for none
	} kCases[] = {
		{"cmd_recent_file_7", true, 0},
		{"cmd_recent_file_", true, 0},
		{"cmd_show_window_", true, 0},
		{"cmd_show_window_4711", true, 0},
		{"cmd_no_such_command", false, 0},
		{"cmd_new", true, qoDocument::kTypeServicePro},
		{"cmd_new_vantrel", true, qoDocument::kTypeService},
		{"cmd_prefs_changed", true, 0},
	};
	FolderTree tree;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		fill_recent_files(app, 5);
		for (const auto& c : kCases) {
			SCOPED_TRACE(c.command);
			CloseAll(app);
			EXPECT_EQ(app.HandleCommand(c.command), c.handled);
			qoDocumentSession* session = nullptr;
			EXPECT_EQ(app.SessionAt(0, &session), c.opened != 0 ? 0 : -1);
			if (session != nullptr) {
				EXPECT_EQ(session->Document()->DocumentType(), c.opened);
			}
			EXPECT_EQ(app.SessionAt(1, &session), -1);
			EXPECT_EQ(session, nullptr);
		}
		CloseAll(app);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// The recent menu lists the recent files, dimmed when there is none;
// "cmd_close" is dimmed exactly when no window is open; the broadcast and
// recording toggles stay dimmed with their titles; other commands stay
// dimmed.
TEST(AppMenus, RebuildFromTheRecentFilesAndTheWindows)
{
	FolderTree tree;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		CloseAll(app);
		for (const int count : {5, 0}) {
			SCOPED_TRACE(count);
			fill_recent_files(app, count);
			zRecord menu;
			eMenuRecord(menu).Item_Add("stale", false, "cmd_recent_file_9", nullptr, zRecord::kAppend);
			app.Menu_RebuildItem(menu, "recent", nullptr);
			eMenuRecord recent(menu);
			ASSERT_EQ(menu.ChildCount(), count);
			EXPECT_EQ(recent.IsDimmed(false), count == 0);
			for (int i = 0; i < count; ++i) {
				EXPECT_EQ(std::string(recent.Item_Command(i, "")), "cmd_recent_file_" + std::to_string(i));
				EXPECT_EQ(std::string(recent.Item_Title(i, "")), "/nowhere/recent" + std::to_string(i) + ".hqtz");
			}
		}
		auto dimmed = [&](const char* command) {
			zRecord item;
			app.Menu_RebuildItem(item, "item", command);
			return eMenuRecord(item).IsDimmed(false);
		};
		ASSERT_EQ(app.WindowManager()->WindowCount(), 0);
		EXPECT_TRUE(dimmed("cmd_close"));
		ASSERT_EQ(app.OpenEncoderDetails(nullptr), 0);
		EXPECT_FALSE(dimmed("cmd_close"));
		EXPECT_FALSE(dimmed("cmd_quit"));
		EXPECT_FALSE(dimmed("cmd_recent_file_3"));
		EXPECT_TRUE(dimmed("cmd_somebody_elses"));
		zRecord broadcast;
		app.Menu_RebuildItem(broadcast, "item", "cmd_broadcast_toggle");
		EXPECT_TRUE(eMenuRecord(broadcast).IsDimmed(false));
		EXPECT_STREQ(eMenuRecord(broadcast).Title(""), "Start Broadcast");
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// A presenter found on the network becomes one remote source in each
// studio document, however often it is announced; an announcement
// without a host adds nothing.
TEST(AppMessages, APresenterFoundAddsOneSourcePerDocument)
{
	FolderTree tree;
	PresenterApp app(tree);
	app.fScenario = [&](TestApp&) {
		CloseAll(app);
		qoDocumentSession* pro = app.CreateSession();
		ASSERT_NE(pro, nullptr);
		ASSERT_TRUE(app.HandleCommand("cmd_new_vantrel"));
		qoDocumentSession* service = nullptr;
		ASSERT_EQ(app.SessionAt(1, &service), 0);
		auto announce = [&](bool withHost) {
			zRecord found;
			found.SetUInt32(kVarWhat, cBonjour::kServiceAdded);
			if (withHost)
				found.SetCString("host", "localhost");
			found.SetCString("service", "_tolv-presenter._tcp.");
			found.SetInt32("port", 7272);
			app.HandleMessage(cBonjour::kServiceAdded, &found, nullptr, nullptr);
		};
		announce(false);
		announce(true);
		announce(true);
		ASSERT_TRUE(app_commands_process_until([&] { return app.fResolved == 2; })) << app.fResolved;
		const char* url = "http://127.0.0.1:7272";
		EXPECT_NE(pro->Document()->AssetManager()->FindByUrl(url), 0);
		EXPECT_EQ(service->Document()->AssetManager()->FindByUrl(url), 0) << "a service document takes none";
		int remotes = 0;
		bAssetManager* assets = pro->Document()->AssetManager();
		for (int32_t i = 0; i < assets->AssetCount(0); ++i) {
			zRecord asset;
			if (assets->GetAsset(assets->AssetIdAt(i, 0), &asset) == 0
				&& std::string(asset.AsCString("url", "")) == url)
				++remotes;
		}
		EXPECT_EQ(remotes, 1);
		CloseAll(app);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	EXPECT_EQ(app.fResolved, 2) << "an announcement without a host is not looked up";
}

// A command line arrives whole or not at all; a closed main window ends
// its session; a "don't tell again" answer sticks.
TEST(AppMessages, CommandLinesWindowsAndAnswers)
{
	FolderTree tree;
	eTestFolder files;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		CloseAll(app);
		qoAppTestKit::SaveDocuments(app, {files / "a.hqtz", files / "b.hqtz"});
		auto command_line = [&](std::initializer_list<const char*> lines) {
			zRecord message;
			for (const char* line : lines) {
				auto* child = new zRecord();
				const char* argv[] = {"vantrel", line};
				zCmdLine::Parse(child, 2, argv, true);
				message.AddChild(child);
			}
			app.HandleMessage('cmLn', &message, nullptr, nullptr);
		};
		const std::string a = files / "a.hqtz";
		const std::string b = files / "b.hqtz";
		command_line({a.c_str(), b.c_str()});
		EXPECT_EQ(app.SessionCount(), 0u) << "two command lines are one too many";
		command_line({a.c_str()});
		ASSERT_EQ(app.SessionCount(), 1u);
		qoDocumentSession* session = nullptr;
		app.SessionAt(0, &session);

		zRecord closed;
		closed.SetInt32(kRukWindowId, session->MainWindowID() + 1);
		app.HandleMessage(qoApp::kWindowClosed, &closed, nullptr, nullptr);
		EXPECT_EQ(app.SessionCount(), 1u) << "another window closed";
		closed.SetInt32(kRukWindowId, session->MainWindowID());
		app.HandleMessage(qoApp::kWindowClosed, &closed, nullptr, nullptr);
		EXPECT_EQ(app.SessionCount(), 0u);

		EXPECT_FALSE(app.GetDialogCheckbox("cannot_capture_with_GPU"));
		zRecord answer;
		answer.SetInt32(kRukDialogWhat, int32_t('xGPc'));
		answer.SetBool(kRukChecked, true);
		app.HandleMessage(kDialogAnswer, &answer, nullptr, nullptr);
		EXPECT_TRUE(app.GetDialogCheckbox("cannot_capture_with_GPU"));
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// The web pages and the user guide reach the desktop's opener with one
// argument each, from the settings when they name one.
TEST(AppCommands, WebPagesGoToTheDesktopsOpener)
{
	eTestFolder bin;
	const std::string log = bin / "opened.txt";
	bin.Write("xdg-open", "#!/bin/sh\necho \"$#|$1\" >> '" + log + "'\n");
	std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
	const std::string path = std::getenv("PATH");
	setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
	FolderTree tree;
	tree.Write("documentation/intro_welcome.html", "<html/>");
	tree.Write("secret_page.html", "<html/>");
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		for (const char* command : {"cmd_open_help_pdf", "cmd_visit_downloads", "cmd_tolv_website"})
			EXPECT_TRUE(app.HandleCommand(command)) << command;
		zRecord addresses;
		addresses.SetCString("support", "https://support.example.test/vantrel");
		app.SetPrefsGroup("web_addresses", addresses);
		EXPECT_TRUE(app.HandleCommand("cmd_bug_report"));
		// The documentation opens by topic and page, never outside its folder.
		EXPECT_EQ(app.OpenDocumentation("intro", "welcome"), 0);
		EXPECT_EQ(app.OpenDocumentation("../secret", "page"), -1);
		EXPECT_EQ(app.OpenDocumentation("intro", ""), -1);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	setenv("PATH", path.c_str(), 1);
	// The openers run on their own and may finish in any order.
	std::vector<std::string> opened;
	std::istringstream lines(eReadFileLines(log, 5));
	for (std::string line; std::getline(lines, line);)
		opened.push_back(line);
	std::sort(opened.begin(), opened.end());
	const qoWebAddresses defaults;
	std::vector<std::string> expected = { std::string("1|") + defaults.userGuide.String(),
		std::string("1|") + defaults.downloads.String(), std::string("1|") + defaults.maker.String(),
		"1|https://support.example.test/vantrel", "1|" + tree.Resources() + "/documentation/intro_welcome.html" };
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(opened, expected);
}

// The main window of a new document shows the splash shot on air through
// the session's ticker set, titled with the document's name; the encoder
// details open once and come to the front after; closing the main window
// ends the session.
TEST(AppWindows, TheMainWindowShowsTheSplashShotLive)
{
	FolderTree tree;
	TestApp app(tree);
	app.fScenario = [&](TestApp&) {
		ASSERT_EQ(app.SessionCount(), 1u) << "the first launch's document";
		qoDocumentSession* session = nullptr;
		app.SessionAt(0, &session);
		eWindow* window = app.WindowManager()->WindowByID(session->MainWindowID());
		ASSERT_NE(window, nullptr);
		zString title;
		window->WindowTitle(&title);
		zString name;
		session->Document()->DisplayName(name);
		EXPECT_STREQ(title.String(), name.String());
		qoTickerSet* tickers = session->TickerSet();
		EXPECT_NE(tickers->GetVideoTicker(), nullptr) << "the live view's set was made";
		EXPECT_NE(app.ClockController()->DisplayTarget(), nullptr);
		int32_t onAir = 0;
		EXPECT_TRUE(app_commands_process_until([&] {
			onAir = session->Document()->LiveModel()->ShotOnLayer(kLayerNormal);
			zRecord splash;
			return session->Document()->AssetManager()->GetAsset(session->SplashAssetId(), &splash) == 0
				&& splash.AsInt32(kKeyShotID, 0) == onAir && onAir != 0;
		})) << "the splash shot goes live";

		// The window carries the broadcast panel: with no outputs set up,
		// its broadcast toggle opens the output settings window.
		const int32_t windows = app.WindowManager()->WindowCount();
		EXPECT_TRUE(window->Sash()->HandleCommand("cmd_broadcast_toggle"));
		EXPECT_NE(session->OutputWindowID(), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
		app.WindowManager()->CloseWindow(session->OutputWindowID());
		EXPECT_TRUE(app_commands_process_until([&] { return app.WindowManager()->WindowCount() == windows; }));

		ASSERT_EQ(app.OpenEncoderDetails(nullptr), 0);
		ASSERT_EQ(app.OpenEncoderDetails("anything"), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1) << "the second call brings the first to the front";
		// Closing the main window ends its session, after its glass; the
		// quit then closes the encoder details window.
		app.WindowManager()->CloseWindow(session->MainWindowID());
		EXPECT_TRUE(app_commands_process_until([&] { return app.SessionCount() == 0; }));
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

}  // namespace

namespace {

// The texts of every patois_*_en.xml of the resources join the language
// table, those of other parts of the studio as well as the shell's.
TEST(AppTexts, EveryEnglishTextFileIsLoaded)
{
	const struct {
		const char* key;
		const char* text;
	} kCases[] = {
		{"dialog_ok", "OK"},                            // patois_common_en.xml
		{"encoder_details_title", "Encoder Details"},  // patois_encoder_details_en.xml
		{"output_disk_full", "The disk is full."},     // patois_outputs_en.xml
		{"menu_Quit", "Quit"},                          // patois_shell_en.xml
		{"startup_fail", "Vantrel cannot start"},      // patois.xml
	};
	FolderTree tree;
	RecordingApp app(tree);
	ASSERT_EQ(app.RunToLoop(), 0);
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.key);
		EXPECT_STREQ(ePatois::Default()->Lookup(c.key), c.text);
	}
}

}  // namespace

namespace {

eFakeFilePanel* gPanel = nullptr;  // the last panel made; main thread

// "cmd_open" asks for a studio document in a file panel of its own; the
// file chosen opens, a cancelled panel opens nothing.
TEST(AppCommands, OpenAsksForADocumentInAFilePanel)
{
	std::vector<std::string> log;
	eFakePlatformHooks hooks(log);
	eFilePanel::SetPlatformMaker([](int32_t observerID, const eOSData* owner) -> eFilePanel* {
		return gPanel = new eFakeFilePanel(observerID, owner);
	});
	FolderTree tree;
	eTestFolder files;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		CloseAll(app);
		qoAppTestKit::SaveDocuments(app, {files / "cancelled.hqtz", files / "chosen.hqtz"});
		const struct {
			uint32_t outcome;
			const char* file;
		} kAnswers[] = {{eFilePanelRecord::kCancel, "cancelled.hqtz"}, {eFilePanelRecord::kOpen, "chosen.hqtz"}};
		for (const auto& answer : kAnswers) {
			gPanel = nullptr;
			ASSERT_TRUE(app.HandleCommand("cmd_open"));
			ASSERT_NE(gPanel, nullptr);
			ASSERT_TRUE(gPanel->IsPanelOpen());
			EXPECT_TRUE(eFilePanel::Accepts(gPanel->Filters(), "/a/show.hqtz", false));
			EXPECT_FALSE(eFilePanel::Accepts(gPanel->Filters(), "/a/show.mov", false));
			eFilePanelRecord::AppendFile(*gPanel->GetNotificationRecord(), (files / answer.file).c_str());
			gPanel->Finish(answer.outcome);
		}
		// The answers arrive in order: a document the cancelled panel had
		// opened would come first.
		EXPECT_TRUE(app_commands_process_until([&] { return app.SessionCount() > 0; }));
		EXPECT_EQ(qoAppTestKit::LeafNames(app), std::vector<std::string>{"chosen.hqtz"});
		CloseAll(app);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

}  // namespace

namespace {

// The openers of glasses other parts own open nothing and answer -1 while
// their makers are empty; with its maker the media selector opens once.
TEST(AppWindows, OpenersWithoutTheirGlassOpenNothing)
{
	FolderTree tree;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		const int32_t windows = app.WindowManager()->WindowCount();
		const qoGlassMakers installed = qoGlassMakers::Default();
		qoGlassMakers::Default().layerWindow = nullptr;
		qoGlassMakers::Default().cameraAliasSelector = nullptr;
		qoGlassMakers::Default().mediaAliasSelector = nullptr;
		qoGlassMakers::Default().deviceManager = nullptr;
		qoGlassMakers::Default().transition = nullptr;
		EXPECT_EQ(app.OpenLayerWindow(session, 'norm', nullptr), -1);
		EXPECT_EQ(app.OpenCameraAliasSelector(session), -1);
		EXPECT_EQ(app.OpenMediaAliasSelector(session), -1);
		EXPECT_EQ(app.OpenTransitionWindow(session, session->TickerSet(), 0, nullptr), -1);
		app.OpenDeviceManager();
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows);

		qoGlassMakers::Default() = installed;
		EXPECT_EQ(app.OpenMediaAliasSelector(session), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
		EXPECT_EQ(app.OpenMediaAliasSelector(session), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1) << "one media selector, brought to the front";
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// The names of this process's threads.
std::vector<std::string> thread_names()
{
	std::vector<std::string> names;
	for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
		std::ifstream in(task.path() / "comm");
		std::string name;
		std::getline(in, name);
		names.push_back(name);
	}
	return names;
}

bool has_thread(const std::string& name)
{
	const std::vector<std::string> names = thread_names();
	return std::find(names.begin(), names.end(), name) != names.end();
}

// The transition editor opens over the main window from its description,
// its preview drawing on threads of its own; its help page reaches the
// desktop's opener, and Cancel closes it with its threads.
TEST(AppWindows, TheTransitionEditorOpensWithItsPreviewAndHelp)
{
	eTestFolder bin;
	const std::string log = bin / "opened.txt";
	bin.Write("xdg-open", "#!/bin/sh\necho \"$#|$1\" >> '" + log + "'\n");
	std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
	const std::string path = std::getenv("PATH");
	setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
	FolderTree tree;
	TestApp app(tree);
	app.fScenario = [&](TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		ASSERT_NE(session->TickerSet()->GetVideoTarget(), nullptr) << "the live view's target";
		const int32_t windows = app.WindowManager()->WindowCount();
		ASSERT_EQ(app.OpenTransitionWindow(session, session->TickerSet(), session->MainWindowID(), nullptr), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
		zRecord match;
		match.SetInt32('winC', int32_t('bTRe'));
		eWindow* window = app.WindowManager()->WindowByID(app.WindowManager()->FindWindowByMatchingInformation(match));
		ASSERT_NE(window, nullptr);
		EXPECT_TRUE(app_commands_process_until([] { return has_thread("transition") && has_thread("transition disp"); }))
			<< "the preview's ticker and clock threads";
		EXPECT_TRUE(window->Sash()->HandleCommand("cmd_page_help"));
		EXPECT_TRUE(window->Sash()->HandleCommand("cmd_cancel"));
		EXPECT_TRUE(app_commands_process_until([&] {
			return app.WindowManager()->WindowCount() == windows && !has_thread("transition")
				&& !has_thread("transition disp");
		}));
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	setenv("PATH", path.c_str(), 1);
	EXPECT_EQ(eReadFileLines(log, 1), "1|" + tree.Resources() + "/documentation/main_trans_edit.html\n");
}

// The shot editor opens once per shot, a second request bringing it to
// the front; asking for the inspector while one is open closes it.
TEST(AppWindows, ShotEditorsOpenOncePerShotAndTheInspectorToggles)
{
	FolderTree tree;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		bAssetManager* assets = session->Document()->AssetManager();
		int32_t event = 0;
		int32_t shot = 0;
		int32_t other = 0;
		ASSERT_EQ(qoShotFactory::NewShot(assets, session->Document()->LiveModel(), &event, &shot, 0, false, false), 0);
		ASSERT_EQ(qoShotFactory::NewShot(assets, session->Document()->LiveModel(), &event, &other, 0, false, false), 0);
		const int32_t windows = app.WindowManager()->WindowCount();
		ASSERT_EQ(app.OpenShotEditor(session, shot, false, 'norm', nullptr), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
		EXPECT_EQ(app.OpenShotEditor(session, shot, false, 'text', nullptr), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1) << "the same shot's editor came to the front";

		ASSERT_EQ(app.OpenShotEditor(session, other, true, 'norm', nullptr), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 2);
		EXPECT_EQ(app.OpenShotEditor(session, other, true, 'norm', nullptr), 0);
		EXPECT_TRUE(app_commands_process_until([&] { return app.WindowManager()->WindowCount() == windows + 1; }))
			<< "asking again closed the inspector";
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// The preferences window opens once, on the page asked for; asked again it
// comes to the front and keeps its page.
TEST(AppWindows, PreferencesWindowOpensOnce)
{
	FolderTree tree;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		const int32_t windows = app.WindowManager()->WindowCount();
		app.OpenPrefsWindow("cmd_prefs_update");
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
		app.HandleCommand("cmd_ruk_preferences");
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
		std::vector<std::string> pages;
		for (int32_t i = 0; i < app.WindowManager()->WindowCount(); i++) {
			zRecord info;
			app.WindowManager()->WindowByIdx(i)->GetWindowInformation(info);
			if (info.AsUInt32('winC', 0) == uint32_t('pref'))
				pages.push_back(info.AsCString('cmd.', ""));
		}
		EXPECT_EQ(pages, std::vector<std::string>{"cmd_prefs_update"});
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// The output window is the application's own: it opens once per session,
// and a second request brings the same window to the front.
TEST(AppWindows, OutputWindowOpensOncePerSession)
{
	FolderTree tree;
	RecordingApp app(tree);
	app.fScenario = [&](TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		const int32_t windows = app.WindowManager()->WindowCount();
		EXPECT_EQ(app.OpenOutputWindow(session, 1, 0), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
		EXPECT_NE(session->OutputWindowID(), 0);
		EXPECT_EQ(app.OpenOutputWindow(session, 1, 0), 0);
		EXPECT_EQ(app.WindowManager()->WindowCount(), windows + 1);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

}  // namespace
