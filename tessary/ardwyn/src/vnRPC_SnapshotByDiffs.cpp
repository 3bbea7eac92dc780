/*
 * Sends a caller the parts of the screen that changed since its last reply, or the whole frame
 * when there is nothing to build on. A worker tick grabs either the full frame or a tile per
 * changed rectangle and stamps it with a rising fSequence; a tile stamped 0 is free. The reply
 * names fSequence + 1 as the next number to ask for, and the caller returns it as sequence_id to
 * select what is new. RPC_DataSent starts the next tick. fLock guards this state;
 * snapshot_by_diffs holds it while it runs SignalThread_Work, so it must be reentrant.
 */
#include "vnRPC_SnapshotByDiffs.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>

#include "cMultipartRecord.h"
#include "cUtils.h"
#include "vnFocus.h"
#include "vnRPC_Snapshot.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnScreenDiffs.h"
#include "vnSnapshot.h"
#include "zCritical.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zXMLRPC.h"

namespace {

constexpr const char* kImageContentID = "id_snapshot_image";
constexpr int64_t kGridMask = ~int64_t(15);

int32_t saturate(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool is_drawable(vnSnapshotBuffer* buffer)
{
	return buffer != nullptr && buffer->Data() != nullptr && buffer->Size() > 0;
}

}  // namespace

zRect vnAlignedTile(const zRect& full, const zRect& changed)
{
	const int64_t left = std::max<int64_t>(changed.left, full.left);
	const int64_t top = std::max<int64_t>(changed.top, full.top);
	const int64_t right = std::min<int64_t>(changed.right, full.right);
	const int64_t bottom = std::min<int64_t>(changed.bottom, full.bottom);
	if (right < left || bottom < top)
		return zRect(0, 0, -1, -1);
	// Left and top are rounded from the full frame's top-left corner, right and bottom from its
	// bottom-right, so the tile grows outwards but stays inside. With columns 0 to 1919, a change
	// at 100 to 130 becomes 96 to 143: 1919 - 130 = 1789, rounded down to 1776, and 1919 - 1776 =
	// 143.
	return zRect(saturate(full.left + ((left - full.left) & kGridMask)),
		saturate(full.top + ((top - full.top) & kGridMask)),
		saturate(full.right - ((full.right - right) & kGridMask)),
		saturate(full.bottom - ((full.bottom - bottom) & kGridMask)));
}

vnRPC_SnapshotByDiffs::vnRPC_SnapshotByDiffs(zCritical* lock, vnSnapshot* source, vnRPC_SnapshotMouse* mouse,
	const char* xDisplayName)
	: zSignalThread(4), fLock(lock), fSource(source), fMouse(mouse), fDiffs(vnScreenDiffs::Factory(xDisplayName))
{
	// Peers' struct members are read by known names only.
	for (const char* name : { "quality", "crop_left", "crop_top", "crop_right", "crop_bottom", "sequence_id" })
		zStringID::ID(name);
	fMouse->AddRef();
	{
		zCriticalLocker hold(fLock);
		fSource->Open();
		fFullFrame.buffer = fSource->NewBuffer();
	}
	SignalThread_Start();
	// Without the watcher every tick grabs a full frame (CanDoDiffs).
	fDiffs->Start();
}

vnRPC_SnapshotByDiffs::~vnRPC_SnapshotByDiffs()
{
	// Watcher and worker stop before the lock is taken, because a running tick needs fLock to
	// finish; the tiles are released once the worker is gone.
	fDiffs->Stop();
	SignalThread_Stop();
	{
		zCriticalLocker hold(fLock);
		fSource->Close();
		delete_tiles_locked();
		if (fFullFrame.buffer != nullptr)
			fFullFrame.buffer->Release();
		if (fEncoded != nullptr)
			fEncoded->Release();
		fEncoder.reset();
	}
	fMouse->Release();
}

bool vnRPC_SnapshotByDiffs::RPC_ImplementsMethod(const char* method)
{
	return method != nullptr && strcasecmp(method, kMethod) == 0;
}

int32_t vnRPC_SnapshotByDiffs::RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
	zRecord& attachments, zList<cBuffer*>& buffers)
{
	if (!RPC_ImplementsMethod(method))
		return -1;
	return snapshot_by_diffs(request, reply, attachments, buffers);
}

void vnRPC_SnapshotByDiffs::RPC_DataSent()
{
	bool muted;
	{
		zCriticalLocker hold(fLock);
		muted = fMutedReplySent;
	}
	// No new grab follows a muted reply; the next unmuted request clears the flag and grabs for
	// itself.
	if (!muted)
		SignalThread_Signal();
}

void vnRPC_SnapshotByDiffs::SignalThread_Work()
{
	zCriticalLocker hold(fLock);
	if (fFullFrame.buffer == nullptr)
		return;
	fMouseValid = fMouse->MouseInfo(fMouseLocation, fMouseID) == 0;
	if (fFullFrameNeeded || fSequence == 0 || !fDiffs->CanDoDiffs() || fSource->IgnoreScreenDiffs())
		full_grab_locked();
	else
		diff_grab_locked();
	// Checked after the grab because full_grab_locked clears the flag. Once the count has passed
	// kFullFrameTicks, this tick sets the flag and the following one takes the full frame.
	if (fTickCount > kFullFrameTicks) {
		fTickCount = 0;
		fFullFrameNeeded = true;
	} else {
		++fTickCount;
	}
}

// The reported rectangles stay in the accumulator: the next difference grab
// takes them again, which costs little and loses nothing.
void vnRPC_SnapshotByDiffs::full_grab_locked()
{
	fGrabResult = fSource->Grab(&fFullFrame.buffer, fCrop, &fFullRect);
	// A step of 2 makes the frame new to callers that are up to date. At fSequence 2 they hold 3;
	// the full grab moves it to 4, and 3 < 4 sends the frame. A step of 1 would give 3 < 3 and
	// send nothing.
	fSequence += 2;
	fFullFrame.sequence = fSequence;
	fFullFrameNeeded = false;
	reset_buffers_locked(0);
}

void vnRPC_SnapshotByDiffs::diff_grab_locked()
{
	int32_t count = 0;
	const zRect* rects = fDiffs->RectList_Borrow(count);
	bool raised = false;
	for (int32_t i = 0; i < count; ++i) {
		const zRect tileRect = vnAlignedTile(fFullRect, rects[i]);
		if (!tileRect.Valid())
			continue;
		vnDiffBuffer* tile = get_buffer_locked();
		if (tile == nullptr)
			break;
		// The source's crop: the tile's distances from its maximum rectangle.
		const zRect max = fSource->MaximumRect();
		// For the tile 96 to 143 of a maximum of 0 to 1919, the left inset is 96 and the right one
		// 1776.
		const zRect crop(saturate(int64_t(tileRect.left) - max.left), saturate(int64_t(tileRect.top) - max.top),
			saturate(int64_t(max.right) - tileRect.right), saturate(int64_t(max.bottom) - tileRect.bottom));
		fGrabResult = fSource->Grab(&tile->buffer, crop, &tile->rect);
		// One step for the whole tick: its tiles share a number, and a tick without a usable
		// rectangle leaves fSequence alone, so callers see no change.
		if (!raised) {
			++fSequence;
			raised = true;
		}
		// A failed grab leaves the buffer as it was: the tile stays free so
		// that no older picture goes out as this change, and the next tick
		// takes the whole frame.
		if (fGrabResult == 0)
			tile->sequence = fSequence;
		else
			fFullFrameNeeded = true;
	}
	fDiffs->RectList_Return();
	// The test keeps the unsigned subtraction from wrapping and the limit above 0, which
	// reset_buffers_locked takes to mean every tile.
	if (fSequence > kKeptSequences)
		reset_buffers_locked(fSequence - kKeptSequences);
}

vnDiffBuffer* vnRPC_SnapshotByDiffs::get_buffer_locked()
{
	// The tile stays marked free until the caller stamps it, so a second call before that returns
	// the same one.
	for (const std::unique_ptr<vnDiffBuffer>& tile : fTiles) {
		if (tile->sequence == 0)
			return tile.get();
	}
	auto tile = std::make_unique<vnDiffBuffer>();
	tile->buffer = fSource->NewBuffer();
	if (tile->buffer == nullptr)
		return nullptr;
	fTiles.push_back(std::move(tile));
	return fTiles.back().get();
}

void vnRPC_SnapshotByDiffs::reset_buffers_locked(uint32_t below)
{
	for (const std::unique_ptr<vnDiffBuffer>& tile : fTiles) {
		if (below == 0 || tile->sequence < below)
			tile->sequence = 0;
	}
}

void vnRPC_SnapshotByDiffs::delete_tiles_locked()
{
	for (const std::unique_ptr<vnDiffBuffer>& tile : fTiles) {
		if (tile->buffer != nullptr)
			tile->buffer->Release();
	}
	fTiles.clear();
}

void vnRPC_SnapshotByDiffs::check_and_resize_encoder_locked()
{
	if (fEncoded != nullptr && fFullRect.Width() == fEncoderRect.Width()
		&& fFullRect.Height() == fEncoderRect.Height())
		return;
	if (fEncoded != nullptr)
		fEncoded->Release();
	fEncoderRect = fFullRect;
	fEncoder = vnRPC_Encoder::Factory(fFullFrame.buffer->Width(), fFullFrame.buffer->Height(),
		fFullFrame.buffer->RowBytes());
	fEncoded = fEncoder->NewBuffer();
	// The tiles belong to the old frame size, so they go with the old encoder, and the next tick
	// grabs everything again.
	fFullFrameNeeded = true;
	delete_tiles_locked();
}

// Adds the image as the next JPEG section; its reference passes to the
// parts list. False, with the reference released, when it cannot be added.
bool vnRPC_SnapshotByDiffs::add_part(vnEncoderBuffer* image, zRecord& attachments, zList<cBuffer*>& buffers,
	int32_t* outSection)
{
	zString text;
	cMultipartRecord parts(&attachments);
	const int32_t section = parts.AddSection(image->Size(), "image/jpg");
	if (section < 0 || parts.AddSectionHeader(section, "Content-ID",
			cUtils::XOP_MakeContentIDHeaderString(text, kImageContentID)) < 0 || buffers.Append(image) == nullptr) {
		image->Release();
		return false;
	}
	*outSection = section;
	return true;
}

int32_t vnRPC_SnapshotByDiffs::snapshot_by_diffs(const zRecord& request, zRecord& reply, zRecord& attachments,
	zList<cBuffer*>& buffers)
{
	attachments.SetCString(kMultipartContentTypeID, "multipart/related", kNotifyNever);
	zXMLRPC call(&request);
	call.ReadKnownNamesOnly(true);
	zRecord parameters;
	call.GetStructParam(0, &parameters);
	const uint32_t quality = vnRPC_Encoder::QualityFromString(parameters.AsCString("quality", "normal"));
	const zRect crop(parameters.AsInt32("crop_left", 0), parameters.AsInt32("crop_top", 0),
		parameters.AsInt32("crop_right", 0), parameters.AsInt32("crop_bottom", 0));
	uint32_t sequenceID = parameters.AsUInt32("sequence_id", 0);
	reply.SetCString(kVarXMLTag, "response", kNotifyNever);

	// Held to the end, because the tiles and the full frame are encoded straight from the shared
	// buffers.
	zCriticalLocker hold(fLock);
	const bool muted = fSource->IsMuted();
	const bool screenSaver = fSource->IsScreenSaverActive();
	if (muted || screenSaver) {
		// Success without a picture or a next number. The flag stops RPC_DataSent from starting
		// grabs and makes the first ordinary request afterwards take a full frame.
		fMutedReplySent = true;
		reset_buffers_locked(0);
		reply.SetInt32("error", 0, kNotifyNever);
		reply.SetRect("rect", fFullRect, kNotifyNever);
		if (muted)
			reply.SetBool("muted", true, kNotifyNever);
		if (screenSaver)
			reply.SetBool("screen_saver_active", true, kNotifyNever);
		return 0;
	}

	fCrop = crop;
	const zRect expected = vnCroppedRect(fSource->MaximumRect(), crop);
	if (fMutedReplySent || fGrabResult == kNotGrabbed || expected.Width() != fFullRect.Width()
		|| expected.Height() != fFullRect.Height()) {
		fMutedReplySent = false;
		fFullFrameNeeded = true;
		SignalThread_Work();
	}
	if (fGrabResult != 0)
		return -1;
	check_and_resize_encoder_locked();
	// A caller that kept its number across a restart of the presenter has
	// nothing of this run: it gets a full frame at once.
	if (sequenceID > fSequence + 1)
		sequenceID = 0;

	int32_t partCount = 0;
	for (const std::unique_ptr<vnDiffBuffer>& tile : fTiles) {
		// Past the first test sequenceID is at least 1, so free tiles, stamped 0, are skipped too.
		// A caller at 3 gets the tiles stamped 3 and later.
		if (sequenceID == 0 || tile->sequence < sequenceID)
			continue;
		zRect grown = fFullRect;
		grown.Union(tile->rect);
		if (vnWidth64(grown) > kMaxSnapshotSide || vnHeight64(grown) > kMaxSnapshotSide || !is_drawable(tile->buffer))
			continue;
		// A tile gets an encoder of its own because an encoder handles one geometry and tile sizes
		// may differ.
		std::unique_ptr<vnRPC_Encoder> encoder = vnRPC_Encoder::Factory(tile->buffer->Width(),
			tile->buffer->Height(), tile->buffer->RowBytes());
		vnEncoderBuffer* image = encoder->NewBuffer();
		// A tile that cannot be encoded reaches the caller with the next full frame.
		if (encoder->EncodeJPEG(*image, tile->buffer->Data(), tile->buffer->Size(), quality) != 0) {
			image->Release();
			continue;
		}
		int32_t section = 0;
		if (!add_part(image, attachments, buffers, &section))
			continue;
		fFullRect = grown;
		char name[32];
		snprintf(name, sizeof name, "section_rect_%d", section);
		reply.SetRect(name, tile->rect, kNotifyNever);
		++partCount;
	}
	// No tile went out. A caller behind fSequence gets the full frame; one holding fSequence + 1
	// is up to date and gets none.
	if (partCount == 0 && sequenceID < fSequence && fEncoder != nullptr && is_drawable(fFullFrame.buffer)) {
		if (fEncoder->EncodeJPEG(*fEncoded, fFullFrame.buffer->Data(), fFullFrame.buffer->Size(), quality) != 0)
			return -1;
		// add_part uses up one reference, and fEncoded has to keep its own.
		fEncoded->AddRef();
		int32_t section = 0;
		if (!add_part(fEncoded, attachments, buffers, &section))
			return -1;
		reply.SetRect("section_rect_1", fFullRect, kNotifyNever);
		++partCount;
	}

	zString text;
	reply.SetInt32("error", 0, kNotifyNever);
	reply.SetUInt32("instance", fMouse->Instance(), kNotifyNever);
	if (partCount > 0)
		reply.SetCString("picture", cUtils::XOP_MakeReference(text, kImageContentID), kNotifyNever);
	reply.SetRect("rect", fFullRect, kNotifyNever);
	reply.SetUInt32("next_sequence_id", fSequence + 1, kNotifyNever);
	if (fMouseValid) {
		reply.SetPoint("mouse_location", fMouseLocation, kNotifyNever);
		reply.SetUInt32("mouse_id", fMouseID, kNotifyNever);
	}
	return 0;
}
