#include "vnRPC_SnapshotByDiffs.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "cMultipartRecord.h"
#include "cUtils.h"
#include "vnFocus.h"
#include "vnRPC_Faults.h"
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

constexpr const char* kDiffsImageContentID = "id_snapshot_image";
constexpr int64_t kGridMask = ~int64_t(15);

int32_t diffs_saturate(int64_t value)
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
	return zRect(diffs_saturate(full.left + ((left - full.left) & kGridMask)),
		diffs_saturate(full.top + ((top - full.top) & kGridMask)),
		diffs_saturate(full.right - ((full.right - right) & kGridMask)),
		diffs_saturate(full.bottom - ((full.bottom - bottom) & kGridMask)));
}

// A picture copied out under the lock, to be compressed without it.
struct vnRPC_SnapshotByDiffs::Picture {
	std::vector<uint8_t> pixels;
	int32_t width = 0;
	int32_t height = 0;
	int32_t rowBytes = 0;
	zRect rect;

	void CopyFrom(vnSnapshotBuffer& buffer, const zRect& shows)
	{
		pixels.assign(buffer.Data(), buffer.Data() + buffer.Size());
		width = buffer.Width();
		height = buffer.Height();
		rowBytes = buffer.RowBytes();
		rect = shows;
	}
};

// What one call sends, taken under the lock.
struct vnRPC_SnapshotByDiffs::Pending {
	bool muted = false;           // the reply is the muted one, already filled
	std::vector<Picture> tiles;
	bool sendFull = false;        // the full frame, copied into fFullCopy
	int32_t fullWidth = 0;
	int32_t fullHeight = 0;
	int32_t fullRowBytes = 0;
	zRect fullRect;
	zRect rect;                   // the reply's "rect"
	uint32_t next = 0;
	bool mouseValid = false;
	zPoint mouseLocation;
	uint32_t mouseID = 0;
};

vnRPC_SnapshotByDiffs::vnRPC_SnapshotByDiffs(zCritical* lock, vnSnapshot* source, vnRPC_SnapshotMouse* mouse,
	const char* xDisplayName, vnEncoderFactory encoderFactory)
	: zSignalThread(4), fLock(lock), fSource(source), fMouse(xRef<vnRPC_SnapshotMouse>::Retain(mouse)),
	  fDiffs(vnScreenDiffs::Factory(xDisplayName)), fEncoderFactory(std::move(encoderFactory))
{
	// Peers' struct members are read by known names only.
	for (const char* name : { "quality", "crop_left", "crop_top", "crop_right", "crop_bottom", "sequence_id" })
		zStringID::ID(name);
	{
		zCriticalLocker hold(fLock);
		fSource->Open();
		fFullFrame.buffer.Reset(fSource->NewBuffer());
	}
	SignalThread_Start();
	// Without the watcher every tick grabs a full frame (CanDoDiffs).
	fDiffs->Start();
}

vnRPC_SnapshotByDiffs::~vnRPC_SnapshotByDiffs()
{
	fDiffs->Stop();
	SignalThread_Stop();
	zCriticalLocker hold(fLock);
	fSource->Close();
	fTiles.clear();
	fFullFrame.buffer.Reset();
}

bool vnRPC_SnapshotByDiffs::RPC_ImplementsMethod(const char* method)
{
	return method != nullptr && strcasecmp(method, kMethod) == 0;
}

int32_t vnRPC_SnapshotByDiffs::RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
	zRecord& attachments, zList<cBuffer*>& buffers)
{
	if (!RPC_ImplementsMethod(method))
		return kFaultMethodFailed;
	return snapshot_by_diffs(request, reply, attachments, buffers);
}

void vnRPC_SnapshotByDiffs::RPC_DataSent()
{
	bool muted;
	{
		zCriticalLocker hold(fLock);
		muted = fMutedReplySent;
	}
	if (!muted)
		SignalThread_Signal();
}

void vnRPC_SnapshotByDiffs::SignalThread_Work()
{
	zCriticalLocker hold(fLock);
	if (!fFullFrame.buffer)
		return;
	fMouseValid = fMouse->MouseInfo(fMouseLocation, fMouseID) == 0;
	// Changes are only tiles of the rectangle grabbed last: a focus that
	// moved or changed needs the whole new one.
	const zRect expected = vnCroppedRect(fSource->MaximumRect(), fCrop);
	if (fFullFrameNeeded || fSequence == 0 || !fDiffs->CanDoDiffs() || fSource->IgnoreScreenDiffs()
		|| expected != fFullGrabFocus)
		full_grab_locked(expected);
	else
		diff_grab_locked();
	if (fTickCount > kFullFrameTicks) {
		fTickCount = 0;
		fFullFrameNeeded = true;
	} else {
		++fTickCount;
	}
}

// The reported rectangles stay in the accumulator: the next difference grab
// takes them again, which costs little and loses nothing.
void vnRPC_SnapshotByDiffs::full_grab_locked(const zRect& expected)
{
	fGrabResult = vnGrabInto(*fSource, fFullFrame.buffer, fCrop, &fFullRect);
	fFullGrabFocus = expected;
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
		const zRect crop(diffs_saturate(int64_t(tileRect.left) - max.left), diffs_saturate(int64_t(tileRect.top) - max.top),
			diffs_saturate(int64_t(max.right) - tileRect.right), diffs_saturate(int64_t(max.bottom) - tileRect.bottom));
		const int32_t result = vnGrabInto(*fSource, tile->buffer, crop, &tile->rect);
		if (!raised) {
			++fSequence;
			raised = true;
		}
		// A tile that cannot be grabbed (the focus moved since the check)
		// stays free, so that no older picture goes out as this change; the
		// next tick takes the whole frame. The call does not fail for it.
		if (result == 0)
			tile->sequence = fSequence;
		else
			fFullFrameNeeded = true;
	}
	fDiffs->RectList_Return();
	if (fSequence > kKeptSequences)
		reset_buffers_locked(fSequence - kKeptSequences);
}

vnDiffBuffer* vnRPC_SnapshotByDiffs::get_buffer_locked()
{
	for (const std::unique_ptr<vnDiffBuffer>& tile : fTiles) {
		if (tile->sequence == 0)
			return tile.get();
	}
	auto tile = std::make_unique<vnDiffBuffer>();
	tile->buffer.Reset(fSource->NewBuffer());
	if (!tile->buffer)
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

// A full frame of another size makes the tiles taken for the old one
// useless: they go, and the next tick grabs a full frame.
void vnRPC_SnapshotByDiffs::check_and_resize_encoder_locked()
{
	if (fFullRect.Width() == fEncoderRect.Width() && fFullRect.Height() == fEncoderRect.Height())
		return;
	fEncoderRect = fFullRect;
	fFullFrameNeeded = true;
	fTiles.clear();
}

// Under the lock: resynchronises when needed, then copies the tiles the
// caller lacks, or else the full frame, for encoding after the lock is let
// go. The muted reply is filled here, with nothing to encode.
int32_t vnRPC_SnapshotByDiffs::take_pictures(const zRecord& parameters, zRecord& reply, Pending* outPending)
{
	const zRect crop(parameters.AsInt32("crop_left", 0), parameters.AsInt32("crop_top", 0),
		parameters.AsInt32("crop_right", 0), parameters.AsInt32("crop_bottom", 0));
	uint32_t sequenceID = parameters.AsUInt32("sequence_id", 0);

	zCriticalLocker hold(fLock);
	const bool muted = fSource->IsMuted();
	const bool screenSaver = fSource->IsScreenSaverActive();
	if (muted || screenSaver) {
		fMutedReplySent = true;
		reset_buffers_locked(0);
		reply.SetInt32("error", 0, kNotifyNever);
		reply.SetRect("rect", fFullRect, kNotifyNever);
		if (muted)
			reply.SetBool("muted", true, kNotifyNever);
		if (screenSaver)
			reply.SetBool("screen_saver_active", true, kNotifyNever);
		outPending->muted = true;
		return 0;
	}

	fCrop = crop;
	const zRect expected = vnCroppedRect(fSource->MaximumRect(), crop);
	if (fMutedReplySent || fGrabResult == kNotGrabbed || expected != fFullGrabFocus) {
		fMutedReplySent = false;
		fFullFrameNeeded = true;
		SignalThread_Work();
	}
	if (fGrabResult != 0)
		return kFaultMethodFailed;
	check_and_resize_encoder_locked();
	// A caller that kept its number across a restart of the presenter has
	// nothing of this run: it gets a full frame at once.
	if (sequenceID > fSequence + 1)
		sequenceID = 0;

	for (const std::unique_ptr<vnDiffBuffer>& tile : fTiles) {
		if (sequenceID == 0 || tile->sequence < sequenceID)
			continue;
		zRect grown = fFullRect;
		grown.Union(tile->rect);
		if (vnWidth64(grown) > kMaxSnapshotSide || vnHeight64(grown) > kMaxSnapshotSide
			|| !is_drawable(tile->buffer.Get()))
			continue;
		outPending->tiles.emplace_back().CopyFrom(*tile->buffer, tile->rect);
		fFullRect = grown;
	}
	vnSnapshotBuffer* full = fFullFrame.buffer.Get();
	if (outPending->tiles.empty() && sequenceID < fSequence && is_drawable(full)) {
		fFullCopy.assign(full->Data(), full->Data() + full->Size());
		outPending->sendFull = true;
		outPending->fullWidth = full->Width();
		outPending->fullHeight = full->Height();
		outPending->fullRowBytes = full->RowBytes();
		outPending->fullRect = fFullRect;
	}
	outPending->rect = fFullRect;
	outPending->next = fSequence + 1;
	outPending->mouseValid = fMouseValid;
	outPending->mouseLocation = fMouseLocation;
	outPending->mouseID = fMouseID;
	return 0;
}

// Adds the image as the next JPEG section; its reference passes to the
// parts list. The section number, or kFaultReplyPart.
int32_t vnRPC_SnapshotByDiffs::add_part(xRef<vnEncoderBuffer> image, zRecord& attachments,
	zList<cBuffer*>& buffers)
{
	zString text;
	cMultipartRecord parts(&attachments);
	const int32_t section = parts.AddSection(image->Size(), "image/jpg");
	if (section < 0 || parts.AddSectionHeader(section, "Content-ID",
			cUtils::XOP_MakeContentIDHeaderString(text, kDiffsImageContentID)) < 0 || buffers.Append(image.Get()) == nullptr)
		return kFaultReplyPart;
	(void)image.Detach();  // the parts list holds it now
	return section;
}

// Outside the configuration lock: each tile with an encoder of its own
// size, the full frame with the kept one. A tile that cannot be encoded is
// left out and the next tick grabs a full frame; a full frame that cannot
// be encoded fails the call.
int32_t vnRPC_SnapshotByDiffs::encode_pictures(Pending& pending, uint32_t quality, zRecord& reply,
	zRecord& attachments, zList<cBuffer*>& buffers)
{
	int32_t partCount = 0;
	bool tileLost = false;
	for (const Picture& tile : pending.tiles) {
		std::unique_ptr<vnRPC_Encoder> encoder = fEncoderFactory(tile.width, tile.height, tile.rowBytes);
		xRef<vnEncoderBuffer> image(encoder->NewBuffer());
		if (encoder->EncodeJPEG(*image, tile.pixels.data(), int64_t(tile.pixels.size()), quality) != 0) {
			tileLost = true;
			continue;
		}
		const int32_t section = add_part(std::move(image), attachments, buffers);
		if (section < 0) {
			tileLost = true;
			continue;
		}
		char name[32];
		snprintf(name, sizeof name, "section_rect_%d", section);
		reply.SetRect(name, tile.rect, kNotifyNever);
		++partCount;
	}
	if (tileLost) {
		zCriticalLocker hold(fLock);
		fFullFrameNeeded = true;
	}
	if (pending.sendFull) {
		const zRect geometry(0, 0, pending.fullWidth - 1, pending.fullHeight - 1);
		if (fEncoder == nullptr || geometry != fEncoderGeometry || pending.fullRowBytes != fEncoderRowBytes) {
			fEncoder = fEncoderFactory(pending.fullWidth, pending.fullHeight, pending.fullRowBytes);
			fEncoderGeometry = geometry;
			fEncoderRowBytes = pending.fullRowBytes;
		}
		xRef<vnEncoderBuffer> image(fEncoder->NewBuffer());
		if (fEncoder->EncodeJPEG(*image, fFullCopy.data(), int64_t(fFullCopy.size()), quality) != 0)
			return kFaultEncodeFailed;
		if (int32_t section = add_part(std::move(image), attachments, buffers); section < 0)
			return section;
		reply.SetRect("section_rect_1", pending.fullRect, kNotifyNever);
		++partCount;
	}
	return partCount;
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
	reply.SetCString(kVarXMLTag, "response", kNotifyNever);

	std::lock_guard<std::mutex> encoding(fEncodeLock);
	Pending pending;
	if (int32_t err = take_pictures(parameters, reply, &pending); err < 0)
		return err;
	if (pending.muted)
		return 0;
	const int32_t partCount = encode_pictures(pending, quality, reply, attachments, buffers);
	if (partCount < 0)
		return partCount;

	zString text;
	reply.SetInt32("error", 0, kNotifyNever);
	reply.SetUInt32("instance", fMouse->Instance(), kNotifyNever);
	if (partCount > 0)
		reply.SetCString("picture", cUtils::XOP_MakeReference(text, kDiffsImageContentID), kNotifyNever);
	reply.SetRect("rect", pending.rect, kNotifyNever);
	reply.SetUInt32("next_sequence_id", pending.next, kNotifyNever);
	if (pending.mouseValid) {
		reply.SetPoint("mouse_location", pending.mouseLocation, kNotifyNever);
		reply.SetUInt32("mouse_id", pending.mouseID, kNotifyNever);
	}
	return 0;
}
