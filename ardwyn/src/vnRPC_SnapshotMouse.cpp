/*
 * Gives each distinct mouse cursor shape a number and later sends the pixels of the shape that a
 * peer asks for by number. MouseInfo reads the current cursor from the snapshot source and finds
 * or stores its shape in fShapes; snapshot_mouse looks the number up there and answers with a
 * multipart reply. The list, the scratch buffer and the source are shared, so the code here
 * touches them under fLock. A listed shape is not changed again, which lets a reply part read its
 * pixels after the lock is released.
 */
#include "vnRPC_SnapshotMouse.h"

#include <strings.h>
#include <cstring>
#include <utility>

#include "cMultipartRecord.h"
#include "cUtils.h"
#include "vnRPC_Faults.h"
#include "vnSnapshot.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zXMLRPC.h"

namespace {

constexpr const char* kShapeContentID = "id_mouse_shape";
constexpr const char* kShapeContentType = "application/cursor-binary";

// A shape handed to the HTTP server as a reply part: it holds a reference
// to the shape, which the shape list keeps unchanged.
class ShapePart : public cBuffer {
public:
	explicit ShapePart(vnSnapBuff_mouse* shape) : fShape(xRef<vnSnapBuff_mouse>::Retain(shape)) {}
	const void* Data() const override { return fShape->Data(); }
	int32_t Size() const override { return int32_t(fShape->Size()); }

private:
	xRef<vnSnapBuff_mouse> fShape;
};

}  // namespace

bool vnSnapBuff_mouse::HasSameShape(vnSnapBuff_mouse& other)
{
	if (Width() != other.Width() || Height() != other.Height() || RowBytes() != other.RowBytes())
		return false;
	// Multiplied in 64 bits: 65536 rows of 65536 bytes would wrap to 0 in 32 bits, and such shapes
	// would match without a look at their pixels.
	const uint64_t bytes = uint64_t(uint32_t(Height())) * uint32_t(RowBytes());
	if (bytes > Size() || bytes > other.Size())
		return false;
	return bytes == 0 || memcmp(Data(), other.Data(), size_t(bytes)) == 0;
}

vnRPC_SnapshotMouse::vnRPC_SnapshotMouse(zCritical* lock, vnSnapshot* source, uint32_t instance)
	: fLock(lock), fSource(source), fInstance(instance)
{
	// Peers' struct members are read by known names only.
	zStringID::ID("mouse_id");
	zCriticalLocker hold(fLock);
	// Holds one open count on the source until the destructor gives it back, so another user's
	// Close does not shut it in between.
	fSource->Open();
}

vnRPC_SnapshotMouse::~vnRPC_SnapshotMouse()
{
	zCriticalLocker hold(fLock);
	fSource->Close();
}

int32_t vnRPC_SnapshotMouse::MouseInfo(zPoint& outLocation, uint32_t& outShapeNumber)
{
	zCriticalLocker hold(fLock);
	// Empty on the first call and again after a new shape has moved into the list. When the cursor
	// was already known, the same buffer is used again.
	if (!fScratch)
		fScratch.Reset(new vnSnapBuff_mouse());
	zRect rect;
	int32_t rowBytes = 0;
	uint32_t colorSpace = 0;
	if (int32_t err = fSource->MouseInfo(rect, fScratch->Pixels(), rowBytes, colorSpace); err < 0)
		return err;
	// Edges are inclusive: left 10 and right 41 make a width of 32.
	const int64_t width = int64_t(rect.right) - rect.left + 1;
	const int64_t height = int64_t(rect.bottom) - rect.top + 1;
	const int64_t bytes = height * rowBytes;
	// Checked before Configure, so the comparison works on consistent sizes. A 32 × 32 cursor
	// needs rows of at least 128 bytes and, at 128, a buffer of 4096.
	if (width <= 0 || height <= 0 || rowBytes < width * 4 || bytes > fScratch->Pixels().Length())
		return zerr_unsupported_format;
	fScratch->Configure(int32_t(width), int32_t(height), rowBytes, colorSpace);

	// 0 means that no stored shape matched; snapshot_mouse refuses 0 as a request for the same
	// reason.
	uint32_t number = 0;
	for (const xRef<vnSnapBuff_mouse>& shape : fShapes) {
		if (shape->HasSameShape(*fScratch)) {
			number = shape->ShapeNumber();
			break;
		}
	}
	if (number == 0) {
		// The stored shape's part is exactly height × row bytes long.
		if (fScratch->Pixels().ResizeTo(uint32_t(bytes), zBuffer::kKeepContents) != 0)
			return zerr_no_memory;
		number = ++fHighestNumber;
		// The number must be set before the move, which leaves fScratch empty.
		fScratch->SetShapeNumber(number);
		fShapes.push_back(std::move(fScratch));
	}
	outLocation = zPoint(rect.left, rect.top);
	outShapeNumber = number;
	return 0;
}

bool vnRPC_SnapshotMouse::RPC_ImplementsMethod(const char* method)
{
	return method != nullptr && strcasecmp(method, kMethod) == 0;
}

int32_t vnRPC_SnapshotMouse::RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
	zRecord& attachments, zList<cBuffer*>& buffers)
{
	if (!RPC_ImplementsMethod(method))
		return kFaultMethodFailed;
	return snapshot_mouse(request, reply, attachments, buffers);
}

int32_t vnRPC_SnapshotMouse::snapshot_mouse(const zRecord& request, zRecord& reply, zRecord& attachments,
	zList<cBuffer*>& buffers)
{
	zXMLRPC call(&request);
	call.ReadKnownNamesOnly(true);
	zRecord parameters;
	call.GetStructParam(0, &parameters);
	const uint32_t wanted = parameters.AsUInt32("mouse_id", 0);

	attachments.SetCString(kMultipartContentTypeID, "multipart/related", kNotifyNever);
	reply.SetCString(kVarXMLTag, "response", kNotifyNever);
	int32_t result = kFaultMethodFailed;  // no such shape
	{
		zCriticalLocker hold(fLock);
		for (const xRef<vnSnapBuff_mouse>& shape : fShapes) {
			if (wanted == 0 || shape->ShapeNumber() != wanted)
				continue;
			zString text;
			reply.SetUInt32("instance", fInstance, kNotifyNever);
			reply.SetInt32("width", shape->Width(), kNotifyNever);
			reply.SetInt32("height", shape->Height(), kNotifyNever);
			reply.SetInt32("rowbytes", shape->RowBytes(), kNotifyNever);
			reply.SetInt32("colorspace", int32_t(shape->ColorSpace()), kNotifyNever);
			reply.SetRect("section_rect_1", zRect(0, 0, shape->Width() - 1, shape->Height() - 1), kNotifyNever);
			// The record carries only a reference. The part's Content-ID header is built from the
			// same id, which is how the receiver finds the pixels.
			reply.SetCString("mouse_shape", cUtils::XOP_MakeReference(text, kShapeContentID), kNotifyNever);
			cMultipartRecord parts(&attachments);
			const int32_t section = parts.AddSection(int32_t(shape->Size()), kShapeContentType);
			xRef<cBuffer> part(new ShapePart(shape.Get()));
			// Append comes last, so a part whose section or header failed never enters the buffer
			// list.
			if (section < 0 || parts.AddSectionHeader(section, "Content-ID",
					cUtils::XOP_MakeContentIDHeaderString(text, kShapeContentID)) < 0
				|| buffers.Append(part.Get()) == nullptr) {
				result = kFaultReplyPart;
				break;
			}
			(void)part.Detach();  // the parts list holds it now
			result = 0;
			break;
		}
	}
	// The record is not sent when the method fails; the protocol names -1.
	reply.SetInt32("error", result < 0 ? kFaultMethodFailed : 0, kNotifyNever);
	return result;
}
