#include "eWindowTable.h"

#include <algorithm>

#include "eWindow.h"

int32_t eWindowTable::Add(eWindow* window)
{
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

bool eWindowTable::is_below(const eWindow* window, const eWindow* ancestor) const
{
	for (const eWindow* w = window; w != nullptr; w = w->Parent()) {
		if (w == ancestor)
			return true;
	}
	return false;
}

std::vector<int32_t> eWindowTable::CloseOrder(int32_t windowID) const
{
	std::vector<int32_t> order;
	const eWindow* top = windowID != 0 ? Find(windowID) : nullptr;
	if (windowID != 0 && top == nullptr)
		return order;
	for (auto w = fWindows.rbegin(); w != fWindows.rend(); ++w) {
		if (top == nullptr || is_below(*w, top))
			order.push_back((*w)->WindowID());
	}
	return order;
}
