#include "vnScreenDiffs.h"

namespace {

// Compared in 64 bits: rectangles near the int32 limits must not wrap into
// a merge.
bool is_near(const zRect& p, const zRect& r)
{
	const int64_t d = vnScreenDiffs::kMergeDistance;
	return p.left <= int64_t(r.right) + d && r.left <= int64_t(p.right) + d && p.top <= int64_t(r.bottom) + d
		&& r.top <= int64_t(p.bottom) + d;
}

}  // namespace

void vnScreenDiffs::add_rect(const zRect& rect, bool delayed)
{
	std::lock_guard<std::mutex> lock(fLock);
	add_rect_locked(fLists[delayed ? fDelayed : fCurrent], rect);
}

void vnScreenDiffs::add_rect_locked(std::vector<zRect>& list, const zRect& rect)
{
	// A grown rectangle is not compared again with the others: the list
	// stays short enough, and the scan stays one pass.
	for (zRect& p : list) {
		if (is_near(p, rect)) {
			p.Union(rect);
			return;
		}
	}
	list.push_back(rect);
}

const zRect* vnScreenDiffs::RectList_Borrow(int32_t& outCount)
{
	std::lock_guard<std::mutex> lock(fLock);
	outCount = 0;
	if (fBorrowed)
		return nullptr;
	const std::vector<zRect>& list = fLists[fCurrent];
	fBorrowed = true;
	fCurrent = 1 - fCurrent;
	outCount = int32_t(list.size());
	return list.data();
}

void vnScreenDiffs::RectList_Return()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (!fBorrowed)
		return;
	fBorrowed = false;
	fLists[1 - fCurrent].clear();
}

void vnScreenDiffs::pop_delayed()
{
	std::lock_guard<std::mutex> lock(fLock);
	const int32_t flushed = fDelayed == 2 ? 3 : 2;
	for (const zRect& rect : fLists[flushed])
		add_rect_locked(fLists[fCurrent], rect);
	fLists[flushed].clear();
	fDelayed = flushed;
}
