// The transition editor in a window of the Qt layer over a document of the
// test's own whose molds hold the engine's Core Image transitions. The
// preview view is a plain view, so no preview is attached and its clock
// never ticks: takes stay in the private theater until the test looks at
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bAssetManagerFixture.h"
#include "bFakeApp.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoDocument.h"
#include "bKeys.h"
#include "bTransitionGlass.h"
#include "eDataGlass.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "qoseBench.h"
#include "roBufferGroup.h"
#include "roCoreImageFilterRenderer.h"
#include "roEventAccessor.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roTheater.h"
#include "xRef.h"
#include "zQuonStrings.h"
#include "zTable.h"
#include "zTestPaths.h"

namespace {

// Drives a transition editor through its commands and through control changes made as a user
// would, then compares three places that hold the result: the settings the editor reports, the
// transition event in its preview theater, and the transition record of the document. SetUp
// prepares the document, and Open puts a new editor into a new window. The helpers that select,
// look for sliders or read the theater work on that editor, so a test calls Open before them.
constexpr const char* kWindow = R"(
<eView>
	<eFlow direction='v' gap='4'>
		<ePopup name='b_transition_popup' min_width='160'/>
		<eFlow name='b_transition_container' direction='v' gap='4'/>
		<eView name='b_transition_3dview' width='400' height='300'/>
		<eButton name='okay' title='OK' command='cmd_okay'/>
	</eFlow>
</eView>)";

// Remembers the documentation pages it was asked for.
class HelpApp : public bFakeApp {
public:
	// Joins topic and page with a slash, so "main" and "trans_edit" are kept as "main/trans_edit",
	// and answers 0 without opening anything.
	int32_t OpenDocumentation(const char* topic, const char* page) override
	{
		fPages.push_back(std::string(topic) + "/" + page);
		return 0;
	}
	std::vector<std::string> fPages;
};

class bTransitionGlassTest : public bAssetManagerFixture {
protected:
	// The transition mold goes into the registry first, because the document is initialised on
	// that registry and AddMoldAssets then turns what the molds offer into assets.
	void SetUp() override
	{
		fMolds.AddMold(roCoreImageFilterMold_New(nullptr));
		bAssetManagerFixture::SetUp();
		fDocument = std::make_unique<qoDocument>();
		ASSERT_EQ(fDocument->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		// The new asset's ID lands in fQuad, which the sample shot test later compares with the
		// scene of the overlay layer.
		ASSERT_EQ(fDocument->AssetManager()->AddAsset(quad, &fQuad, nullptr, true), 0);
		fDocument->AssetManager()->AddMoldAssets(nullptr);
		ASSERT_EQ(fDocument->AssetManager()->SetSamplePictures({ "/resources/A.jpg", "/resources/B.jpg" }), 0);
		fDocument->SetDirty(false);
		qoseRegisterKinds(fPhoenix);
	}
	// The window goes before the document, since the editor embedded in it was built on a
	// reference to that document. fGlass is a plain pointer and must not be used once the window
	// is gone.
	void TearDown() override
	{
		fWindow.reset();
		fDocument.reset();
		bAssetManagerFixture::TearDown();
	}
	// Each call makes a fresh window and editor, so nothing is carried over but what the document
	// holds. A preselected ID of 0 means none, and the editor then starts on the first effect
	// transition.
	void Open(int32_t preselected = 0)
	{
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kWindow, 500, 700);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new bTransitionGlass(fApp, fPurse, fPhoenix, *fDocument, bTransitionGlass::kModeDocument,
			bTransitionGlass::kFlagEffects);
		fGlass->SetOptions(0, 0, 0, preselected, 0);
		fWindow->Embed(fGlass);
		fWindow->Layout();
	}
	// The effect transitions of the document in order.
	std::vector<int32_t> Transitions()
	{
		std::vector<int32_t> found;
		bAssetManager* assets = fDocument->AssetManager();
		for (int32_t n = 0; n < assets->AssetCount(0); n++) {
			int32_t kind = 0;
			const int32_t id = assets->AssetIdAt(n, 0);
			// Other assets, such as the quad scene added in SetUp, are passed over here, as are
			// those whose media type cannot be read.
			if (assets->GetMediaType(id, &kind) == 0 && kind == kMediaEffectTransition)
				found.push_back(id);
		}
		return found;
	}
	// A transition with a slider, and that slider's name.
	int32_t WithSlider(std::string* slider)
	{
		// Controls exist for the current transition only, so each one has to be selected before
		// its rows can be searched. The match stays selected on return, which lets a caller move
		// the slider straight away.
		for (int32_t id : Transitions()) {
			Select(id);
			eView* container = fWindow->View("b_transition_container");
			for (int32_t r = 0; r < container->ChildViewCount(); r++) {
				eView* row = container->ChildView(r);
				for (int32_t c = 0; c < row->ChildViewCount(); c++) {
					eView* control = row->ChildView(c);
					if (std::strcmp(control->AsCString(kVarXMLTag, ""), "eSlider") == 0) {
						*slider = control->AsCString("name", "");
						return id;
					}
				}
			}
		}
		return 0;
	}
	// The ID is part of the command's name: 12 gives "cmd_trans_12". The layout is done again
	// because the container now holds another transition's controls.
	void Select(int32_t id)
	{
		const std::string command = "cmd_trans_" + std::to_string(id);
		ASSERT_TRUE(fGlass->HandleCommand(command.c_str()));
		fWindow->Layout();
	}
	// Counts the transition events directly under the main scene, all within one read lock.
	// Without a main scene the answer is 0.
	int32_t TakeEvents()
	{
		roTheater* theater = fGlass->PreviewModel().Theater();
		theater->LockRead();
		const zRecord* scene = theater->GetRecord(theater->GetMainSceneID());
		int32_t count = 0;
		for (int32_t i = 0; scene != nullptr && i < scene->ChildCount(); i++)
			count += scene->Child(uint32_t(i))->AsInt32(kRoFieldEventType, 0) == roTheater::kTypeTransition ? 1 : 0;
		theater->UnlockRead();
		return count;
	}
	std::unique_ptr<zRecord> RunningData()
	{
		auto data = std::make_unique<zRecord>();
		roTheater* theater = fGlass->PreviewModel().Theater();
		int32_t id = 0;
		theater->LockRead();
		theater->FindChildByType(theater->GetMainSceneID(), roTheater::kTypeTransition, &id);
		theater->UnlockRead();
		// This accessor locks for each call by itself, so the read lock taken for the search has
		// been given back by now.
		roEventAccessor(id, theater, roEventAccessor::kLockPerCall, nullptr).GetTransitionData(data.get());
		return data;
	}
	static float FloatOf(const zRecord& settings, const std::string& name)
	{
		// The accessor wants a record it may change, hence the cast; only lookups are made through
		// it here.
		const roFilterAccessor filter(const_cast<zRecord*>(&settings));
		int32_t index = -1;
		filter.FindParameter(name.c_str(), &index);
		zString ignored;
		float value = -1.0f;
		filter.GetFloatParameter(index, &ignored, &value);
		return value;
	}
	// Boils the stored record down to a short text that begins with its child count, so storing a
	// first child changes the start from "0:" to "1:". The copy is made under the read lock and
	// examined after it.
	std::string DocumentData()
	{
		zRecord copy;
		fDocument->Table()->LockRead();
		copy.Copy(fDocument->TransitionData(), true, false);
		fDocument->Table()->UnlockRead();
		return std::to_string(copy.ChildCount()) + ":" + std::to_string(copy.HasChildren());
	}

	xRef<roBufferGroup> fGroup{ new roBufferGroup };
	HelpApp fApp;
	int32_t fQuad = 0;  // the single-quad scene
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<qoDocument> fDocument;
	std::unique_ptr<qoseWindow> fWindow;
	bTransitionGlass* fGlass = nullptr;  // the sash's
};

TEST_F(bTransitionGlassTest, WithoutPreselectionTheFirstEffectIsEditedWithSideItemsInItsImagePopups)
{
	const std::vector<int32_t> transitions = Transitions();
	ASSERT_GE(transitions.size(), 2u);
	Open();
	EXPECT_EQ(fGlass->CurrentTransition(), transitions[0]);
	EXPECT_EQ(fWindow->View("b_transition_popup")->AsInt32(kRukSelected, -1), 0);
	// Every image popup of every transition starts with the four side items.
	int32_t popups = 0;
	for (int32_t id : transitions) {
		Select(id);
		eView* container = fWindow->View("b_transition_container");
		for (int32_t r = 0; r < container->ChildViewCount(); r++) {
			eView* row = container->ChildView(r);
			for (int32_t c = 0; c < row->ChildViewCount(); c++) {
				eView* control = row->ChildView(c);
				if (std::strcmp(control->AsCString(kVarXMLTag, ""), "ePopup") != 0)
					continue;
				popups++;
				void* found = nullptr;
				ASSERT_EQ(control->QueryInterface("ePopup_XI", &found), 0);
				auto* popup = static_cast<ePopup_XI*>(found);
				const std::string name = control->AsCString("name", "");
				for (int32_t side = 0; side < 4; side++) {
					// The choice is made by the control's name, as a user would make it, and then
					// read back through the popup's interface. Side items carry their own position
					// as source ID: choosing index 2 must give an item with source ID 2.
					fWindow->UserSetsInt32(name.c_str(), kRukSelected, side);
					const zRecord* item = popup->CurrentItem();
					EXPECT_TRUE(item != nullptr && item->AsInt32(kRoFieldSourceID, -1) == side) << name << " " << side;
				}
				// Gives back the reference that QueryInterface handed out for this popup.
				popup->Release();
			}
		}
	}
	// Without this check the test would pass with no image popup found at all.
	EXPECT_GT(popups, 0);
}

TEST_F(bTransitionGlassTest, ASliderMovedDuringARunChangesTheRunningTakeAndRunningAgainDoesNothing)
{
	Open();
	std::string slider;
	const int32_t id = WithSlider(&slider);
	ASSERT_NE(id, 0);
	// Searching for the slider has already selected transitions in this window, and selecting
	// starts a run. A new window gives an editor that is idle until the test selects.
	fWindow.reset();
	Open(id);
	EXPECT_EQ(fGlass->CurrentTransition(), id) << "the preselection";
	EXPECT_FALSE(fGlass->TransitionRunning());
	Select(id);
	ASSERT_TRUE(fGlass->TransitionRunning());
	ASSERT_EQ(TakeEvents(), 1);
	fWindow->UserSets(slider.c_str(), kRukValue, 0.25);
	EXPECT_EQ(TakeEvents(), 1) << "no new take";
	const float stored = FloatOf(fGlass->Settings(), slider);
	// The take is compared with the editor's own settings and not with 0.25, so the test holds
	// whatever range the parameter maps the slider to.
	EXPECT_FLOAT_EQ(FloatOf(*RunningData(), slider), stored);
	fGlass->HandleCommand("cmd_run_transition");
	EXPECT_EQ(TakeEvents(), 1);
}

TEST_F(bTransitionGlassTest, CancelLeavesTheDocumentAloneAndOkayFromTheMenuStores)
{
	struct Case {
		const char* command;
		bool stores;
	};
	for (const Case c : { Case{ "cmd_cancel", false }, Case{ "cmd_okay", true } }) {
		SCOPED_TRACE(c.command);
		fDocument->Table()->LockWrite();
		// DocumentData tells records apart by their children, so each case starts from an empty
		// record to make a store visible.
		fDocument->TransitionData().MakeEmpty();
		fDocument->Table()->UnlockWrite();
		// Cleared before the editor opens, so the dirty check below covers opening and moving the
		// slider as well as the command.
		fDocument->SetDirty(false);
		Open();
		std::string slider;
		ASSERT_NE(WithSlider(&slider), 0);
		fWindow->UserSets(slider.c_str(), kRukValue, 0.75);
		const std::string before = DocumentData();
		fGlass->HandleCommand(c.command);
		EXPECT_EQ(DocumentData() != before, c.stores);
		EXPECT_EQ(fDocument->IsDirty(), c.stores);
		EXPECT_TRUE(fGlass->Okay()) << "a second Okay changes nothing";
		fWindow.reset();
	}
}

TEST_F(bTransitionGlassTest, EditsOfATransitionSurviveSwitchingToAnotherAndBack)
{
	Open();
	std::string slider;
	const int32_t x = WithSlider(&slider);
	ASSERT_NE(x, 0);
	fWindow->UserSets(slider.c_str(), kRukValue, 0.5);
	const float edited = FloatOf(fGlass->Settings(), slider);
	int32_t y = 0;
	// Picks the first transition other than x. With IDs 5, 8, 9 and x = 5, y stays 0, becomes 8,
	// and is kept at 8 when 9 comes.
	for (int32_t id : Transitions())
		y = id != x && y == 0 ? id : y;
	ASSERT_NE(y, 0);
	Select(y);
	Select(x);
	EXPECT_FLOAT_EQ(FloatOf(fGlass->Settings(), slider), edited);
	// The settings alone are not enough: the slider built anew on return must also stand where the
	// user left it.
	EXPECT_FLOAT_EQ(fWindow->View(slider.c_str())->AsFloat(kRukValue, -1.0f), 0.5f);
}

// The preview's shot shows its sample alone on the overlay layer, on the
// single-quad scene: channels the shot had there before are dropped.
TEST_F(bTransitionGlassTest, TheSampleShotHasItsPictureAloneOnTheSingleQuadScene)
{
	Open();
	bShotModel& model = fGlass->PreviewModel();
	model.LockWrite();
	roEventAccessor current;
	model.CurrentShotOfLayer(&current, kLayerNormal);
	// Only the ID is kept past the unlock; later looks at the shot start from it under a lock of
	// their own.
	const int32_t shotA = current.GetRecordID();
	model.UnlockWrite();
	ASSERT_NE(shotA, 0);
	struct Overlay {
		// -1 stands for an overlay layer that was not found, which keeps it apart from a source of
		// 0, the sign of a layer without channel A.
		int32_t scene = -1, channels = -1, source = -1;
	};
	// With create, channel B is added to the overlay first.
	auto overlay = [&](bool addChannelB) {
		Overlay seen;
		model.LockWrite();
		// The model's write lock is already held here, so the accessor is told to take none.
		bShotAccessor shot(shotA, model.Theater(), roEventAccessor::kLockNone, nullptr);
		bLayerAccessor layer;
		bChannelAccessor channel;
		if (shot.FindOverlayLayer(&layer, false) == 0) {
			if (addChannelB)
				layer.FindChannelB(&channel, true);
			seen.scene = layer.GetSceneID();
			seen.channels = layer.ChannelCount();
			seen.source = layer.FindChannelA(&channel, false) == 0 ? channel.SourceAsset() : 0;
		}
		model.UnlockWrite();
		return seen;
	};
	const int32_t sampleA = fDocument->AssetManager()->SamplePicture(0);
	ASSERT_NE(sampleA, 0);
	Overlay seen = overlay(false);
	EXPECT_EQ(seen.scene, fQuad);
	EXPECT_EQ(seen.channels, 1);
	EXPECT_EQ(seen.source, sampleA);
	// Confirms that a second channel is really there, so the count of 1 after the run shows that
	// it was dropped.
	ASSERT_EQ(overlay(true).channels, 2);
	fGlass->RunTransition();  // shows A again first
	seen = overlay(false);
	EXPECT_EQ(seen.channels, 1) << "the shot showing A lost its other channel";
	EXPECT_EQ(seen.source, sampleA);
}

TEST_F(bTransitionGlassTest, HelpOpensTheEditorsPageAndTheWindowSaysItsClass)
{
	Open();
	EXPECT_TRUE(fGlass->HandleCommand("cmd_page_help"));
	// Comparing the whole list also checks that the page was asked for just once.
	EXPECT_EQ(fApp.fPages, std::vector<std::string>{ "main/trans_edit" });
	zRecord info;
	fGlass->GetWindowInformation(info);
	EXPECT_EQ(info.AsUInt32('winC', 0), uint32_t('bTRe'));
	EXPECT_EQ(fGlass->PreviewTickers(), nullptr) << "a plain view has no display";
}

}  // namespace
