#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zRect.h"

// Collects the screen areas the X server reports as redrawn, so that the
// difference executor grabs and sends only those. New rectangles merge
// into a nearby one of the receiving list; the consumer borrows the
// current list, works through it outside the lock and returns it empty,
// while new reports go to the other list.
//
// add_rect and pop_delayed are safe from any thread (the X11 feed calls
// add_rect on its own thread); one consumer thread borrows and returns.
class vnScreenDiffs {
public:
	// Rectangles within this many pixels of each other on both axes merge.
	static constexpr int32_t kMergeDistance = 256;

	// The accumulator of this platform, fed from the X server named
	// (nullptr: $DISPLAY) once started.
	static std::unique_ptr<vnScreenDiffs> Factory(const char* xDisplayName);

	virtual ~vnScreenDiffs() = default;

	// Whether the reported areas can be trusted now; false makes the
	// consumer fall back to whole frames.
	virtual bool CanDoDiffs() = 0;
	virtual int32_t Start() = 0;
	virtual void Stop() = 0;

	// Adds a rectangle (global coordinates, inclusive edges) to the current
	// list, or to the delayed list; the first rectangle of that list lying
	// within kMergeDistance absorbs it.
	void add_rect(const zRect& rect, bool delayed);
	// Hands out the current list and its count and makes the other list
	// current. The rectangles stay valid and unchanged until RectList_Return.
	// While a borrow is outstanding a second one gets nothing (count 0).
	const zRect* RectList_Borrow(int32_t& outCount);
	// Empties the list of the outstanding borrow; nothing without one.
	void RectList_Return();
	// Moves the delayed rectangles gathered before the previous pop_delayed
	// into the current list: a delayed rectangle arrives at the second
	// pop_delayed after it was added.
	void pop_delayed();

private:
	void add_rect_locked(std::vector<zRect>& list, const zRect& rect);

	std::mutex fLock;
	std::vector<zRect> fLists[4];  // 0 and 1: current, 2 and 3: delayed; guarded by fLock
	int32_t fCurrent = 0;          // 0 or 1; guarded by fLock
	int32_t fDelayed = 2;          // 2 or 3; guarded by fLock
	bool fBorrowed = false;        // guarded by fLock
};
