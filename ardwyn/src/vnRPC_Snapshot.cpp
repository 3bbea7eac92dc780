#include "vnRPC_Snapshot.h"

#include <strings.h>
#include <algorithm>
#include <utility>

#include "cMultipartRecord.h"
#include "cUtils.h"
#include "vnFocus.h"
#include "vnRPC_Faults.h"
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

int32_t saturate(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// What a call takes over from the frame state under the lock.
struct vnRPC_Snapshot::Taken {
	zRect rect;
	bool mouseValid = false;
	zPoint mouseLocation;
	uint32_t mouseID = 0;
};

zRect vnCroppedRect(const zRect& max, const zRect& crop)
{
	zRect rect(saturate(int64_t(max.left) + std::max(crop.left, 0)),
		saturate(int64_t(max.top) + std::max(crop.top, 0)),
		saturate(int64_t(max.right) - std::max(crop.right, 0)),
		saturate(int64_t(max.bottom) - std::max(crop.bottom, 0)));
	vnClampRectSize(rect, kMaxSnapshotSide);
	return rect;
}

vnRPC_Snapshot::vnRPC_Snapshot(zCritical* lock, vnSnapshot* source, vnRPC_SnapshotMouse* mouse,
	vnRemoteControlInterface* remote, vnEncoderFactory encoderFactory)
	: zSignalThread(4), fLock(lock), fSource(source), fMouse(xRef<vnRPC_SnapshotMouse>::Retain(mouse)),
	  fRemote(xRef<vnRemoteControlInterface>::Retain(remote)), fEncoderFactory(std::move(encoderFactory))
{
	// Peers' struct members are read by known names only.
	for (const char* name : { "quality", "crop_left", "crop_top", "crop_right", "crop_bottom" })
		zStringID::ID(name);
	{
		zCriticalLocker hold(fLock);
		fSource->Open();
		fFrame.Reset(fSource->NewBuffer());
		fEncodeFrame.Reset(fSource->NewBuffer());
	}
	SignalThread_Start();
}

vnRPC_Snapshot::~vnRPC_Snapshot()
{
	SignalThread_Stop();
	zCriticalLocker hold(fLock);
	fSource->Close();
}

bool vnRPC_Snapshot::RPC_ImplementsMethod(const char* method)
{
	if (method == nullptr || *method == 0)
		return false;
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
		return kFaultMethodFailed;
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
	return kFaultMethodFailed;
}

void vnRPC_Snapshot::SignalThread_Work()
{
	zCriticalLocker hold(fLock);
	if (!fFrame)
		return;
	// Paused: nothing is grabbed, so no picture newer than the pause exists.
	if (fSource->IsMuted()) {
		fFrameStale = true;
		return;
	}
	fMouseValid = fMouse->MouseInfo(fMouseLocation, fMouseID) == 0;
	fGrabResult = vnGrabInto(*fSource, fFrame, fCrop, &fGrabbedRect);
	// A pause that began while the grab ran may show in it: not taken.
	const bool pausedMeanwhile = fSource->IsMuted();
	fFrameIsNew = fGrabResult == 0 && !pausedMeanwhile;
	fFrameStale = pausedMeanwhile;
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
	if (!fRemote)
		return kFaultMethodFailed;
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
	if (!fRemote)
		return kFaultMethodFailed;
	zRecord item;
	zXMLRPC(&request).GetZRecordParam(0, &item);
	if (int32_t err = fRemote->SetSourceFromMenuItem(item); err < 0)
		return err;
	zXMLRPC(&reply).MakeResponse();
	return 0;
}

// Under the lock: makes the newest frame the encode side's picture (a swap,
// no copy) and notes what the reply needs. Grabs first when there is no
// frame of the wanted size yet, unless paused: then the picture from
// before the pause is all there is. The caller holds fEncodeLock.
int32_t vnRPC_Snapshot::take_frame(const zRect& crop, Taken* outTaken)
{
	zCriticalLocker hold(fLock);
	fCrop = crop;
	const bool paused = fSource->IsMuted();
	const zRect rect = vnCroppedRect(fSource->MaximumRect(), crop);
	if (!paused && (fGrabResult == kNotGrabbed || fFrameStale || rect.Width() != fGrabbedRect.Width()
			|| rect.Height() != fGrabbedRect.Height()))
		SignalThread_Work();
	if (fFrameIsNew && fEncodeFrame) {
		fFrame.Swap(fEncodeFrame);
		fFrameIsNew = false;
		fHasPicture = true;
		fPictureRect = fGrabbedRect;
	}
	outTaken->mouseValid = fMouseValid;
	outTaken->mouseLocation = fMouseLocation;
	outTaken->mouseID = fMouseID;
	if (paused) {
		// The reply describes the picture, taken before the focus may have changed.
		outTaken->rect = fPictureRect;
		return fHasPicture ? 0 : kFaultPausedNoPicture;
	}
	outTaken->rect = rect;
	return fGrabResult == 0 && fHasPicture ? 0 : kFaultMethodFailed;
}

// The JPEG of the encode side's picture, outside the configuration lock.
// The encoder is remade only when the frame geometry changed; the image is
// new for every call, since the server may still be sending the last one.
// An empty frame or a failed encode is an error: no stale image goes out as
// the current one.
int32_t vnRPC_Snapshot::encode(uint32_t quality, vnEncoderBuffer** outImage)
{
	*outImage = nullptr;
	vnSnapshotBuffer* frame = fEncodeFrame.Get();
	if (frame->Data() == nullptr || frame->Size() == 0)
		return kFaultEncodeFailed;
	const zRect geometry(0, 0, frame->Width() - 1, frame->Height() - 1);
	if (fEncoder == nullptr || geometry != fEncoderRect || frame->RowBytes() != fEncoderRowBytes) {
		fEncoder = fEncoderFactory(frame->Width(), frame->Height(), frame->RowBytes());
		fEncoderRect = geometry;
		fEncoderRowBytes = frame->RowBytes();
	}
	xRef<vnEncoderBuffer> image(fEncoder->NewBuffer());
	if (fEncoder->EncodeJPEG(*image, frame->Data(), frame->Size(), quality) != 0)
		return kFaultEncodeFailed;
	*outImage = image.Detach();
	return 0;
}

int32_t vnRPC_Snapshot::snapshot(const zRecord& request, zRecord& reply, zRecord& attachments,
	zList<cBuffer*>& buffers)
{
	zXMLRPC call(&request);
	call.ReadKnownNamesOnly(true);
	zRecord parameters;
	call.GetStructParam(0, &parameters);
	const uint32_t quality = vnRPC_Encoder::QualityFromString(parameters.AsCString("quality", "normal"));
	const zRect crop(parameters.AsInt32("crop_left", 0), parameters.AsInt32("crop_top", 0),
		parameters.AsInt32("crop_right", 0), parameters.AsInt32("crop_bottom", 0));

	Taken taken;
	xRef<vnEncoderBuffer> image;
	int32_t result = 0;
	{
		std::lock_guard<std::mutex> encoding(fEncodeLock);
		result = take_frame(crop, &taken);
		if (result == 0)
			result = encode(quality, image.Out());
	}
	SignalThread_Signal();
	if (result < 0)
		return result;

	zString text;
	cMultipartRecord parts(&attachments);
	attachments.SetCString(kMultipartContentTypeID, "multipart/related", kNotifyNever);
	const int32_t section = parts.AddSection(image->Size(), "image/jpg");
	if (section < 0 || parts.AddSectionHeader(section, "Content-ID",
			cUtils::XOP_MakeContentIDHeaderString(text, kImageContentID)) < 0 || buffers.Append(image.Get()) == nullptr)
		return kFaultReplyPart;
	(void)image.Detach();  // the parts list holds it now
	reply.SetCString(kVarXMLTag, "response", kNotifyNever);
	reply.SetInt32("error", 0, kNotifyNever);
	reply.SetUInt32("instance", fMouse->Instance(), kNotifyNever);
	reply.SetCString("picture", cUtils::XOP_MakeReference(text, kImageContentID), kNotifyNever);
	reply.SetRect("rect", taken.rect, kNotifyNever);
	if (taken.mouseValid) {
		reply.SetPoint("mouse_location", taken.mouseLocation, kNotifyNever);
		reply.SetUInt32("mouse_id", taken.mouseID, kNotifyNever);
	}
	return 0;
}
