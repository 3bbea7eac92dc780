/*
 * Tests the asset grid glass inside a test window whose grid and popup are fakes that count
 * reloads, redraws, references and pop-ups. The fixture registers the view types, and Open builds
 * the window, configures a glass over the fixture's list and source, and embeds it. Tests then act
 * through commands, user input on a view, or changes to the list and its assets. Changes made
 * directly to assets or lists are followed by Pump before the fakes are examined. Counts are
 * compared with a value taken beforehand, since opening a grid may already cause reloads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "eRukVocabulary.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qomTestKit.h"

namespace {

// The views of one grid, their names prefixed, as a panel describes them.
std::string GridViews(const std::string& prefix, bool slider)
{
	// The prefix also goes into the button commands, so two sets of views in one window stay
	// apart: "s_" gives cmd_s_bigger. Without the slider there is no size view at all.
	return "<eGridFlow name=\"" + prefix + "grid\" drag_source=\"true\"/>"
		"<eTextField name=\"" + prefix + "search\"/>"
		"<ePopup name=\"" + prefix + "filter\"/>"
		"<eStaticText name=\"" + prefix + "help\"/>"
		"<eButton name=\"" + prefix + "bigger\" command=\"cmd_" + prefix + "bigger\"/>"
		"<eButton name=\"" + prefix + "smaller\" command=\"cmd_" + prefix + "smaller\"/>" +
		(slider ? "<eSlider name=\"" + prefix + "size\"/>" : std::string());
}

eView* MakeFlow(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakeFlow(purse, description);
}

eView* MakePopup(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakePopup(purse, description);
}

eView* MakePlain(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

// A criteria set over shots: everything, or only the names holding "b".
zRecord ShotCriteria()
{
	zRecord criteria;
	zRecord base;
	base.SetInt32(kKeyMediaType, kMediaShot);
	bCriteriaAccessor accessor(&criteria);
	accessor.SetBaseCriteria(base);
	zRecord presets;
	auto* all = new zRecord;
	all->SetCString(kKeyName, "filter_all");
	// This preset starts switched on, and its empty criterion lets everything within the base
	// criteria through. The other preset starts off and narrows by name.
	all->SetBool(kKeyChecked, true);
	all->AddChild(new zRecord);
	presets.AddChild(all);
	auto* onlyB = new zRecord;
	onlyB->SetCString(kKeyName, "only_b");
	onlyB->SetCString("description", "filter_only_b");
	auto* criterion = new zRecord;
	criterion->SetCString(kKeyName, "b");
	onlyB->AddChild(criterion);
	presets.AddChild(onlyB);
	accessor.SetPresetData(presets);
	return criteria;
}

class qoAssetGridGlassTest : public qomGridFixture {
protected:
	void SetUp() override
	{
		qomGridFixture::SetUp();
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eGridFlow", MakeFlow);
		fPhoenix.RegisterView("ePopup", MakePopup);
		// A plain view is enough for these tags, because the tests just set and read properties on
		// them.
		for (const char* tag : {"eTextField", "eButton", "eSlider", "eStaticText"})
			fPhoenix.RegisterView(tag, MakePlain);
	}
	void TearDown() override
	{
		// The glass in the window was configured with the base fixture's list and source, so the
		// window goes before the base tears those down.
		fWindow.reset();
		qomGridFixture::TearDown();
	}

	// A window with the grid's views; the glass embedded and configured.
	qoAssetGridGlass* Open(bool slider = true)
	{
		// The glass is configured before it is embedded, and the pump lets the window settle
		// before a test looks at it. With slider false both the view and its name are left out.
		fWindow = std::make_unique<qomTestWindow>(fPurse, fPhoenix, "<eView name=\"top\">" + GridViews("", slider) + "</eView>");
		auto* glass = new qoAssetGridGlass(fPurse);
		glass->Configure(fList, fSource.get(), "grid", "search", "filter", "bigger", "smaller", "help",
			slider ? "size" : nullptr);
		fWindow->fSash->EmbedGlass(glass);
		fWindow->Pump();
		return glass;
	}
	qomFakeFlow* Flow(const char* name = "grid") { return fWindow->Find<qomFakeFlow>(name); }
	// The default of -1 lies outside the slider's range, so a value that was not set cannot pass
	// for 0.
	float Slider() { return fWindow->fSash->ViewFindByName("size")->AsFloat(kRukValue, -1.0f); }

	ePhoenix fPhoenix;
	std::vector<std::string> fDialogLog;
	// Holds a reference to fDialogLog, which must therefore be declared first. fWindow comes last
	// and so is destroyed before the others.
	eFakePlatformHooks fPlatform{fDialogLog};
	std::unique_ptr<qomTestWindow> fWindow;
};

TEST_F(qoAssetGridGlassTest, TheGridGetsItsSourceAndLetsGoOfIt)
{
	Open();
	qomFakeFlow* flow = Flow();
	ASSERT_NE(flow, nullptr);
	EXPECT_EQ(flow->fSource, fSource.get());
	EXPECT_EQ(flow->fRefs, 1);
	EXPECT_EQ(flow->DragSink(), fSource.get());
	EXPECT_EQ(flow->DragSource(), fSource.get());
	EXPECT_EQ(fWindow->Find<qomFakePopup>("filter")->fRefs, 1);
	fWindow->fSash->DetachFromWindow();
	EXPECT_EQ(flow->fSource, nullptr);
	EXPECT_EQ(flow->fRefs, 0);
	EXPECT_EQ(flow->DragSink(), nullptr);
	// Puts the sash back, so that TearDown destroys the window in the state it was opened in.
	fWindow->fSash->AttachToWindow(&fWindow->fWindow);
}

// The buttons step the scale within its bounds; the slider maps 0..1 to
// 0.2..2.0, and shows a scale below its range at 0 without changing it.
TEST_F(qoAssetGridGlassTest, ButtonsAndSliderScaleTheIcons)
{
	qoAssetGridGlass* glass = Open();
	// The slider column is (scale - 0.2) / 1.8: a scale of 0.55 gives 0.35 / 1.8 = 0.19444. Scales
	// of 0.05 lie below the slider's range and show as 0. A button step is 0.05 in the middle of
	// the range, while 1.98 stops at 2.0 and 0.12 goes straight to 0.05.
	const struct {
		const char* name;
		float start;
		const char* command;  // null: the slider is set to value
		float value;
		float scale;
		float slider;
	} kCases[] = {
		{"bigger near the top", 1.98f, "cmd_bigger", 0, 2.0f, 1.0f},
		{"bigger at the top", 2.0f, "cmd_bigger", 0, 2.0f, 1.0f},
		{"bigger", 0.5f, "cmd_bigger", 0, 0.55f, 0.19444f},
		{"smaller near the bottom", 0.12f, "cmd_smaller", 0, 0.05f, 0.0f},
		{"smaller at the bottom", 0.05f, "cmd_smaller", 0, 0.05f, 0.0f},
		{"smaller", 0.55f, "cmd_smaller", 0, 0.5f, 0.16667f},
		{"slider at 0", 1.0f, nullptr, 0.0f, 0.2f, 0.0f},
		{"slider at 1", 1.0f, nullptr, 1.0f, 2.0f, 1.0f},
		{"slider in the middle", 1.0f, nullptr, 0.5f, 1.1f, 0.5f},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		fSource->SetIconScale(c.start);
		// Taken after the start scale is set, so the check below counts the reload of this one
		// action. It expects one even at a bound, where the scale does not change.
		const int32_t reloads = Flow()->fReloads;
		if (c.command != nullptr) {
			EXPECT_TRUE(glass->HandleCommand(c.command));
		} else {
			fWindow->UserSets("size", [&](eView& view) { view.SetFloat(kRukValue, c.value, kNotifyAlways); });
		}
		EXPECT_NEAR(fSource->GetIconScale(), c.scale, 1e-5);
		EXPECT_NEAR(Slider(), c.slider, 1e-4);
		EXPECT_EQ(Flow()->fReloads, reloads + 1);
	}
	EXPECT_NEAR(qoAssetGridGlass::SliderForScale(0.5f), 1.5f / 9.0f, 1e-6);
	EXPECT_FALSE(glass->HandleCommand("cmd_other"));
}

TEST_F(qoAssetGridGlassTest, WithoutASliderTheButtonsStillScale)
{
	qoAssetGridGlass* glass = Open(false);
	fSource->SetIconScale(0.5f);
	EXPECT_TRUE(glass->HandleCommand("cmd_smaller"));
	EXPECT_NEAR(fSource->GetIconScale(), 0.45f, 1e-6);
}

// An icon change redraws that asset's cell alone; a change of the layer
// an asset was made for, or of the default asset, reloads the grid.
TEST_F(qoAssetGridGlassTest, AnIconChangeRedrawsOneCell)
{
	// The shots land in the list in this order, so b is cell 1, the one index expected in
	// fRedrawn. Refill runs before Open so the grid starts with all three.
	AddTyped(kMediaShot, "a");
	const int32_t b = AddTyped(kMediaShot, "b");
	AddTyped(kMediaShot, "c");
	Refill();
	Open();
	qomFakeFlow* flow = Flow();
	const int32_t reloads = flow->fReloads;
	ASSERT_EQ(fManager->TouchIconState(b), 0);
	fWindow->Pump();
	EXPECT_EQ(flow->fRedrawn, (std::vector<int32_t>{1}));
	EXPECT_EQ(flow->fReloads, reloads);

	zRecord layer;
	layer.SetInt32(kKeyCreatedForLayer, 2);
	ASSERT_EQ(fManager->UpdateAsset(b, layer), 0);
	fWindow->Pump();
	EXPECT_EQ(flow->fReloads, reloads + 1);
}

// Two grids in one window, each over a list of its own: a refill or an
// icon change reaches the grid whose list or asset it concerns, and no
// other.
TEST_F(qoAssetGridGlassTest, TwoGridsInOneWindowEachHearTheirOwnList)
{
	const int32_t shot = AddTyped(kMediaShot, "shot");
	const int32_t blank = AddTyped(kMediaBlankShot, "blank");
	zRecord shotsOnly;
	shotsOnly.SetInt32(kKeyMediaType, kMediaShot);
	zRecord blanksOnly;
	blanksOnly.SetInt32(kKeyMediaType, kMediaBlankShot);
	bAssetList* shots = fManager->NewFilledList(shotsOnly);
	bAssetList* blanks = fManager->NewFilledList(blanksOnly);
	qoAssetGridSource shotSource(fPurse, fManager.get(), &fIcons);
	qoAssetGridSource blankSource(fPurse, fManager.get(), &fIcons);
	shotSource.SetAssetList(shots);
	blankSource.SetAssetList(blanks);
	// The test gives up its own references but goes on using both lists, relying on the sources to
	// keep them alive.
	shots->Release();
	blanks->Release();

	fWindow = std::make_unique<qomTestWindow>(fPurse, fPhoenix,
		"<eView name=\"top\">" + GridViews("s_", false) + GridViews("b_", false) + "</eView>");
	auto* shotGlass = new qoAssetGridGlass(fPurse);
	shotGlass->Configure(shots, &shotSource, "s_grid", "s_search", "s_filter", "s_bigger", "s_smaller", "s_help",
		nullptr);
	auto* blankGlass = new qoAssetGridGlass(fPurse);
	blankGlass->Configure(blanks, &blankSource, "b_grid", "b_search", "b_filter", "b_bigger", "b_smaller",
		"b_help", nullptr);
	fWindow->fSash->EmbedGlass(shotGlass);
	fWindow->fSash->EmbedGlass(blankGlass);
	fWindow->Pump();
	qomFakeFlow* shotFlow = Flow("s_grid");
	qomFakeFlow* blankFlow = Flow("b_grid");
	const int32_t shotReloads = shotFlow->fReloads;
	const int32_t blankReloads = blankFlow->fReloads;

	// The same criteria give the same contents, yet the refill itself must reach the grid: one
	// reload for the blanks, none for the shots.
	ASSERT_EQ(blanks->Fill(blanksOnly), 0);
	fWindow->Pump();
	EXPECT_EQ(shotFlow->fReloads, shotReloads);
	EXPECT_EQ(blankFlow->fReloads, blankReloads + 1);
	ASSERT_EQ(shots->Fill(shotsOnly), 0);
	fWindow->Pump();
	EXPECT_EQ(shotFlow->fReloads, shotReloads + 1);
	EXPECT_EQ(blankFlow->fReloads, blankReloads + 1);

	ASSERT_EQ(fManager->TouchIconState(blank), 0);
	fWindow->Pump();
	// Each list holds one asset, so both would be cell 0. The index alone cannot tell the grids
	// apart, which is why both fakes are checked.
	EXPECT_TRUE(shotFlow->fRedrawn.empty());
	EXPECT_EQ(blankFlow->fRedrawn, (std::vector<int32_t>{0}));
	ASSERT_EQ(fManager->TouchIconState(shot), 0);
	fWindow->Pump();
	EXPECT_EQ(shotFlow->fRedrawn, (std::vector<int32_t>{0}));
	// The glasses point at the two sources, which are locals of this test. The window has to go
	// before they do, and TearDown would come too late.
	fWindow.reset();
}

// The criteria fill the popup and the help text; typing searches, a
// filter item toggles, a click on the help area pops the filter up.
TEST_F(qoAssetGridGlassTest, SearchAndFilterRefillTheList)
{
	fHooks.fTexts = {{"filter_showing_", "Showing: "}, {"filter_show_all", "all"}, {"filter_only_b", "b only"}};
	for (const char* name : {"abc", "bcd", "cde", "b2"})
		AddTyped(kMediaShot, name);
	// The name holds a "b", but the type is not a shot, so the base criteria must keep it out of
	// each result below.
	AddTyped(kMediaBlankShot, "blank b");
	qoAssetGridGlass* glass = Open();
	fWindow->fSash->LockWrite();
	glass->SetCriteria(ShotCriteria());
	fWindow->fSash->UnlockWrite();
	fWindow->Pump();
	qomFakePopup* popup = fWindow->Find<qomFakePopup>("filter");
	EXPECT_EQ(popup->Titles(), (qomStrings{"+filter_all", "only_b"}));
	EXPECT_EQ(Names(), (qomStrings{"abc", "bcd", "cde", "b2"}));
	EXPECT_STREQ(fWindow->fSash->ViewFindByName("help")->AsCString('titl', ""), "Showing: all");

	fWindow->UserSets("search", [](eView& view) { view.SetCString(kRukText, "cd", kNotifyAlways); });
	EXPECT_EQ(Names(), (qomStrings{"bcd", "cde"}));
	// The search text is expected back as the current preset of the glass's criteria.
	zRecord criteria;
	glass->GetCriteria(&criteria);
	EXPECT_STREQ(criteria.AsCString(kKeyCurrentPreset, ""), "cd");

	// The search is cleared first so "cd" does not narrow the filter's result. Selecting an item
	// toggles it: item 0 goes off, item 1 goes on, and the plus sign in Titles moves with the
	// check mark. Then "cde" drops out for lack of a "b".
	fWindow->UserSets("search", [](eView& view) { view.SetCString(kRukText, "", kNotifyAlways); });
	fWindow->UserSets("filter", [](eView& view) { view.SetInt32(kRukSelected, 0, kNotifyAlways); });
	fWindow->UserSets("filter", [](eView& view) { view.SetInt32(kRukSelected, 1, kNotifyAlways); });
	EXPECT_EQ(popup->Titles(), (qomStrings{"filter_all", "+only_b"}));
	EXPECT_EQ(Names(), (qomStrings{"abc", "bcd", "b2"}));
	EXPECT_STREQ(fWindow->fSash->ViewFindByName("help")->AsCString('titl', ""), "Showing: b only");

	EXPECT_EQ(popup->fPopUps, 0);
	fWindow->UserSets("help", [](eView& view) { view.SetInt32(kRukClicks, 1, kNotifyAlways); });
	EXPECT_EQ(popup->fPopUps, 1);

	// Baseline for a refresh with unchanged criteria, which must not cause another reload.
	const int32_t fills = Flow()->fReloads;
	fWindow->fSash->LockWrite();
	glass->Refresh(true);
	fWindow->fSash->UnlockWrite();
	fWindow->Pump();
	EXPECT_EQ(Flow()->fReloads, fills) << "the same criteria refill nothing";
}

TEST_F(qoAssetGridGlassTest, TheGridsTooltipIsItsCells)
{
	int32_t movie = 0;
	ASSERT_EQ(fManager->AddMediaFile("/m/clip.mov", nullptr, &movie, nullptr), 0);
	AddTyped(kMediaShot, "shot");
	Refill();
	qoAssetGridGlass* glass = Open();
	eView* grid = fWindow->fSash->ViewFindByName("grid");
	eView* help = fWindow->fSash->ViewFindByName("help");
	zString text;
	zRect rect;
	// Cells are 100 wide here, the first ending at 99. So x = 50 falls on the movie in cell 0, 150
	// on the shot in cell 1, and 250 past the last of the two.
	zPoint point(50, 10);
	EXPECT_TRUE(glass->TooltipForView(*grid, text, rect, point));
	EXPECT_STREQ(text.String(), "/m/clip.mov");
	EXPECT_EQ(rect.right, 99);
	point = zPoint(150, 10);
	EXPECT_FALSE(glass->TooltipForView(*grid, text, rect, point)) << "a shot has none";
	point = zPoint(250, 10);
	EXPECT_FALSE(glass->TooltipForView(*grid, text, rect, point)) << "no cell";
	point = zPoint(50, 10);
	EXPECT_FALSE(glass->TooltipForView(*help, text, rect, point));

	EXPECT_EQ(glass->SelectAsset(movie), 0);
	int32_t id = 0;
	EXPECT_EQ(glass->GetSelectedAssetID(&id), 0);
	EXPECT_EQ(id, movie);
	EXPECT_EQ(Flow()->fRedrawn, (std::vector<int32_t>{0}));
}

}  // namespace

namespace {

// The context menu's commands belong to the grid in sight: a hidden
// grid leaves them to other glasses.
TEST_F(qoAssetGridGlassTest, FileCommandsActOnlyForAGridInSight)
{
	qoAssetGridGlass* glass = Open();
	eView* grid = fWindow->fSash->ViewFindByName("grid");
	// IsVisible(true) also depends on the views above the grid, so the whole chain up to the root
	// is made visible.
	for (eView* view = grid; view != nullptr; view = view->Parent())
		view->SetVisibility(true);
	ASSERT_TRUE(grid->IsVisible(true));
	// The test adds and selects no asset, so true says that the glass took the command, not that a
	// file was opened.
	EXPECT_TRUE(glass->HandleCommand("cmd_reveal_file"));
	EXPECT_TRUE(glass->HandleCommand("cmd_open_media_file"));
	grid->SetVisibility(false);
	EXPECT_FALSE(glass->HandleCommand("cmd_reveal_file"));
	EXPECT_FALSE(glass->HandleCommand("cmd_open_media_file"));
}

}  // namespace
