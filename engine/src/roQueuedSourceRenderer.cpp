/*
 * Passes frames from a producer to a consumer through a limited pool, reusing them while the
 * format stays the same. The producer fills a frame from AcquireFreeFrame and gives it to
 * QueueFrame; the consumer takes it with TakeReadyFrame, and once replaced it rests in fPending
 * until RecyclePending frees it. Queueing a frame of another format empties the lists. fQueueLock
 * covers the lists, and frames are released after it is let go. Flow state and aspect ratio go to
 * listeners under a lock of their own.
 */
#include "roQueuedSourceRenderer.h"

#include <algorithm>
#include <cmath>

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "xRef.h"
#include "zCritical.h"

roQueuedSourceRenderer::roQueuedSourceRenderer(int32_t flowMask, roBufferGroup* group,
	int32_t poolLimit)
	: fListenersLock(zCritical::Factory(1)), fFlowMask(flowMask), fQueueLock(zCritical::Factory(1)),
	  fPoolLimit(poolLimit)
{
	SetBufferGroup(group);
}

roQueuedSourceRenderer::~roQueuedSourceRenderer()
{
	// Comes first, while the group and the queue lock still exist: the frames go back to that
	// group.
	FlushFrames();
	for (roDataFlowListener* listener : fListeners)
		delete listener;
	if (fGroup != nullptr)
		fGroup->Release();
	delete fQueueLock;
	delete fListenersLock;
}

bool roQueuedSourceRenderer::SameFormat(const zRecord& a, const zRecord& b)
{
	// Only size and colour space count; formats that differ in row bytes alone are the same.
	return a.AsInt32(kMoWidth, 0) == b.AsInt32(kMoWidth, 0) &&
		a.AsInt32(kMoHeight, 0) == b.AsInt32(kMoHeight, 0) &&
		a.AsUInt32(kMoColourSpace, 0) == b.AsUInt32(kMoColourSpace, 0);
}

void roQueuedSourceRenderer::AddListener(roDataFlowListener* listener)
{
	if (listener == nullptr)
		return;
	zCriticalLocker lock(fListenersLock);
	// From here the renderer deletes the listener at its own end, unless it is removed before. The
	// call below tells it the present state at once, so it need not wait for a change.
	fListeners.push_back(listener);
	listener->DataFlowChanged(fFlowMask, fFlowState);
}

roDataFlowListener* roQueuedSourceRenderer::RemoveListener(int32_t id)
{
	zCriticalLocker lock(fListenersLock);
	return roTakeListener(fListeners, id);
}

void roQueuedSourceRenderer::SetDataFlowState(int32_t state)
{
	zCriticalLocker lock(fListenersLock);
	if (state == fFlowState)
		return;
	fFlowState = state;
	for (roDataFlowListener* listener : fListeners)
		listener->DataFlowChanged(fFlowMask, state);
}

void roQueuedSourceRenderer::SetAspectRatio(float ratio)
{
	zCriticalLocker lock(fListenersLock);
	// A NaN never equals the stored ratio, so it is always passed on.
	if (ratio == fAspectRatio)
		return;
	fAspectRatio = ratio;
	for (roDataFlowListener* listener : fListeners)
		listener->AspectRatioChanged(ratio);
}

int32_t roQueuedSourceRenderer::GetDataFlowState()
{
	zCriticalLocker lock(fListenersLock);
	return fFlowState;
}

float roQueuedSourceRenderer::GetAspectRatio()
{
	zCriticalLocker lock(fListenersLock);
	return fAspectRatio;
}

roBufferGroup* roQueuedSourceRenderer::buffer_group() const
{
	zCriticalLocker lock(fQueueLock);
	return fGroup;
}

bool roQueuedSourceRenderer::is_current_locked(const Entry* entry) const
{
	return SameFormat(*entry->frame, fFormat);
}

roQueuedSourceRenderer::Entry* roQueuedSourceRenderer::allocate_entry(const moMediaRecord& format)
{
	roBufferGroup* group = buffer_group();
	if (group == nullptr)
		return nullptr;
	roMediaFrame* frame = nullptr;
	group->BeginPass();
	// A new frame for this renderer, held once by the group's own Touch.
	const int32_t err = group->GetFrameForOwner(format, 0, GetID(), &frame, 0);
	group->EndPass();
	if (err != 0 || frame == nullptr)
		return nullptr;
	// The entry's own reference, besides the group's hold; release_entries gives back both.
	frame->AddRef();
	return new Entry{ frame };
}

// Looks for a frame in order: a free one, a new one while the pool has room, then the newest ready
// frame, whose picture is given up. With a limit of 3, two frames ready and one with the consumer,
// the producer gets the later of the two back. Pending frames are not touched.
bool roQueuedSourceRenderer::AcquireFreeFrame(const moMediaRecord& format, Entry*& out)
{
	out = nullptr;
	bool allocate = false;
	{
		zCriticalLocker lock(fQueueLock);
		if (fGroup == nullptr)
			return false;
		if (!SameFormat(format, fFormat)) {
			// Not counted: queueing it flushes the pool of the old format.
			allocate = true;
		} else if (!fFree.empty()) {
			out = fFree.front();
			fFree.pop_front();
		} else if (fAllocated < fPoolLimit) {
			// The place is taken under the lock, before the allocation runs outside it, so that
			// two callers cannot both use the last one.
			fAllocated++;
			allocate = true;
		} else if (!fReady.empty()) {
			out = fReady.back();
			fReady.pop_back();
		} else {
			return false;
		}
	}
	if (allocate) {
		out = allocate_entry(format);
		if (out == nullptr && SameFormat(format, fFormat)) {
			zCriticalLocker lock(fQueueLock);
			fAllocated--;
		}
	}
	return out != nullptr;
}

// Takes the entry over and nulls the caller's pointer. With ready false the frame goes straight to
// the free list, for a picture that was not finished.
void roQueuedSourceRenderer::QueueFrame(Entry*& entry, bool ready)
{
	if (entry == nullptr)
		return;
	std::vector<Entry*> released;
	xRef<roBufferGroup> group;
	{
		zCriticalLocker lock(fQueueLock);
		// Retained so that the group outlives the lock: SetBufferGroup may swap it before the
		// release below.
		group = xRef<roBufferGroup>::Retain(fGroup);
		if (!is_current_locked(entry)) {
			flush_locked(released);
			fFormat.SetInt32(kMoWidth, entry->frame->AsInt32(kMoWidth, 0));
			fFormat.SetInt32(kMoHeight, entry->frame->AsInt32(kMoHeight, 0));
			fFormat.SetUInt32(kMoColourSpace, entry->frame->AsUInt32(kMoColourSpace, 0));
			// The frame of the new format counts against the pool from now on.
			fAllocated = 1;
		}
		(ready ? fReady : fFree).push_back(entry);
	}
	entry = nullptr;
	release_entries(group.Get(), released);
}

// On true the caller's old frame moves to fPending, or is released if its format is out of date;
// on false current stays as it was.
bool roQueuedSourceRenderer::TakeReadyFrame(const moMediaRecord& format, Entry*& current,
	bool oldest)
{
	Entry* dropped = nullptr;
	xRef<roBufferGroup> group;
	{
		zCriticalLocker lock(fQueueLock);
		if (fGroup == nullptr || !SameFormat(format, fFormat) || fReady.empty())
			return false;
		group = xRef<roBufferGroup>::Retain(fGroup);
		Entry* taken = oldest ? fReady.front() : fReady.back();
		if (oldest)
			fReady.pop_front();
		else
			fReady.pop_back();
		if (current != nullptr) {
			if (is_current_locked(current))
				fPending.push_back(current);
			else
				dropped = current;
		}
		current = taken;
	}
	std::vector<Entry*> released;
	if (dropped != nullptr)
		released.push_back(dropped);
	release_entries(group.Get(), released);
	return true;
}

void roQueuedSourceRenderer::ReleaseCurrentFrame(Entry*& current)
{
	if (current == nullptr)
		return;
	std::vector<Entry*> released;
	xRef<roBufferGroup> group;
	{
		zCriticalLocker lock(fQueueLock);
		group = xRef<roBufferGroup>::Retain(fGroup);
		if (is_current_locked(current))
			fPending.push_back(current);
		else
			released.push_back(current);
	}
	current = nullptr;
	release_entries(group.Get(), released);
}

void roQueuedSourceRenderer::RecyclePending()
{
	std::vector<Entry*> released;
	xRef<roBufferGroup> group;
	{
		zCriticalLocker lock(fQueueLock);
		group = xRef<roBufferGroup>::Retain(fGroup);
		for (Entry* entry : fPending) {
			if (is_current_locked(entry))
				fFree.push_back(entry);
			else
				released.push_back(entry);
		}
		fPending.clear();
	}
	release_entries(group.Get(), released);
}

void roQueuedSourceRenderer::FlushFrames()
{
	std::vector<Entry*> released;
	xRef<roBufferGroup> group;
	{
		zCriticalLocker lock(fQueueLock);
		group = xRef<roBufferGroup>::Retain(fGroup);
		flush_locked(released);
	}
	release_entries(group.Get(), released);
}

// The caller holds fQueueLock, and passes the collected entries to release_entries after letting
// it go.
void roQueuedSourceRenderer::flush_locked(std::vector<Entry*>& released)
{
	for (std::deque<Entry*>* list : { &fFree, &fReady, &fPending }) {
		released.insert(released.end(), list->begin(), list->end());
		list->clear();
	}
	fAllocated = 0;
}

// Outside the queue lock: the hold goes back under the group's pass lock,
// which is never taken inside the queue lock.
void roQueuedSourceRenderer::release_entries(roBufferGroup* group, std::vector<Entry*>& entries)
{
	for (Entry* entry : entries) {
		if (group != nullptr)
			group->ReleaseFrame(entry->frame, false);
		else
			entry->frame->ReleaseHold();
		entry->frame->Release();
		delete entry;
	}
	entries.clear();
}

roRenderer* roQueuedSourceRenderer::Acquire()
{
	// Users share this object and its one queue, so only the count goes up.
	AddRef();
	return this;
}

int32_t roQueuedSourceRenderer::SetBufferGroup(roBufferGroup* group)
{
	if (group == buffer_group())
		return 0;
	// The old group's frames go back to it before it is let go.
	FlushFrames();
	// The new group is held before the pointer is swapped, and the old one is released only
	// afterwards.
	if (group != nullptr)
		group->AddRef();
	roBufferGroup* previous;
	{
		zCriticalLocker lock(fQueueLock);
		previous = fGroup;
		fGroup = group;
	}
	if (previous != nullptr)
		previous->Release();
	return 0;
}

int32_t roQueuedSourceRenderer::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIDataFlowNotification))
		return GetInterface(&fNotificationPart, out);
	return roRenderer::Concrete_QueryInterface(name, out);
}
