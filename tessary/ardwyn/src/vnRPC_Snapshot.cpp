/*
 * Answers the snapshot calls by sharing one frame between two threads. The worker's
 * SignalThread_Work fills the frame, its rectangle, the grab result and the mouse state;
 * snapshot() encodes that frame on the request thread, signals the worker for the next one and
 * builds a multipart reply. The crop of a request is stored first, so the grab made ahead already
 * uses it. fLock guards this shared state, and snapshot() calls SignalThread_Work while holding
 * it, so the lock must let one thread enter it twice.
 */
#include "vnRPC_Snapshot.h"

#include <strings.h>
#include <algorithm>

#include "cMultipartRecord.h"
#include "cUtils.h"
#include "vnFocus.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnRemoteControlInterface.h"
#include "vnSnapshot.h"
#include "zCritical.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zXMLRPC.h"

namespace {

constexpr const char* kCheckConnection = "CheckConnection";
constexpr const char* kMaximumRect = "Snapshot_MaximumRect";
constexpr const char* kGetMenus = "GetMenus";
constexpr const char* kSetSource = "SetSourceFromMenuItem";
constexpr const char* kSnapshot = "Snapshot";
constexpr const char* kImageContentID = "id_snapshot_image";

bool is_method(const char* method, const char* name)
{
	return strcasecmp(method, name) == 0;
}

// Clamps instead of wrapping: a side of 2^32 pixels computed in 64 bits becomes INT32_MAX rather
// than 0.
int32_t saturate(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

zRect vnCroppedRect(const zRect& max, const zRect& crop)
{
	// Edges are inclusive. A maximum of 0 to 1919 across with crop_left 100 and crop_right 100
	// gives 100 to 1819, which is 1720 pixels.
	zRect rect(saturate(int64_t(max.left) + std::max(crop.left, 0)),
		saturate(int64_t(max.top) + std::max(crop.top, 0)),
		saturate(int64_t(max.right) - std::max(crop.right, 0)),
		saturate(int64_t(max.bottom) - std::max(crop.bottom, 0)));
	vnClampRectSize(rect, kMaxSnapshotSide);
	return rect;
}

vnRPC_Snapshot::vnRPC_Snapshot(zCritical* lock, vnSnapshot* source, vnRPC_SnapshotMouse* mouse,
	vnRemoteControlInterface* remote)
	: zSignalThread(4), fLock(lock), fSource(source), fMouse(mouse), fRemote(remote)
{
	// Peers' struct members are read by known names only.
	for (const char* name : { "quality", "crop_left", "crop_top", "crop_right", "crop_bottom" })
		zStringID::ID(name);
	fMouse->AddRef();
	if (fRemote != nullptr)
		fRemote->AddRef();
	{
		zCriticalLocker hold(fLock);
		fSource->Open();
		fFrame = fSource->NewBuffer();
	}
	// Started last: a pass of the worker uses the source, the frame and the mouse executor set up
	// above.
	SignalThread_Start();
}

vnRPC_Snapshot::~vnRPC_Snapshot()
{
	// Stopped before the lock is taken, because a running pass needs fLock to finish, and before
	// the frame it writes to is released.
	SignalThread_Stop();
	{
		zCriticalLocker hold(fLock);
		fSource->Close();
		if (fFrame != nullptr)
			fFrame->Release();
		if (fEncoded != nullptr)
			fEncoded->Release();
		fEncoder.reset();
	}
	fMouse->Release();
	if (fRemote != nullptr)
		fRemote->Release();
}

bool vnRPC_Snapshot::RPC_ImplementsMethod(const char* method)
{
	if (method == nullptr || *method == 0)
		return false;
	// RPC_ExecuteMethod tests the same five names with the same case-blind comparison, so a new
	// method has to be added in both places.
	for (const char* name : { kCheckConnection, kMaximumRect, kGetMenus, kSetSource, kSnapshot }) {
		if (is_method(method, name))
			return true;
	}
	return false;
}

int32_t vnRPC_Snapshot::RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
	zRecord& attachments, zList<cBuffer*>& buffers)
{
	if (method == nullptr)
		return -1;
	if (is_method(method, kCheckConnection)) {
		zXMLRPC response(&reply);
		response.MakeResponse();
		response.AppendStringParam(kVersion);
		return 0;
	}
	if (is_method(method, kMaximumRect))
		return maximum_rect(reply);
	if (is_method(method, kGetMenus))
		return get_menus(reply);
	if (is_method(method, kSetSource))
		return set_source_from_menu_item(request, reply);
	if (is_method(method, kSnapshot))
		return snapshot(request, reply, attachments, buffers);
	return -1;
}

void vnRPC_Snapshot::SignalThread_Work()
{
	zCriticalLocker hold(fLock);
	if (fFrame == nullptr)
		return;
	// Mouse and picture are taken under one hold of the lock so that they belong together. A
	// failed query clears fMouseValid, and the reply then goes out without mouse members.
	fMouseValid = fMouse->MouseInfo(fMouseLocation, fMouseID) == 0;
	fGrabResult = fSource->Grab(&fFrame, fCrop, &fGrabbedRect);
}

int32_t vnRPC_Snapshot::maximum_rect(zRecord& reply)
{
	zRect max;
	{
		// The focus changes on the main thread under this lock.
		zCriticalLocker hold(fLock);
		max = fSource->MaximumRect();
	}
	zXMLRPC response(&reply);
	response.MakeResponse();
	response.AppendInt32Param(saturate(int64_t(max.right) - max.left + 1));
	response.AppendInt32Param(saturate(int64_t(max.bottom) - max.top + 1));
	return 0;
}

int32_t vnRPC_Snapshot::get_menus(zRecord& reply)
{
	if (fRemote == nullptr)
		return -1;
	zRecord menus;
	if (int32_t err = fRemote->GetMenus(menus); err < 0)
		return err;
	zXMLRPC response(&reply);
	response.MakeResponse();
	response.AppendZRecordParam(menus);
	return 0;
}

int32_t vnRPC_Snapshot::set_source_from_menu_item(const zRecord& request, zRecord& reply)
{
	if (fRemote == nullptr)
		return -1;
	zRecord item;
	zXMLRPC(&request).GetZRecordParam(0, &item);
	if (int32_t err = fRemote->SetSourceFromMenuItem(item); err < 0)
		return err;
	zXMLRPC(&reply).MakeResponse();
	return 0;
}

// The JPEG of the current frame into the encoded buffer; the encoder is
// remade only when the grabbed size changed. An empty frame or a failed
// encode is an error: no stale image goes out as the current one.
int32_t vnRPC_Snapshot::encode_locked(uint32_t quality)
{
	const bool sameSize = fGrabbedRect.Width() == fEncoderRect.Width()
		&& fGrabbedRect.Height() == fEncoderRect.Height();
	// The caller holds fLock and has checked fFrame. Releasing the old buffer gives up this
	// executor's reference; an image still held by a reply's buffer list stays alive.
	if (fEncoded == nullptr || fEncoder == nullptr || !sameSize) {
		if (fEncoded != nullptr)
			fEncoded->Release();
		fEncoderRect = fGrabbedRect;
		fEncoder = vnRPC_Encoder::Factory(fFrame->Width(), fFrame->Height(), fFrame->RowBytes());
		fEncoded = fEncoder->NewBuffer();
	}
	if (fFrame->Data() == nullptr || fFrame->Size() == 0)
		return -1;
	return fEncoder->EncodeJPEG(*fEncoded, fFrame->Data(), fFrame->Size(), quality);
}

int32_t vnRPC_Snapshot::snapshot(const zRecord& request, zRecord& reply, zRecord& attachments,
	zList<cBuffer*>& buffers)
{
	zXMLRPC call(&request);
	// Works with the names registered in the constructor: a new parameter must be added to that
	// list too.
	call.ReadKnownNamesOnly(true);
	zRecord parameters;
	call.GetStructParam(0, &parameters);
	const uint32_t quality = vnRPC_Encoder::QualityFromString(parameters.AsCString("quality", "normal"));
	const zRect crop(parameters.AsInt32("crop_left", 0), parameters.AsInt32("crop_top", 0),
		parameters.AsInt32("crop_right", 0), parameters.AsInt32("crop_bottom", 0));

	int32_t result = -1;
	zRect rect;
	vnEncoderBuffer* image = nullptr;
	bool mouseValid = false;
	zPoint mouseLocation;
	uint32_t mouseID = 0;
	{
		zCriticalLocker hold(fLock);
		fCrop = crop;
		rect = vnCroppedRect(fSource->MaximumRect(), crop);
		// A frame grabbed ahead is used when its size fits the requested crop; otherwise this
		// thread grabs a fresh one before encoding.
		if (fGrabResult == kNotGrabbed || rect.Width() != fGrabbedRect.Width()
			|| rect.Height() != fGrabbedRect.Height())
			SignalThread_Work();
		if (fGrabResult == 0 && fFrame != nullptr && encode_locked(quality) == 0) {
			result = 0;
			image = fEncoded;
			// A second reference, for the buffer list, so the image outlives a change of fEncoded
			// once the lock is gone.
			image->AddRef();
		}
		mouseValid = fMouseValid;
		mouseLocation = fMouseLocation;
		mouseID = fMouseID;
	}
	// Signalled before the result is checked: after a failed grab or encode the worker still tries
	// again, so a later call can succeed.
	SignalThread_Signal();
	if (result < 0)
		return result;

	zString text;
	cMultipartRecord parts(&attachments);
	attachments.SetCString(kMultipartContentTypeID, "multipart/related", kNotifyNever);
	const int32_t section = parts.AddSection(image->Size(), "image/jpg");
	if (section < 0 || parts.AddSectionHeader(section, "Content-ID",
			cUtils::XOP_MakeContentIDHeaderString(text, kImageContentID)) < 0 || buffers.Append(image) == nullptr) {
		// The list has not taken the image on any of these failures, so its reference is given
		// back here; on success the list keeps it.
		image->Release();
		return -1;
	}
	reply.SetCString(kVarXMLTag, "response", kNotifyNever);
	reply.SetInt32("error", 0, kNotifyNever);
	reply.SetUInt32("instance", fMouse->Instance(), kNotifyNever);
	reply.SetCString("picture", cUtils::XOP_MakeReference(text, kImageContentID), kNotifyNever);
	reply.SetRect("rect", rect, kNotifyNever);
	if (mouseValid) {
		reply.SetPoint("mouse_location", mouseLocation, kNotifyNever);
		reply.SetUInt32("mouse_id", mouseID, kNotifyNever);
	}
	return 0;
}
