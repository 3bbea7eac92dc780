/*
 * Draws a title into frame buffers and skips the work when the frame already shows it for the same
 * time. The title comes from the source record or from SetDescription, and each change recomputes
 * the size and timing and raises fDirty. RenderSource first picks up edits made to the event, then
 * decides whether draw_locked has to run; a successful draw clears fDirty. Helpers ending in
 * _locked use this shared state without taking fLock themselves.
 */
#include "roVeilRenderer.h"

#include <cstring>

#include "clPictureProvider.h"
#include "clTovar.h"
#include "clVeil.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roEventAccessor.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roPixelAlpha.h"
#include "zColor.h"
#include "zCritical.h"
#include "zQuonStrings.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr const char* kVeilGraphicTag = "veil_graphic";
// The media type a title's own source record carries.
constexpr zVarID kVeilMediaType = 'medt';
constexpr int32_t kTitleMediaType = 8;

bool is_veil_graphic(const zRecord* record)
{
	return record != nullptr && strcmp(record->AsCString(kVarXMLTag, ""), kVeilGraphicTag) == 0;
}

}  // namespace

roVeilRenderer::roVeilRenderer(const zRecord* source, std::shared_ptr<clPictureProvider> provider,
	const clFontManager* fonts)
	: fProvider(std::move(provider)), fFonts(fonts), fFormat(std::make_unique<moMediaRecord>(kMoTypeVideo))
{
	fFormat->SetUInt32(kMoColourSpace, 'rgba');
	if (!fProvider)
		fProvider = std::make_shared<clPathPictureProvider>(zList<const zString*>());  // finds no picture
	const zRecord* graphic = source != nullptr ? source->Child(0) : nullptr;
	// Without fonts or a veil_graphic as first child the renderer stays without a title, and
	// RenderSource returns -1 until SetDescription creates one.
	if (fFonts != nullptr && is_veil_graphic(graphic)) {
		fTitle = std::make_unique<clVeil>(*fFonts, *graphic);
		compute_format_locked();
		fDirty = 1;
	}
}

roVeilRenderer::~roVeilRenderer() = default;

void roVeilRenderer::compute_format_locked()
{
	fTimescale = 0;
	fDuration = 0;
	zRect rect;
	// On failure the rectangle shrinks to its top left corner, which the inclusive sizes below
	// turn into one pixel by one.
	if (fTitle->LayerInfo(&rect, fLayers, &fTimescale, &fDuration) != 0)
		rect = zRect(rect.left, rect.top, rect.left, rect.top);
	fDisplayRect = rect;
	// Both edges belong to the rectangle: left 0 and right 1919 give width 1920 and rows of 7680
	// bytes.
	const int32_t width = rect.right - rect.left + 1;
	const int32_t height = rect.bottom - rect.top + 1;
	fFormat->SetUInt32(kMoType, kMoTypeVideo);
	fFormat->SetUInt32(kMoColourSpace, 'rgba');
	fFormat->SetInt32(kMoWidth, width);
	fFormat->SetInt32(kMoHeight, height);
	fFormat->SetInt32(kMoBytesPerRow, width * 4);
	fFormat->SetRect(kMoDisplayRect, rect);
}

// Builds a separate renderer from a copy of the current description, so later edits to one do not
// reach the other. The picture provider and fonts are shared. Returns null when there is no title
// to copy.
roRenderer* roVeilRenderer::Acquire()
{
	zCriticalLocker lock(fLock);
	if (!fTitle)
		return nullptr;
	auto* description = new zRecord(kVeilGraphicTag);
	fTitle->GetDescription(*description);
	// Set again after GetDescription has filled the record, because the constructor accepts the
	// child only under this tag.
	description->SetCString(kVarXMLTag, kVeilGraphicTag);
	zRecord source;
	source.SetInt32(kVeilMediaType, kTitleMediaType);
	source.SetCString(kRoFieldUniqueID, description->AsCString(kRoFieldUniqueID, ""));
	source.AddChild(description);
	return new roVeilRenderer(&source, fProvider, fFonts);
}

int32_t roVeilRenderer::GetFormat(zRecord* format, int32_t)
{
	zCriticalLocker lock(fLock);
	if (format != nullptr)
		format->Copy(*fFormat, true, true);
	return 0;
}

int64_t roVeilRenderer::Timescale()
{
	zCriticalLocker lock(fLock);
	return fTimescale;
}

int64_t roVeilRenderer::Duration()
{
	zCriticalLocker lock(fLock);
	return fDuration;
}

int32_t roVeilRenderer::Describe(zRecord* record, int32_t flags)
{
	zCriticalLocker lock(fLock);
	if (!fTitle || record == nullptr)
		return 0;
	// With flags 0 the record itself receives the description; otherwise just the description's
	// children are copied and appended to it.
	if (flags == 0) {
		fTitle->GetDescription(*record);
		return 1;
	}
	zRecord description;
	fTitle->GetDescription(description);
	for (int32_t i = 0; i < description.ChildCount(); i++) {
		auto* copy = new zRecord;
		copy->Copy(*description.Child(i), true, true);
		record->AddChild(copy);
	}
	return 1;
}

int32_t roVeilRenderer::SetDescription(zRecord* record)
{
	if (record == nullptr)
		return 0;
	zCriticalLocker lock(fLock);
	// An equal description counts as success but leaves fDirty alone, so nothing is redrawn.
	if (fTitle && fTitle->CompareDescription(*record))
		return 1;
	if (fTitle)
		fTitle->SetDescription(*record);
	else if (fFonts != nullptr)
		fTitle = std::make_unique<clVeil>(*fFonts, *record);
	else
		return 0;
	compute_format_locked();
	fDirty++;
	return 1;
}

bool roVeilRenderer::IsDirty()
{
	zCriticalLocker lock(fLock);
	return fDirty != 0;
}

// An edit of the event (its change counter moved) may bring a new
// description; an unchanged one draws nothing again.
void roVeilRenderer::follow_event_locked(zRecord* event)
{
	if (event == nullptr)
		return;
	roEventAccessor accessor(event);
	const int32_t stamp = accessor.GetTimestamp();
	if (stamp == fLastEventStamp)
		return;
	// Remembered before the lookup, so an event without a usable graphic is not searched again
	// until its counter moves.
	fLastEventStamp = stamp;
	zRecord* graphic = nullptr;
	if (accessor.FindVeilGraphic(&graphic, false) != 0 || graphic == nullptr)
		return;
	if (fTitle->CompareDescription(*graphic))
		return;
	fTitle->SetDescription(*graphic);
	compute_format_locked();
	fDirty++;
}

int32_t roVeilRenderer::RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	if (!fTitle || outputs == nullptr || count < 1 || context == nullptr || outputs[0].frame == nullptr)
		return -1;
	roFrameRef& output = outputs[0];
	follow_event_locked(output.eventRecord);
	roMediaFrame* frame = output.frame;
	const int64_t mediaTime = context->mediaTime;
	// All four must hold to skip drawing. The owner key shows whether another renderer has used
	// the frame since, and the frame's time whether it holds this moment of the title.
	if (fDirty == 0 && frame == fLastFrame && frame->GetOwnerKey() == GetID() && frame->GetTime() == mediaTime)
		return 0;
	fLastFrame = frame;
	return draw_locked(frame, output.format, mediaTime);
}

int32_t roVeilRenderer::draw_locked(roMediaFrame* frame, zRecord* requested, int64_t mediaTime)
{
	const int32_t width = frame->AsInt32(kMoWidth, 0);
	const int32_t height = frame->AsInt32(kMoHeight, 0);
	const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	// Tells the requester the row length the frame really has.
	if (requested != nullptr)
		requested->SetInt32(kMoBytesPerRow, rowBytes);
	if (width != fDisplayRect.right - fDisplayRect.left + 1 || height != fDisplayRect.bottom - fDisplayRect.top + 1)
		return 0;  // stays dirty: a frame of the title's size is drawn at a later pass
	// The title writes height rows of rowBytes each, so rows must hold four bytes a pixel and the
	// buffer every row. The product is taken in 64 bits so that it cannot wrap.
	if (rowBytes < width * 4 || int64_t(rowBytes) * height > frame->DataSize())
		return -1;
	auto* data = static_cast<uint8_t*>(frame->LockPixels());
	if (data == nullptr)
		return -1;
	const zColor clear(0, 0, 0, 0);
	// The full 64-bit time: a 32-bit cut would make dynamic titles jump
	// once the time passes 2^31 units.
	const int32_t err = fTitle->BuildToBuffer(data, fDisplayRect, rowBytes, *fProvider, fLayers, mediaTime, &clear);
	if (err == 0) {
		// The codes differ by case: a frame marked 'rgba', as this renderer's own format asks for,
		// is unpremultiplied, while 'RGBA' keeps the pixels as drawn.
		if (frame->AsUInt32(kMoColourSpace, 0) != 'RGBA')
			roUnpremultiplyRows(data, width, height, rowBytes, 3);
		fDirty = 0;
	}
	frame->UnlockPixels();
	// After a failure the time -1 keeps the half-drawn frame from matching a later request. fDirty
	// alone would not do, as it may already be 0 when only the time moved.
	frame->SetTime(err == 0 ? mediaTime : -1);
	fLastTime = mediaTime;
	return err;
}
