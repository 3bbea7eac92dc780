/*
 * Checks how a data glass moves values to views and back, by view ID or by radio group name. The
 * fixture adds a fake popup and three radio views to the sash's tree, then embeds the glass. The
 * tests hold the write lock while they call the DataToScreen_ and ScreenToData_ methods, and
 * release it before Pump delivers the changes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "eDataGlass.h"
#include "eSashTestKit.h"
#include "zList.h"

namespace {

// A popup view: its items are the menu it was filled from, its current
// item the selected one.
class FakePopup : public eView, public ePopup_XI {
public:
	using eView::eView;
	// Adds a reference before handing out the popup interface, so whoever asked must Release it.
	// Other names go to the base view.
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (std::strcmp(name, "ePopup_XI") != 0)
			return eView::QueryInterface(name, out);
		AddRef();
		*out = static_cast<ePopup_XI*>(this);
		return 0;
	}
	// The count is only kept for the test to read: reaching zero deletes nothing, since the view
	// tree owns the popup.
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void FillFromMenu(const zRecord& menu) override { fItems.Copy(menu, true, true); }
	// Gives null when nothing is selected or the index lies outside the filled items. The record
	// stays owned by fItems.
	zRecord* CurrentItem() override
	{
		const int32_t index = AsInt32(kRukSelected, -1);
		return index >= 0 && index < fItems.ChildCount() ? fItems.Child(uint32_t(index)) : nullptr;
	}
	int32_t IndexForTitle(int32_t* index, const char* title, bool) override
	{
		// The first item with the title wins; without a match the caller's index is left
		// untouched.
		for (int32_t i = 0; i < fItems.ChildCount(); i++) {
			if (std::strcmp(fItems.Child(uint32_t(i))->AsCString('titl', ""), title) == 0) {
				*index = i;
				return 0;
			}
		}
		return -1;
	}
	int32_t SetItemText(int32_t index, const char* text) override
	{
		if (index < 0 || index >= fItems.ChildCount())
			return -1;
		fItems.Child(uint32_t(index))->SetCString('titl', text);
		return 0;
	}

	int32_t fRefs = 0;
	zRecord fItems;
};

class DataGlass : public eDataGlass {
public:
	using eDataGlass::eDataGlass;
	// With no handlers installed, an observed change ends up in handle_Default, which counts it.
	void InstallHandlers() override {}
	bool handle_Default(uint32_t, zRecord*, zRecord*, zRecord*) override
	{
		fChanges++;
		return true;
	}
	int fChanges = 0;
};

// Returns a new record that the caller must pass on; the fixture hands it to fMenu with AddChild.
zRecord* item(const char* title, const char* command)
{
	auto* r = new zRecord();
	r->SetCString('titl', title);
	r->SetCString(kRukCommand, command);
	return r;
}

class eDataGlassFixture : public eSashFixture {
protected:
	eDataGlassFixture()
	{
		fPopup = new FakePopup(fPurse);
		fPopup->SetName("pop");
		fSash->LockWrite();
		fSash->RootView()->ChildView(0)->AddChildView(fPopup);
		for (int i = 0; i < 3; i++) {
			auto* radio = new eView(fPurse);
			radio->SetCString(kRukRadioGroup, "g");
			// The first radio gets no "mode", the others get 10 and 20, so the tests can tell a
			// missing attribute from one that doesn't match.
			if (i > 0)
				radio->SetInt32("mode", i * 10);
			fSash->RootView()->ChildView(0)->AddChildView(radio);
		}
		fSash->UnlockWrite();
		fGlass = new DataGlass(fPurse);
		fSash->EmbedGlass(fGlass);
		fMenu.AddChild(item("1", "cmd_one"));
		fMenu.AddChild(item("2", "cmd_two"));
		fOK = fGlass->ViewIDByName("ok");
	}

	FakePopup* fPopup = nullptr;  // owned by the view tree
	DataGlass* fGlass = nullptr;  // owned by the sash
	zRecord fMenu;
	int32_t fOK = 0;
};

}  // namespace

TEST_F(eDataGlassFixture, MissingViewsGiveDefaultsAndPresentOnesRoundTrip)
{
	// Two IDs without a view and one real view: the first two must ignore writes and give back the
	// caller's default.
	const int32_t ids[] = {0, 99999, fOK};
	for (int32_t id : ids) {
		SCOPED_TRACE(id);
		const bool present = id == fOK;
		fGlass->LockWrite();
		fGlass->DataToScreen_Text(id, "t");
		fGlass->DataToScreen_Checkbox(id, true);
		fGlass->DataToScreen_Slider(id, 0.5f);
		fGlass->DataToScreen_SetSelected(id, 3);
		fGlass->DataToScreen_Color(id, zColor(1, 2, 3, 4));
		fGlass->DataToScreen_Title(id, "x");
		fGlass->DataToScreen_Ghost(id, true);
		EXPECT_STREQ(fGlass->ScreenToData_Text(id, "def"), present ? "t" : "def");
		EXPECT_EQ(fGlass->ScreenToData_Checkbox(id, false), present);
		EXPECT_FLOAT_EQ(fGlass->ScreenToData_Slider(id, 2.0f), present ? 0.5f : 2.0f);
		EXPECT_EQ(fGlass->ScreenToData_Selected(id, -1), present ? 3 : -1);
		fGlass->DataToScreen_TextInt32(id, 42);
		EXPECT_EQ(fGlass->ScreenToData_TextInt32(id, -5), present ? 42 : -5);
		fGlass->DataToScreen_ComboFloat(id, 1.5f);
		EXPECT_FLOAT_EQ(fGlass->ScreenToData_ComboFloat(id, 9.0f), present ? 1.5f : 9.0f);
		// Null and -1 even for the view that exists, because "ok" is no popup.
		EXPECT_EQ(fGlass->ScreenToData_PopupCmd(id, fMenu, nullptr), nullptr);
		EXPECT_EQ(fGlass->ScreenToData_CopyCurrentPopupItem(id, fMenu), -1);
		if (present) {
			EXPECT_TRUE(fGlass->ViewByID(id)->IsGhosted(false));
		}
		fGlass->UnlockWrite();
	}
	// The loop's default was false, which a fixed false would also satisfy; true shows that the
	// default itself comes back.
	EXPECT_TRUE(fGlass->ScreenToData_Checkbox(0, true));
}

TEST_F(eDataGlassFixture, NeverNotifyWritesReachNoHandler)
{
	fGlass->ObserveView(fOK, zTable::kAnyVariable);
	fGlass->LockWrite();
	fGlass->DataToScreen_Checkbox(fOK, true);
	fGlass->DataToScreen_Text(fOK, "quiet");
	fGlass->UnlockWrite();
	Pump();
	EXPECT_EQ(fGlass->fChanges, 0);
	fGlass->LockWrite();
	// A plain write as the counter-check: it is counted, so the zero above came from quiet writes
	// and not from a dead observer.
	fGlass->ViewByID(fOK)->SetBool(kRukValue, false);
	fGlass->UnlockWrite();
	Pump();
	EXPECT_EQ(fGlass->fChanges, 1);
}

TEST_F(eDataGlassFixture, Popups)
{
	// "ok" exists but is no popup, so setting it up gives 0 and the later calls fail or give the
	// default.
	EXPECT_EQ(fGlass->Init_Popup("ok", fMenu), 0);
	EXPECT_EQ(fGlass->DataToScreen_PopupTitle(fOK, "2", false), -1);
	EXPECT_STREQ(fGlass->ScreenToData_PopupTitle(fOK, "def", 'titl', nullptr), "def");

	const int32_t pop = fGlass->Init_Popup("pop", fMenu);
	ASSERT_NE(pop, 0);
	fGlass->LockWrite();
	fGlass->DataToScreen_PopupByCmd(pop, fMenu, "cmd_two");
	// "cmd_two" is the second item, hence index 1. An unknown command below falls back to index 0.
	EXPECT_EQ(fGlass->ScreenToData_Popup(pop, -1), 1);
	EXPECT_STREQ(fGlass->ScreenToData_PopupCmd(pop, fMenu, nullptr), "cmd_two");
	fGlass->DataToScreen_PopupByCmd(pop, fMenu, "cmd_unknown");
	EXPECT_EQ(fGlass->ScreenToData_Popup(pop, -1), 0);
	// The number is matched as a title: 2 finds the item titled "2", at index 1, not the item at
	// index 2.
	EXPECT_EQ(fGlass->DataToScreen_PopupIntTitle(pop, 2), 0);
	EXPECT_EQ(fGlass->ScreenToData_PopupIntTitle(pop, -1), 2);
	char buffer[64];
	// The third argument picks the field to read, so this gives the current item's command instead
	// of its title.
	EXPECT_STREQ(fGlass->ScreenToData_PopupTitle(pop, "def", kRukCommand, &buffer), "cmd_two");
	// A title that isn't found leaves the selection alone: the copy below is still "cmd_two".
	EXPECT_EQ(fGlass->DataToScreen_PopupTitle(pop, "none", false), -1);
	zRecord copy;
	EXPECT_EQ(fGlass->ScreenToData_CopyCurrentPopupItem(pop, copy), 0);
	EXPECT_STREQ(copy.AsCString(kRukCommand, ""), "cmd_two");
	fGlass->UnlockWrite();
	// Each reference taken by the glass's calls was released again.
	EXPECT_EQ(fPopup->fRefs, 0);
}

TEST_F(eDataGlassFixture, RadioGroups)
{
	fGlass->LockWrite();
	// No member carries "other", so none is switched on and the read gives its default.
	fGlass->DataToScreen_RadioGroup("g", "other", 10);
	EXPECT_EQ(fGlass->ScreenToData_RadioGroup("g", "mode", -1), -1);
	fGlass->DataToScreen_RadioGroup("g", "mode", 20);
	EXPECT_EQ(fGlass->ScreenToData_RadioGroup("g", "mode", -1), 20);
	// Two on: the first in depth-first order wins.
	zList<zRecord*> members;
	fGlass->RootView()->FindChildByStrVariable(members, kRukRadioGroup, "g", true, 0xFFFFFFFF,
		zRecord::kMatchEqual);
	ASSERT_EQ(members.Count(), 3u);
	// The member with 20 is still on from the write above, so now both it and the one with 10 are
	// on.
	members.ItemAt(1)->SetBool(kRukValue, true, kNotifyNever);
	EXPECT_EQ(fGlass->ScreenToData_RadioGroup("g", "mode", -1), 10);
	// The member without the attribute is left alone, and answers the default.
	members.ItemAt(0)->SetBool(kRukValue, true, kNotifyNever);
	EXPECT_EQ(fGlass->ScreenToData_RadioGroup("g", "mode", -1), -1);
	fGlass->UnlockWrite();
}
