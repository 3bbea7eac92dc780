/*
 * Keeps a pool of media frames and hands them out again, so that a request allocates only when no
 * frame fits. GetFrame looks by key, then by owner, then among frames marked reusable, and adds a
 * new one last. BeginPass and EndPass bracket a series of requests that share one use time and do
 * not get the same owner's frame twice through the owner search. Purge ages idle frames out in two
 * stages. The list owns one reference per frame, and the frames handed out are borrowed from it.
 */
#include "roBufferGroup.h"

#include <algorithm>

#include "roErrors.h"
#include "roMediaBuffer.h"
#include "roMediaFormat.h"
#include "roMediaFrame.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zTime.h"

roBufferGroup::roBufferGroup()
	: fGroupLock(zCritical::Factory(1)), fPassLock(zCritical::Factory(1)), fClock(zTime::MicroNow)
{
}

roBufferGroup::~roBufferGroup()
{
	// Clear takes both locks, so they can be deleted only after it.
	Clear();
	delete fGroupLock;
	delete fPassLock;
}

int32_t roBufferGroup::Open()
{
	return 0;
}

void roBufferGroup::Lock()
{
	fGroupLock->Begin();
}

void roBufferGroup::Unlock()
{
	fGroupLock->End();
}

int32_t roBufferGroup::CreateOutputDevice(void*, zRecord*, int32_t, roMediaBuffer** outBuffer)
{
	if (outBuffer != nullptr)
		*outBuffer = nullptr;
	return zerr_not_implemented;
}

int32_t roBufferGroup::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t roBufferGroup::AddRef()
{
	return Concrete_AddRef();
}

int32_t roBufferGroup::Release()
{
	return Concrete_Release();
}

roMediaFrame* roBufferGroup::NewFrame(const zRecord& format, int32_t count, int32_t)
{
	auto* frame = new roMediaFrame;
	if (!frame->Allocate(format, count)) {
		// Gives up the sole reference, which disposes of a frame whose memory could not be had.
		frame->Release();
		return nullptr;
	}
	return frame;
}

// Holds fPassLock until EndPass, so the two calls must be paired on one thread. A request that
// adds a frame during the pass takes the same lock again and relies on it letting its own thread
// back in.
void roBufferGroup::BeginPass()
{
	fPassLock->Begin();
	fCurrentPass = fPassCounter++;
	fPassTimeRead = false;
}

void roBufferGroup::EndPass()
{
	fCurrentPass = 0;
	fPassLock->End();
}

roMediaFrame* roBufferGroup::find_reusable_frame(int32_t frameKey, int32_t ownerKey,
	int64_t byteSize, const zRecord& format, int32_t requestKey)
{
	// A frame under the key that is too small for this request is a miss:
	// the request may have grown since the frame was made.
	if (frameKey != 0) {
		roMediaFrame* keyed = FindFrame(frameKey);
		if (keyed != nullptr && keyed->DataSize() >= byteSize)
			return keyed;
	}
	roMediaFrame* candidate = nullptr;
	for (roMediaFrame* frame : fFrames) {
		// A held frame is passed over unless its keep flag is set, and a frame of another format
		// or size is no use to either search below.
		if ((frame->IsHeld() && !frame->GetKeepFlag()) || !frame->MatchesFormat(format, byteSize))
			continue;
		// The owner's own frame wins at once. Within a pass it must not carry this pass's tag, or
		// a second request would be given the frame that the first is still using.
		if (frame->GetOwnerKey() == ownerKey &&
			(fCurrentPass == 0 || frame->GetPassTag() != fCurrentPass))
			return frame;
		// Remembers the first reusable frame but goes on looking, since a later frame may still
		// belong to the owner.
		if (candidate == nullptr && frame->GetReusableMark() > 0 &&
			frame->GetRequestKey() == requestKey)
			candidate = frame;
	}
	if (candidate != nullptr) {
		// The frame changes hands here, so the time set for its former owner is dropped.
		candidate->SetTime(-1);
		candidate->SetOwnerKey(ownerKey);
	}
	return candidate;
}

int32_t roBufferGroup::GetFrame(const zRecord& format, int32_t count, int32_t frameKey,
	int32_t ownerKey, roMediaFrame** outFrame, int32_t requestKey)
{
	if (outFrame == nullptr)
		return zerr_bad_argument;
	*outFrame = nullptr;
	// A count that yields no bytes is refused here, before the pool is searched.
	const int64_t byteSize = roMediaFormat_ByteSize(format, count);
	if (byteSize <= 0)
		return zerr_bad_argument;
	roMediaFrame* frame = find_reusable_frame(frameKey, ownerKey, byteSize, format, requestKey);
	if (frame == nullptr) {
		if (int32_t err = add_frame(format, count, ownerKey, &frame, requestKey); err != 0)
			return err;
	}
	// Also overwrites the frame's key: a frame kept under key 7 and reused with key 0 is no longer
	// found under 7.
	MarkFrameUsed(frame, frameKey);
	*outFrame = frame;
	return 0;
}

int32_t roBufferGroup::GetFrameByKey(const zRecord& format, int32_t count, int32_t frameKey,
	int32_t, roMediaFrame** outFrame)
{
	if (outFrame == nullptr)
		return zerr_bad_argument;
	*outFrame = nullptr;
	// Key 0 stands for no key, and frames used without one carry it, so a search for 0 could
	// return an unrelated frame.
	if (frameKey == 0 || count == 0)
		return zerr_bad_argument;
	// Unlike GetFrame this never makes a frame; a missing or too small one is an error.
	roMediaFrame* frame = FindFrame(frameKey);
	if (frame == nullptr || frame->DataSize() < roMediaFormat_ByteSize(format, count))
		return roerr_no_frame_for_key;
	MarkFrameUsed(frame, frameKey);
	*outFrame = frame;
	return 0;
}

int32_t roBufferGroup::GetFrameForOwner(const zRecord& format, uint32_t frameID, int32_t ownerKey,
	roMediaFrame** outFrame, int32_t requestKey)
{
	if (outFrame == nullptr)
		return zerr_bad_argument;
	*outFrame = nullptr;
	roMediaFrame* frame = nullptr;
	if (frameID != 0) {
		for (roMediaFrame* f : fFrames) {
			if (f->GetFrameID() == frameID)
				frame = f;
		}
	}
	if (frame == nullptr) {
		if (int32_t err = add_frame(format, 1, ownerKey, &frame, requestKey); err != 0)
			return err;
		// A frame made here is stamped as used and flagged to be kept, which lets
		// find_reusable_frame offer it even while it is held.
		frame->Touch();
		frame->SetKeepFlag(true);
	}
	// An owner key of 0 or less leaves the present owner in place.
	if (ownerKey > 0)
		frame->SetOwnerKey(ownerKey);
	*outFrame = frame;
	return 0;
}

int32_t roBufferGroup::add_frame(const zRecord& format, int32_t count, int32_t ownerKey,
	roMediaFrame** outFrame, int32_t requestKey)
{
	roMediaFrame* frame = NewFrame(format, count, requestKey);
	if (frame == nullptr)
		return roerr_no_frame_made;
	frame->SetClock(fClock);
	{
		// The list changes under fPassLock, which Purge, RemoveFrame and Clear take as well. The
		// list keeps the reference that came with the new frame.
		zCriticalLocker lock(fPassLock);
		fFrames.push_back(frame);
		frame->SetRequestKey(requestKey);
	}
	frame->SetOwnerKey(ownerKey);
	*outFrame = frame;
	return 0;
}

roMediaFrame* roBufferGroup::FindFrame(int32_t frameKey)
{
	for (roMediaFrame* frame : fFrames) {
		if (frame->GetFrameKey() == frameKey)
			return frame;
	}
	return nullptr;
}

void roBufferGroup::MarkFrameUsed(roMediaFrame* frame, int32_t frameKey)
{
	frame->SetFrameKey(frameKey);
	if (fCurrentPass == 0) {
		frame->Touch(fClock());
	} else {
		// Reads the clock once per pass, on the first use, so all frames used in a pass get the
		// same time and age together.
		if (!fPassTimeRead) {
			fPassTime = fClock();
			fPassTimeRead = true;
		}
		frame->Touch(fPassTime);
	}
	frame->SetPassTag(fCurrentPass);
}

int32_t roBufferGroup::ReleaseFrame(roMediaFrame* frame, bool markReusable)
{
	if (frame == nullptr)
		return 0;
	zCriticalLocker lock(fPassLock);
	if (markReusable)
		frame->MarkReusable();
	return frame->ReleaseHold();
}

void roBufferGroup::Purge()
{
	zCriticalLocker lock(fPassLock);
	const int64_t now = fClock();
	// Held frames are left alone however old they are. An idle one is first marked reusable and is
	// dropped only after the longer limit.
	for (size_t i = 0; i < fFrames.size();) {
		roMediaFrame* frame = fFrames[i];
		const int64_t age = now - frame->GetLastUseTime();
		if (age > kReusableAfterMicros && !frame->IsHeld()) {
			if (age > kDropAfterMicros) {
				// Fills the gap with the last frame and keeps i where it is, so that the moved
				// frame is checked too: dropping A from A, B, C leaves C, B and looks at C next.
				fFrames[i] = fFrames.back();
				fFrames.pop_back();
				frame->Release();
				continue;
			}
			frame->MarkReusable();
		}
		i++;
	}
}

void roBufferGroup::RemoveFrame(roMediaFrame* frame)
{
	zCriticalLocker lock(fPassLock);
	auto it = std::find(fFrames.begin(), fFrames.end(), frame);
	if (it == fFrames.end())
		return;
	*it = fFrames.back();
	fFrames.pop_back();
	frame->Release();
}

void roBufferGroup::Clear()
{
	// Takes the group lock before the pass lock; code that needs both must keep this order or risk
	// a deadlock.
	zCriticalLocker group(fGroupLock);
	zCriticalLocker pass(fPassLock);
	for (roMediaFrame* frame : fFrames)
		frame->Release();
	fFrames.clear();
}

int32_t roBufferGroup::NextSerial()
{
	uint32_t current = fSerial.load(std::memory_order_relaxed);
	uint32_t next;
	do {
		next = current + 1;
		// Skips 0 and 0xFFFFFFFF: after 0xFFFFFFFE the next serial is 1. When another thread gets
		// in first, the failed exchange reloads current and the loop tries again.
		while (next == 0 || next == 0xFFFFFFFFu)
			next++;
	} while (!fSerial.compare_exchange_weak(current, next, std::memory_order_acq_rel));
	return static_cast<int32_t>(next);
}

int32_t roBufferGroup::FrameCount()
{
	zCriticalLocker lock(fPassLock);
	return static_cast<int32_t>(fFrames.size());
}
