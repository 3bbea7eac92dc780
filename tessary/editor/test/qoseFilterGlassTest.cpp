// The filter panel in a window of the Qt layer with the widget plug-in's
// grid list, popups and sliders, over a theater of the test's own whose
// asset manager has the engine's filter renderer. The filters come from
// the filter library, with one filter of the test's own that has two
// positions and an image input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bShotAccessors.h"
#include "bShotModelFixture.h"
#include "clTovar.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eRecordDataSource.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "qoCoreImageBinder.h"
#include "qoEditorModel.h"
#include "qoseBench.h"
#include "qoseFakeHost.h"
#include "qoseFilterGlass.h"
#include "roCoreImageFilterRenderer.h"
#include "roFilterAccessor.h"
#include "roFilterLibrary.h"
#include "roOGLOutputView.h"
#include "zQuonStrings.h"
#include "zUndo.h"

namespace {

// Drives the filter panel with commands, widget changes and preview clicks, then compares what the
// widgets show with what the theater has stored. SetUp prepares the model, a host and a shot with
// an overlay layer, but no window: a test calls Open before it uses the panel, and chooses there
// whether fragment programs are available. Command and Click end by pumping the window, so a test
// can look at the results straight away. Stored and FilterEvents read the layer back independently
// of the panel's own state. The view names in this description are the ones the tests look up.
constexpr const char* kFilterGlassWindow = R"(
<eView>
	<eFlow name='filter_container' direction='v' gap='4'>
		<eGridList name='qose_filter_gridlist' weight='1' min_height='80'>
			<columns><column title='Filter' width='200' data_id='name'/></columns>
		</eGridList>
		<eFlow direction='h' weight='0'>
			<eButton name='filter_add_button' title='Add' command='cmd_filter_add'/>
			<eButton name='filter_remove_button' title='Remove' command='cmd_filter_remove'/>
			<ePopup name='qose_filter_popup' min_width='120'/>
		</eFlow>
		<eFlow name='qose_filter_ghoster' direction='v' weight='1'>
			<eFlow name='qose_filter_container' direction='v' gap='4'/>
		</eFlow>
	</eFlow>
	<eView name='filter_not_available'>
		<eStaticText name='filter_not_available_msg1' title=''/>
	</eView>
	<eView name='preview_video_view' width='100' height='100'/>
</eView>)";

// "CIHueAdjust" with an angle, two positions and a mask image.
class TwoPointFilter : public roImageFilter {
public:
	// Takes a library filter's name, so the command "cmd_filter_CIHueAdjust" leads to this class
	// through the catalogue below.
	const char* Name() const override { return "CIHueAdjust"; }
	const char* DisplayName() const override { return "Two Points"; }
	const std::vector<roFilterAttribute>& Attributes() const override
	{
		// Static because the method returns a reference. The order matters: inputCenter is the
		// first position and inputPoint the second, and the click test expects a shift-click to
		// set the second.
		static const std::vector<roFilterAttribute> kAttributes = {
			{ "inputAngle", "Angle", roFilterAttribute::kAngle, -3.0f, 3.0f, 0.0f },
			{ "inputCenter", "Center", roFilterAttribute::kPosition, 0.0f, 0.0f, 0.0f },
			{ "inputPoint", "Point", roFilterAttribute::kPosition, 0.0f, 0.0f, 0.0f },
			{ "inputMask", "Mask", roFilterAttribute::kImage, 0.0f, 0.0f, 0.0f },
		};
		return kAttributes;
	}
	// Values are not kept: the setters report success and drop what they get, and GetFloat reports
	// -1. The tests need only the attribute list, from which the panel makes its widgets.
	void SetDefaults() override {}
	int32_t SetFloat(const char*, float) override { return 0; }
	int32_t GetFloat(const char*, float*) const override { return -1; }
	int32_t SetVector(const char*, float, float) override { return 0; }
	int32_t SetImage(const char*, const roFilterImage*) override { return 0; }
	const roFilterImage* GetImage(const char*) const override { return nullptr; }
};

class TestCatalogue : public roImageFilterCatalogue {
public:
	std::unique_ptr<roImageFilter> Make(const char* name) override
	{
		// Null is tested before strcmp, which cannot take it. Any other name goes on to the real
		// library, so filters such as CISepiaTone are the library's own.
		if (name != nullptr && std::strcmp(name, "CIHueAdjust") == 0)
			return std::make_unique<TwoPointFilter>();
		return fLibrary.Make(name);
	}

private:
	roFilterLibrary fLibrary;
};

TestCatalogue& catalogue()
{
	// SetUp hands this object's address to the filter mold. A static outlives each fixture, so the
	// address stays valid from test to test.
	static TestCatalogue made;
	return made;
}

// The panel with the preview's capabilities the test gives.
class TestFilterGlass : public qoseFilterGlass {
public:
	TestFilterGlass(ePurse& purse, qosePanelHost* host, ePhoenix& phoenix, bShotModel& model, bAssetManager& assets,
		bool fragmentPrograms)
		: qoseFilterGlass(purse, host, phoenix, model, assets)
	{
		// fTarget is constructed after the base class, so the capability is known only from here
		// on, not while the qoseFilterGlass constructor runs.
		fTarget.SetBool(roOGLOutputView::kHasFragment, fragmentPrograms);
	}

protected:
	// The record stays a member of the panel, so the pointer is good only while the panel lives.
	const zRecord* PreviewVideoTarget() override { return &fTarget; }

private:
	zRecord fTarget;
};

class qoseFilterGlassTest : public bShotModelFixture {
protected:
	void SetUp() override
	{
		// The filter mold is registered before the base fixture sets itself up, and so before
		// AddMoldAssets below.
		fMolds.AddMold(roCoreImageFilterMold_New(&catalogue()));
		bShotModelFixture::SetUp();
		fManager->AddMoldAssets(nullptr);
		fEditor = std::make_unique<qoEditorModel>(fManager.get(), nullptr, fTheater.get());
		fHost = std::make_unique<qoseFakeHost>(fEditor.get(), fManager.get());
		// The panel will work on this shot's overlay layer. Since fUndo is passed to the host
		// here, it is the undo record that UndoEntries counts.
		bShotAccessor shot;
		Shot({ kLayerOverlay }, &shot);
		fHost->Edit(shot.GetRecordID(), &fUndo, kLayerOverlay, 0);
		qoseRegisterKinds(fPhoenix);
	}
	void Open(bool fragmentPrograms = true)
	{
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kFilterGlassWindow, 600, 500);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new TestFilterGlass(fPurse, fHost.get(), fPhoenix, *fEditor, *fManager, fragmentPrograms);
		fWindow->Embed(fGlass);
		fGlass->DataToScreen();  // as the window does when it shows the panel
		fWindow->Layout();
	}
	void TearDown() override
	{
		// The panel in the window holds references to the host and the editor model, and the host
		// was given the editor, so they go in that order. The editor in turn points at the base
		// fixture's manager and theater, which is why the base is torn down last.
		fWindow.reset();
		fHost.reset();
		fEditor.reset();
		bShotModelFixture::TearDown();
	}

	void Command(const char* command)
	{
		// Goes straight to the panel and not through a button, so a command can be sent even when
		// its button is ghosted or has no counterpart in the window.
		fGlass->HandleCommand(command);
		fWindow->Layout();
		fWindow->Pump();
	}
	// The layer's list as the theater holds it.
	std::unique_ptr<zRecord> Stored()
	{
		// A new binder loads the list from the layer on each call, with the same command prefix,
		// so the result shows what was stored and not what the panel remembers. The attach is
		// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
		auto list = std::make_unique<zRecord>();
		bLayerAccessor layer;
		EXPECT_EQ(fGlass->AttachSelectedLayer(&layer), 0);
		qoCoreImageBinder(*fEditor, *fManager, "cmd_filter_", false).LoadFilterList(*fHost->ShotAccessor(), layer,
			*list);
		return list;
	}
	static std::string TypeOf(const zRecord& list, int32_t n)
	{
		// The index has to be in range; most tests assert the child count beforehand.
		zString type;
		roFilterAccessor(list.Child(uint32_t(n))).GetNameAndType(nullptr, &type);
		return type.String();
	}
	static float FloatOf(const zRecord& list, int32_t n, const char* name)
	{
		const roFilterAccessor filter(list.Child(uint32_t(n)));
		// Both index and value start at -1, so -1 comes back if neither call writes anything.
		int32_t index = -1;
		filter.FindParameter(name, &index);
		zString ignored;
		float value = -1.0f;
		filter.GetFloatParameter(index, &ignored, &value);
		return value;
	}
	bool Ghosted(const char* name) { return fWindow->View(name)->IsGhosted(false); }
	bool Visible(const char* name) { return fWindow->View(name)->IsVisible(false); }
	int32_t UndoEntries()
	{
		int32_t count = 0;
		// Mark entries are skipped, so the count rises only with recorded changes. Tests compare
		// it before and after a command.
		for (zRecord* entry : fUndo.UndoStack())
			count += zUndo::IsMarkEntry(entry) ? 0 : 1;
		return count;
	}
	int32_t FilterEvents()
	{
		bLayerAccessor layer;
		fGlass->AttachSelectedLayer(&layer);
		int32_t count = 0;
		// Looks at the layer's child events in the theater directly, without the binder, so an
		// event left behind with an empty list would still be counted.
		for (int32_t n = 0; n < Children(layer.GetRecordID()); n++)
			count += Field(Child(layer.GetRecordID(), n), kRoFieldEventType) == roTheater::kTypeFilter ? 1 : 0;
		return count;
	}
	// A click in the preview with the modifiers held.
	void Click(int32_t x, int32_t y, uint32_t modifiers)
	{
		// Both values change under one lock. The modifiers are set silently and first, so the one
		// notification, sent for the point, finds them in place. The point uses kNotifyAlways
		// because the position test clicks (0, 0) repeatedly.
		fWindow->Sash()->LockWrite();
		eView* preview = fWindow->View("preview_video_view");
		preview->SetUInt32(kRukModifiers, modifiers, kNotifyNever);
		preview->SetPoint(kRukTrackPoint, zPoint(x, y), kNotifyAlways);
		fWindow->Sash()->UnlockWrite();
		fWindow->Pump();
	}

	// The window and the panel take fPurse and fPhoenix by reference, so these two have to outlive
	// fWindow.
	ePurse fPurse;
	ePhoenix fPhoenix;
	zUndo fUndo;
	std::unique_ptr<qoEditorModel> fEditor;
	std::unique_ptr<qoseFakeHost> fHost;
	std::unique_ptr<qoseWindow> fWindow;
	TestFilterGlass* fGlass = nullptr;  // the sash's
};

TEST_F(qoseFilterGlassTest, TheFirstAddIsAColourControlsFilterWithItsWidgets)
{
	Open();
	EXPECT_TRUE(Ghosted("filter_remove_button"));
	EXPECT_TRUE(Ghosted("qose_filter_ghoster"));
	Command("cmd_filter_add");
	const auto list = Stored();
	ASSERT_EQ(list->ChildCount(), 1);
	EXPECT_EQ(TypeOf(*list, 0), "CIColorControls");
	// The selection is stored with the list as well as held by the panel, so both are checked,
	// along with the grid's row.
	EXPECT_EQ(list->AsInt32(kRukSelected, -1), 0);
	EXPECT_EQ(fGlass->SelectedFilter(), 0);
	EXPECT_EQ(fGlass->FilterRows()->RowCount(), 1);
	EXPECT_EQ(fGlass->FilterRows()->GetFirstSelectedRow(), 0);
	EXPECT_NE(fWindow->View("inputSaturation"), nullptr) << "the filter's widgets show";
	EXPECT_TRUE(Visible("qose_filter_container"));
	EXPECT_FALSE(Ghosted("qose_filter_ghoster"));
	EXPECT_FALSE(Ghosted("filter_remove_button"));
	// The expected popup index is worked out from a freshly filled menu, so the test does not
	// depend on how many filters the library lists or in what order.
	zRecord menu;
	qoCoreImageBinder(*fEditor, *fManager, "cmd_filter_", false).FillFilterMenu(menu);
	EXPECT_EQ(fWindow->View("qose_filter_popup")->AsInt32(kRukSelected, -1),
		qoCoreImageBinder::MenuIndexOfName(menu, "CIColorControls"));
	EXPECT_GT(fHost->fCommits, 0);
}

TEST_F(qoseFilterGlassTest, AddingToTwoCopiesTheSecondAndSelectsTheThirdRow)
{
	Open();
	Command("cmd_filter_add");
	Command("cmd_filter_add");
	ASSERT_EQ(fGlass->SelectedFilter(), 1);
	// The user moves the second filter's saturation slider to a quarter.
	fWindow->UserSets("inputSaturation", kRukValue, 0.25);
	// The parameter value is read back instead of being assumed to equal the slider's 0.25. It
	// must differ from the first filter's, or the check on the third could not tell which of the
	// two was copied.
	const auto two = Stored();
	const float quarter = FloatOf(*two, 1, "inputSaturation");
	EXPECT_NE(quarter, FloatOf(*two, 0, "inputSaturation"));
	Command("cmd_filter_add");
	const auto three = Stored();
	ASSERT_EQ(three->ChildCount(), 3);
	EXPECT_EQ(FloatOf(*three, 2, "inputSaturation"), quarter) << "a copy of the second with its values";
	EXPECT_EQ(fGlass->SelectedFilter(), 2);
	EXPECT_EQ(fGlass->FilterRows()->GetFirstSelectedRow(), 2);
	EXPECT_EQ(three->AsInt32(kRukSelected, -1), 2);
}

TEST_F(qoseFilterGlassTest, RemovingTheOnlyFilterEmptiesTheGridAndGhostsThePanel)
{
	Open();
	Command("cmd_filter_add");
	// Shows that there is an event to lose; without this the zero at the end would prove nothing.
	ASSERT_EQ(FilterEvents(), 1);
	Command("cmd_filter_remove");
	EXPECT_EQ(Stored()->ChildCount(), 0);
	EXPECT_EQ(fGlass->FilterRows()->RowCount(), 0);
	EXPECT_EQ(fGlass->SelectedFilter(), -1);
	EXPECT_TRUE(Ghosted("qose_filter_ghoster"));
	EXPECT_FALSE(Visible("qose_filter_container"));
	EXPECT_TRUE(Ghosted("filter_remove_button"));
	EXPECT_EQ(FilterEvents(), 0) << "the layer's filter event goes with its last filter";
}

TEST_F(qoseFilterGlassTest, TheSameTypeOrAnUnknownOneChangesNothing)
{
	Open();
	Command("cmd_filter_add");
	// Moves the value off its default first, so that a filter wrongly made anew would show up as a
	// changed saturation.
	fWindow->UserSets("inputSaturation", kRukValue, 0.25);
	const float saturation = FloatOf(*Stored(), 0, "inputSaturation");
	const int32_t entries = UndoEntries();
	// The first command names the type the filter already has, the second a type that does not
	// exist. Neither may add an undo entry.
	for (const char* command : { "cmd_filter_CIColorControls", "cmd_filter_CINoSuchFilter" }) {
		SCOPED_TRACE(command);
		Command(command);
		EXPECT_EQ(UndoEntries(), entries);
		const auto list = Stored();
		EXPECT_EQ(TypeOf(*list, 0), "CIColorControls");
		EXPECT_EQ(FloatOf(*list, 0, "inputSaturation"), saturation);
	}
	// A real change of type does add undo entries, which shows that the count above was able to
	// move.
	Command("cmd_filter_CISepiaTone");
	EXPECT_GT(UndoEntries(), entries);
	const auto list = Stored();
	EXPECT_EQ(TypeOf(*list, 0), "CISepiaTone");
	// A new filter stores no parameters, although its widgets are there: inputIntensity has a view
	// but no child in the record yet.
	EXPECT_EQ(list->Child(0)->ChildCount(), 0) << "the parameters start again";
	EXPECT_EQ(fWindow->View("inputSaturation"), nullptr);
	EXPECT_NE(fWindow->View("inputIntensity"), nullptr);
}

TEST_F(qoseFilterGlassTest, PreviewClicksSetPositionsOnlyWhileThePanelShows)
{
	Open();
	Command("cmd_filter_add");
	Command("cmd_filter_CIHueAdjust");
	ASSERT_NE(fWindow->View("inputPoint"), nullptr);
	const auto before = Stored();
	// The click is turned into a position relative to this frame, so the frame must have a width.
	const zRect frame = fWindow->View("preview_video_view")->Frame();
	ASSERT_GT(frame.right - frame.left, 0);

	// With another panel's bit in the host, the click must leave the filter's parameter count as
	// it was.
	fHost->fPanelBit = 1;  // another panel shows
	Click(0, 0, qoCoreImageBinder::kModShift);
	EXPECT_EQ(Stored()->Child(0)->ChildCount(), before->Child(0)->ChildCount());

	fHost->fPanelBit = qoseFilterGlass::kPanelBit;
	Click(0, 0, qoCoreImageBinder::kModShift);
	const auto after = Stored();
	const roFilterAccessor filter(after->Child(0));
	int32_t index = -1;
	ASSERT_EQ(filter.FindParameter("inputPoint", &index), 0);
	ASSERT_GE(index, 0) << "a shift-click sets the second position";
	zString name;
	float v[4] = {};
	ASSERT_EQ(filter.GetVectorParameter(index, &name, &v[0], &v[1], &v[2], &v[3]), 0);
	// The vertical axis runs upwards: a click at the top left, (0, 0), is stored as x = 0.0 and y
	// = 1.0.
	EXPECT_EQ(v[0], 0.0f);
	EXPECT_EQ(v[1], 1.0f);
	// A missing parameter is not an error: FindParameter returns 0 and sets the index to -1, so it
	// is the index that has to be checked. Here it shows that the shift-click left the first
	// position alone.
	ASSERT_EQ(filter.FindParameter("inputCenter", &index), 0);
	EXPECT_EQ(index, -1);
	Click(0, 0, qoCoreImageBinder::kModControl);  // a third position would take it
	ASSERT_EQ(filter.FindParameter("inputCenter", &index), 0);
	EXPECT_EQ(index, -1);
}

TEST_F(qoseFilterGlassTest, SlidersTellTheirValueAndImagePopupsFollowTheAssets)
{
	Open();
	Command("cmd_filter_add");
	fWindow->UserSets("inputSaturation", kRukValue, 0.5);
	zString text;
	zRect rect;
	zPoint point;
	ASSERT_TRUE(fGlass->TooltipForView(*fWindow->View("inputSaturation"), text, rect, point));
	// The tooltip gives the value with two decimals, so 0.5 reads "0.50". The popup, tried next,
	// has no tooltip.
	EXPECT_STREQ(text.String(), "0.50");
	EXPECT_FALSE(fGlass->TooltipForView(*fWindow->View("qose_filter_popup"), text, rect, point));

	Command("cmd_filter_CIHueAdjust");
	void* found = nullptr;
	// The interface obtained here is given back with Release once the search below is over.
	ASSERT_EQ(fWindow->View("inputMask")->QueryInterface("ePopup_XI", &found), 0);
	auto* popup = static_cast<ePopup_XI*>(found);
	// The asset is added after the popup was built, so it can be listed only if the popup follows
	// the asset manager. The manager's reports are pumped first, then the window.
	const int32_t asset = Add(Description("file", "file:///later.mov"));
	Pump();  // the asset manager's reports
	fWindow->Pump();
	bool listed = false;
	// The new item's place is not known, so the first eight places are selected in turn until the
	// current item carries the asset's ID. A place without an item gives null and is passed over.
	for (int32_t i = 0; i < 8 && !listed; i++) {
		fWindow->UserSetsInt32("inputMask", kRukSelected, i);
		const zRecord* item = popup->CurrentItem();
		listed = item != nullptr && item->AsInt32(kRoFieldSourceID, 0) == asset;
	}
	popup->Release();
	EXPECT_TRUE(listed) << "the new asset is in the image popup";
}

TEST_F(qoseFilterGlassTest, WithoutFragmentProgramsThePanelSaysSo)
{
	Open(false);
	EXPECT_FALSE(Visible("filter_container"));
	EXPECT_TRUE(Visible("filter_not_available"));
	EXPECT_STRNE(fWindow->View("filter_not_available_msg1")->AsCString(kTovarTitle, ""), "");
	// Hiding the panel is not enough: the command itself must be refused too, leaving the layer
	// without a filter event.
	Command("cmd_filter_add");
	EXPECT_EQ(FilterEvents(), 0);
}

}  // namespace
