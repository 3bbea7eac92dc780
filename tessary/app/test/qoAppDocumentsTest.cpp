// Documents and sessions in the running application (Qt offscreen, the
// main window recorded): the command line, the same file by other paths,
// settings files, file versions and the first launch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bPrefs.h"
#include "eDialogOptions.h"
#include "eTestFolder.h"
#include "eKeyBoard.h"
#include "qoAppTestKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoShotFactory.h"
#include "zCmdLine.h"
#include "zRecord.h"

namespace {

namespace fs = std::filesystem;
using qoAppTestKit::CloseAll;
using qoAppTestKit::FolderTree;
using qoAppTestKit::LeafNames;
using qoAppTestKit::RecordingApp;
using qoAppTestKit::SaveDocuments;
using qoAppTestKit::SaveDocumentsOutsideRun;

constexpr int32_t kControlAndShift = eKeyBoard::kControl | eKeyBoard::kShift;

std::string read_text(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

void write_text(const std::string& path, const std::string& text)
{
	std::ofstream(path) << text;
}

// The file saved at path with its version attribute replaced.
void rewrite_version(const std::string& path, const std::string& version)
{
	std::string text = read_text(path);
	const size_t at = text.find("version=\"");
	ASSERT_NE(at, std::string::npos) << text.substr(0, 200);
	const size_t end = text.find('"', at + 9);
	text.replace(at + 9, end - at - 9, version);
	write_text(path, text);
}

zRecord command_line(const std::vector<std::string>& args)
{
	std::vector<const char*> argv{"vantrel"};
	for (const std::string& arg : args)
		argv.push_back(arg.c_str());
	zRecord record;
	zCmdLine::Parse(&record, int32_t(argv.size()), argv.data(), true);
	return record;
}

class qoAppDocumentsTest : public ::testing::Test {
protected:
	void SetUp() override { qoAppTestKit::TakeAlerts(); }
	void TearDown() override { qoAppTestKit::SetAlertAnswer(eDialogOptions::kButtonFirst); }

	std::string Doc(const std::string& name) const { return fFiles / name; }

	FolderTree fTree;
	eTestFolder fFiles;
};

// Each row runs the command line once over a clean session list: the
// sessions then open name their documents (a media folder's session and
// the tutorial have none), and the start-up media document was asked for
// or not.
TEST_F(qoAppDocumentsTest, CommandLineOpensWhatItNames)
{
	const struct {
		const char* name;
		std::vector<std::string> args;
		std::vector<std::string> opened;  // "" for an untitled session
		int startupMedia;
		int32_t untitledShots;  // the blank shots and the folder's two, or the tutorial's three
	} kCases[] = {
		{"media folder", {"-m", "MEDIA"}, {""}, 0, 5 + 2},
		{"document", {"-f", "A"}, {"a.hqtz"}, 0, 0},
		{"startup media", {"-t"}, {""}, 1, 5 + 3},
		{"plain arguments", {"A", "B"}, {"a.hqtz", "b.hqtz"}, 0, 0},
		{"media folder and document, plain ignored", {"-m", "MEDIA", "-f", "A", "B"}, {"", "a.hqtz"}, 0, 5 + 2},
		{"desktop serial number skipped", {"-psn_0_4711", "B"}, {"b.hqtz"}, 0, 0},
	};
	const std::string media = fFiles / "media";
	fs::create_directories(media);
	fs::copy_file(fTree.Resources() + "/A.jpg", media + "/one.jpg");
	fs::copy_file(fTree.Resources() + "/B.jpg", media + "/two.jpg");
	RecordingApp app(fTree);
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		CloseAll(app);  // the first launch's untitled document
		app.fMainWindows.clear();
		SaveDocuments(app, {Doc("a.hqtz"), Doc("b.hqtz")});
		for (const auto& c : kCases) {
			SCOPED_TRACE(c.name);
			CloseAll(app);
			app.fStartupMedia = 0;
			std::vector<std::string> args;
			for (const std::string& arg : c.args)
				args.push_back(arg == "A" ? Doc("a.hqtz") : arg == "B" ? Doc("b.hqtz") : arg == "MEDIA" ? media : arg);
			zRecord record = command_line(args);
			EXPECT_EQ(app.Startup_CommandLine(&record), 0);
			EXPECT_EQ(LeafNames(app), c.opened);
			EXPECT_EQ(app.fStartupMedia, c.startupMedia);
			EXPECT_EQ(app.fMainWindows.size(), app.SessionCount()) << "every session has its main window";
			for (size_t i = 0; i < app.SessionCount(); ++i) {
				qoDocumentSession* session = nullptr;
				app.SessionAt(int32_t(i), &session);
				if (session->Document()->HasPath())
					continue;
				int32_t shots = 0;
				for (const uint32_t layer : {'text', 'over', 'norm', 'undr', 'audi'})
					shots += session->Document()->LayerShotCount(layer);
				EXPECT_EQ(shots, c.untitledShots);
			}
			app.fMainWindows.clear();
		}
		CloseAll(app);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// The same document reached by a relative path and by a symbolic link
// opens once; asking again answers 0 without a second session, whose save
// would overwrite the first's.
TEST_F(qoAppDocumentsTest, TheSameDocumentByAnotherPathOpensOneSession)
{
	fs::create_directories(fFiles / "links");
	RecordingApp app(fTree);
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		CloseAll(app);  // the first launch's untitled document
		app.fMainWindows.clear();
		SaveDocuments(app, {Doc("show.hqtz")});
		fs::create_symlink(Doc("show.hqtz"), fFiles / "links/show.hqtz");
		const fs::path before = fs::current_path();
		fs::current_path(fFiles / "links");
		EXPECT_EQ(app.OpenDocument(Doc("show.hqtz").c_str(), false), 0);
		EXPECT_EQ(app.OpenDocument("../show.hqtz", false), 0);
		EXPECT_EQ(app.OpenDocument("show.hqtz", false), 0);
		EXPECT_EQ(app.OpenDocument((fFiles / "links/../links/show.hqtz").c_str(), false), 0);
		fs::current_path(before);
		EXPECT_EQ(app.SessionCount(), 1u);
		EXPECT_EQ(app.fMainWindows.size(), 1u);
		EXPECT_EQ(app.OpenDocument("", false), -1);
		EXPECT_EQ(app.OpenDocument(nullptr, false), -1);
		CloseAll(app);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// A document named by a relative path keeps where it lies: its path and
// its recent entry are absolute, and reach it from any folder later.
TEST_F(qoAppDocumentsTest, ARelativePathIsKeptAbsolute)
{
	RecordingApp app(fTree);
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		CloseAll(app);  // the first launch's untitled document
		SaveDocuments(app, {Doc("show.hqtz")});
		CloseAll(app);
		fs::create_directories(fFiles / "elsewhere");
		const fs::path before = fs::current_path();
		fs::current_path(fFiles / "elsewhere");
		EXPECT_EQ(app.OpenDocument("../show.hqtz", false), 0);
		fs::current_path(before);
		ASSERT_EQ(app.SessionCount(), 1u);
		qoDocumentSession* session = nullptr;
		app.SessionAt(0, &session);
		zString path;
		ASSERT_EQ(session->Document()->GetPath(path), 0);
		EXPECT_EQ(std::string(path.String()), Doc("show.hqtz"));
		bPrefsSection mru;
		app.PrefsMRU(mru);
		EXPECT_EQ(std::string(mru.MRUFile(0, "")), Doc("show.hqtz"));
		CloseAll(app);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// What a later start hands over: the switches as they were, every other
// argument absolute against the caller's folder.
TEST(qoAppHandOver, ArgumentsBecomeAbsoluteAgainstTheCallersFolder)
{
	const struct {
		const char* name;
		std::vector<std::string> args;
		std::vector<std::string> handed;
	} kCases[] = {
		{"relative document", {"show.hqtz"}, {"/home/op/shows/show.hqtz"}},
		{"parent folder", {"../other/show.hqtz"}, {"/home/op/other/show.hqtz"}},
		{"absolute kept", {"/srv/show.hqtz"}, {"/srv/show.hqtz"}},
		{"media folder and tutorial", {"-m", "clips", "-t"}, {"-m", "/home/op/shows/clips", "-t"}},
		{"document switch", {"-f", "./a.hqtz"}, {"-f", "/home/op/shows/a.hqtz"}},
		{"nothing", {}, {}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord record = command_line(c.args);
		EXPECT_EQ(qoApp::HandOverArguments(&record, "/home/op/shows"), c.handed);
	}
}

// A settings file, whatever the case of its extension, brings settings
// only: no recent entry, no path, and a blank shot on each of the five
// layers.
TEST_F(qoAppDocumentsTest, ASettingsFileOpensAsSettingsOnly)
{
	RecordingApp app(fTree);
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		CloseAll(app);  // the first launch's untitled document
		app.fMainWindows.clear();
		SaveDocuments(app, {Doc("look.KBRTSET")});
		bPrefsSection mru;
		app.PrefsMRU(mru);
		const int32_t recent = mru.MRUCount();
		ASSERT_EQ(app.OpenDocument(Doc("look.KBRTSET").c_str(), false), 0);
		ASSERT_EQ(app.SessionCount(), 1u);
		qoDocumentSession* session = nullptr;
		app.SessionAt(0, &session);
		qoDocument* document = session->Document();
		zString path;
		EXPECT_EQ(document->GetPath(path), -1);
		EXPECT_EQ(mru.MRUCount(), recent);
		for (const uint32_t layer : {'text', 'over', 'norm', 'undr', 'audi'}) {
			int32_t shot = 0;
			ASSERT_EQ(document->LayerShotAt(&shot, layer, 0), 0) << std::string(reinterpret_cast<const char*>(&layer), 4);
			EXPECT_TRUE(qoShotFactory::IsBlankShotAsset(document->AssetManager(), shot));
		}
		EXPECT_EQ(app.OpenDocument(Doc("look.KBRTSET").c_str(), false), 0);
		EXPECT_EQ(app.SessionCount(), 2u) << "a settings file is never the open document";
		CloseAll(app);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// An older file asks to be brought up to date: yes opens it, no deletes
// the session. A newer one is refused with its alert.
TEST_F(qoAppDocumentsTest, FileVersionsAskOrRefuse)
{
	const struct {
		const char* name;
		const char* version;
		int32_t answer;
		int32_t result;
		const char* alert;
	} kCases[] = {
		{"older, upgraded", "3", eDialogOptions::kButtonFirst, 0, "b_do_upgrade_document_version"},
		{"older, left", "3", eDialogOptions::kButtonSecond, -1, "b_do_upgrade_document_version"},
		{"newer", "99", eDialogOptions::kButtonFirst, -1, "b_cant_read_doc_version"},
	};
	RecordingApp app(fTree);
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		CloseAll(app);  // the first launch's untitled document
		app.fMainWindows.clear();
		for (const auto& c : kCases) {
			SCOPED_TRACE(c.name);
			const std::string path = Doc(std::string(c.name).substr(0, 5) + c.version + std::to_string(c.answer) + ".hqtz");
			SaveDocuments(app, {path});
			rewrite_version(path, c.version);
			qoAppTestKit::TakeAlerts();
			qoAppTestKit::SetAlertAnswer(c.answer);
			EXPECT_EQ(app.OpenDocument(path.c_str(), false), c.result);
			const auto alerts = qoAppTestKit::TakeAlerts();
			ASSERT_EQ(alerts.size(), 1u);
			EXPECT_EQ(alerts[0].header, c.alert);
			EXPECT_EQ(app.SessionCount(), c.result == 0 ? 1u : 0u);
			CloseAll(app);
		}
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// The first launch opens the last document when asked to and able to,
// else a new untitled one; with device loading off it says so.
TEST_F(qoAppDocumentsTest, FirstLaunchOpensTheLastDocumentOrANewOne)
{
	const struct {
		const char* name;
		bool recent;
		bool openLast;
		bool devicesOff;
		const char* opened;  // "" for untitled
	} kCases[] = {
		{"recent file, open last", true, true, false, "last.hqtz"},
		{"recent file, open last off", true, false, false, ""},
		{"no recent file", false, true, false, ""},
		{"devices not loaded", false, true, true, ""},
	};
	SaveDocumentsOutsideRun({Doc("last.hqtz")});
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		FolderTree tree;
		RecordingApp app(tree);
		bPrefsSection general;
		app.PrefsGeneral(general);
		general.SetOpenLastDocument(c.openLast);
		if (c.recent) {
			bPrefsSection mru;
			app.PrefsMRU(mru);
			mru.AddMRUFile(Doc("last.hqtz").c_str(), 15);
		}
		if (c.devicesOff)
			app.fModifiers = kControlAndShift;
		std::vector<std::string> opened;
		app.fScenario = [&](qoAppTestKit::TestApp&) {
			opened = LeafNames(app);
			CloseAll(app);
		};
		qoAppTestKit::TakeAlerts();
		ASSERT_EQ(app.RunToLoop(nullptr, true), 0);
		EXPECT_EQ(opened, std::vector<std::string>{c.opened});
		EXPECT_EQ(app.fMainWindows.size(), 1u);
		const auto alerts = qoAppTestKit::TakeAlerts();
		const bool told = !alerts.empty() && alerts[0].header == "devices_not_loaded_1";
		EXPECT_EQ(told, c.devicesOff);
	}
}

}  // namespace

namespace {

// Saving under a new name makes it the document's path and the first
// recent file; a document moved on disk while open is followed by its
// window, and the recent files follow it. The session queries find the
// session by position, id and name.
TEST_F(qoAppDocumentsTest, SavedAndMovedDocumentsKeepTheirPathAndRecentEntry)
{
	qoAppTestKit::TestApp app(fTree);
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		ASSERT_EQ(app.SessionCount(), 1u) << "the first launch's document, in its main window";
		qoDocumentSession* session = nullptr;
		app.SessionAt(0, &session);
		ASSERT_EQ(app.SaveDocumentAs(session, Doc("first.hqtz").c_str()), 0);
		bPrefsSection mru;
		app.PrefsMRU(mru);
		EXPECT_EQ(std::string(mru.MRUFile(0, "")), Doc("first.hqtz"));
		EXPECT_NE(app.SaveDocumentAs(session, (fFiles / "no/such/folder/x.hqtz").c_str()), 0);

		fs::rename(Doc("first.hqtz"), Doc("moved.hqtz"));
		app.DocumentMoved(session);
		zString path;
		ASSERT_EQ(session->Document()->GetPath(path), 0);
		EXPECT_EQ(std::string(path.String()), Doc("moved.hqtz"));
		EXPECT_EQ(std::string(mru.MRUFile(0, "")), Doc("moved.hqtz"));
		EXPECT_EQ(std::string(mru.MRUFile(1, "none")), "none") << "the old path left the recent files";

		qoDocumentSession* found = nullptr;
		EXPECT_EQ(app.SessionById(session->SessionId(), &found), 0);
		EXPECT_EQ(found, session);
		EXPECT_EQ(app.SessionByName("moved", zRecord::kMatchEqual, &found), 0);
		EXPECT_EQ(found, session);
		EXPECT_EQ(app.SessionByName("mov", zRecord::kMatchContains, &found), 0);
		EXPECT_EQ(app.SessionByName("mov", zRecord::kMatchEqual, &found), -1);
		EXPECT_EQ(found, nullptr);
		EXPECT_EQ(app.SessionById(session->SessionId() + 1, &found), -1);
		EXPECT_EQ(app.SessionAt(1, &found), -1);
		EXPECT_EQ(found, nullptr);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

}  // namespace
