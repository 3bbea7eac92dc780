/*
 * Checks how a tab view chooses its current tab, converts between child indexes and native
 * indexes, and lays out its children. Native indexes count only the tabs the user can see, so the
 * two numberings drift apart once a tab is hidden. The test subclass supplies a fixed decoration
 * and counts the calls to TabsChanged.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ePurse.h"
#include "eRuk.h"
#include "eTabView_pi.h"

namespace {

// Tabs 20 high along the top and a 2-pixel frame elsewhere.
class TestTabView : public eTabView_pi {
public:
	using eTabView_pi::eTabView_pi;
	int fTabsChanged = 0;

protected:
	void TabContentArea(zRect& rect) override
	{
		rect.left += 2;
		rect.top += 20;
		rect.right -= 2;
		rect.bottom -= 2;
	}
	void TabsChanged() override { fTabsChanged++; }
};

TestTabView* make_tabs(ePurse& purse, int count)
{
	auto* tabs = new TestTabView(purse, zRecord());
	for (int i = 0; i < count; i++) {
		auto* tab = new eView(purse);
		// Each tab is one wider than the last, so a measurement shows which tab decided it.
		tab->SetInt32(kRukMinWidth, 100 + i);
		tabs->AddChildView(tab);
	}
	return tabs;
}

}  // namespace

TEST(eTabView_pi, CurrentTabClampsAndShowsOnlyItself)
{
	ePurse purse;
	std::unique_ptr<TestTabView> tabs(make_tabs(purse, 3));
	// The cases run in order on one view, so each previous value is the current value of the case
	// before.
	const struct {
		int32_t asked;
		int32_t previous;
		int32_t current;
	} kCases[] = {{7, 0, 2}, {-1, 2, 0}, {1, 0, 1}, {3, 1, 2}};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.asked);
		EXPECT_EQ(tabs->SetCurrentTab(c.asked), c.previous);
		EXPECT_EQ(tabs->CurrentTab(), c.current);
		for (int32_t i = 0; i < 3; i++) {
			// Only the tab left and the tab entered are checked; in the first case child 1 is
			// neither.
			if (i == c.current || i == c.previous) {
				EXPECT_EQ(tabs->ChildView(i)->IsVisible(false), i == c.current) << i;
			}
		}
	}
	EXPECT_EQ(tabs->GetTabDirection(), eTabView_pi::kNorth);
	tabs->SetCString(kRukDirection, "west");
	EXPECT_EQ(tabs->GetTabDirection(), eTabView_pi::kWest);
}

TEST(eTabView_pi, HiddenTabsAndNativeIndexes)
{
	ePurse purse;
	std::unique_ptr<TestTabView> tabs(make_tabs(purse, 3));
	tabs->SetCurrentTab(0);
	tabs->SetUserCanSeeTab(0, false);  // the current one: the first seen takes over
	EXPECT_EQ(tabs->CurrentTab(), 1);
	EXPECT_EQ(tabs->get_current_os_idx(), 0);
	EXPECT_EQ(tabs->fTabsChanged, 1);
	EXPECT_FALSE(tabs->UserCanSeeTab(0));
	EXPECT_FALSE(tabs->UserCanSeeTab(5));

	tabs->set_current_tab_by_os_idx(1);  // hidden, shown, shown: child 2
	EXPECT_EQ(tabs->CurrentTab(), 2);
	EXPECT_EQ(tabs->get_current_os_idx(), 1);
	tabs->set_current_tab_by_os_idx(2);  // no third tab seen: nothing
	EXPECT_EQ(tabs->CurrentTab(), 2);

	// Written straight into the record, the index isn't clamped: 3 is past the last child, 2, and
	// so has no native index.
	tabs->SetInt32(kRukCurrentTab, 3);
	EXPECT_EQ(tabs->get_current_os_idx(), -1);
	// There is no child 9, so nothing changes and the count stays at 1 from hiding tab 0.
	tabs->SetUserCanSeeTab(9, false);
	EXPECT_EQ(tabs->fTabsChanged, 1);
}

TEST(eTabView_pi, MeasuresAndPlacesTabsInsideTheDecoration)
{
	ePurse purse;
	std::unique_ptr<TestTabView> tabs(make_tabs(purse, 2));
	tabs->AttachToWindow();
	// The wider tab, 101, decides, plus 2 on each side; the height is the decoration alone, 20 +
	// 2.
	EXPECT_EQ(tabs->MinMax().left, 2 + 101 + 2);
	EXPECT_EQ(tabs->MinMax().top, 22);
	tabs->SetFrame(zRect(0, 0, 299, 199));
	EXPECT_EQ(tabs->ChildView(1)->Frame(), zRect(2, 20, 297, 197));
}
