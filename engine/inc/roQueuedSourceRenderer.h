#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "moMediaRecord.h"
#include "roDataFlowListener.h"
#include "roRenderer.h"

class roBufferGroup;
class roMediaFrame;
class zCritical;

// A source whose pictures come from a filling thread of its own. That thread
// takes free frames, fills them and queues them ready; the render thread
// takes the oldest ready one each time it asks for a frame, and the frame it
// showed before goes back to the free list at the next RecyclePending.
// At most the pool limit of frames of the current format are allocated: with
// no consumer the newest ready picture is overwritten. A frame of another
// format makes that format current and flushes every older frame.
class roQueuedSourceRenderer : public roRenderer {
public:
	struct Entry {
		roMediaFrame* frame;  // one reference and one hold
	};

	roQueuedSourceRenderer(int32_t flowMask, roBufferGroup* group, int32_t poolLimit);

	virtual void AddListener(roDataFlowListener* listener);
	virtual roDataFlowListener* RemoveListener(int32_t id);

	void SetDataFlowState(int32_t state);
	void SetAspectRatio(float ratio);
	int32_t GetDataFlowState();
	float GetAspectRatio();

	// Filling thread: an entry to fill, false when no frame can be had.
	bool AcquireFreeFrame(const moMediaRecord& format, Entry*& out);
	// Filling thread: back as ready (filled) or free; clears the pointer.
	void QueueFrame(Entry*& entry, bool ready);
	// Render thread: replaces current with the oldest (or newest) ready
	// entry; false, changing nothing, when none is ready in that format.
	bool TakeReadyFrame(const moMediaRecord& format, Entry*& current, bool oldest);
	void ReleaseCurrentFrame(Entry*& current);
	// Render thread, once per pass: shown entries become free again.
	void RecyclePending();
	void FlushFrames();

	roRenderer* Acquire() override;
	int32_t SetBufferGroup(roBufferGroup* group) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	// Width, height and colour space equal.
	static bool SameFormat(const zRecord& a, const zRecord& b);

protected:
	~roQueuedSourceRenderer() override;
	roBufferGroup* buffer_group() const;

private:
	class ro_notification_part : public roXIDataFlowNotification {
	public:
		explicit ro_notification_part(roQueuedSourceRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		void AddListener(roDataFlowListener* listener) override { fOwner->AddListener(listener); }
		roDataFlowListener* RemoveListener(int32_t id) override { return fOwner->RemoveListener(id); }

	private:
		roQueuedSourceRenderer* fOwner;
	};

	Entry* allocate_entry(const moMediaRecord& format);
	bool is_current_locked(const Entry* entry) const;
	void flush_locked(std::vector<Entry*>& released);
	static void release_entries(roBufferGroup* group, std::vector<Entry*>& entries);

	ro_notification_part fNotificationPart{ this };

	zCritical* fListenersLock;
	std::vector<roDataFlowListener*> fListeners;  // owned; guarded by fListenersLock
	const int32_t fFlowMask;
	int32_t fFlowState = 0;        // guarded by fListenersLock
	float fAspectRatio = -1.0f;    // guarded by fListenersLock

	zCritical* fQueueLock;
	// One reference: an entry's hold goes back through the group's pass lock,
	// so the group must outlive the entries.
	roBufferGroup* fGroup = nullptr;  // guarded by fQueueLock
	const int32_t fPoolLimit;
	int32_t fAllocated = 0;        // guarded by fQueueLock
	moMediaRecord fFormat;         // guarded by fQueueLock
	std::deque<Entry*> fFree;      // guarded by fQueueLock
	std::deque<Entry*> fReady;     // oldest first; guarded by fQueueLock
	std::deque<Entry*> fPending;   // guarded by fQueueLock
};
