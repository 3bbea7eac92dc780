// The filter binder over a theater of the test's own and an asset manager
// whose molds include the engine's filter mold, so the catalogue is the
// filter library's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bDocumentFile.h"
#include "bDocumentFixture.h"
#include "bShotAccessors.h"
#include "bShotModelFixture.h"
#include "clTovar.h"
#include "eDataGlass.h"
#include "eMenuRecord.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoCoreImageBinder.h"
#include "qoShotFactory.h"
#include "roCoreImageFilterRenderer.h"
#include "roFilterAccessor.h"
#include "zFileStream.h"
#include "zGUIAccessor.h"
#include "zQuonStrings.h"
#include "zUndo.h"

namespace {

// A popup view without a widget: its menu and selected index.
class FakePopupView : public eView {
public:
	// The name ties the view to the filter parameter of the same name.
	FakePopupView(ePurse& purse, const char* name) : eView(purse) { SetName(name); }
	int32_t QueryInterface(const char* name, void** out) override
	{
		// Answers for the popup interface itself and leaves other names to eView. The pointer is
		// to a member, so it lasts as long as the view.
		if (std::string(name) != "ePopup_XI")
			return eView::QueryInterface(name, out);
		*out = static_cast<ePopup_XI*>(&fPopup);
		return 0;
	}
	zRecord& Menu() { return fPopup.fMenu; }

private:
	class Popup : public ePopup_XI {
	public:
		explicit Popup(FakePopupView* view) : fView(view) {}
		// Both counts are constant because the popup is part of its view and must not be deleted
		// by a release.
		int32_t AddRef() override { return 1; }
		int32_t Release() override { return 1; }
		void FillFromMenu(const zRecord& menu) override
		{
			// Emptied first so that a second fill replaces the items instead of adding to them.
			fMenu.MakeEmpty();
			fMenu.Copy(menu, true, false);
		}
		zRecord* CurrentItem() override
		{
			// The selection is kept as a property of the view, so a test can set it there; unset,
			// it is item 0. An index outside the menu, such as 40 among 7 items, gives null.
			const int32_t index = fView->AsInt32(kRukSelected, 0);
			return index >= 0 && index < fMenu.ChildCount() ? fMenu.Child(uint32_t(index)) : nullptr;
		}
		int32_t IndexForTitle(int32_t*, const char*, bool) override { return -1; }
		int32_t SetItemText(int32_t, const char*) override { return -1; }
		zRecord fMenu;

	private:
		FakePopupView* fView;
	};
	Popup fPopup{ this };
};

// Two sliders, an image popup and two positions, as a renderer describes
// them.
zRecord two_sliders_and_a_popup()
{
	// The tests address the widgets by this order: gain 0, radius 1, mask 2, centre 3, target 4.
	zRecord description;
	zGUIAccessor widgets(&description);
	widgets.SetSlider("inputGain", "Gain", 0.0f, 2.0f, 1.0f);
	widgets.SetSlider("inputRadius", "Radius", 0.0f, 10.0f, 5.0f);
	widgets.SetPopup("inputMask", "Mask", 1);
	widgets.SetPosition("inputCenter", "Center", "", 0.5f, 0.5f, 0.0f, 0.0f);
	widgets.SetPosition("inputTarget", "Target", "", 0.25f, 0.75f, 1.0f, 2.0f);
	return description;
}

// A shot with channel A on the overlay layer, a file asset and a picture
// asset, and the engine's filter renderer among the molds' assets.
class qoCoreImageBinderTest : public bShotModelFixture {
protected:
	void SetUp() override
	{
		// Ahead of the fakes, so the filter mold makes its own renderers.
		fMolds.AddMold(roCoreImageFilterMold_New());
		bShotModelFixture::SetUp();
		// Comes after the base set-up, which makes the manager. It brings in the filter renderer
		// asset on which the catalogue depends.
		fManager->AddMoldAssets(nullptr);
		fFirst = Add(Description("file", "file:///first.mov"));
		fSecond = Add(Description("file", "file:///second.png"));
		Shot({ kLayerOverlay }, &fShot);
		// Attached again to the same record, now with the undo stack, so that writes through the
		// accessor are recorded.
		fShot.Attach(fShot.GetRecordID(), fTheater.get(), roEventAccessor::kLockPerCall, &fUndo);
		ASSERT_EQ(fShot.find_layer(&fLayer, kLayerOverlay, false), 0);
		fLayer.Attach(fLayer.GetRecordID(), fTheater.get(), roEventAccessor::kLockPerCall, &fUndo);
	}
	void TearDown() override
	{
		// The binders were made from the fixture's model and manager, so they go before these do.
		fFilterBinder.reset();
		fTransitionBinder.reset();
		bShotModelFixture::TearDown();
	}

	// Made on first use, so a test can change the assets before the binder first sees them.
	qoCoreImageBinder& Filters()
	{
		if (fFilterBinder == nullptr)
			fFilterBinder = std::make_unique<qoCoreImageBinder>(*fModel, *fManager, "cmd_filter_", false);
		return *fFilterBinder;
	}
	// The same binder class set up for transitions: another command prefix, and a menu of images
	// that is tested with the side items.
	qoCoreImageBinder& Transitions()
	{
		if (fTransitionBinder == nullptr)
			fTransitionBinder = std::make_unique<qoCoreImageBinder>(*fModel, *fManager, "cmd_trans_", true);
		return *fTransitionBinder;
	}

	// The layer's children of event type 7, and every child's list tags.
	std::vector<int32_t> FilterEvents()
	{
		// Goes through the direct children only, in their stored order.
		std::vector<int32_t> found;
		for (int32_t n = 0; n < Children(fLayer.GetRecordID()); n++) {
			const int32_t child = Child(fLayer.GetRecordID(), n);
			if (Field(child, kRoFieldEventType) == roTheater::kTypeFilter)
				found.push_back(child);
		}
		return found;
	}
	// Whether any event of the shot other than a filter event holds a
	// filter list.
	bool ListOutsideFilterEvents()
	{
		// Held over the whole walk so that the tree can't change under it.
		fTheater->LockRead();
		bool found = false;
		// DoForEach takes a plain function and a context pointer, so the result travels through
		// the context instead of a capture.
		struct Walk {
			static bool Visit(zRecord& record, void* context)
			{
				// Judges a list by the event directly above it. A list without a parent is passed
				// over, since there is no event to compare.
				if (std::string(record.AsCString(kVarXMLTag, "")) == "filter_list" && record.Parent() != nullptr
					&& record.Parent()->AsInt32(kRoFieldEventType, 0) != roTheater::kTypeFilter)
					*static_cast<bool*>(context) = true;
				return true;
			}
		};
		fTheater->GetRecord(fShot.GetRecordID())->DoForEach(&Walk::Visit, &found, 0);
		fTheater->UnlockRead();
		return found;
	}
	// Reads the list back from the theater, so the checks see what was written and not the
	// caller's copy.
	zRecord StoredList()
	{
		zRecord list;
		Filters().LoadFilterList(fShot, fLayer, list);
		return list;
	}
	static std::string TypeOf(const zRecord& list, int32_t n)
	{
		zString name;
		zString type;
		roFilterAccessor(list.Child(uint32_t(n))).GetNameAndType(&name, &type);
		return type.String();
	}
	static int32_t UndoEntries(zUndo& undo)
	{
		// Marks only divide the stack, so they are left out and the count covers the recorded
		// changes.
		int32_t count = 0;
		for (zRecord* entry : undo.UndoStack())
			count += zUndo::IsMarkEntry(entry) ? 0 : 1;
		return count;
	}

	ePurse fPurse;
	zUndo fUndo;
	bShotAccessor fShot;
	bLayerAccessor fLayer;
	int32_t fFirst = 0;
	int32_t fSecond = 0;
	std::unique_ptr<qoCoreImageBinder> fFilterBinder;
	std::unique_ptr<qoCoreImageBinder> fTransitionBinder;
};

TEST_F(qoCoreImageBinderTest, TheCatalogueGivesTheMenuAndDescriptions)
{
	ASSERT_NE(Filters().FilterRendererAsset(), 0);
	zRecord menu;
	Filters().FillFilterMenu(menu);
	// Looked up by the bare filter name, although the item's command carries the binder's prefix
	// in front of it.
	const int32_t colour = qoCoreImageBinder::MenuIndexOfName(menu, "CIColorControls");
	ASSERT_GE(colour, 0);
	eMenuRecord items(menu);
	EXPECT_STREQ(items.Item_Command(colour, ""), "cmd_filter_CIColorControls");
	EXPECT_EQ(qoCoreImageBinder::MenuIndexOfName(menu, "CIDissolveTransition"), -1) << "transitions are no filters";
	EXPECT_EQ(qoCoreImageBinder::MenuIndexOfName(menu, "nothing"), -1);

	std::unique_ptr<zRecord> description = Filters().NewFilterDescription("CIColorControls");
	ASSERT_NE(description, nullptr);
	EXPECT_GT(zGUIAccessor(description.get()).WidgetCount(), 0);
	// A name outside the catalogue gives null instead of an empty description.
	EXPECT_EQ(Filters().NewFilterDescription("CINothing"), nullptr);
}

TEST_F(qoCoreImageBinderTest, WithoutTheFilterRendererThereIsNoCatalogue)
{
	// Done before the first call of Filters(), so the binder never sees the renderer asset.
	fManager->RemoveAsset(fManager->FindByUrl(qoCoreImageBinder::kFilterRendererID));
	zRecord menu;
	Filters().FillFilterMenu(menu);
	EXPECT_EQ(menu.ChildCount(), 0);
	EXPECT_EQ(Filters().NewFilterDescription("CIColorControls"), nullptr);
}

TEST_F(qoCoreImageBinderTest, ImageMenusListSidesThenPictureSources)
{
	zRecord menu;
	Transitions().FillImageMenu(menu, true);
	std::vector<std::string> titles;
	std::vector<int32_t> ids;
	for (zRecord* item : menu.Children()) {
		titles.emplace_back(item->AsCString(kTovarTitle, ""));
		ids.push_back(item->AsInt32(kRoFieldSourceID, -1));
	}
	// Only the fixed items and the separator are compared by title. The assets behind them are
	// checked by their ids.
	titles.resize(5);
	EXPECT_EQ(titles, (std::vector<std::string>{ "capture_none", "transition_left_side", "transition_right_side",
		"transition_default_shading", "---" }));
	// The separator has no source id, hence the -1 from the default. Four fixed items and the
	// separator put the first asset at index 5.
	EXPECT_EQ(ids, (std::vector<int32_t>{ 0, 1, 2, 3, -1, fFirst, fSecond }));
	// Without the side items only the two assets remain, so the first asset is at index 0.
	zRecord plain;
	Filters().FillImageMenu(plain, false);
	EXPECT_EQ(plain.ChildCount(), 2);
}

TEST_F(qoCoreImageBinderTest, MergingKeepsDefaultsAndMapsImagesToMenuIndexes)
{
	// An id that no asset in the fixture has.
	const int32_t kStale = 99999;
	// An image of -2 stands for fFirst, whose id isn't known until the fixture has run. Other
	// values are stored as they are, and -1 stores no image parameter, which leaves the popup at
	// its described index 1.
	const struct {
		const char* name;
		bool sideItems;
		std::vector<std::pair<const char*, float>> floats;
		int32_t image;  // -1: none stored
		float gain, radius;
		int32_t popup;
	} kCases[] = {
		{ "only the first slider stored", false, { { "inputGain", 1.5f } }, -1, 1.5f, 5.0f, 1 },
		{ "a parameter of another name", false, { { "inputOther", 9.0f } }, -1, 1.0f, 5.0f, 1 },
		{ "the first of two same-named", false, { { "inputRadius", 2.0f }, { "inputRadius", 3.0f } }, -1, 1.0f,
			2.0f, 1 },
		{ "side code 2", true, {}, 2, 1.0f, 5.0f, 2 },
		{ "an asset after the sides", true, {}, -2, 1.0f, 5.0f, 5 },
		{ "an asset without sides", false, {}, -2, 1.0f, 5.0f, 0 },
		{ "a stale id", true, {}, kStale, 1.0f, 5.0f, 0 },
		{ "a stale id without sides", false, {}, kStale, 1.0f, 5.0f, 0 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord filter("filter");
		roFilterAccessor stored(&filter);
		for (const auto& [name, value] : c.floats) {
			// Built by hand instead of through the accessor, so that one case can store two
			// parameters of the same name.
			auto* parameter = new zRecord("parameter");
			parameter->SetCString(kRoFieldName, name);
			parameter->SetUInt32('type', roFilterAccessor::kTypeFloat);
			parameter->SetFloat(kRoFieldValue, value);
			filter.AddChild(parameter);
		}
		if (c.image != -1)
			stored.SetImageParameter("inputMask", c.image == -2 ? fFirst : c.image);
		// Made anew for each case, because merging writes the values into it.
		zRecord description = two_sliders_and_a_popup();
		(c.sideItems ? Transitions() : Filters()).MergeFilterValues(description, filter);
		const zGUIAccessor widgets(&description);
		float gain = 0.0f;
		float radius = 0.0f;
		int32_t popup = -1;
		ASSERT_EQ(widgets.GetSliderInfo(0, nullptr, nullptr, nullptr, nullptr, &gain), 0);
		ASSERT_EQ(widgets.GetSliderInfo(1, nullptr, nullptr, nullptr, nullptr, &radius), 0);
		ASSERT_EQ(widgets.GetPopupInfo(2, nullptr, nullptr, &popup), 0);
		EXPECT_EQ(gain, c.gain);
		EXPECT_EQ(radius, c.radius);
		// The stored id becomes a menu index: fFirst is 5 behind the side items and 0 without
		// them, and side code 2 is index 2. An id that isn't in the menu falls back to index 0.
		EXPECT_EQ(popup, c.popup);
		zString hint;
		ASSERT_EQ(widgets.GetPositionInfo(4, nullptr, nullptr, &hint, nullptr, nullptr, nullptr, nullptr), 0);
		EXPECT_STREQ(hint.String(), "mouse_in_preview_shift") << "the second position's hint";
	}

	// Without side items the menu index of a stale id is the first asset,
	// which the next read of the views stores.
	zRecord description = two_sliders_and_a_popup();
	zRecord filter("filter");
	roFilterAccessor(&filter).SetImageParameter("inputMask", kStale);
	Filters().MergeFilterValues(description, filter);
	eView container(fPurse);
	auto* popup = new FakePopupView(fPurse, "inputMask");
	container.AddChildView(popup);
	// The popup needs its menu before a selected index can name an item.
	Filters().FillImagePopups(&container, description);
	int32_t index = -1;
	zGUIAccessor(&description).GetPopupInfo(2, nullptr, nullptr, &index);
	// Passes on the merged index, which is 0 for the stale id. Reading the views then stores the
	// source id of item 0, so 99999 is replaced by fFirst.
	popup->SetInt32(kRukSelected, index);
	Filters().ReadParamViews(&container, description, filter);
	int32_t read = 0;
	zString name;
	roFilterAccessor(&filter).GetImageParameter(0, &name, &read);
	EXPECT_EQ(read, fFirst);
}

TEST_F(qoCoreImageBinderTest, ViewsAreReadBackInTheParametersUnits)
{
	// A slider view holds a fraction of the range, and the stored value is min + view * (max -
	// min): 0.25 of [0, 2] is 0.5. For the popup, index 2 is side code 2, index 5 the first asset,
	// index 4 the separator, stored as 0, and index 40 no item, so nothing is stored.
	const struct {
		const char* name;
		float min, max, view, stored;
		int32_t popup;  // the selected menu index
		int32_t image;  // -1: none stored
	} kCases[] = {
		{ "a quarter of [0,2]", 0.0f, 2.0f, 0.25f, 0.5f, 2, 2 },
		{ "the end of [-1,1]", -1.0f, 1.0f, 1.0f, 1.0f, 5, -2 },
		{ "the separator", 0.0f, 1.0f, 0.0f, 0.0f, 4, 0 },
		{ "past the menu", 0.0f, 1.0f, 0.5f, 0.5f, 40, -1 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord description;
		zGUIAccessor(&description).SetSlider("inputGain", "Gain", c.min, c.max, c.min);
		zGUIAccessor(&description).SetPopup("inputMask", "Mask", 0);
		zGUIAccessor(&description).SetPosition("inputCenter", "Center", "", 0.5f, 0.5f, 0.0f, 0.0f);
		eView container(fPurse);
		auto* slider = new eView(fPurse);
		slider->SetName("inputGain");
		slider->SetFloat(kRukValue, c.view);
		container.AddChildView(slider);
		auto* popup = new FakePopupView(fPurse, "inputMask");
		container.AddChildView(popup);
		// Filled with the side items, which is what makes index 5 the first asset here.
		Transitions().FillImagePopups(&container, description);
		popup->SetInt32(kRukSelected, c.popup);
		zRecord filter("filter");
		Transitions().ReadParamViews(&container, description, filter);
		const roFilterAccessor stored(&filter);
		// FindParameter returns 0 even for a name that isn't there, so only the index tells: -1
		// means not found.
		int32_t index = -1;
		ASSERT_EQ(stored.FindParameter("inputGain", &index), 0);
		float value = -1.0f;
		zString name;
		ASSERT_EQ(stored.GetFloatParameter(index, &name, &value), 0);
		EXPECT_FLOAT_EQ(value, c.stored);
		ASSERT_EQ(stored.FindParameter("inputMask", &index), 0);
		if (c.image == -1) {
			EXPECT_EQ(index, -1);
		} else {
			int32_t image = -1;
			ASSERT_EQ(stored.GetImageParameter(index, &name, &image), 0);
			EXPECT_EQ(image, c.image == -2 ? fFirst : c.image);
		}
		// The description has this position but no view was made for it, and the reading must not
		// invent a value.
		EXPECT_EQ(stored.FindParameter("inputCenter", &index), 0);
		EXPECT_EQ(index, -1) << "positions are not read from views";
	}
}

TEST_F(qoCoreImageBinderTest, ClicksBecomeFractionsWithYUpwards)
{
	// The fractions are taken of the full size and y is turned over: x = 25 gives 25 / 100 = 0.25,
	// and y = 50 gives 1 - 50 / 100 = 0.5. Points outside are held to the edges, so x = 150 gives
	// 1 and y = 400 gives 0.
	const zRect view(0, 0, 99, 99);  // 100 x 100, inclusive edges
	const struct {
		const char* name;
		bool point;
		int32_t x, y;
		uint32_t mods;
		float px, py;
	} kCases[] = {
		{ "top left", true, 0, 0, 0, 0.0f, 1.0f },
		{ "beyond the right edge", true, 150, 50, 0, 1.0f, 0.5f },
		{ "above and left of the view", true, -10, -10, 2, 0.0f, 1.0f },
		{ "below the view", true, 25, 400, 4, 0.25f, 0.0f },
		{ "no point", false, 0, 0, 0, 0.0f, 0.0f },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord message;
		if (c.point)
			message.SetPoint(kRukTrackPoint, zPoint(c.x, c.y));
		message.SetUInt32(kRukModifiers, c.mods);
		// Starts at values that no case expects, so the zeros checked below must have been written
		// by the call.
		float v[4] = { -1.0f, -1.0f, -1.0f, -1.0f };
		uint32_t mods = 99;
		// Without a track point the call returns false, and the outputs are not looked at.
		ASSERT_EQ(qoCoreImageBinder::PointToPosition(message, view, v, mods), c.point);
		if (!c.point)
			continue;
		EXPECT_EQ(mods, c.mods);
		EXPECT_FLOAT_EQ(v[0], c.px);
		EXPECT_FLOAT_EQ(v[1], c.py);
		EXPECT_EQ(v[2], 0.0f);
		EXPECT_EQ(v[3], 0.0f);
	}
}

TEST_F(qoCoreImageBinderTest, ModifiersChooseThePositionWidget)
{
	zRecord two = two_sliders_and_a_popup();
	// Five positions, so that each key choice in the table has a widget to find.
	zRecord five;
	for (const char* name : { "p1", "p2", "p3", "p4", "p5" })
		zGUIAccessor(&five).SetPosition(name, name, "", 0.1f, 0.2f, 0.3f, 0.4f);
	const uint32_t shift = qoCoreImageBinder::kModShift;
	const uint32_t control = qoCoreImageBinder::kModControl;
	const uint32_t command = qoCoreImageBinder::kModCommand;
	const uint32_t option = qoCoreImageBinder::kModOption;
	// No key takes the first position, shift the second, command the third, control the fourth,
	// and the two pairs tried on five positions take the fifth. Only positions are counted:
	// inputCenter is widget 3 of its description and still the first. With too few positions
	// nothing is found, and there is no falling back to an earlier one.
	const struct {
		zRecord* description;
		uint32_t mods;
		const char* found;  // null: none
	} kCases[] = {
		{ &two, 0, "inputCenter" },
		{ &two, shift, "inputTarget" },
		{ &two, control, nullptr },
		{ &two, shift | control, nullptr },
		{ &five, command, "p3" },
		{ &five, control, "p4" },
		{ &five, control | option, "p5" },
		{ &five, shift | command, "p5" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.mods);
		zString name;
		float v[4] = {};
		ASSERT_EQ(qoCoreImageBinder::FindPositionWidget(*c.description, c.mods, name, v), c.found != nullptr);
		if (c.found != nullptr) {
			EXPECT_STREQ(name.String(), c.found);
		}
	}
	zString name;
	float v[4] = {};
	ASSERT_TRUE(qoCoreImageBinder::FindPositionWidget(two, shift, name, v));
	// The four numbers come back in the order in which SetPosition was given them.
	EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{ 0.25f, 0.75f, 1.0f, 2.0f }));
}

TEST_F(qoCoreImageBinderTest, FiltersAreAddedDuplicatedAndRemovedWithTheirEvent)
{
	zRecord list;
	// The list is the caller's working copy. The call adds the filter to it and also writes it to
	// the theater, making the filter event on the way.
	Filters().AddFilter(fShot, fLayer, list, "Color Controls", "cmd_filter_CIColorControls");
	ASSERT_EQ(FilterEvents().size(), 1u);
	zRecord stored = StoredList();
	ASSERT_EQ(stored.ChildCount(), 1);
	EXPECT_EQ(TypeOf(stored, 0), "CIColorControls");
	EXPECT_STREQ(stored.Child(0)->AsCString(kVarXMLTag, ""), "filter");
	EXPECT_GT(UndoEntries(fUndo), 0) << "the list is written with undo";

	// A value of the last filter goes along with its copy.
	roFilterAccessor(list.Child(0)).SetFloatParameter("inputSaturation", 0.25f);
	// The new value is only in the caller's list until this stores it in the theater.
	Filters().StoreFilterList(fShot, fLayer, list);
	// With a filter already in the list, the new one is a copy of the last, and both the name and
	// the command are ignored. That is why the third filter is still CIColorControls with a
	// saturation of 0.25.
	Filters().AddFilter(fShot, fLayer, list, "ignored", "cmd_filter_CISepiaTone");
	Filters().AddFilter(fShot, fLayer, list, "ignored", "cmd_filter_CISepiaTone");
	const zRecord three = StoredList();
	ASSERT_EQ(three.ChildCount(), 3);
	EXPECT_EQ(FilterEvents().size(), 1u) << "one filter event per layer";
	float value = 0.0f;
	zString name;
	EXPECT_EQ(roFilterAccessor(three.Child(2)).GetFloatParameter(0, &name, &value), 0);
	EXPECT_EQ(value, 0.25f);
	EXPECT_EQ(TypeOf(three, 2), "CIColorControls");

	// The selection is passed by reference and kept within the list. Removing index 2 of three
	// leaves 1, removing 0 of two leaves 0, and removing the only filter leaves -1.
	int32_t selected = 2;
	Filters().RemoveFilter(fShot, fLayer, list, selected);
	EXPECT_EQ(selected, 1) << "the selection moves to the new last";
	selected = 0;
	Filters().RemoveFilter(fShot, fLayer, list, selected);
	EXPECT_EQ(selected, 0);
	EXPECT_EQ(StoredList().ChildCount(), 1);
	// The last filter takes the filter event with it, so the layer has no empty list left behind.
	Filters().RemoveFilter(fShot, fLayer, list, selected);
	EXPECT_EQ(selected, -1);
	EXPECT_TRUE(FilterEvents().empty()) << "a layer without filters carries no filter renderer";
	EXPECT_EQ(StoredList().ChildCount(), 0);
	EXPECT_FALSE(ListOutsideFilterEvents());
}

TEST_F(qoCoreImageBinderTest, AFailedAttachWritesIntoNoOtherEvent)
{
	bChannelAccessor channel;
	ASSERT_EQ(fLayer.FindChannelA(&channel, false), 0);
	// Gives the layer another event, one into which a misdirected list could be written.
	ASSERT_EQ(fModel->SetChannelSource(fFirst, &channel, 6), 0);
	Filters();  // knows the filter renderer asset
	// Counted after the set-up, so only the calls below could change it.
	const int32_t entries = UndoEntries(fUndo);
	// The renderer asset goes away: the attach finds nothing to attach.
	fManager->RemoveAsset(Filters().FilterRendererAsset());

	roEventAccessor filterEvent;
	// The accessor stays at record 0, so a caller that ignored the result would not hold some
	// other event.
	EXPECT_EQ(Filters().find_filter_event(fLayer, filterEvent, true), -1);
	EXPECT_EQ(filterEvent.GetRecordID(), 0);
	zRecord list;
	Filters().AddFilter(fShot, fLayer, list, "Color Controls", "cmd_filter_CIColorControls");
	// Puts something in the list, so that the emptying checked below can be seen.
	auto* extra = new zRecord("filter");
	list.AddChild(extra);
	Filters().StoreFilterList(fShot, fLayer, list);
	EXPECT_EQ(list.ChildCount(), 0) << "without a filter event the caller's list is emptied";
	zRecord filter("filter");
	const float where[4] = { 0.5f, 0.5f, 0.0f, 0.0f };
	// Must also do nothing, since there is no filter event whose list could take the position.
	Filters().SetFilterPosition(fLayer, list, filter, "inputCenter", where);
	EXPECT_TRUE(FilterEvents().empty());
	EXPECT_FALSE(ListOutsideFilterEvents());
	// The failed calls changed nothing in the theater, so they must not leave a step to undo.
	EXPECT_EQ(UndoEntries(fUndo), entries);
}

TEST_F(qoCoreImageBinderTest, AnUnknownTypeLeavesTheFilterAsItWas)
{
	zRecord list;
	Filters().AddFilter(fShot, fLayer, list, "Color Controls", "cmd_filter_CIColorControls");
	roFilterAccessor(list.Child(0)).SetFloatParameter("inputSaturation", 0.25f);
	Filters().StoreFilterList(fShot, fLayer, list);
	// The cases share one filter, so the order counts. The first two must leave its type and its
	// one parameter alone; the third changes the type and drops the parameter, which belonged to
	// the old one.
	const struct {
		const char* name;
		const char* type;
		std::string expectedType;
		int32_t parameters;
	} kCases[] = {
		{ "a name a script made up", "CINothing", "CIColorControls", 1 },
		{ "no name", "", "CIColorControls", 1 },
		{ "a filter of the catalogue", "CISepiaTone", "CISepiaTone", 0 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		// Works on the filter inside the caller's list, so the list and the stored copy have to
		// agree afterwards.
		Filters().SetFilterType(fShot, fLayer, list, *list.Child(0), c.type);
		const zRecord stored = StoredList();
		ASSERT_EQ(stored.ChildCount(), 1);
		EXPECT_EQ(TypeOf(stored, 0), c.expectedType);
		EXPECT_EQ(stored.Child(0)->ChildCount(), c.parameters);
		EXPECT_EQ(list.Child(0)->ChildCount(), c.parameters);
	}
	zString name;
	// The temporary list lives until the end of this statement, long enough for the name to be
	// copied out. A null type is accepted when only the name is wanted.
	roFilterAccessor(StoredList().Child(0)).GetNameAndType(&name, nullptr);
	EXPECT_STRNE(name.String(), "CISepiaTone") << "the name is the display name";
	EXPECT_STRNE(name.String(), "");
}

}  // namespace

namespace {

// The image parameter of the first filter of the layer of a shot, and that
// list, as a theater holds them.
int32_t first_image_value(bShotModel& model, int32_t shotIndex, zRecord* list)
{
	// Each step that finds nothing ends in -1, which is never an asset id. The caller's list is
	// filled on the way and can be inspected afterwards.
	bShotAccessor shot;
	bLayerAccessor layer;
	if (model.ShotAt(shotIndex, &shot) != 0 || shot.find_layer(&layer, kLayerOverlay, false) != 0)
		return -1;
	roTheater* theater = model.Theater();
	// Held by hand for the search only. The accessor made below takes the lock for each of its own
	// calls.
	theater->LockRead();
	int32_t filterEvent = 0;
	theater->FindChildByType(layer.GetRecordID(), roTheater::kTypeFilter, &filterEvent);
	theater->UnlockRead();
	roEventAccessor filter(filterEvent, theater, roEventAccessor::kLockPerCall, nullptr);
	// The event id is tested first, so no list is asked for when the layer has no filter event.
	if (filterEvent == 0 || filter.GetFilterList(list) != 0 || list->ChildCount() == 0)
		return -1;
	int32_t value = -1;
	zString name;
	roFilterAccessor(list->Child(0)).GetImageParameter(0, &name, &value);
	return value;
}

TEST_F(qoCoreImageBinderTest, ADocumentKeepsImageParametersByUniqueId)
{
	// The process id keeps test runs at the same time from writing to one file.
	const std::string path =
		(std::filesystem::temp_directory_path() / ("binder-" + std::to_string(getpid()) + ".xml")).string();
	zRecord mask = Description("file", "file:///mask.png");
	// Asset ids are given out anew by each manager, so this name is what can link the parameter to
	// its asset across a save.
	mask.SetCString(kKeyUniqueID, "u_mask");
	const int32_t maskID = Add(mask);
	int32_t shotID = 0;
	int32_t shotAsset = 0;
	ASSERT_EQ(qoShotFactory::NewShot(fManager.get(), fModel.get(), &shotID, &shotAsset, kLayerOverlay, false, false), 0);
	bShotAccessor shot;
	ASSERT_EQ(fModel->ShotById(shotID, &shot), 0);
	bLayerAccessor layer;
	ASSERT_EQ(shot.find_layer(&layer, kLayerOverlay, true), 0);
	zRecord list;
	Filters().AddFilter(shot, layer, list, "Two", "cmd_filter_CIHueAdjust");
	// Memory holds the plain asset id. The change to the unique id is expected only in the written
	// file.
	roFilterAccessor(list.Child(0)).SetImageParameter("inputMask", maskID);
	Filters().StoreFilterList(shot, layer, list);
	{
		// The scope ends the writer and the stream before other code opens the file.
		bDocumentFile file(fManager.get(), fModel.get());
		zFileStream stream(path.c_str(), zStream::kWriteNew);
		ASSERT_EQ(stream.Open(), 0);
		ASSERT_EQ(file.Write(&stream, 4), 0);
		ASSERT_EQ(stream.Close(), 0);
	}
	// Needs xmllint on the search path. A result of 0 means that it could parse the file.
	EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
	EXPECT_NE(contents(path).find("name=\"inputMask\" value=\"u_mask\""), std::string::npos) << "the file names the asset";
	zRecord inMemory;
	// Writing must not leave the unique id behind in the live list. The new shot is the last one,
	// hence the index.
	EXPECT_EQ(first_image_value(*fModel, fModel->ShotCount() - 1, &inMemory), maskID) << "memory keeps the id";

	// Read back where the asset has another id.
	bAssetManager assets(&fMolds, &fHandler);
	// These take the first ids of the new manager, so the mask is bound to get a different one
	// from before.
	for (int32_t i = 0; i < 5; i++) {
		int32_t filler = 0;
		ASSERT_EQ(assets.AddAsset(Description("file", ("file:///filler" + std::to_string(i)).c_str()), &filler,
			nullptr, false), 0);
	}
	roTheater theater(0, 1000000);
	bShotModel model(&assets, nullptr, &theater);
	{
		bDocumentFile file(&assets, &model);
		zFileStream stream(path.c_str());
		ASSERT_EQ(stream.Open(), 0);
		// The header is read before the body, from the same stream.
		ASSERT_EQ(file.ReadHeader(&stream, 4, zRecord()), 0);
		ASSERT_EQ(file.ReadBody(4), 0);
	}
	std::filesystem::remove(path);
	const int32_t reopened = assets.FindByUniqueId("u_mask");
	ASSERT_NE(reopened, 0);
	// If the two ids were equal, the last check would pass even with the old number simply carried
	// over.
	EXPECT_NE(reopened, maskID);
	zRecord read;
	// The unique id in the file has been turned into the id that the new manager gave the asset.
	EXPECT_EQ(first_image_value(model, model.ShotCount() - 1, &read), reopened);
}

}  // namespace
