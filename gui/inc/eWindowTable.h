#pragma once
#include <cstdint>
#include <vector>

class eWindow;

// The window manager's windows in order of adding, with their IDs: they
// count from 1 and are never given twice, so a stale ID finds nothing.
// Borrowed windows; main thread.
class eWindowTable {
public:
	// Gives the window the next ID and appends it; the ID.
	int32_t Add(eWindow* window);
	// 0, or -1 when no window has the ID.
	int32_t Remove(int32_t windowID);
	eWindow* Find(int32_t windowID) const;
	int32_t Count() const { return int32_t(fWindows.size()); }
	eWindow* At(int32_t index) const;  // null out of range
	int32_t IndexOf(const eWindow* window) const;  // -1 when absent
	// The order a close session asks in: the window, then each child in
	// table order followed by its own children, the whole reversed (for
	// W with children C1, holding D, and C2: C2, D, C1, W). For 0 every
	// window without a parent is taken so. Empty for an unknown ID.
	std::vector<int32_t> CloseOrder(int32_t windowID) const;

private:
	void add_tree(std::vector<int32_t>& order, const eWindow* top) const;

	std::vector<eWindow*> fWindows;
	int32_t fLastID = 0;
};
