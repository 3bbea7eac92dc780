/*
 * Moves the focus between views by their tab order, keeps the visible and ghosted states, and
 * reads and writes attributes by name. Both states live in attributes of the view itself, and the
 * recursive queries combine them with the ancestors' on demand. So a change writes one record and
 * then tells the subtree through VisibilityChanged or GhostedChanged.
 */
#include <cstring>
#include <vector>

#include "eRuk.h"
#include "eView.h"

namespace {

void collect_pre_order(eView* view, std::vector<eView*>& out)
{
	out.push_back(view);
	for (int32_t i = 0; i < view->ChildViewCount(); i++)
		if (eView* child = view->ChildView(i))
			collect_pre_order(child, out);
}

// A view without a group is in every group; with no group given only
// views without one match.
bool in_group(eView* view, const char* group)
{
	const char* own = view->AsCString(kRukTabGroup, nullptr);
	if (group == nullptr)
		return own == nullptr;
	return own == nullptr || std::strcmp(own, group) == 0;
}

}  // namespace

void eView::AdvanceFocus(bool forward)
{
	eView* root = Root();
	const char* group = AsCString(kRukTabGroup, nullptr);
	const int32_t order = AsInt32(kRukTabOrder, 0);
	const int32_t next = forward ? order + 1 : order - 1;
	std::vector<eView*> views;
	collect_pre_order(root, views);

	eView* target = nullptr;
	// Stepping back from order 1, or from a view without an order, wraps to the highest order in
	// the group. The strict comparison keeps the first such view in pre-order.
	if (next < 1) {
		int32_t highest = 0;
		for (eView* view : views) {
			const int32_t viewOrder = view->AsInt32(kRukTabOrder, -1);
			if (viewOrder > highest && in_group(view, group)) {
				highest = viewOrder;
				target = view;
			}
		}
	} else {
		for (eView* view : views) {
			if (view->AsInt32(kRukTabOrder, -1) == next && in_group(view, group)) {
				target = view;
				break;
			}
		}
		// Orders have to be without gaps: with 1, 2 and 4, forward from 2 looks for 3, finds none
		// and goes back to 1.
		if (target == nullptr)
			for (eView* view : views)
				if (view->AsInt32(kRukTabOrder, -1) == 1) {
					target = view;
					break;
				}
	}
	if (target != nullptr && target != this)
		target->TakeFocus(1);
}

void eView::SetVisibility(bool visible)
{
	if (SetBool(kRukVisible, visible))
		VisibilityChanged();
}

bool eView::IsVisible(bool recursive)
{
	if (!AsBool(kRukVisible, true))
		return false;
	eView* parent = recursive ? Parent() : nullptr;
	// One hidden ancestor is enough to hide the view; a view without the attribute is visible.
	return parent == nullptr || parent->IsVisible(true);
}

void eView::VisibilityChanged()
{
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* child = ChildView(i))
			child->VisibilityChanged();
}

void eView::SetGhosted(bool ghosted)
{
	// GhostedChanged is called directly rather than through the write, so it runs even when the
	// value was the same.
	SetBool(kRukGhosted, ghosted, kNotifyNever);
	GhostedChanged();
}

bool eView::IsGhosted(bool recursive)
{
	if (AsBool(kRukGhosted, false))
		return true;
	eView* parent = recursive ? Parent() : nullptr;
	return parent != nullptr && parent->IsGhosted(true);
}

void eView::GhostedChanged()
{
	for (int32_t i = 0; i < ChildViewCount(); i++)
		if (eView* child = ChildView(i))
			child->GhostedChanged();
}

int32_t eView::Hiero_Get(zString* out, const char* attribute)
{
	if (out == nullptr || attribute == nullptr)
		return -1;
	zVariable::TextBuffer buffer;
	*out = AsCString(attribute, "", &buffer);
	return 0;
}

int32_t eView::Hiero_Set(zString* oldOut, const char* attribute, const char* value)
{
	if (attribute == nullptr)
		return -1;
	zVariable::TextBuffer buffer;
	// The old value has to be read before SetAuto replaces it.
	if (oldOut != nullptr)
		*oldOut = AsCString(attribute, "", &buffer);
	SetAuto(attribute, value, kNotifyAlways);
	return 0;
}

int32_t eView::Hiero_Parent(eView** out)
{
	if (out == nullptr)
		return -1;
	*out = Parent();
	return 0;
}

int32_t eView::Hiero_ChildByName(eView** out, const char* name)
{
	if (out == nullptr)
		return -1;
	*out = ChildByName(name, true);
	// The result is 0 even when no view has the name; the caller has to test the pointer for null.
	return 0;
}

int32_t eView::Hiero_ChildByIndex(eView** out, int32_t index)
{
	if (out == nullptr)
		return -1;
	*out = ChildView(index);
	return 0;
}
