/*
 * Tests the shot panel's glass against a real document session, with fakes standing in for the
 * application, the grid, the popup, the dialogs and the platform. The fixture builds a session
 * holding three normal and two text shots, parses a panel description into a test window and
 * embeds the glass there. Tests act as the operator by writing values into named views or sending
 * commands, then pump so that notifications arrive, and read the result from the document, the
 * session's actions, the views or the logs kept by the fakes. Work that leaves the window's thread
 * is awaited by draining the session's worker or pumping until a condition holds. Later tests also
 * check presenters over loopback connections to helper processes.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bAssetList.h"
#include "bDocumentFixture.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "cTestSupport.h"
#include "clTovar.h"
#include "eDialogOptions.h"
#include "eMenuRecord.h"
#include "eWindow.h"
#include "eRukVocabulary.h"
#include "eSashData.h"
#include "qoActions.h"
#include "qoAssetGridSource.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qoRemoteAddress.h"
#include "qoShotFactory.h"
#include "qoWorkerThread.h"
#include "qomShotGlass.h"
#include "qomShotGridSource.h"
#include "qomTestKit.h"
#include "roEventAccessor.h"
#include "zQuonStrings.h"

using namespace std::chrono_literals;

namespace {

// The application side: the shot editors asked for.
class EditorApp : public qoPrefsApp {
public:
	// Opens nothing: it notes the request and answers 0, so a test can tell an edit from a take by
	// the length of fEditors. The session and the record are ignored.
	int32_t OpenShotEditor(qoDocumentSession*, int32_t assetID, bool inspector, uint32_t layer,
		const zRecord*) override
	{
		fEditors.push_back({assetID, inspector, layer});
		return 0;
	}
	// Indexing the map adds a missing name as false, so a box that was not stored before reads as
	// unticked.
	bool GetDialogCheckbox(const char* name) override { return fBoxes[name]; }
	void SetDialogCheckbox(const char* name, bool checked) override { fBoxes[name] = checked; }
	struct Opened {
		int32_t asset;
		bool inspector;
		uint32_t layer;
	};
	std::vector<Opened> fEditors;
	std::map<std::string, bool> fBoxes;
};

// Stands in for the grid view, so that a test can find it by type and read its reload count.
eView* ShotGlassMakeFlow(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakeFlow(purse, description);
}
eView* ShotGlassMakePopup(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakePopup(purse, description);
}
// Serves text fields, buttons and labels alike: the tests only write and read values on them,
// which a plain view holds.
eView* ShotGlassMakePlain(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

// The names are the contract between panel and tests: the helpers look a view up by name and use
// the result without a null check, so a name dropped here crashes the tests that ask for it.
constexpr const char* kPanel =
	"<eView name=\"top\">"
	"<eGridFlow name=\"qom_gridflow\" drag_source=\"true\"/><eTextField name=\"main_filter_searchfield\"/>"
	"<ePopup name=\"main_filter_popup\"/><eStaticText name=\"main_filter_helparea\"/>"
	"<eButton name=\"main_filter_biggger\"/><eButton name=\"main_filter_smaller\"/>"
	"<eButton name=\"qom_layer_text\"/><eButton name=\"qom_layer_over\"/><eButton name=\"qom_layer_normal\"/>"
	"<eButton name=\"qom_layer_under\"/><eButton name=\"qom_layer_audio\"/><eButton name=\"qom_autolive\"/>"
	"<eButton name=\"qom_preview_layer_normal\"/><eButton name=\"qom_live_layer_normal\"/>"
	"<eButton name=\"qom_live_layer_text\"/><eButton name=\"qom_go\"/>"
	"<eStaticText name=\"qom_static_autolive\"/>"
	"<eSplitter name=\"qom_layer_split\" direction=\"v\" min_height=\"200\" min_width=\"200\">"
	"<eView name=\"qom_layer_panel\" min_height=\"20\"/><eView name=\"qom_layer_splitter_bar\" height=\"4\" toggle=\"true\" open_size=\"100\"/>"
	"<eView name=\"qom_shot_area\"/></eSplitter>"
	"</eView>";

// A session over the document library's fakes with three normal shots and
// two text shots, and the panel in a window of the test sash.
class qomShotGlassTest : public bDocumentFixture {
protected:
	// The order matters: the session needs the clocks, the glass needs the session, and the window
	// must exist before its sash can embed the glass.
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		fMolds.AddMold(new bFakeMold("rpc"));
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), NewDocument<qoDocument>(), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		fSession->AttachApplication(&fPurse, &fApp, nullptr, nullptr);
		// The watcher only counts. The lock lets it run on another thread than the test, which
		// reads the count through Takes().
		fSession->Actions()->SetTakeWatcher([this](const qoActions::TakeArgs&) {
			std::lock_guard<std::mutex> hold(fLock);
			fTakes++;
		});
		for (const char* name : {"n0", "n1", "n2"})
			fNormal.push_back(MakeShot(name, kLayerNormal));
		for (const char* name : {"t0", "t1"})
			fText.push_back(MakeShot(name, kLayerText));
		// The view classes are registered before the window is made, because the window builds its
		// views from kPanel with this same ePhoenix.
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eGridFlow", ShotGlassMakeFlow);
		fPhoenix.RegisterView("ePopup", ShotGlassMakePopup);
		for (const char* tag : {"eTextField", "eButton", "eStaticText"})
			fPhoenix.RegisterView(tag, ShotGlassMakePlain);
		fWindow = std::make_unique<qomTestWindow>(fPurse, fPhoenix, kPanel);
		// The last argument false makes this a layer window; the test of the main window's label
		// passes true.
		fGlass = new qomShotGlass(fPurse, fSession.get(), false);
		fWindow->fSash->EmbedGlass(fGlass);
		Pump();
	}
	void TearDown() override
	{
		// Taken down in the reverse order of use: the window goes first with the glass, which was
		// given a bare pointer to the session, and the session goes before the clocks it was given
		// in the same way.
		fWindow.reset();
		fSession.reset();
		fClocks.reset();
		bDocumentFixture::TearDown();
	}

	qoDocument* Document() { return fSession->Document(); }
	// Returns the asset's ID, not the shot's; the shot's ID can be read from the asset under
	// kKeyShotID. The checks are EXPECTs, so a failure is reported and the helper still returns.
	int32_t MakeShot(const char* name, int32_t kind)
	{
		int32_t shot = 0;
		int32_t asset = 0;
		EXPECT_EQ(qoShotFactory::NewShot(Document()->AssetManager(), Document()->LiveModel(), &shot, &asset, kind,
					  false, false),
			0);
		Document()->AssetManager()->SetAssetName(asset, name);
		return asset;
	}
	// Hides the fixture's Pump and runs the window's first. It needs a live fWindow; a test that
	// has closed the window must call bDocumentFixture::Pump itself.
	void Pump()
	{
		fWindow->Pump();
		bDocumentFixture::Pump();
	}
	// The grid's selection moved by the user to the row.
	void Click(int32_t row)
	{
		// Select_Row adds to the selection, so the old one is cleared first. The source is changed
		// before the view is notified, so the glass finds the new row when it looks. The value
		// written is 1 on every click, hence kNotifyAlways.
		fGlass->GridSource()->Select_DeselectAll();
		fGlass->GridSource()->Select_Row(row, true);
		fWindow->UserSets("qom_gridflow", [](eView& grid) { grid.SetInt32(kRukSelectionChanged, 1, kNotifyAlways); });
	}
	void DoubleClick()
	{
		fWindow->UserSets("qom_gridflow", [](eView& grid) { grid.SetInt32(kRukDoubleClick, 1, kNotifyAlways); });
	}
	// Gives the delay last written to the sash's record, or 0 if the record or the value is
	// missing. The record is read only while the table's read lock is held.
	int32_t OneShotAsked()
	{
		fWindow->fSashData.Table().LockRead();
		const zRecord* record = fWindow->fSashData.Table().GetRecord(fWindow->fSashID);
		const int32_t ms = record != nullptr ? record->AsInt32(kSashOneShot, 0) : 0;
		fWindow->fSashData.Table().UnlockRead();
		return ms;
	}
	// -1 means that SelectedShot reported no shot, which keeps that case apart from any asset a
	// test expects.
	int32_t Selected()
	{
		int32_t asset = 0;
		return fGlass->SelectedShot(&asset) == 0 ? asset : -1;
	}
	// The preview slot names a shot while the tests speak of assets, so the normal assets are
	// searched for the one holding that shot's ID. An empty slot, or a shot that is not among
	// fNormal, gives 0.
	int32_t PreviewShotAsset(uint32_t code)
	{
		roEventAccessor slot;
		fSession->Actions()->GetLayerShot(&slot, code, qoActions::kPlacePreview);
		for (int32_t asset : fNormal) {
			zRecord record;
			Document()->AssetManager()->GetAsset(asset, &record);
			// The slot is checked for zero as well, because an asset without a shot ID also reads
			// as 0 and would match an empty slot.
			if (slot.GetRecordID() != 0 && record.AsInt32(kKeyShotID, 0) == slot.GetRecordID())
				return asset;
		}
		return 0;
	}
	int32_t Takes()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fTakes;
	}
	// Pumps both handlers until the condition holds or 10 s pass.
	bool PumpUntil(const std::function<bool()>& condition)
	{
		// A steady clock keeps the limit at ten seconds even if the system time is changed
		// meanwhile.
		const auto deadline = std::chrono::steady_clock::now() + 10s;
		// The condition is tested before the first pump, so one that already holds returns at
		// once. The short sleep leaves other threads room to finish their work.
		while (!condition()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			Pump();
			std::this_thread::sleep_for(2ms);
		}
		return true;
	}
	// Posts a marker to the worker and waits for it to run. Work posted earlier is then done, so a
	// test that finds no take afterwards knows that none was still queued.
	bool Drain()
	{
		std::promise<void> done;
		fSession->WorkerThread()->Post(
			[](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); }, &done,
			nullptr, false);
		return done.get_future().wait_for(10s) == std::future_status::ready;
	}

	// Answers the dialog started last as the user does.
	void Answer(int32_t button, const std::string& text, uint32_t question = 'nRPC', bool checked = false)
	{
		int32_t id = 0;
		// The log is read to its end and the last match wins. A line "start 12" gives the ID 12,
		// since the number begins after the six characters of "start ".
		for (const std::string& line : fDialogLog)
			if (line.rfind("start ", 0) == 0)
				id = std::stoi(line.substr(6));
		// An ASSERT in a helper leaves only the helper; the calling test goes on after the failure
		// is reported.
		ASSERT_NE(id, 0) << "no dialog was asked";
		// The record is handed over with PostNotification and not touched or deleted here
		// afterwards.
		auto* answer = new zRecord;
		answer->SetUInt32(kVarWhat, 'DlgW');
		answer->SetInt32(kRukDialogId, id);
		// Names the question being answered: 'nRPC' for the presenter's address, 'aliv' for the
		// auto-live notice and 'blnk' for the blank shot notice.
		answer->SetInt32(kRukDialogWhat, int32_t(question));
		answer->SetInt32(kRukButton, button);
		answer->SetBool(kRukChecked, checked);
		answer->SetCString(kRukText, text.c_str());
		EXPECT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), answer), 0);
		Pump();
	}
	// Counts all dialogs started since the test began, not those still open. A test that runs
	// several cases therefore compares with an earlier count.
	int32_t Asked()
	{
		int32_t count = 0;
		for (const std::string& line : fDialogLog)
			count += line.rfind("start ", 0) == 0 ? 1 : 0;
		return count;
	}

	bool ViewValue(const char* name) { return fWindow->fSash->ViewFindByName(name)->AsBool(kRukValue, false); }
	std::string ViewText(const char* name, zVarID id)
	{
		return fWindow->fSash->ViewFindByName(name)->AsCString(id, "");
	}

	qomRecordingHooks fHooks;
	EditorApp fApp;
	ePurse fPurse;
	ePhoenix fPhoenix;
	// Must stay above fPlatform, which is built from it: members are constructed in the order of
	// declaration and destroyed in reverse.
	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fPlatform{fDialogLog};
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	// Asset IDs in the order of making, which is also the order of the grid's rows here:
	// fNormal[1] is row 1 on the normal layer.
	std::vector<int32_t> fNormal;
	std::vector<int32_t> fText;
	std::unique_ptr<qomTestWindow> fWindow;
	qomShotGlass* fGlass = nullptr;  // the sash's
	// Guards fTakes.
	std::mutex fLock;
	int32_t fTakes = 0;
};

TEST_F(qomShotGlassTest, AClickCuesAtOnceAndTakesWhenTheDelayEnds)
{
	Document()->SetAutoLive(true);
	// With auto-live on, one click does two things: it cues the shot in the preview right away and
	// asks for a timer that will take it later.
	Click(1);
	EXPECT_EQ(Document()->LayerSelection('norm', 0), fNormal[1]);
	EXPECT_EQ(PreviewShotAsset('norm'), fNormal[1]) << "cued at once";
	EXPECT_EQ(OneShotAsked(), qomShotGlass::kTakeDelayMs);
	// Without draining first, a take that was posted too early could still be waiting in the
	// worker and the zero below would prove nothing.
	ASSERT_TRUE(Drain());
	EXPECT_EQ(Takes(), 0) << "nothing goes live before the delay";
	// The timer is fired by hand, so the test does not wait for the real delay. The take then
	// passes through other threads, so its arrival is awaited rather than checked at once.
	fGlass->OneShot_Fire();
	EXPECT_TRUE(PumpUntil([this] { return Takes() == 1; }));
	EXPECT_TRUE(fApp.fEditors.empty());
}

TEST_F(qomShotGlassTest, ADoubleClickWithinTheDelayEditsInsteadOfTaking)
{
	Document()->SetAutoLive(true);
	Click(2);
	DoubleClick();
	// Fires the timer even though the double click came first: the glass must have dropped the
	// pending take, not merely rely on the timer being stopped.
	fGlass->OneShot_Fire();
	ASSERT_TRUE(Drain());
	Pump();
	EXPECT_EQ(Takes(), 0);
	ASSERT_EQ(fApp.fEditors.size(), 1u);
	EXPECT_EQ(fApp.fEditors[0].asset, fNormal[2]);
	EXPECT_FALSE(fApp.fEditors[0].inspector);
	EXPECT_EQ(fApp.fEditors[0].layer, uint32_t('norm'));

	Document()->SetAutoLive(false);
	// The sash's record keeps the delay written by the earlier click, so it is cleared here;
	// otherwise the check below would read the old value.
	fWindow->fSashData.SetOneShotTimer(fWindow->fSashID, 0);
	Click(0);
	EXPECT_EQ(OneShotAsked(), 0) << "without auto-live no take is armed";
}

TEST_F(qomShotGlassTest, ADoubleClickEditsInEveryDocumentButTheBasicServiceOne)
{
	const struct {
		uint32_t type;
		bool edits;
	} cases[] = {{0, true}, {qoDocument::kTypeServicePro, true}, {qoDocument::kTypeService, false}};
	for (const auto& c : cases) {
		Document()->SetDocumentType(c.type);
		// Each case starts from an empty list, so the count below belongs to this document type
		// alone.
		fApp.fEditors.clear();
		Click(1);
		DoubleClick();
		Pump();
		EXPECT_EQ(fApp.fEditors.size(), c.edits ? 1u : 0u) << std::hex << c.type;
	}
}

TEST_F(qomShotGlassTest, NextAndPreviousWrap)
{
	// With three rows the expected ones fit (from + step + 3) % 3. Next on row 2 gives 6 % 3 = 0
	// and previous on row 0 gives 2 % 3 = 2. No selection counts as -1, so next gives 0 and
	// previous gives 1, not the last row.
	const struct {
		const char* name;
		int32_t from;  // -1: no selection
		const char* command;
		int32_t to;
	} kCases[] = {
		{"next on the last", 2, "cmd_next_shot", 0},
		{"previous on the first", 0, "cmd_prev_shot", 2},
		{"next in the middle", 1, "cmd_next_shot", 2},
		{"next without selection", -1, "cmd_next_shot", 0},
		{"previous without selection", -1, "cmd_prev_shot", 1},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		fGlass->GridSource()->Select_DeselectAll();
		if (c.from >= 0)
			fGlass->GridSource()->Select_Row(c.from, true);
		EXPECT_TRUE(fGlass->HandleCommand(c.command));
		// The command must move both the grid's own selection and the one the document keeps for
		// the layer.
		EXPECT_EQ(Selected(), fNormal[size_t(c.to)]);
		EXPECT_EQ(Document()->LayerSelection('norm', 0), fNormal[size_t(c.to)]);
	}
	// The end of the command is the name of the shot to select.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_shot_select_option_n1"));
	EXPECT_EQ(Selected(), fNormal[1]);
	// No shot is called "N". The command still counts as handled and the selection stays on n1.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_shot_select_function_N"));
	EXPECT_EQ(Selected(), fNormal[1]) << "names match by case";
}

TEST_F(qomShotGlassTest, ALayerSwitchRestoresEachLayersCriteriaAndSelection)
{
	EXPECT_EQ(fGlass->GetShotList()->Count(), 3) << "the normal layer's shots";
	// Leaves the normal layer on its last row, which differs from the first row that a layer
	// without a kept selection would show on return.
	Click(2);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_go_text_layer"));
	EXPECT_EQ(fGlass->GridLayerCode(), uint32_t('text'));
	EXPECT_EQ(fGlass->GetShotList()->Count(), 2);
	EXPECT_EQ(Selected(), fText[0]) << "no kept selection: the first row";
	Click(1);
	// Goes back by a click on the button instead of a command, so both ways of switching are
	// covered.
	fWindow->UserSets("qom_layer_normal", [](eView& button) { button.Set4CCCC(kRukPartClick, 'titl', kNotifyAlways); });
	EXPECT_EQ(fGlass->GridLayerCode(), uint32_t('norm'));
	EXPECT_EQ(fGlass->GetShotList()->Count(), 3);
	EXPECT_EQ(Selected(), fNormal[2]);
	EXPECT_TRUE(fWindow->fSash->ViewFindByName("qom_layer_normal")->AsBool(kRukSelected, false));
	// The defaults are the opposite of what is expected, so a button whose selected state was not
	// written fails the check.
	EXPECT_FALSE(fWindow->fSash->ViewFindByName("qom_layer_text")->AsBool(kRukSelected, true));
	EXPECT_TRUE(fGlass->HandleCommand("cmd_go_text_layer"));
	// Row 1 was clicked on the text layer before leaving it, so it returns in place of the first
	// row.
	EXPECT_EQ(Selected(), fText[1]);
}

TEST_F(qomShotGlassTest, TheMenuAndCommandsNeedASelectionWhereTheyActOnOne)
{
	fGlass->GridSource()->Select_DeselectAll();
	EXPECT_FALSE(fGlass->HandleCommand("cmd_shot_rename"));
	EXPECT_FALSE(fGlass->HandleCommand("cmd_shot_duplicate"));
	// Unlike rename and duplicate, delete answers true without a selection. The count of 5, three
	// normal and two text shots, shows that it removed nothing.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_shot_delete"));
	EXPECT_EQ(Document()->LiveModel()->ShotCount(), 5);
	fGlass->GridSource()->Select_Row(0, true);
	// Cleared so that the dirty flag checked below can only come from the move.
	Document()->SetDirty(false);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_shot_move_text"));
	zRecord moved;
	Document()->AssetManager()->GetAsset(fNormal[0], &moved);
	EXPECT_EQ(moved.AsInt32(kKeyCreatedForLayer, 0), kLayerText);
	EXPECT_TRUE(Document()->IsDirty()) << "the shot's layer is saved in the document";
	EXPECT_FALSE(fGlass->HandleCommand("cmd_unknown"));
}

// A visibility view's command hides the layer's preview; the theater is
// changed after the view lock is let go.
TEST_F(qomShotGlassTest, AVisibilityViewHidesItsLayer)
{
	// Puts a shot in the preview, so that there is a visible layer to hide.
	Click(0);
	ASSERT_TRUE(fSession->Actions()->IsLayerVisible('norm', qoActions::kPlacePreview));
	// The button is named for another layer, which shows that the command takes its target from
	// the view's "layer" value: 3 reaches 'norm'. The command is written last, so layer and value
	// are in place when it is acted on.
	fWindow->UserSets("qom_layer_under", [](eView& view) {
		view.SetInt32("layer", 3, kNotifyAlways);
		view.SetBool(kRukValue, false, kNotifyAlways);
		view.SetCString(kRukCommand, "cmd_qom_layer_vis", kNotifyAlways);
	});
	EXPECT_FALSE(fSession->Actions()->IsLayerVisible('norm', qoActions::kPlacePreview));
}

// The visibility views follow the theater's 'rvis' of their own program
// and layer; their tips name the shot on that layer.
TEST_F(qomShotGlassTest, VisibilityViewsFollowTheirLayerAndNameItsShot)
{
	Document()->SetAutoLive(false);
	Click(0);
	Pump();
	EXPECT_TRUE(ViewValue("qom_preview_layer_normal"));
	// Changes the theater directly, not through a view, so the views can only learn of it through
	// the notifications that Pump delivers.
	fSession->Actions()->SetLayerVisible('norm', false, qoActions::kPlacePreview);
	Pump();
	EXPECT_FALSE(ViewValue("qom_preview_layer_normal"));
	EXPECT_FALSE(ViewValue("qom_layer_normal")) << "the layer button shows the preview too";
	EXPECT_TRUE(ViewValue("qom_live_layer_normal")) << "nothing hidden on air";
	EXPECT_TRUE(ViewValue("qom_layer_text"));
	fWindow->UserSets("qom_layer_normal", [](eView& view) {
		view.SetInt32("layer", 3, kNotifyAlways);
		view.SetBool(kRukValue, true, kNotifyAlways);
		view.SetCString(kRukCommand, "cmd_qom_layer_vis", kNotifyAlways);
	});
	EXPECT_TRUE(fSession->Actions()->IsLayerVisible('norm', qoActions::kPlacePreview));
	EXPECT_TRUE(ViewValue("qom_preview_layer_normal")) << "shown again, though no note tells of it";

	// Auto-live is off and nothing was taken, so n0 is only in the preview and the live views say
	// that their layer is empty. The grid shows no layer's visibility, so it answers false and
	// leaves the text empty.
	const struct {
		const char* view;
		bool answers;
		const char* text;
	} kTips[] = {
		{"qom_preview_layer_normal", true, "n0"},
		{"qom_layer_normal", true, "n0"},
		{"qom_live_layer_normal", true, "tip_nothing_on_layer"},
		{"qom_live_layer_text", true, "tip_nothing_on_layer"},
		{"qom_gridflow", false, ""},
	};
	for (const auto& c : kTips) {
		SCOPED_TRACE(c.view);
		zString text;
		zRect rect;
		zPoint point;
		EXPECT_EQ(fGlass->TooltipForView(*fWindow->fSash->ViewFindByName(c.view), text, rect, point), c.answers);
		EXPECT_STREQ(text.String(), c.text);
	}
}

// The box, the tips and the label follow the document's auto-live record,
// whoever changes it. Turning it off tells once, until the operator
// asks not to be told again.
TEST_F(qomShotGlassTest, AutoLiveShowsItsStateAndTellsOnceWhenTurnedOff)
{
	Document()->SetAutoLive(true);
	Pump();
	EXPECT_TRUE(ViewValue("qom_autolive"));
	EXPECT_EQ(ViewText("qom_go", kRukTip), "tip_go_autolive_on");
	EXPECT_EQ(ViewText("qom_autolive", kTovarTitle), "autolive_checkbox_title_live");
	EXPECT_FALSE(fWindow->fSash->ViewFindByName("qom_static_autolive")->AsBool(kRukVisible, true))
		<< "a layer window has no label";

	Document()->SetAutoLive(false);
	Pump();
	EXPECT_FALSE(ViewValue("qom_autolive"));
	EXPECT_EQ(ViewText("qom_autolive", kRukTip), "tip_autolive_off");
	EXPECT_EQ(Asked(), 0) << "only the operator's own click tells";

	// The new value is written silently and only the click count notifies, so the glass hears of
	// one click and finds the box already in its new state.
	const auto click = [this](bool on) {
		fWindow->UserSets("qom_autolive", [on](eView& box) {
			box.SetBool(kRukValue, on, kNotifyNever);
			box.SetInt32(kRukClicks, 1, kNotifyAlways);
		});
	};
	click(true);
	EXPECT_TRUE(Document()->IsAutoLive());
	EXPECT_EQ(Asked(), 0);
	click(false);
	EXPECT_FALSE(Document()->IsAutoLive());
	EXPECT_EQ(Asked(), 1);
	// Dismisses the notice without ticking its box, so the next turning off has to ask once more.
	Answer(eDialogOptions::kButtonFirst, "", 'aliv', false);
	click(true);
	click(false);
	EXPECT_EQ(Asked(), 2) << "told again: the box was not ticked";
	Answer(eDialogOptions::kButtonFirst, "", 'aliv', true);
	// The choice is stored with the application under this name, and that is what keeps the count
	// at 2 after the last click.
	EXPECT_TRUE(fApp.fBoxes["autolive_info"]);
	click(true);
	click(false);
	EXPECT_EQ(Asked(), 2);
}

// The blank shot cannot be edited; the notice goes once the operator
// ticks "do not tell again".
TEST_F(qomShotGlassTest, TheBlankShotNoticeStopsWhenToldNotToTell)
{
	zRecord blank;
	blank.SetBool(kKeyBlankShot, true);
	ASSERT_EQ(Document()->AssetManager()->UpdateAsset(fNormal[0], blank), 0);
	// Gives the row of the asset, so a negative answer would mean that the blank shot is not in
	// the grid.
	ASSERT_GE(fGlass->GridSource()->SelectAssetId(fNormal[0]), 0);
	// The command counts as handled although no editor opens; the operator gets a notice instead.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_shot_edit"));
	EXPECT_EQ(Asked(), 1);
	Answer(eDialogOptions::kButtonFirst, "", 'blnk', true);
	EXPECT_TRUE(fApp.fBoxes["blankshot_info"]);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_shot_edit"));
	EXPECT_EQ(Asked(), 1);
	EXPECT_TRUE(fApp.fEditors.empty());
}

// The main window's label says where a picked shot goes.
TEST_F(qomShotGlassTest, TheMainWindowsLabelFollowsAutoLive)
{
	// The old window goes first and takes its glass along, so fGlass must not be used until it is
	// set again below.
	fWindow.reset();
	fWindow = std::make_unique<qomTestWindow>(fPurse, fPhoenix, kPanel);
	fGlass = new qomShotGlass(fPurse, fSession.get(), true);
	fWindow->fSash->EmbedGlass(fGlass);
	// Both states are tried on the same window, so the label has to change and not just start out
	// right.
	for (bool on : {true, false}) {
		SCOPED_TRACE(on);
		Document()->SetAutoLive(on);
		Pump();
		EXPECT_EQ(ViewText("qom_static_autolive", kTovarTitle),
			on ? "autolive_static_title_live" : "autolive_static_title_preview");
		EXPECT_TRUE(fWindow->fSash->ViewFindByName("qom_static_autolive")->AsBool(kRukVisible, true));
		EXPECT_EQ(ViewText("qom_go", kRukTip), on ? "tip_go_autolive_on" : "tip_go_autolive_off");
	}
}

// Another window's pick on the same layer shows in this grid; the layer
// panel opens and closes by command, menu and saved window state.
TEST_F(qomShotGlassTest, TheGridFollowsTheLayersKeptSelectionAndThePanelToggles)
{
	Click(0);
	// Written straight to the document, as another window would do it. This grid is not touched
	// and has to follow by notification.
	Document()->SetLayerSelection('norm', fNormal[2]);
	Pump();
	EXPECT_EQ(Selected(), fNormal[2]);

	// Builds the menu item anew on each call, so the check mark shows the panel's present state.
	const auto menuChecked = [this] {
		zRecord item;
		fGlass->Menu_RebuildItem(item, "menu_view", "cmd_toggle_shot_layers");
		return item.AsBool(kRukChecked, false);
	};
	const auto saved = [this] {
		zRecord info;
		fGlass->GetWindowInformation(info);
		return info.AsBool("layer_panel_open", false);
	};
	// The frame is written under the sash's write lock, before the panel is first closed, so that
	// opening and closing take place in a view with a known size.
	fWindow->fSash->LockWrite();
	fWindow->fSash->RootView()->SetFrame(zRect(0, 0, 399, 399));
	fWindow->fSash->UnlockWrite();
	// Starts from a known state: the toggles below only mean something once the panel is surely
	// closed.
	fGlass->ShowLayerPanel(false);
	EXPECT_FALSE(fGlass->IsLayerPanelOpen());
	EXPECT_FALSE(menuChecked());
	EXPECT_FALSE(saved());
	EXPECT_TRUE(fGlass->HandleCommand("cmd_toggle_shot_layers"));
	EXPECT_TRUE(fGlass->IsLayerPanelOpen());
	EXPECT_TRUE(menuChecked());
	EXPECT_TRUE(saved());
	EXPECT_TRUE(fGlass->HandleCommand("cmd_toggle_shot_layers"));
	EXPECT_FALSE(fGlass->IsLayerPanelOpen());
	zRecord info;
	// The same key that GetWindowInformation writes, so a saved state can be fed back to open the
	// panel again.
	info.SetBool("layer_panel_open", true);
	fGlass->SetWindowInformation(info);
	EXPECT_TRUE(fGlass->IsLayerPanelOpen());
}

// A document's window record is outside input: its icon scale becomes
// icon sizes in pixels, so it is held to what the window offers.
TEST_F(qomShotGlassTest, AnIconScaleFromADocumentIsHeldToTheWindowsRange)
{
	// Values beyond an end go to that end, infinity included. A NaN compares false with both
	// limits and would slip through a plain range check, so it must become the default. 0.85 lies
	// within the range and is kept.
	const struct {
		const char* text;
		float scale;
	} kCases[] = {{"nan", qoAssetGridSource::kDefaultIconScale}, {"-nan", qoAssetGridSource::kDefaultIconScale},
		{"1e30", qoAssetGridSource::kLargestIconScale}, {"inf", qoAssetGridSource::kLargestIconScale},
		{"-1", qoAssetGridSource::kSmallestIconScale}, {"-1e30", qoAssetGridSource::kSmallestIconScale},
		{"0", qoAssetGridSource::kSmallestIconScale}, {"0.85", 0.85f}};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.text);
		zRecord info;
		info.SetCString("asset_icon_scale", c.text);
		fGlass->SetWindowInformation(info);
		zRecord saved;
		fGlass->GetWindowInformation(saved);
		// The default of -1 is not among the expected scales, so a scale that was not saved at all
		// fails too.
		EXPECT_FLOAT_EQ(saved.AsFloat("asset_icon_scale", -1.0f), c.scale);
	}
}

// The grid draws its icons as the performance preferences say.
TEST_F(qomShotGlassTest, IconFlagsFollowThePreferences)
{
	auto* flow = fWindow->Find<qomFakeFlow>("qom_gridflow");
	ASSERT_NE(flow, nullptr);
	// Shadows set the bit 1 and interpolation the bit 2, so both together give 3.
	const struct {
		bool shadows;
		bool interpolate;
		uint32_t flags;
	} kCases[] = {{false, false, 0u}, {true, false, 1u}, {false, true, 2u}, {true, true, 3u}};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.flags);
		zRecord record;
		// The accessors write into the record below them, which is then handed to the glass as the
		// changed preferences.
		bPrefs prefs(record);
		bPrefsSection performance;
		prefs.Performance(performance);
		performance.SetDropShadows(c.shadows);
		performance.SetInterpolateIcons(c.interpolate);
		const int32_t reloads = flow->fReloads;
		fGlass->Prefs_Changed(record);
		EXPECT_EQ(fGlass->GridSource()->Options() & 3u, c.flags);
		// The grid must reload for each set of preferences, the one with both switches off
		// included.
		EXPECT_GT(flow->fReloads, reloads);
	}
}

// A port that refuses: bound, never listening.
class ClosedPort {
public:
	ClosedPort()
	{
		// Close-on-exec keeps helper processes started later from inheriting the socket and
		// holding the port after this object is gone.
		fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		// The port stays 0 from the initialization, which asks the system for a free one;
		// getsockname then tells which it chose. The address is loopback, so nothing outside the
		// machine can reach it.
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		EXPECT_EQ(::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
		EXPECT_EQ(::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length), 0);
		fPort = std::to_string(ntohs(address.sin_port));
	}
	// The socket stays open until here, so no other program can be given the port while a test
	// counts on it to refuse.
	~ClosedPort() { ::close(fSocket); }
	std::string fPort;

private:
	int fSocket = -1;
};

// The presenter is checked on a thread of its own: the answer returns to
// the window. A presenter that answers becomes a source and a shot; a
// fault, a closed port or one slower than the time-out asks again.
TEST_F(qomShotGlassTest, AnEnteredPresenterIsCheckedWithoutHoldingTheWindow)
{
	// Each helper process prints its port as its first line, which the cases below use to build
	// the typed address.
	cTestPeer ok("python3 \"$DATA/presenter_rpc.py\" ok");
	cTestPeer fault("python3 \"$DATA/presenter_rpc.py\" fault");
	cTestPeer slow("python3 \"$DATA/presenter_rpc.py\" slow");
	ASSERT_TRUE(ok.IsRunning());
	ASSERT_TRUE(fault.IsRunning());
	ASSERT_TRUE(slow.IsRunning());
	ClosedPort closed;
	// The presenter that answers comes last, so its address is already known to the document when
	// it is entered again after the loop. Its capital scheme and closing slash also test that the
	// address is normalized.
	const struct {
		const char* name;
		std::string typed;
		bool added;
		bool slow;
	} kCases[] = {
		{"a fault", "127.0.0.1:" + fault.FirstLine(), false, false},
		{"a closed port", "127.0.0.1:" + closed.fPort, false, false},
		{"slower than the time-out", "127.0.0.1:" + slow.FirstLine(), false, true},
		{"a presenter", "HTTP://127.0.0.1:" + ok.FirstLine() + "/", true, false},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		const int32_t shots = Document()->LiveModel()->ShotCount();
		EXPECT_TRUE(fGlass->HandleCommand("cmd_new_loxeran"));
		// Counted after the command has opened its dialog, so a further one can only be the
		// question asked again.
		const int32_t asked = Asked();
		Answer(eDialogOptions::kButtonFirst, c.typed);
		// A quick answer may arrive within the same pump; a slow one cannot.
		if (c.slow) {
			EXPECT_TRUE(fGlass->Probing()) << "the answer comes later; the window goes on";
		}
		ASSERT_TRUE(PumpUntil([this] { return !fGlass->Probing(); }));
		zString address;
		// The document stores the normalized address, so the lookup needs that form and not the
		// typed one.
		ASSERT_EQ(qoNormalizeRemoteAddress(c.typed.c_str(), address), 0);
		EXPECT_EQ(Document()->AssetManager()->FindByUrl(address.String()) != 0, c.added);
		EXPECT_EQ(Document()->LiveModel()->ShotCount(), shots + (c.added ? 1 : 0));
		EXPECT_EQ(Asked(), asked + (c.added ? 0 : 1)) << "a failed check asks again";
		// Ends the repeated question with the second button, so the next case starts with a dialog
		// of its own.
		if (!c.added)
			Answer(eDialogOptions::kButtonSecond, "");
	}
	// The same address again adds nothing and checks nothing.
	const int32_t shots = Document()->LiveModel()->ShotCount();
	EXPECT_TRUE(fGlass->HandleCommand("cmd_new_loxeran"));
	// Typed without scheme or slash, yet it normalizes to the address added above, so the document
	// already has it and no check is started.
	Answer(eDialogOptions::kButtonFirst, "127.0.0.1:" + ok.FirstLine());
	EXPECT_FALSE(fGlass->Probing());
	EXPECT_EQ(Document()->LiveModel()->ShotCount(), shots);
}

// A panel closed while its check runs hears nothing and frees all.
TEST_F(qomShotGlassTest, AClosedPanelIgnoresALateAnswer)
{
	cTestPeer slow("python3 \"$DATA/presenter_rpc.py\" slow");
	ASSERT_TRUE(slow.IsRunning());
	// Calls the handler directly, as if the dialog had been answered, so no dialog has to be
	// opened first.
	fGlass->WindowModalRequest_Response('nRPC', eDialogOptions::kButtonFirst,
		("127.0.0.1:" + slow.FirstLine()).c_str());
	ASSERT_TRUE(fGlass->Probing());
	// Destroys the glass while its check is still running; the check's answer must then find
	// nobody to act on it.
	fWindow.reset();
	// Only the fixture's own pump may run here, because this class's Pump would use the window
	// that is gone.
	bDocumentFixture::Pump();
	EXPECT_EQ(Document()->AssetManager()->FindByUrl(("http://127.0.0.1:" + slow.FirstLine()).c_str()), 0);
}

}  // namespace
