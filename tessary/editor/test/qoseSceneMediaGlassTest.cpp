// The media and scene panels inside the shot editor window: picks become
// channel sources, scenes prepare channels A to C, the channel notice, the
// remove buttons, filters per tab and icon scales kept over a reopen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "eDialog.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashTestKit.h"
#include "eWindow.h"
#include "eView.h"
#include "qoAppInterface.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoseMediaGlass.h"
#include "qoseSceneGlass.h"
#include "qoseWindowGlass.h"
#include "qoseWindowKit.h"
#include "roPlatform.h"
#include "roTheater.h"
#include "zRecord.h"
#include "zUndo.h"

namespace {

// Drives the media and scene panels of an open editor window as an operator would, and checks the
// result in the document. A test first opens the window on a layer, then selects an asset in a
// grid and reports the selection through the grid's view; the panel answers by writing to the
// shot's channels, which the fixture reads back under the theater's lock. Dialogs are not shown:
// their starts land in a text log, and the tests hand the answers straight to the sash. The fake
// application stands behind them and remembers the ticked box.
constexpr uint32_t kDialogAnswer = 'DlgW';  // what the sash's dialogs answer with

// The application as far as the panels ask it: the dialog check boxes.
class qoseFakeApp : public qoAppInterface {
public:
	bool AnyOutputsRunning() override { return false; }
	void OpenStartupMedia() override {}
	void OpenTutorial() override {}
	int32_t OpenMainWindow(qoDocumentSession*) override { return -1; }
	int32_t OpenShotEditor(qoDocumentSession*, int32_t, bool, uint32_t, const zRecord*) override { return -1; }
	int32_t OpenLayerWindow(qoDocumentSession*, uint32_t, const zRecord*) override { return -1; }
	int32_t OpenCameraAliasSelector(qoDocumentSession*) override { return -1; }
	int32_t OpenMediaAliasSelector(qoDocumentSession*) override { return -1; }
	int32_t SaveDocumentAs(qoDocumentSession*, const char*) override { return -1; }
	void SetWindowAsDirty(int32_t, bool) override {}
	void SetLiveWindowResizing(bool) override {}
	int32_t OpenOutputWindow(qoDocumentSession*, uint32_t, uint32_t) override { return -1; }
	int32_t OpenEncoderDetails(const char*) override { return -1; }
	void AddMainThreadObserver(zObserver*) override {}
	void RemoveMainThreadObserver(zObserver*) override {}
	// The fake holds one name at a time: ticking another box replaces it, and unticking clears it
	// whichever name is passed. That suffices for a test that deals with a single box.
	bool GetDialogCheckbox(const char* name) override { return fChecked == name; }
	void SetDialogCheckbox(const char* name, bool checked) override { fChecked = checked ? name : ""; }
	void SaveSessionWindows(qoDocumentSession*, int32_t) override {}
	void DocumentMoved(qoDocumentSession*) override {}
	int32_t OpenTransitionWindow(qoDocumentSession*, qoTickerSet*, int32_t, const zRecord*) override { return -1; }
	bool IsServiceEdition() override { return false; }
	void GetPresenterQuality(int32_t*, int32_t*) override {}

	std::string fChecked;
};

class qoseSceneMediaTest : public qoseWindowFixture {
protected:
	// Each window test calls this first, as the layer to open on differs between them. The
	// application is attached before the panels are used, because the channel notice asks it
	// whether its box was ticked.
	void OpenOn(uint32_t openingLayer)
	{
		Open(roPlatform::kVideoGroupMemory, false, openingLayer);
		fSession->AttachApplication(&fPurse, &fApp, nullptr, nullptr);
		fScene = dynamic_cast<qoseSceneGlass*>(fGlass->Panel(qosePanel::kScene));
		fMedia = dynamic_cast<qoseMediaGlass*>(fGlass->Panel(qosePanel::kMedia));
		ASSERT_NE(fScene, nullptr);
		ASSERT_NE(fMedia, nullptr);
	}
	bAssetManager* Assets() { return fSession->Document()->AssetManager(); }
	roTheater* Theater() { return fSession->Document()->Theater(); }
	int32_t NewFile(const char* path)
	{
		zRecord description;
		description.SetCString(kKeyType, "file");
		description.SetCString(kKeyUrl, path);
		int32_t id = 0;
		// An ASSERT cannot be used in a function that returns a value, so a failure is recorded
		// here and the test goes on with whatever id holds.
		EXPECT_EQ(Assets()->AddAsset(description, &id, nullptr, false), 0);
		return id;
	}
	void MainLayer(bLayerAccessor* layer)
	{
		bShotAccessor shot;
		AttachShot(&shot, fShotEvent);
		EXPECT_EQ(shot.find_layer(layer, kLayerOverlay, true), 0);
	}
	// Channel n of the main layer: whether it exists, its source, hidden.
	struct Channel {
		bool exists = false;
		int32_t source = 0;
		bool hidden = false;
	};
	// Looks the channel up without creating it and copies its values while the lock is held, so
	// that callers can compare them freely. A missing channel reads as source 0 and not hidden,
	// the same as an empty visible one; exists tells them apart.
	Channel ChannelOf(int32_t n)
	{
		bLayerAccessor layer;
		MainLayer(&layer);
		bChannelAccessor channel;
		Channel c;
		Theater()->LockRead();
		c.exists = layer.find_channel(&channel, n, false) == 0;
		if (c.exists) {
			c.source = channel.SourceAsset();
			c.hidden = channel.IsInvisible();
		}
		Theater()->UnlockRead();
		return c;
	}
	void MakeChannel(int32_t n, int32_t source)
	{
		bLayerAccessor layer;
		MainLayer(&layer);
		bChannelAccessor channel;
		Theater()->LockWrite();
		ASSERT_EQ(layer.find_channel(&channel, n, true), 0);
		channel.SetSourceAsset(source);
		Theater()->UnlockWrite();
	}
	int32_t ChannelCount()
	{
		bLayerAccessor layer;
		MainLayer(&layer);
		bChannelAccessor channel;
		int32_t n = 0;
		Theater()->LockRead();
		// ChannelAt counts from 0 and fails past the end, unlike find_channel, whose numbers start
		// at 1 here. Hidden channels are counted too.
		while (layer.ChannelAt(&channel, n) == 0)
			n++;
		Theater()->UnlockRead();
		return n;
	}
	// A pick in a grid as the operator makes it.
	void Pick(qosePanelGrid& grid, const char* view, int32_t assetID)
	{
		// The asset has to be listed under the grid's current filter, or the selection does not
		// take and the check below stops the pick before the panel hears of it.
		grid.Select(assetID);
		ASSERT_EQ(grid.SelectedAsset(), assetID) << "the grid shows the asset";
		fWindow->UserSetsInt32(view, kRukSelectionChanged, ++fPicks);
	}
	int32_t Marks()
	{
		int32_t marks = 0;
		zList<zRecord*>& stack = fGlass->Undo()->UndoStack();
		// Counts the marks among the other undo entries. Tests compare the count before and after
		// an action, since opening the window may have added some.
		for (uint32_t i = 0; i < stack.Count(); i++)
			marks += zUndo::IsMarkEntry(stack.ItemAt(i)) ? 1 : 0;
		return marks;
	}
	// The source of the selected layer's channel A (the foreground's).
	int32_t ForegroundSource()
	{
		bLayerAccessor layer;
		bChannelAccessor channel;
		// -1 stands for no layer or no channel, which keeps it apart from 0, a channel that exists
		// without a source.
		if (fGlass->FindSelectedLayer(&layer) != 0 || layer.FindChannelA(&channel, false) != 0)
			return -1;
		Theater()->LockRead();
		const int32_t source = channel.SourceAsset();
		Theater()->UnlockRead();
		return source;
	}
	// A filter item chosen in the media grid's popup.
	void Choose(int32_t index) { fWindow->UserSetsInt32("qose_scene_media_popup", kRukSelected, index); }
	// The operator's answer to the dialog started last, box ticked or not.
	void Answer(bool ticked)
	{
		// The loop runs to the end so that the last start wins: a line beginning with "start 12"
		// yields 12, the text after the six characters of the prefix. The answer must carry that
		// number to belong to the dialog shown last.
		int32_t id = 0;
		for (const std::string& line : fDialogLog)
			if (line.rfind("start ", 0) == 0)
				id = std::stoi(line.substr(6));
		std::unique_ptr<zRecord> answer(eDialog::BuildRecord(id, int32_t('qsCI'), 1, nullptr, ticked));
		fWindow->Sash()->handle_Default(kDialogAnswer, answer.get(), nullptr, nullptr);
	}
	int32_t Starts() const
	{
		int32_t starts = 0;
		for (const std::string& line : fDialogLog)
			starts += line.rfind("start ", 0) == 0 ? 1 : 0;
		return starts;
	}

	int32_t fPicks = 0;  // each pick a new value, so that it is delivered
	qoseFakeApp fApp;
	// Must stay above fPlatform, which is constructed from it.
	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fPlatform{fDialogLog};
	qoseSceneGlass* fScene = nullptr;  // the sash's
	qoseMediaGlass* fMedia = nullptr;  // the sash's
};

// The count is held between 0 and 3, so -5 gives 0 and 4 gives 3. The largest int32_t shows that
// no arithmetic overflows on the way.
TEST(qoseSceneTables, TheEditorTakesAtMostThreeInputs)
{
	const struct {
		int32_t inputs, count;
	} kCases[] = {{-5, 0}, {0, 0}, {1, 1}, {3, 3}, {4, 3}, {1000, 3}, {1000000, 3}, {INT32_MAX, 3}};
	for (const auto& c : kCases)
		EXPECT_EQ(qoseSceneGlass::EditorInputCount(c.inputs), c.count) << c.inputs;
}

TEST_F(qoseSceneMediaTest, AChosenSceneShowsItsInputsAndHidesTheRestKeepingTheirSources)
{
	OpenOn('norm');
	// The sample pictures are set if the document has none yet. Index 1 is the second of them, the
	// one that an empty channel B receives.
	if (Assets()->SamplePicture(1) == 0)
		Assets()->SetSamplePictures({"/resources/A.jpg", "/resources/B.jpg", "/resources/C.jpg"});
	const int32_t sampleB = Assets()->SamplePicture(1);
	ASSERT_GT(sampleB, 0);
	const int32_t clip = NewFile("/media/clip.mov");
	const struct {
		const char* what;
		int32_t inputs;
		bool emptyB;
		bool shown[3];
		int32_t channels;
	} kCases[] = {
		{"two inputs on an empty B", 2, true, {true, true, false}, 3},
		{"one input", 1, false, {true, false, false}, 3},
		{"a crafted million", 1000000, false, {true, true, true}, 3},
	};
	for (const auto& c : kCases) {
		// The cases run on the same layer, so the sources are set anew each time. The hidden flags
		// are left as the previous case put them: the second case hides channels 2 and 3, and the
		// third has to show them again.
		MakeChannel(2, c.emptyB ? 0 : clip);
		MakeChannel(3, clip);
		const int32_t scene = NewScene(c.inputs);
		Pick(fScene->SceneGrid(), "qose_scene_gridflow", scene);
		// With two inputs, channels 1 and 2 are shown and 3 is hidden. Channels are numbered from
		// 1 and the table from 0.
		for (int32_t n = 1; n <= 3; n++)
			EXPECT_EQ(!ChannelOf(n).hidden, c.shown[n - 1]) << c.what << ", channel " << n;
		EXPECT_EQ(ChannelOf(2).source, c.emptyB ? sampleB : clip) << c.what;
		EXPECT_EQ(ChannelOf(3).source, clip) << c.what << ": a hidden channel keeps its source";
		// Hiding must not remove a channel, and a million inputs must not create more than the
		// three there are.
		EXPECT_EQ(ChannelCount(), c.channels) << c.what;
		bLayerAccessor layer;
		MainLayer(&layer);
		Theater()->LockRead();
		EXPECT_EQ(layer.GetSceneID(), scene) << c.what;
		Theater()->UnlockRead();
	}
}

TEST_F(qoseSceneMediaTest, SelectBThenAPickMakesChannelBWithThatSource)
{
	OpenOn('norm');
	const int32_t clip = NewFile("/media/clip.mov");
	ASSERT_FALSE(ChannelOf(2).exists);
	EXPECT_TRUE(fScene->HandleCommand("cmd_qose_scene_select_b"));
	// Channel B is number 2, and the two buttons act as a pair: one goes on as the other goes off.
	// The fallback of -1 makes a button without a value fail either check.
	EXPECT_EQ(fScene->SelectedChannel(), 2);
	EXPECT_EQ(fWindow->View("qose_scene_btn_B")->AsInt32(kRukValue, -1), 1);
	EXPECT_EQ(fWindow->View("qose_scene_btn_A")->AsInt32(kRukValue, -1), 0);
	// Cleared after the command, so that the flag checked below can come only from the pick.
	fSession->Document()->SetDirty(false);
	Pick(fScene->MediaGrid(), "qose_scene_media_gridflow", clip);
	EXPECT_TRUE(ChannelOf(2).exists);
	EXPECT_EQ(ChannelOf(2).source, clip);
	EXPECT_TRUE(fSession->Document()->IsDirty());
}

TEST_F(qoseSceneMediaTest, TheChannelNoticeStopsOnceItsBoxIsTicked)
{
	OpenOn('norm');
	zRecord* criteria = fGlass->LayerCriteria();
	ASSERT_NE(criteria, nullptr);
	zRecord presets;
	for (const char* name : {"filter_all", "filter_channel"}) {
		auto* item = new zRecord();
		item->SetCString(kKeyName, name);
		presets.AddChild(item);
	}
	bCriteriaAccessor(criteria).SetPresetData(presets);
	// The presets were put into the layer's criteria, and this call carries them to the grid and
	// its popup.
	fScene->DataToScreen();

	zRecord shown;
	// Choose works by index, so the two presets must have arrived first: 0 is filter_all and 1 is
	// filter_channel.
	fScene->MediaGrid().Glass()->GetCriteria(&shown);
	ASSERT_NE(bCriteriaAccessor(&shown).PresetData(), nullptr);
	ASSERT_EQ(bCriteriaAccessor(&shown).PresetData()->ChildCount(), 2);
	Choose(1);
	EXPECT_EQ(Starts(), 1);
	Answer(false);
	// Leaving the channel filter and coming back makes the next choice a real change. The notice
	// count then runs 1, 1, 2 and stays at 2 once the box has been ticked.
	Choose(0);
	EXPECT_EQ(Starts(), 1) << "another filter says nothing";
	Choose(1);
	EXPECT_EQ(Starts(), 2) << "the box was not ticked";
	Answer(true);
	EXPECT_EQ(fApp.fChecked, "qose_channel_info");
	Choose(0);
	Choose(1);
	EXPECT_EQ(Starts(), 2);
}

TEST_F(qoseSceneMediaTest, APickSetsTheChannelSourceAfterOneMark)
{
	OpenOn('over');
	const int32_t clip = NewFile("/media/clip.mov");
	// Taken after the asset was added, so the difference of one belongs to the pick.
	const int32_t marks = Marks();
	fSession->Document()->SetDirty(false);
	Pick(fMedia->Grid(), "qose_media_gridflow", clip);
	EXPECT_EQ(Marks(), marks + 1);
	EXPECT_EQ(ForegroundSource(), clip);
	EXPECT_TRUE(fSession->Document()->IsDirty());
	// The fallback is the opposite of what is expected, so a button that was never given a state
	// fails the check.
	EXPECT_FALSE(fWindow->View("qose_media_rm_button")->AsBool(kRukGhosted, true)) << "an asset is selected";
}

}  // namespace

namespace {

TEST_F(qoseSceneMediaTest, RemovingTheShownAssetClearsTheChannelAndGhostsTheButton)
{
	OpenOn('over');
	const int32_t clip = NewFile("/media/clip.mov");
	Pick(fMedia->Grid(), "qose_media_gridflow", clip);
	ASSERT_EQ(ForegroundSource(), clip);
	EXPECT_TRUE(fMedia->HandleCommand("qose_media_media_remove"));
	zRecord gone;
	// A nonzero result means that the asset can no longer be found. Removal has to reach three
	// places: the document, the grid's selection and the channel that showed the asset.
	EXPECT_NE(Assets()->GetAsset(clip, &gone), 0) << "the asset left the document";
	EXPECT_EQ(fMedia->Grid().SelectedAsset(), 0);
	EXPECT_EQ(ForegroundSource(), 0) << "nothing selected: the channel is cleared";
	EXPECT_TRUE(fWindow->View("qose_media_rm_button")->AsBool(kRukGhosted, false));
	EXPECT_TRUE(fMedia->HandleCommand("qose_media_media_remove")) << "nothing selected: nothing happens";
}

TEST_F(qoseSceneMediaTest, EachTabKeepsItsFilter)
{
	OpenOn('over');
	const int32_t foreground = fGlass->SelectedTab();
	// The order matters. ScreenToData stores the visible filter with the tab being left, then the
	// tab changes, and DataToScreen loads the filter of the new one. Without the first step the
	// choice made on screen would not be there on return.
	auto switch_to = [&](int32_t tab) {
		fGlass->LockWrite();
		fGlass->ScreenToData();
		fGlass->SelectLayerTab(tab);
		fGlass->DataToScreen();
		fGlass->UnlockWrite();
	};
	auto shown_preset = [&] {
		zRecord criteria;
		fMedia->Grid().Glass()->GetCriteria(&criteria);
		// Copied into a string because the criteria record ends with this lambda.
		return std::string(bCriteriaAccessor(&criteria).CurrentPreset(""));
	};
	zRecord chosen;
	bCriteriaAccessor(&chosen).SetCurrentPreset("filter_movies");
	fMedia->Grid().Glass()->SetCriteria(chosen);  // the operator's filter choice
	switch_to(foreground + 1);
	EXPECT_EQ(shown_preset(), "") << "the background tab has its own filter";
	switch_to(foreground);
	EXPECT_EQ(shown_preset(), "filter_movies");
}

// Each grid lists what the resources' filters and criteria let its layer
// take: the scene grid only scenes, the main layer's and the foreground's
// media grids no scenes, the audio tab's no titles.
TEST_F(qoseSceneMediaTest, EachGridListsOnlyWhatItsLayerTakes)
{
	OpenOn('norm');
	const int32_t clip = NewFile("/media/clip.mov");
	const int32_t scene = NewScene(2);
	int32_t title = 0;
	ASSERT_EQ(Assets()->AddTitleGraphic("Lower third", nullptr, &title), 0);
	const struct {
		const char* what;
		int32_t tab;
		qosePanelGrid& grid;
		bool clip, title, scene;
	} kCases[] = {
		{"scene grid", 0, fScene->SceneGrid(), false, false, true},
		{"main layer media", 0, fScene->MediaGrid(), true, true, false},
		{"foreground media", 2, fMedia->Grid(), true, true, false},
		{"audio media", 4, fMedia->Grid(), true, false, false},
	};
	for (const auto& c : kCases) {
		// The foreground and audio rows use the same grid object, whose contents depend on the
		// selected tab. The tab must therefore be chosen and its data loaded before anything is
		// looked up.
		fGlass->LockWrite();
		fGlass->SelectLayerTab(c.tab);
		fGlass->DataToScreen();
		fGlass->UnlockWrite();
		auto listed = [&](int32_t id) {
			int32_t row = -1, column = -1;
			// FindAsset returns 0 when the asset has a place in the grid; the row and column
			// themselves do not matter here.
			return c.grid.Source()->FindAsset(id, &row, &column) == 0;
		};
		EXPECT_EQ(listed(clip), c.clip) << c.what;
		EXPECT_EQ(listed(title), c.title) << c.what;
		EXPECT_EQ(listed(scene), c.scene) << c.what;
	}
	// The preset pointer fetched below refers to data in this record, which therefore has to
	// outlive it.
	zRecord shown;
	fScene->SceneGrid().Glass()->GetCriteria(&shown);
	const zRecord* filter = bCriteriaAccessor(&shown).PresetData();
	ASSERT_NE(filter, nullptr);
	EXPECT_STREQ(filter->AsCString(kKeyName, ""), "scene") << "the scene grid offers the scene filter";
}

TEST_F(qoseSceneMediaTest, IconScalesSurviveCloseAndReopen)
{
	OpenOn('over');
	// Two different scales, so that a mix-up between the grids would show.
	fMedia->Grid().Source()->SetIconScale(0.8f);
	fScene->MediaGrid().Source()->SetIconScale(0.3f);
	zRecord info;
	fWindow->Sash()->GetWindowInformation(info);
	EXPECT_FLOAT_EQ(info.AsFloat("media_asset_icon_scale", 0), 0.8f);
	EXPECT_FLOAT_EQ(info.AsFloat("scene_asset_icon_scale", 0), 0.3f);
	EXPECT_TRUE(info.ExistsName("scene_split_bar"));

	// Closes the window along with its sash and panels. The session and info live on and carry the
	// state over to the new window.
	fWindow.reset();
	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='edit_gui']"), &tree), 0);
	fWindow = std::make_unique<qoseWindow>(tree, fPurse, 900, 720);
	fGlass = new qoseWindowGlass(fPurse, fSession.get(), fShotAsset, false, 'over');
	fWindow->Embed(fGlass);
	// Applied after the glass is embedded, when the panels that take the scales exist.
	fWindow->Sash()->SetWindowInformation(info);
	// The panels are looked up again, since fMedia and fScene still refer to those of the closed
	// window.
	auto* media = dynamic_cast<qoseMediaGlass*>(fGlass->Panel(qosePanel::kMedia));
	auto* scene = dynamic_cast<qoseSceneGlass*>(fGlass->Panel(qosePanel::kScene));
	ASSERT_NE(media, nullptr);
	ASSERT_NE(scene, nullptr);
	EXPECT_FLOAT_EQ(media->Grid().Source()->GetIconScale(), 0.8f);
	EXPECT_FLOAT_EQ(scene->MediaGrid().Source()->GetIconScale(), 0.3f);
}

}  // namespace
