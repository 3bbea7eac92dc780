/*
 * Shows one child view at a time as the current tab and keeps its index in a variable.
 * SetCurrentTab() only writes that variable; variable_changing() reacts to the write by hiding the
 * old tab and showing the new one. Tabs can also be hidden from the user, so the native control
 * counts fewer tabs than there are children, and two methods translate between the two numberings.
 */
#include "eTabView_pi.h"

#include <algorithm>
#include <cstring>

#include "eRuk.h"

int32_t eTabView_pi::GetTabDirection() const
{
	const char* text = AsCString(kRukDirection, "north");
	if (std::strcmp(text, "south") == 0)
		return kSouth;
	if (std::strcmp(text, "east") == 0)
		return kEast;
	if (std::strcmp(text, "west") == 0)
		return kWest;
	// An unknown direction ends up here too, like a missing one.
	return kNorth;
}

int32_t eTabView_pi::CurrentTab() const
{
	return AsInt32(kRukCurrentTab, 0);
}

int32_t eTabView_pi::SetCurrentTab(int32_t index)
{
	const int32_t count = ChildViewCount();
	// The upper bound is applied first: without children it gives -1, which the next test turns
	// into 0.
	if (index >= count)
		index = count - 1;
	if (index < 0)
		index = 0;
	const int32_t previous = CurrentTab();
	SetInt32(kRukCurrentTab, index);
	return previous;
}

bool eTabView_pi::UserCanSeeTab(int32_t index) const
{
	const eView* tab = ChildView(index);
	return tab != nullptr && !tab->AsBool(kRukTabHidden, false);
}

void eTabView_pi::SetUserCanSeeTab(int32_t index, bool canSee)
{
	eView* tab = ChildView(index);
	if (tab == nullptr)
		return;
	tab->SetBool(kRukTabHidden, !canSee);
	const int32_t current = CurrentTab();
	// If the current tab gets hidden, the first one still on show takes over. The flag is already
	// written, so the hidden tab is skipped; if none is left, the current index stays.
	if (!canSee && index == current) {
		for (int32_t i = 0; i < ChildViewCount(); i++) {
			if (UserCanSeeTab(i)) {
				SetCurrentTab(i);
				break;
			}
		}
	} else {
		SetCurrentTab(current);
	}
	TabsChanged();
}

// Maps a native index to a child index: with the second of three tabs hidden, native index 1
// selects child 2.
void eTabView_pi::set_current_tab_by_os_idx(int32_t nativeIndex)
{
	int32_t seen = 0;
	for (int32_t i = 0; i < ChildViewCount(); i++) {
		if (!UserCanSeeTab(i))
			continue;
		if (seen++ == nativeIndex) {
			SetCurrentTab(i);
			return;
		}
	}
}

// The inverse of set_current_tab_by_os_idx(): the number of shown tabs before the current one, or
// -1 if the current index matches no child.
int32_t eTabView_pi::get_current_os_idx() const
{
	const int32_t current = CurrentTab();
	if (current >= ChildViewCount() || current < 0)
		return -1;
	int32_t seen = 0;
	for (int32_t i = 0; i < current; i++)
		if (UserCanSeeTab(i))
			seen++;
	return seen;
}

// Before the write the old current tab is hidden, after it the new one
// shown.
void eTabView_pi::variable_changing(zVarID id, bool before, bool changed)
{
	eView::variable_changing(id, before, changed);
	if (id != kRukCurrentTab)
		return;
	// CurrentTab() reads the variable itself, so it gives the old index before the write and the
	// new one after it. An index without a child is ignored.
	if (eView* tab = ChildView(CurrentTab()))
		tab->SetVisibility(!before);
}

void eTabView_pi::VisibilityChanged()
{
	const int32_t current = CurrentTab();
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* tab = ChildView(i))
			tab->SetVisibility(i == current);
	// A separate pass, so all tabs have their new visibility before the first one is told.
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* tab = ChildView(i))
			tab->VisibilityChanged();
}

void eTabView_pi::compute_children_min_max(zRect* c)
{
	*c = zRect(0, 0, kUnlimited, kUnlimited);
	zRect insets(0, 0, 0, 0);
	// Applied to an empty rectangle, this yields the insets: right and bottom come out negative
	// and are negated below. With a top of 30, a bottom of -2 and a tab minimum of 100, the
	// minimum height is 132.
	TabContentArea(insets);
	for (int32_t i = 0; i < ChildViewCount(); i++) {
		const eView* tab = ChildView(i);
		if (tab == nullptr)
			continue;
		const zRect& limits = tab->MinMax();
		c->left = std::max<int32_t>(c->left, AddSizes(AddSizes(insets.left, limits.left), -insets.right));
		c->top = std::max<int32_t>(c->top, AddSizes(AddSizes(insets.top, limits.top), -insets.bottom));
		c->right = std::min(c->right, limits.right);
		c->bottom = std::min(c->bottom, limits.bottom);
	}
}

void eTabView_pi::Layout(const zRect& frame)
{
	zRect area = frame;
	TabContentArea(area);
	adjust_for_border(&area);
	// Tabs that are not showing get frames too, so switching tabs needs no new layout.
	for (int32_t i = 0; i < ChildViewCount(); i++) {
		eView* tab = ChildView(i);
		if (tab == nullptr)
			continue;
		zRect placed;
		PinView(tab, &placed, area);
		tab->SetFrame(placed);
	}
}
