/*
 * Drives a whole main window as its user would, by commands, button answers and file panel
 * results, and checks what comes of it in the document, its state record, the disk and the list of
 * dialogs asked. A test prepares files, preferences or assets, calls Open, acts, and lets posted
 * work run with Pump before it looks. Tests that answer a close with the first button also call
 * DeliverTriggered before they look for the save's panel or alert. The list of asked dialogs is
 * static and outlives a window, so tests clear it where they count what one step asked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bPrefs.h"
#include "bShotModel.h"
#include "bUpdateCheck.h"
#include "eTestFolder.h"
#include "qoShotFactory.h"
#include "qomDocState.h"
#include "qomShotGlass.h"
#include "qomwTestKit.h"

using namespace std::chrono_literals;

namespace {

// Gives an empty string for a file that cannot be opened, so a missing file fails a comparison
// with expected text and does not stop the test.
std::string read_file(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class qomWindowTest : public qomwFixture {};

// Hiding the list must shrink the window by the list's height and showing it must give the same
// height back, with the splitter returning to where the user had left it.
TEST_F(qomWindowTest, TheShotListTogglesBackToTheSameSizeAndSplitter)
{
	Open();
	eView* area = View("gui_qom_layer_area");
	eView* splitter = View("qom_main_splitter");
	ASSERT_NE(area, nullptr);
	ASSERT_TRUE(area->IsVisible(false));
	// The splitter is moved under the sash's write lock, and the lock is released before the
	// command runs. 0.4 is told apart from the 1.0 of the hidden state, so the second toggle has
	// to restore a remembered value.
	fWindow->fSash->LockWrite();
	splitter->SetFloat(kRukValue, 0.4f);
	fWindow->fSash->UnlockWrite();
	// Taken while the list still shows, since both resize checks compare with it. A height of 0 or
	// 1 would make those checks prove next to nothing.
	const int32_t height = area->Height();
	ASSERT_GT(height, 1);
	Document()->SetDirty(false);

	Command("cmd_toggle_qomshot");
	zRect resized;
	// The request's right and bottom are inclusive, hence the + 1 in the checks. For a list 200
	// high, hiding asks for bottom -201 and right -1, a change of -200 and 0; showing asks for
	// bottom 199.
	fWindow->fSashData.GetResizeByRequest(fWindow->fSashID, &resized);
	EXPECT_FALSE(area->IsVisible(false));
	EXPECT_FLOAT_EQ(splitter->AsFloat(kRukValue, 0), 1.0f);
	EXPECT_EQ(resized.bottom + 1, -height) << "the window gives up the list's height";
	EXPECT_EQ(resized.right + 1, 0);
	qomDocState state;
	Document()->GetMainWindowState(state);
	EXPECT_TRUE(state.GetShotListHidden(false));
	EXPECT_TRUE(Document()->IsDirty());

	Command("cmd_toggle_qomshot");
	fWindow->fSashData.GetResizeByRequest(fWindow->fSashID, &resized);
	EXPECT_TRUE(area->IsVisible(false));
	EXPECT_FLOAT_EQ(splitter->AsFloat(kRukValue, 0), 0.4f);
	EXPECT_EQ(resized.bottom + 1, height) << "and takes exactly that back";
	// The state was fetched before the second toggle and is not fetched again, so it has to read
	// the document's live record. The default passed is the opposite of the expected value, so a
	// missing entry fails too.
	EXPECT_FALSE(state.GetShotListHidden(true));
}

// Each toggle flips its panels and keeps the choice in the state record,
// from which the next window of the document lays itself out.
TEST_F(qomWindowTest, PanelTogglesAreKeptAndRestored)
{
	// One command may flip several views together, as the layer helpers do on the live and the
	// preview side.
	struct Case {
		const char* command;
		std::vector<const char*> views;
	};
	const Case cases[] = {
		{"cmd_toggle_preview", {"qom_preview_container"}},
		{"cmd_toggle_stats", {"qom_stats_container"}},
		{"cmd_toggle_layer_helpers", {"qom_live_layers", "qom_preview_layers"}},
		{"cmd_toggle_master_audio", {"qom_master_audio_group"}},
	};
	Open();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		for (const char* view : c.views)
			ASSERT_FALSE(View(view)->IsVisible(false)) << view << " starts hidden";
		Command(c.command);
		for (const char* view : c.views)
			EXPECT_TRUE(View(view)->IsVisible(false)) << view;
	}
	// Stats is switched back off so that the record holds a mix of shown and hidden panels; a
	// window that simply showed everything on reopening would fail.
	Command("cmd_toggle_stats");
	EXPECT_FALSE(View("qom_stats_container")->IsVisible(false));
	qomDocState state;
	Document()->GetMainWindowState(state);
	EXPECT_TRUE(state.GetPreviewShown(false));
	EXPECT_FALSE(state.GetStatsShown(true));
	EXPECT_TRUE(state.GetLayerHelpersShown(false));
	EXPECT_TRUE(state.GetMasterAudioShown(false));

	// The first window goes before the second opens on the same document, so the layout can come
	// from nothing but the document's record.
	fWindow.reset();
	Open();
	for (const char* view : {"qom_preview_container", "qom_live_layers", "qom_preview_layers", "qom_master_audio_group"})
		EXPECT_TRUE(View(view)->IsVisible(false)) << view;
	EXPECT_FALSE(View("qom_stats_container")->IsVisible(false));
	EXPECT_TRUE(View("gui_qom_layer_area")->IsVisible(false));
}

// A close of a document that has no path yet has to pass through the alert and then the save
// panel, and stays undecided until the panel ends.
TEST_F(qomWindowTest, ADirtyUnsavedCloseAnsweredSaveOpensThePanelAndItsCancelKeepsTheWindow)
{
	const std::string home = Path("home");
	std::filesystem::create_directories(home + "/config");
	std::filesystem::create_directories(home + "/Papers");
	// The documents folder is named in the user's XDG configuration with $HOME in it, which has to
	// be expanded: the panel must start in home/Papers, not in a folder spelled with the variable.
	std::ofstream(home + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
	eScopedVariable homeVariable("HOME", home);
	eScopedVariable configVariable("XDG_CONFIG_HOME", home + "/config");
	Open();
	Document()->SetDirty(true);
	qomwRecordingDialog::gAsked.clear();

	fWindow->fSash->State_CloseRequest();
	Pump();
	ASSERT_EQ(AskedWhich(), (std::vector<uint32_t>{qomWindowGlass::kAlertClose}));
	// CloseAnswer gives -1 while the close is undecided and 0 once it is refused.
	EXPECT_EQ(CloseAnswer(), -1) << "the close waits for the answer";
	Answer(eDialogOptions::kButtonFirst);
	DeliverTriggered();
	ASSERT_NE(Panel(), nullptr);
	EXPECT_TRUE(Panel()->IsPanelOpen()) << "never saved: the save panel";
	EXPECT_EQ(Panel()->fFolder, home + "/Papers");
	EXPECT_EQ(Panel()->fName, "MyDocument.kbrt");
	EXPECT_TRUE(fGlass->CloseWaitsForSave());

	// The cancelled panel has to settle the waiting close as well as clear the wait; otherwise the
	// close would stay at -1.
	FinishPanel(eFilePanelRecord::kCancel, {});
	EXPECT_EQ(CloseAnswer(), 0) << "cancelled: the window stays";
	EXPECT_FALSE(fGlass->CloseWaitsForSave());
	EXPECT_TRUE(Document()->IsDirty());
}

TEST_F(qomWindowTest, SavingOverAFileAsksAndCancelWritesNothingAndRefusesTheClose)
{
	Open();
	const std::string existing = Path("taken.kbrt");
	// Known content lets the test see a write that happened before the user agreed to it.
	std::ofstream(existing) << "keep me";
	// Only %s is to be filled in. The %d and %n must come out as plain text, because a printf
	// given this translation would look for arguments that nobody passed.
	fHooks.fTexts.push_back({"save_file_overwrite_1", "%s exists %d%n"});
	Document()->SetDirty(true);
	fWindow->fSash->State_CloseRequest();
	Pump();
	Answer(eDialogOptions::kButtonFirst);
	DeliverTriggered();
	// The panel returns the name without its extension, yet the alert must name taken.kbrt: the
	// extension has to be added before the check for an existing file, or the overwrite would go
	// unnoticed.
	FinishPanel(eFilePanelRecord::kSave, {Path("taken")});

	ASSERT_EQ(qomwRecordingDialog::gAsked.back().which, qomWindowGlass::kAlertOverwrite);
	EXPECT_EQ(qomwRecordingDialog::gAsked.back().message, existing + " exists %d%n")
		<< "the translation is a format checked against the path";
	EXPECT_EQ(CloseAnswer(), -1);
	// The second button declines the overwrite, which also ends the close that was waiting for the
	// save.
	Answer(eDialogOptions::kButtonSecond);
	EXPECT_EQ(read_file(existing), "keep me");
	EXPECT_TRUE(fApp.fSavedAs.empty());
	EXPECT_EQ(CloseAnswer(), 0);

	// Replace writes there; a saved document is well-formed and opens
	// again with the same window state.
	Command("cmd_save_as");
	// This time the name already has its extension, and the saved path must equal it, without a
	// second .kbrt.
	FinishPanel(eFilePanelRecord::kSave, {existing});
	Answer(eDialogOptions::kButtonFirst);
	ASSERT_EQ(fApp.fSavedAs, (std::vector<std::string>{existing}));
	EXPECT_FALSE(Document()->IsDirty());
	// Needs xmllint on the machine; an exit status of 0 means the file parsed as XML.
	const std::string lint = "xmllint --noout '" + existing + "'";
	EXPECT_EQ(std::system(lint.c_str()), 0);
	auto reopened = NewDocument<qoDocument>();
	int32_t version = 0;
	ASSERT_EQ(reopened->Load(existing.c_str(), 0, &version, nullptr), 0);
	zRecord before;
	zRecord after;
	qomDocState state;
	// One state object serves both documents in turn, so the first is exported to its own record
	// before the state is pointed at the second.
	Document()->GetMainWindowState(state);
	state.ExportForSave(&before);
	reopened->GetMainWindowState(state);
	state.ExportForSave(&after);
	// Without this, two empty records would pass as equal. With equal counts, finding each
	// variable of the first record in the second shows that the two hold the same set.
	ASSERT_GT(before.VariableCount(), 0);
	EXPECT_EQ(before.VariableCount(), after.VariableCount());
	for (int32_t i = 0; i < before.VariableCount(); i++)
		EXPECT_EQ(before.VariableCompare(after, before.VariableID(i)), 0) << before.VariableName(i);
}

// A save that fails says so, refuses the close that waited for it and
// leaves the document dirty.
TEST_F(qomWindowTest, AFailedSaveRefusesTheWaitingClose)
{
	Open();
	// A path makes the save go ahead without a panel, and the absent folder makes the write fail.
	// The list of alerts below therefore goes straight from the close question to the failure.
	Document()->SetPath(Path("no-such-folder/doc.kbrt").c_str());
	Document()->SetDirty(true);
	fWindow->fSash->State_CloseRequest();
	Pump();
	Answer(eDialogOptions::kButtonFirst);
	DeliverTriggered();
	EXPECT_EQ(AskedWhich(), (std::vector<uint32_t>{qomWindowGlass::kAlertClose, qomWindowGlass::kAlertNotWritten}));
	EXPECT_EQ(CloseAnswer(), 0);
	EXPECT_TRUE(Document()->IsDirty());
	EXPECT_FALSE(std::filesystem::exists(Path("no-such-folder/doc.kbrt")));
}

// Any unavailable asset opens the asset manager in place of the update
// notice; without one the notice shows.
TEST_F(qomWindowTest, AnUnavailableAssetOpensTheAssetManagerAndNoUpdateNotice)
{
	// flowState is a set of bits: 2 is bit 1, 8 is bit 3, and 5 is bits 0 and 2 together, which
	// must not count as unavailable.
	struct Case {
		const char* name;
		bool unavailable;
		int32_t flowState;
		bool manager;
	};
	const Case cases[] = {
		{"unavailable", true, 0, true},
		{"flow bit 1", false, 2, true},
		{"flow bit 3", false, 8, true},
		{"other flow bits", false, 5, false},
	};
	// An update is on offer in every row, so a row without the notice lacks it because the asset
	// manager took its place.
	fLibrary.fNewer = true;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		zRecord description = Description("file", "/m/gone.mov");
		description.SetCString(kKeyName, c.name);
		fFiles->SetStreams("/m/gone.mov", {bFakeStream{}});
		int32_t id = 0;
		ASSERT_EQ(Document()->AssetManager()->AddAsset(description, &id, nullptr, false), 0);
		zRecord change;
		change.SetBool(kKeyUnavailable, c.unavailable);
		change.SetInt32(kKeyDataFlowState, c.flowState);
		// The asset gets its state before the window opens, so that the window finds it there when
		// it is first shown.
		ASSERT_EQ(Document()->AssetManager()->UpdateAsset(id, change), 0);
		Open();
		// Dialogs asked during opening are dropped; what counts is what WindowShown brings up.
		qomwRecordingDialog::gAsked.clear();
		fWindow->fSash->WindowShown(true);
		Pump();
		bool manager = false;
		bool notice = false;
		for (const qomwAsked& asked : qomwRecordingDialog::gAsked) {
			manager = manager || (asked.which == qomWindowGlass::kAssetManagerDialog && asked.window == "asset_manager_window");
			notice = notice || asked.which == qomWindowGlass::kAlertUpgrade;
		}
		EXPECT_EQ(manager, c.manager);
		EXPECT_EQ(notice, !c.manager);
		// The window and the asset both go, or the unavailable asset of one row would open the
		// asset manager in the next.
		fWindow.reset();
		Document()->AssetManager()->RemoveAsset(id);
	}
}

// The update notice's Download opens only a web address from the update
// preferences, which the update server fills; anything else opens the
// built-in page. Its box turns the automatic check off.
TEST_F(qomWindowTest, DownloadOpensOnlyAWebAddress)
{
	eTestFolder folder;
	const std::string log = folder / "opened.log";
	folder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
	std::filesystem::permissions(folder / "bin/xdg-open", std::filesystem::perms::owner_all);
	eScopedVariable path("PATH", folder / "bin" + ":" + std::getenv("PATH"));
	fLibrary.fNewer = true;
	Open();
	struct Case {
		const char* stored;
		const char* opened;
	};
	const Case cases[] = {
		{"https://127.0.0.1/vantrel-2.0.deb", "https://127.0.0.1/vantrel-2.0.deb"},
		{"file:///etc/passwd", qomWindowGlass::kDownloadPage},
		{"javascript:alert(1)", qomWindowGlass::kDownloadPage},
		{"http://", qomWindowGlass::kDownloadPage},
		{"", qomWindowGlass::kDownloadPage},
	};
	std::string expected;
	for (const Case& c : cases) {
		bPrefsSection update;
		fLibrary.PrefsUpdate(update);
		update.SetDirectDownloadURL(c.stored);
		qomwRecordingDialog::gAsked.clear();
		fWindow->fSash->WindowShown(true);
		Pump();
		ASSERT_EQ(AskedWhich(), (std::vector<uint32_t>{qomWindowGlass::kAlertUpgrade})) << c.stored;
		Answer(eDialogOptions::kButtonFirst);
		// The log gains one line per row, so the newlines counted here say how many to wait for:
		// three after the third row.
		expected += std::string(c.opened) + "\n";
		// Each opener has written before the next starts: the order holds.
		eReadFileLines(log, size_t(std::count(expected.begin(), expected.end(), '\n')));
	}
	EXPECT_EQ(read_file(log), expected);

	bPrefsSection update;
	EXPECT_TRUE(fLibrary.PrefsUpdate(update)->AsBool(kUpdateAutomatic, true));
	fWindow->fSash->WindowShown(true);
	Pump();
	// The notice is answered with Cancel and its box ticked, so the box has to count even when the
	// download is declined.
	Answer(eDialogOptions::kButtonSecond, true);
	EXPECT_FALSE(fLibrary.PrefsUpdate(update)->AsBool(kUpdateAutomatic, true)) << "the box turns the check off";
	EXPECT_EQ(read_file(log), expected) << "Cancel opens nothing";
}

// Without outputs a new aspect ratio is stored and the programs take it.
TEST_F(qomWindowTest, AnAspectRatioCommandChangesTheDocumentAndThePrograms)
{
	Open();
	Command("cmd_aspect_ratio_HDV_1080");
	// The type is a four-character code. The ratios are those of the picture, 16:9 as 1.7777778
	// and 5:4 as 1.25.
	EXPECT_EQ(Document()->AspectRatioType(), uint32_t('108V'));
	EXPECT_FLOAT_EQ(Document()->LiveModel()->AspectRatio(), 1.7777778f);
	Command("cmd_aspect_ratio_PAL");
	EXPECT_EQ(Document()->AspectRatioType(), uint32_t('pal.'));
	EXPECT_FLOAT_EQ(Document()->LiveModel()->AspectRatio(), 1.25f);
	EXPECT_TRUE(qomwRecordingDialog::gAsked.empty());
}

// The service glass and the status glass hear the window first, then
// this glass, which swallows "cmd_undo"; the window's record changes
// reach the glasses after it too.
TEST_F(qomWindowTest, TheServiceAndStatusGlassesComeFirst)
{
	std::vector<std::string> log;
	auto* service = new eLogGlass(fPurse, "service", log);
	auto* status = new eLogGlass(fPurse, "status", log);
	Open(service, status);
	// Whatever the glasses logged while the window opened is dropped, leaving the one command to
	// compare.
	log.clear();
	EXPECT_TRUE(fWindow->fSash->HandleCommand("cmd_undo"));
	EXPECT_EQ(log, (std::vector<std::string>{"service command cmd_undo", "status command cmd_undo"}));
	log.clear();
	EXPECT_FALSE(fWindow->fSash->HandleCommand("cmd_nobody_takes"));
	EXPECT_EQ(log, (std::vector<std::string>{"service command cmd_nobody_takes", "status command cmd_nobody_takes"}));
	fWindow.reset();  // the logging glasses go before their log
}

TEST_F(qomWindowTest, UndoIsSwallowedAndChangesNothing)
{
	Open();
	Document()->SetDirty(false);
	const int32_t assets = Document()->AssetManager()->AssetCount(0);
	// Sent once to the glass itself and once through the window's chain; both must report it as
	// taken, and Pump gives any posted change the chance to show.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_undo"));
	EXPECT_TRUE(fWindow->fSash->HandleCommand("cmd_undo"));
	Pump();
	EXPECT_FALSE(Document()->IsDirty());
	EXPECT_EQ(Document()->AssetManager()->AssetCount(0), assets);
}

TEST_F(qomWindowTest, ThreeImportedFilesBecomeShotsInNameOrderOnThePresentLayer)
{
	// The files are given as c, a, b, so shots made in the order of the panel's answer would fail
	// the name order expected below.
	for (const char* path : {"/m/c.mov", "/m/a.mov", "/m/b.mov"}) {
		fFiles->SetStreams(path, {bFakeStream{}});
		fFiles->SetDetails(path, {{kKeyVideoTracks, 1}});
	}
	Open();
	Document()->SetDirty(false);
	Command("cmd_import");
	FinishPanel(eFilePanelRecord::kOpen, {"/m/c.mov", "/m/a.mov", "/m/b.mov"});

	EXPECT_TRUE(Document()->IsDirty());
	zRecord criteria;
	// Limits the list to shots, leaving out assets of other media types.
	bCriterionAccessor(&criteria).SetMediaType(kMediaShot);
	bAssetList* shots = Document()->AssetManager()->NewFilledList(criteria);
	ASSERT_NE(shots, nullptr);
	std::vector<std::string> names;
	for (int32_t i = 0; i < shots->Count(); i++) {
		zRecord asset;
		Document()->AssetManager()->GetAsset(shots->AssetAt(i), &asset);
		names.push_back(asset.AsCString(kKeyName, ""));
		EXPECT_EQ(asset.AsInt32(kKeyCreatedForLayer, 0), kLayerNormal) << names.back();
	}
	// The list came from NewFilledList with a reference that the caller gives back.
	shots->Release();
	EXPECT_EQ(names, (std::vector<std::string>{"a.mov", "b.mov", "c.mov"}));
}

// The live layer buttons hide the layer on air and follow it; the window
// stays usable (the view lock is let go before the theater is written).
TEST_F(qomWindowTest, ALayerButtonHidesTheLiveLayer)
{
	Open();
	qoActions* actions = fSession->Actions();
	ASSERT_TRUE(actions->IsLayerVisible('undr', qoActions::kPlaceLive));
	// The user's change sets the box and names its command in one step; Pump then lets the window
	// act on it. Live and preview keep separate visibility, so the preview's layer must stay
	// shown.
	fWindow->UserSets("qom_live_layer_under", [](eView& view) {
		view.SetBool(kRukValue, false, kNotifyAlways);
		view.SetCString(kRukCommand, "cmd_qom_layer_vis", kNotifyAlways);
	});
	Pump();
	EXPECT_FALSE(actions->IsLayerVisible('undr', qoActions::kPlaceLive));
	EXPECT_TRUE(actions->IsLayerVisible('undr', qoActions::kPlacePreview));
	// The box follows the layer shown again from elsewhere.
	actions->SetLayerVisible('undr', true, qoActions::kPlaceLive);
	Pump();
	EXPECT_TRUE(fWindow->fSash->ViewFindByName("qom_live_layer_under")->AsBool(kRukValue, false));
}

}  // namespace
