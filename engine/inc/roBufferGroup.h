#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "roClock.h"
#include "xCUnknown.h"

class roMediaBuffer;
class roMediaFrame;
class zCritical;
class zRecord;

// The frame pool of one kind of output. Renderers and render operations
// ask it for frames by keys; it reuses a frame that fits and makes one
// otherwise, hands each frame out at most once per render pass, and ages
// out frames nobody used for a while: idle over 6 s a frame may go to
// another owner asking with the same request key, idle over 10 s it is
// dropped.
//
// Two locks. The pass lock (recursive) guards the pool and the frames'
// holds, marks and keys; the rendering thread holds it from BeginPass to
// EndPass, so ReleaseFrame, Purge, RemoveFrame and frames added from other
// threads (consumers, the cue thread, capture sources) wait for the pass
// to end. GetFrame, GetFrameByKey, GetFrameForOwner and MarkFrameUsed take
// no lock: they belong to the thread inside a pass. The group lock (Lock,
// Unlock) serialises drawing into the group's outputs; it is taken before
// the pass lock, never after.
class roBufferGroup : public xCUnknown {
public:
	static constexpr int64_t kReusableAfterMicros = 6000000;
	static constexpr int64_t kDropAfterMicros = 10000000;

	roBufferGroup();

	virtual int32_t Open();  // 0
	virtual void Lock();
	virtual void Unlock();
	// An output buffer of the format for a host display; this group has
	// none: *outBuffer null, zerr_not_implemented.
	virtual int32_t CreateOutputDevice(void* host, zRecord* format, int32_t value,
		roMediaBuffer** outBuffer);
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();
	// A new frame allocated for count units of the format, with the
	// caller's reference; null when it cannot be made.
	virtual roMediaFrame* NewFrame(const zRecord& format, int32_t count, int32_t requestKey);

	void BeginPass();
	void EndPass();

	// The frame for a render operation, held and tagged with this pass:
	// the frame under frameKey when it is large enough, else the owner's
	// idle frame of that size, else a frame marked reusable for the same
	// request key, else a new one. The group keeps its reference.
	// zerr_bad_argument when the format gives no size; roerr_no_frame_made.
	int32_t GetFrame(const zRecord& format, int32_t count, int32_t frameKey, int32_t ownerKey,
		roMediaFrame** outFrame, int32_t requestKey);
	// The frame already pooled under frameKey, large enough for count
	// units of the format, marked used. zerr_bad_argument for key or
	// count 0; roerr_no_frame_for_key otherwise.
	int32_t GetFrameByKey(const zRecord& format, int32_t count, int32_t frameKey, int32_t unused,
		roMediaFrame** outFrame);
	// A capture source's own frame: the one with frameID (0: none), else
	// a new held and kept frame of one unit; owner key set when above 0.
	int32_t GetFrameForOwner(const zRecord& format, uint32_t frameID, int32_t ownerKey,
		roMediaFrame** outFrame, int32_t requestKey);
	roMediaFrame* FindFrame(int32_t frameKey);  // the first with that key, or null
	// Keys, holds and tags the frame and stamps its last use: inside a
	// pass with one time for the whole pass, read from the clock once.
	void MarkFrameUsed(roMediaFrame* frame, int32_t frameKey);
	// Drops one hold, after marking the frame reusable when asked; the
	// previous hold count (0 for null). Waits for a pass in progress.
	int32_t ReleaseFrame(roMediaFrame* frame, bool markReusable);
	void Purge();
	void RemoveFrame(roMediaFrame* frame);
	void Clear();  // releases every frame, held or not
	// 1, 2, ...; never 0 or -1, also when the counter wraps.
	int32_t NextSerial();

	int32_t FrameCount();
	int32_t CurrentPass() const { return fCurrentPass; }  // the passing thread's view
	void SetClock(roMicroClock clock) { fClock = clock; }  // before the first frame
	roMicroClock GetClock() const { return fClock; }

protected:
	~roBufferGroup() override;
	void seed_serial(uint32_t value) { fSerial.store(value); }

private:
	roMediaFrame* find_reusable_frame(int32_t frameKey, int32_t ownerKey, int64_t byteSize,
		const zRecord& format, int32_t requestKey);
	int32_t add_frame(const zRecord& format, int32_t count, int32_t ownerKey, roMediaFrame** outFrame,
		int32_t requestKey);

	std::vector<roMediaFrame*> fFrames;  // guarded by fPassLock; one reference each
	zCritical* fGroupLock;
	std::atomic<uint32_t> fSerial{0};
	zCritical* fPassLock;
	int32_t fCurrentPass = 0;  // guarded by fPassLock; 0 outside a pass
	int32_t fPassCounter = 2;  // guarded by fPassLock
	// The time the frames marked used in the current pass are stamped
	// with, read at the first of them; guarded by fPassLock.
	int64_t fPassTime = 0;
	bool fPassTimeRead = false;
	roMicroClock fClock;
};
