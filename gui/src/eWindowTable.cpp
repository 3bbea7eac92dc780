/*
 * Lists windows in the order they were added and gives each an ID from a rising counter. It does
 * not delete windows; Remove only drops them from the list.
 */
#include "eWindowTable.h"

#include <algorithm>

#include "eWindow.h"

int32_t eWindowTable::Add(eWindow* window)
{
	// Remove does not step the counter back, so a stale ID does not come to mean a newer window.
	window->SetWindowID(++fLastID);
	fWindows.push_back(window);
	return fLastID;
}

int32_t eWindowTable::Remove(int32_t windowID)
{
	auto found = std::find_if(fWindows.begin(), fWindows.end(),
		[windowID](const eWindow* w) { return w->WindowID() == windowID; });
	if (found == fWindows.end())
		return -1;
	fWindows.erase(found);
	return 0;
}

eWindow* eWindowTable::Find(int32_t windowID) const
{
	for (eWindow* window : fWindows) {
		if (window->WindowID() == windowID)
			return window;
	}
	return nullptr;
}

eWindow* eWindowTable::At(int32_t index) const
{
	return index >= 0 && index < Count() ? fWindows[size_t(index)] : nullptr;
}

int32_t eWindowTable::IndexOf(const eWindow* window) const
{
	auto found = std::find(fWindows.begin(), fWindows.end(), window);
	return found != fWindows.end() ? int32_t(found - fWindows.begin()) : -1;
}

// Lists a window before its children, going down each branch in full before the next.
void eWindowTable::add_tree(std::vector<int32_t>& order, const eWindow* top) const
{
	order.push_back(top->WindowID());
	for (const eWindow* window : fWindows) {
		if (window->Parent() == top)
			add_tree(order, window);
	}
}

std::vector<int32_t> eWindowTable::CloseOrder(int32_t windowID) const
{
	std::vector<int32_t> order;
	if (windowID != 0) {
		const eWindow* top = Find(windowID);
		if (top != nullptr)
			add_tree(order, top);
	} else {
		for (const eWindow* window : fWindows) {
			if (window->Parent() == nullptr)
				add_tree(order, window);
		}
	}
	// Reversing puts children before parents. If 1 has children 2 and 3, and 4 belongs to 2, the
	// order 1 2 4 3 becomes 3 4 2 1.
	std::reverse(order.begin(), order.end());
	return order;
}
