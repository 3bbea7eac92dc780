/*
 * Receives pictures from a capture session and passes them to rendering through numbered
 * sub-buffers, called slots, of one frame in the buffer group. Pictures arrive either by
 * PrepareToRecieveTick and then TickReceivedToBuffer, where the sender writes straight into a
 * slot, or by Tick, which copies them. Both ways go through acquire_write_frame, claim_slot and
 * commit. A slot moves from free to filling, ready and on texture, then back to free once Render
 * finds it done. fStateLock guards the slots, frame IDs and formats; where the group's pass is
 * needed too, the pass is entered first.
 */
#include "roVideoCaptureRenderer.h"

#include <cstdlib>
#include <cstring>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFormat.h"
#include "roMediaFrame.h"
#include "roPixelConverter.h"
#include "wiSession.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

constexpr int32_t kErrNoCount = -2083;
constexpr int32_t kErrNoWriteFrame = -2084;
constexpr int32_t kErrNothingHanded = -2085;
constexpr int32_t kErrTickRefused = -2086;
constexpr int32_t kErrNoOutputFrame = -2087;
constexpr int32_t kErrNothingReceived = -2088;
constexpr int32_t kErrNoFrame = -2089;
constexpr int32_t kErrNotFlowing = -2001;
constexpr int32_t kFourBuffers = 4;  // the frame flags asked of the group

uint32_t word_of(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
	// The first argument is the lowest byte, so on a little-endian machine the bytes lie in memory
	// in argument order: 224, 37, 112, 37 make 0x257025E0.
	return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

// Blue in the frame's colour space, as the word FillRect stores.
uint32_t blue_word(uint32_t colourSpace)
{
	if (colourSpace == '2vuy')
		return word_of(224, 37, 112, 37);  // Cb, Y, Cr, Y
	if (colourSpace == 'yuvs')
		return word_of(37, 224, 37, 112);  // Y, Cb, Y, Cr
	return 0xFF0000DCu;                    // A 255, R 0, G 0, B 220
}

}  // namespace

roVideoCaptureRenderer::roVideoCaptureRenderer(wiSession* session, uint32_t streamIndex,
	uint32_t streamNumber)
	: fSession(xRef<wiSession>::Retain(session)), fStreamIndex(streamIndex),
	  fStreamNumber(streamNumber), fConverter(roPixelConverter::Create()),
	  fStateLock(zCritical::Factory(1))
{
	fOutputFormat.SetUInt32(kMoType, kMoTypeVideo);
	fOutputFormat.SetBool(kMoLiveSequence, true);
	uint8_t mpeg = 0;
	// A session that answers 'mpv ' with a nonzero value gets four slots; if the query fails the
	// default count stays.
	if (fSession && fSession->GetProperty('mpv ', nullptr, &mpeg) == 0 && mpeg != 0)
		fSlotCount = 4;
}

roVideoCaptureRenderer::~roVideoCaptureRenderer()
{
	if (fSession) {
		// No delivery is inside this sink once SetAction returns.
		fSession->SetAction(nullptr, int32_t(fStreamIndex), int32_t(fStreamNumber));
		// Stopped before the count is read below, so the note about missing video data rests on a
		// final number.
		fSession->Stop();
		if (FramesReceived() == 0) {
			zRecord description;
			const char* url = fSession->GetDescription(&description) == 0
				? description.AsCString("url", "<no name>") : "<no name>";
			zTrace::Default()->TraceNote("roVideoCaptureRenderer -- %s produced no video data\n", url);
		}
	}
	// Listeners still in the list are owned here.
	for (roDataFlowListener* listener : fListeners)
		delete listener;
	if (fGroup != nullptr)
		fGroup->Release();
	delete fStateLock;
}

int32_t roVideoCaptureRenderer::FramesReceived() const
{
	zCriticalLocker lock(fStateLock);
	return int32_t(fFramesReceived);
}

// Returns the group with a reference added, which the caller has to release. It is added under the
// lock so that SetBufferGroup cannot drop the last one between the read and the AddRef.
roBufferGroup* roVideoCaptureRenderer::group() const
{
	zCriticalLocker lock(fStateLock);
	if (fGroup != nullptr)
		fGroup->AddRef();
	return fGroup;
}

void roVideoCaptureRenderer::Sleep()
{
	// fetch_sub returns the old count, so only the step from 1 to 0 turns the stream off. After
	// two Wake calls from 0, one Sleep leaves it running.
	if (fEnableCount.fetch_sub(1) == 1 && fSession)
		fSession->SetEnable(int32_t(fStreamIndex), int32_t(fStreamNumber), false);
}

void roVideoCaptureRenderer::Wake()
{
	if (fEnableCount.fetch_add(1) == 0 && fSession)
		fSession->SetEnable(int32_t(fStreamIndex), int32_t(fStreamNumber), true);
}

// Hands out this same object with one more reference, since a live stream has a single state to
// share.
roRenderer* roVideoCaptureRenderer::Acquire()
{
	AddRef();
	return this;
}

int32_t roVideoCaptureRenderer::GetFrame(roBufferGroup* group, zRecord* format, int32_t,
	int32_t, int32_t frameKey, roFrameRef* outRef)
{
	if (group == nullptr || format == nullptr || outRef == nullptr)
		return zerr_bad_argument;
	uint32_t frameID = 0;
	{
		// The ID is copied and the lock let go before BeginPass, because the pass must not be
		// entered with the state lock held.
		zCriticalLocker lock(fStateLock);
		frameID = fRenderFrameID;
	}
	// Before the first start there is no frame to show; asking the group
	// with id 0 would make a new one at every pass.
	if (frameID == 0)
		return kErrNoFrame;
	roMediaFrame* frame = nullptr;
	group->BeginPass();
	// Asks for the frame being shown, not the one being written; during a format change the two
	// differ.
	if (group->GetFrameForOwner(*format, frameID, GetID(), &frame, kFourBuffers) == 0 && frame != nullptr)
		group->MarkFrameUsed(frame, frameKey);
	group->EndPass();
	if (frame == nullptr)
		return kErrNoFrame;
	outRef->frame = frame;
	return 0;
}

int32_t roVideoCaptureRenderer::Render(roFrameRef*, int32_t, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	if (outputs == nullptr || outputCount < 1 || outputs[0].frame == nullptr)
		return kErrNoOutputFrame;
	roMediaFrame* frame = outputs[0].frame;
	const void* target = context != nullptr ? static_cast<const void*>(context->outputTarget) : nullptr;
	int32_t chosen = -1;
	{
		zCriticalLocker lock(fStateLock);
		// Until the first picture is committed there is nothing to present, and the caller gets an
		// error instead of a silent success.
		if (fFramesReceived == 0)
			return kErrNothingReceived;
		// The frame keeps its content until the new one is adopted.
		if (fFormatChangePending)
			return 0;
		// Picks the ready slot that was claimed earliest, so pictures appear in order of arrival:
		// of slots stamped 1000 and 2000, the one at 1000 goes first. One slot is presented per
		// call.
		for (int32_t i = 0; i < fSlotCount; ++i) {
			if (fSlots[i].state == kReady
				&& (chosen < 0 || fSlots[i].fillMicros < fSlots[chosen].fillMicros))
				chosen = i;
		}
		// A slot is freed once its commit is done. The last one presented is also held while the
		// target differs from the previous call's, as its picture may still be wanted there.
		for (int32_t i = 0; i < fSlotCount; ++i) {
			if (fSlots[i].state == kOnTexture && frame->IsCommitDone(i)
				&& (i != fLastPresented || target == fLastTarget))
				fSlots[i].state = kFree;
		}
		if (chosen >= 0)
			fSlots[chosen].state = kOnTexture;
	}
	if (chosen < 0)
		return 0;
	// Done without the state lock; the on-texture state keeps claim_slot away from this slot
	// meanwhile.
	frame->CommitPixelsAt(chosen);
	fLastTarget = target;
	fLastPresented = chosen;
	return 0;
}

bool roVideoCaptureRenderer::SupportsFormat(zRecord* format)
{
	if (format == nullptr)
		return false;
	zCriticalLocker lock(fStateLock);
	// Only colour space, width and height count. A differing row length does not make a format
	// unsupported.
	return format->AsUInt32(kMoColourSpace, 0) == fOutputFormat.AsUInt32(kMoColourSpace, 0)
		&& format->AsInt32(kMoWidth, 0) == fOutputFormat.AsInt32(kMoWidth, 0)
		&& format->AsInt32(kMoHeight, 0) == fOutputFormat.AsInt32(kMoHeight, 0);
}

int32_t roVideoCaptureRenderer::GetFormat(zRecord* format, int32_t)
{
	if (format == nullptr)
		return zerr_bad_argument;
	zCriticalLocker lock(fStateLock);
	format->Copy(fOutputFormat, true, true);
	return 0;
}

int32_t roVideoCaptureRenderer::SetBufferGroup(roBufferGroup* group)
{
	// The new reference is taken before the old one is released, so setting the same group again
	// cannot destroy it.
	if (group != nullptr)
		group->AddRef();
	roBufferGroup* previous = nullptr;
	{
		zCriticalLocker lock(fStateLock);
		previous = fGroup;
		fGroup = group;
	}
	// Released outside the lock, as this may destroy the group.
	if (previous != nullptr)
		previous->Release();
	// A running session just carries on with the new group; the first group set on a stopped one
	// starts it.
	if (group == nullptr || !fSession || fSession->IsRunning())
		return 0;
	return start();
}

// Everything the delivery methods rely on is set up before the session's Start: the format, a
// write frame and its blue filling. Errors from PrepareToStart and Start go back to the caller,
// while a missing frame does not stop the start.
int32_t roVideoCaptureRenderer::start()
{
	if (int32_t err = fSession->PrepareToStart(); err != 0)
		return err;
	moMediaRecord format;
	fSession->GetConnectionFormat(int32_t(fStreamIndex), &format, int32_t(fStreamNumber));
	{
		zCriticalLocker lock(fStateLock);
		fOutputFormat.Copy(format, true, true);
		fOutputFormat.SetBool(kMoLiveSequence, true);
	}
	roMediaFrame* frame = nullptr;
	if (xRef<roBufferGroup> attached(group()); attached) {
		frame = acquire_write_frame(attached.Get(), format);
		zCriticalLocker lock(fStateLock);
		// With both IDs equal, the first commit finds nothing to adopt and simply clears the
		// pending flag that acquire_write_frame raised.
		fRenderFrameID = fWriteFrameID;
	}
	if (frame != nullptr)
		prefill_blue(frame);
	return fSession->Start();
}

// Inside a pass of the group: the frame with the write frame id when it
// still fits the format, else a new one, whose adoption waits for the
// next commit. Group first, then the state lock.
roMediaFrame* roVideoCaptureRenderer::acquire_write_frame(roBufferGroup* group, const zRecord& format)
{
	const int64_t bytes = roMediaFormat_ByteSize(format, 1);
	uint32_t writeID = 0;
	{
		zCriticalLocker lock(fStateLock);
		writeID = fWriteFrameID;
	}
	group->BeginPass();
	roMediaFrame* frame = nullptr;
	// A frame found by ID is reused only if it fits the format and byte count; otherwise the group
	// is asked for a new one below with ID 0.
	if (writeID != 0 && group->GetFrameForOwner(format, writeID, GetID(), &frame, kFourBuffers) == 0
		&& frame != nullptr && frame->MatchesFormat(format, bytes)) {
		zCriticalLocker lock(fStateLock);
		fWriteFrameID = frame->GetFrameID();
		group->EndPass();
		return frame;
	}
	frame = nullptr;
	if (group->GetFrameForOwner(format, 0, GetID(), &frame, kFourBuffers) != 0 || frame == nullptr
		|| frame->DataSize() <= 0) {
		group->EndPass();
		return nullptr;
	}
	{
		zCriticalLocker lock(fStateLock);
		// From here until adoption Render leaves the shown frame as it is, while new pictures go
		// into this one.
		fFormatChangePending = true;
		fPendingFormat.Copy(format, true, true);
		// The slot states describe sub-buffers of the previous frame and mean nothing for the new
		// one.
		clear_slots_locked();
		fWriteFrameID = frame->GetFrameID();
	}
	group->EndPass();
	return frame;
}

void roVideoCaptureRenderer::clear_slots_locked()
{
	// Also cancels a slot being written: a later commit finds -1 and marks nothing ready.
	fWriteSlot = -1;
	for (Slot& slot : fSlots)
		slot = Slot();
}

// The free slot with the lowest sequence, else the ready one with the
// lowest (the oldest picture not yet shown is dropped); null when every
// slot is filling or on texture.
void* roVideoCaptureRenderer::claim_slot(roMediaFrame* frame)
{
	int32_t chosen = -1;
	{
		zCriticalLocker lock(fStateLock);
		fWriteSlot = -1;
		// Ready slots are considered only when no slot is free, so a waiting picture is given up
		// last.
		for (int32_t state : {kFree, kReady}) {
			for (int32_t i = 0; i < fSlotCount; ++i) {
				if (fSlots[i].state == state
					&& (chosen < 0 || fSlots[i].sequence < fSlots[chosen].sequence))
					chosen = i;
			}
			if (chosen >= 0)
				break;
		}
		if (chosen < 0)
			return nullptr;
		// The filling state reserves the slot, as Render takes only ready slots and claim_slot
		// only free or ready ones. That lets the pixels be written without holding the state lock.
		fSlots[chosen].state = kFilling;
		// The time of claiming, not of completion; Render orders pictures by it.
		fSlots[chosen].fillMicros = zTime::MicroNow();
		fWriteSlot = chosen;
	}
	void* buffer = frame->LockPixelsAt(chosen);
	// The slot must not stay in the filling state, or it would be lost until the slots are
	// cleared.
	if (buffer == nullptr)
		give_back_slot();
	return buffer;
}

void roVideoCaptureRenderer::give_back_slot()
{
	zCriticalLocker lock(fStateLock);
	if (fWriteSlot >= 0)
		fSlots[fWriteSlot].state = kFree;
	fWriteSlot = -1;
}

int32_t roVideoCaptureRenderer::DataFlowChanged(wi_flow flow)
{
	zCriticalLocker lock(fStateLock);
	if (flow == kFlowStarted) {
		// Flow state 0 means running and 1 stopped; other flow values change nothing.
		set_flow_locked(0);
	} else if (flow == kFlowStopped) {
		// Pictures left from before the stop must not be shown after a restart.
		clear_slots_locked();
		set_flow_locked(1);
	}
	return 0;
}

void roVideoCaptureRenderer::set_flow_locked(int32_t state)
{
	// Listeners hear of real changes only, and are called with fStateLock held.
	if (state == fFlowState)
		return;
	fFlowState = state;
	for (roDataFlowListener* listener : fListeners)
		listener->DataFlowChanged(3, state);
}

int32_t roVideoCaptureRenderer::PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t,
	int32_t, int32_t, int32_t, const moMediaRecord& format, void** outBuffer)
{
	if (outBuffer == nullptr)
		return zerr_bad_argument;
	*outBuffer = nullptr;
	// Forgets an earlier buffer that was never reported as received, so a refused tick cannot
	// commit it.
	fHandedFrame = nullptr;
	xRef<roBufferGroup> attached(group());
	// Zero with a null buffer means there is nowhere to put the picture, which the sender must
	// check for; the same happens when no slot can be claimed.
	if (!attached)
		return 0;
	roMediaFrame* frame = acquire_write_frame(attached.Get(), format);
	if (frame == nullptr)
		return kErrNoWriteFrame;
	// The decoder writes size bytes: more than a sub-buffer holds is refused.
	if (size < 0 || int64_t(size) > frame->DataSize()
		|| roMediaFormat_ByteSize(format, 1) > frame->DataSize())
		return kErrTickRefused;
	void* buffer = claim_slot(frame);
	// Set only along with a real buffer, so TickReceivedToBuffer refuses a tick that got none.
	if (buffer != nullptr)
		fHandedFrame = frame;
	*outBuffer = buffer;
	return 0;
}

int32_t roVideoCaptureRenderer::TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t,
	int32_t, int32_t)
{
	if (fHandedFrame == nullptr)
		return kErrNothingHanded;
	roMediaFrame* frame = fHandedFrame;
	// Cleared before the commit, so a second report for the same buffer is refused.
	fHandedFrame = nullptr;
	xRef<roBufferGroup> attached(group());
	commit(attached.Get(), frame);
	return 0;
}

int32_t roVideoCaptureRenderer::Tick(wi_action, int64_t, const void* data, int32_t size, int32_t,
	int32_t, double, int32_t flags, const moMediaRecord& format)
{
	if (data == nullptr || size <= 0)
		return kErrTickRefused;
	xRef<roBufferGroup> attached(group());
	// Without a group the picture is dropped, and this is not treated as an error.
	if (!attached)
		return 0;
	const int32_t tickHeight = format.AsInt32(kMoHeight, 0);
	// A bottom-up picture goes into a frame of its real height.
	std::unique_ptr<moMediaRecord> upright;
	if (tickHeight < 0) {
		upright = std::make_unique<moMediaRecord>(format);
		// A height of -480 asks the group for a frame 480 rows high; copy_tick reads the sign from
		// the original format and turns the rows over.
		upright->SetInt32(kMoHeight, -tickHeight);
	}
	roMediaFrame* frame = acquire_write_frame(attached.Get(), upright ? *upright : format);
	if (frame == nullptr)
		return 0;
	// Device data is outside input: it must fit the frame and hold its rows.
	const int32_t width = format.AsInt32(kMoWidth, 0);
	const int32_t height = std::abs(tickHeight);
	int32_t tickRowBytes = format.AsInt32(kMoBytesPerRow, 0);
	// A row length of 0 means it was not given, so it is derived from the tick's own width and
	// colour space.
	if (tickRowBytes == 0)
		tickRowBytes = moColourSpace::BytesPerRow(width, format.AsUInt32(kMoColourSpace, 0), false);
	// The copy reads a row of the frame's width from each tick row.
	const int32_t frameRowPixels = moColourSpace::BytesPerRow(frame->AsInt32(kMoWidth, 0),
		frame->AsUInt32(kMoColourSpace, 0), false);
	// Rows of 1280 bytes and a height of 480 need at least 614400 bytes of data. The product is
	// taken in 64 bits, so large values cannot wrap and pass.
	if (int64_t(size) > frame->DataSize() || width <= 0 || height <= 0
		|| width > frame->AsInt32(kMoWidth, 0) || height > frame->AsInt32(kMoHeight, 0)
		|| tickRowBytes < frameRowPixels || int64_t(size) < int64_t(tickRowBytes) * height)
		return kErrTickRefused;
	void* destination = claim_slot(frame);
	if (destination == nullptr)
		return 0;
	copy_tick(data, size, flags, format, frame, destination);
	// Comes after the copy, because once the slot is ready Render may present it.
	commit(attached.Get(), frame);
	return 0;
}

// Picks one of three ways to copy: averaging chroma for '2vuy' when deinterlacing is asked for,
// row by row when the picture is upside down or the row lengths differ, and otherwise one block.
// It relies on the size checks Tick has already made.
void roVideoCaptureRenderer::copy_tick(const void* data, int32_t size, int32_t flags,
	const moMediaRecord& format, roMediaFrame* frame, void* destination)
{
	const int32_t tickHeight = format.AsInt32(kMoHeight, 0);
	const roRowOrder order = tickHeight < 0 ? roRowOrder::kFlipped : roRowOrder::kSame;
	const int32_t width = frame->AsInt32(kMoWidth, 0);
	const int32_t height = std::abs(tickHeight);
	const uint32_t colourSpace = frame->AsUInt32(kMoColourSpace, 0);
	int32_t tickRowBytes = format.AsInt32(kMoBytesPerRow, 0);
	if (tickRowBytes == 0)
		tickRowBytes = moColourSpace::BytesPerRow(format.AsInt32(kMoWidth, 0),
			format.AsUInt32(kMoColourSpace, 0), false);
	const int32_t frameRowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	if ((flags & kFlagDeinterlace) != 0 && format.AsUInt32(kMoColourSpace, 0) == '2vuy') {
		// This call takes the row order as well, so a bottom-up picture is turned over here too.
		fConverter->AverageChroma(data, destination, width, height, tickRowBytes, frameRowBytes, order);
	} else if (order == roRowOrder::kFlipped || (frameRowBytes != 0 && frameRowBytes != tickRowBytes)) {
		fConverter->CopyRowsFlipped(data, tickRowBytes, moColourSpace::BitsPerPixel(colourSpace) / 8,
			height, width, destination, frameRowBytes, order);
	} else {
		// Row lengths match or the frame gives none, so the data can go over whole; Tick has
		// checked that size fits the frame.
		std::memcpy(destination, data, size_t(size));
	}
}

// Marks the written slot ready; a new frame waiting since a format change
// is adopted after the state lock is let go, since that takes the group's
// pass lock.
void roVideoCaptureRenderer::commit(roBufferGroup* group, roMediaFrame* frame)
{
	bool adopt = false;
	{
		zCriticalLocker lock(fStateLock);
		// No slot is open if the slots were cleared while the picture was being written; it is
		// then not counted or shown.
		if (fWriteSlot >= 0) {
			Slot& slot = fSlots[fWriteSlot];
			slot.state = kReady;
			// The count before the increase becomes the sequence, so the first picture gets 0 and
			// claim_slot can tell older from newer.
			slot.sequence = fFramesReceived++;
			frame->UnlockPixelsAt(fWriteSlot);
			fWriteSlot = -1;
		}
		// Differing IDs mean pictures now go into a frame that rendering does not use yet. When
		// they are equal the pending flag has served its purpose and is cleared.
		adopt = fFormatChangePending && fRenderFrameID != fWriteFrameID && group != nullptr;
		if (!adopt)
			fFormatChangePending = false;
	}
	if (adopt)
		adopt_pending_format(group);
}

void roVideoCaptureRenderer::adopt_pending_format(roBufferGroup* group)
{
	uint32_t oldID = 0;
	uint32_t newID = 0;
	moMediaRecord pending;
	{
		// Copies are taken because the lock cannot be held while the group's pass is entered.
		zCriticalLocker lock(fStateLock);
		oldID = fRenderFrameID;
		newID = fWriteFrameID;
		pending.Copy(fPendingFormat, true, true);
	}
	group->BeginPass();
	roMediaFrame* old = nullptr;
	// The ID is compared as well, so a different frame returned by the group is not released by
	// mistake.
	if (oldID != 0 && group->GetFrameForOwner(pending, oldID, GetID(), &old, kFourBuffers) == 0
		&& old != nullptr && old->GetFrameID() == oldID) {
		// Let the group age the old frame out rather than keep it for good.
		old->SetKeepFlag(false);
		group->ReleaseFrame(old, false);
	}
	roMediaFrame* adopted = nullptr;
	if (group->GetFrameForOwner(pending, newID, GetID(), &adopted, kFourBuffers) == 0 && adopted != nullptr)
		adopted->SetOwnerKey(GetID());
	group->EndPass();
	zCriticalLocker lock(fStateLock);
	// The lock was free in between, so the write frame may have changed again. In that case
	// nothing is switched and the flag stays up for a later commit.
	if (fWriteFrameID == newID) {
		fOutputFormat.Copy(pending, true, true);
		fOutputFormat.SetBool(kMoLiveSequence, true);
		// From here GetFrame returns the new frame and Render may present its slots.
		fRenderFrameID = newID;
		fFormatChangePending = false;
	}
}

void roVideoCaptureRenderer::prefill_blue(roMediaFrame* frame)
{
	uint32_t colourSpace = frame->AsUInt32(kMoColourSpace, 0);
	int32_t width = frame->AsInt32(kMoWidth, 0);
	if (moColourSpace::IsYUVFormat(colourSpace))
		width /= 2;  // one word holds two pixels
	const int32_t height = frame->AsInt32(kMoHeight, 0);
	const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	// Each slot is filled, so whichever sub-buffer is shown before the first picture is blue. A
	// slot that cannot be locked is skipped.
	for (int32_t i = 0; i < fSlotCount; ++i) {
		void* buffer = frame->LockPixelsAt(i);
		if (buffer == nullptr)
			continue;
		fConverter->FillRect(buffer, width, height, rowBytes, blue_word(colourSpace));
		frame->UnlockPixelsAt(i);
	}
}

int32_t roVideoCaptureRenderer::Describe(zRecord* record, int32_t)
{
	return fSession ? fSession->GetDescription(record) : zerr_failed;
}

int32_t roVideoCaptureRenderer::SetDescription(zRecord* record)
{
	return fSession ? fSession->UpdateDeviceSettings(record) : zerr_failed;
}

int32_t roVideoCaptureRenderer::Reconfigure(zRecord* settings, zRecord* format)
{
	if (!fSession)
		return zerr_failed;
	// A null format is passed on as null, so the session gets the settings alone.
	if (format == nullptr)
		return fSession->ReconfigureDeviceOutput(int32_t(fStreamIndex), settings, nullptr);
	const moMediaRecord wanted(*format);
	return fSession->ReconfigureDeviceOutput(int32_t(fStreamIndex), settings, &wanted);
}

// Draws nothing and only reports whether pictures are flowing: it returns an error while the
// stream is stopped or before the first picture, and 0 when no outputs are asked for.
int32_t roVideoCaptureRenderer::RenderSource(roFrameRef*, int32_t count, roRenderContext*)
{
	if (count == 0)
		return 0;
	zCriticalLocker lock(fStateLock);
	return fFlowState != 0 || fFramesReceived == 0 ? kErrNotFlowing : 0;
}

int32_t roVideoCaptureRenderer::Concrete_QueryInterface(const char* name, void** out)
{
	// These two interfaces are served by member objects of this renderer; other names go to the
	// base class.
	if (CompareInterfaceName(name, kroXICapturePlugs))
		return GetInterface(&fPlugsPart, out);
	if (CompareInterfaceName(name, kroXIDataFlowNotification))
		return GetInterface(&fNotificationPart, out);
	return roRenderer::Concrete_QueryInterface(name, out);
}

void roVideoCaptureRenderer::AddListener(roDataFlowListener* listener)
{
	if (listener == nullptr)
		return;
	zCriticalLocker lock(fStateLock);
	// The list takes ownership, as the destructor deletes what is in it.
	fListeners.push_back(listener);
	// Reports the current state at once under the same lock as the insertion, so no change can
	// slip in between.
	listener->DataFlowChanged(3, fFlowState);
}

roDataFlowListener* roVideoCaptureRenderer::RemoveListener(int32_t id)
{
	zCriticalLocker lock(fStateLock);
	// A listener taken out of the list is no longer deleted by the destructor, so the caller has
	// to look after it.
	return roTakeListener(fListeners, id);
}

int32_t roVideoCaptureRenderer::plugs_part::GetDeviceInputCount(int32_t* outCount, int32_t* outCurrent)
{
	if (outCount == nullptr)
		return kErrNoCount;
	int32_t current = 0;
	// The session is given a valid address for the current input even when the caller does not
	// want it.
	return fOwner->fSession->GetDeviceInputCount(int32_t(fOwner->fStreamIndex), outCount,
		outCurrent != nullptr ? outCurrent : &current);
}

int32_t roVideoCaptureRenderer::plugs_part::GetDeviceInputName(int32_t input, zString* outName)
{
	return fOwner->fSession->GetDeviceInputName(int32_t(fOwner->fStreamIndex), input, outName);
}

int32_t roVideoCaptureRenderer::plugs_part::SetDeviceInput(int32_t input)
{
	return fOwner->fSession->SetDeviceInput(int32_t(fOwner->fStreamIndex), input);
}

bool roVideoCaptureRenderer::plugs_part::HasCustomWindowInterface()
{
	return fOwner->fSession->HasCustomWindowInterface();
}

bool roVideoCaptureRenderer::plugs_part::ShowCustomWindowInterface()
{
	// The session answers with a number; any nonzero value counts as shown.
	return fOwner->fSession->ShowCustomWindowInterface() != 0;
}

int32_t roVideoCaptureRenderer::plugs_part::UpdateDeviceSettings(zRecord* record)
{
	return fOwner->fSession->UpdateDeviceSettings(record);
}

wiSession* roVideoCaptureRenderer::plugs_part::GetSession()
{
	// No reference is added, so the pointer is good only while something else keeps the session
	// alive.
	return fOwner->fSession.Get();
}
