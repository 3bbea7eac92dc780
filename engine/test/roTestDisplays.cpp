/*
 * Stands in for displays, the OpenGL group and source renderers without drawing anything. The
 * group makes output views, a view makes its scene renderer when first asked, and both are
 * reference counted. Reading a display out compares its own layout with the one last set by
 * SetOutputFormat, then copies or converts.
 */
#include "roTestDisplays.h"

#include <algorithm>
#include <cstring>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roPixelConverter.h"
#include "zErrors.h"

namespace {

roPixelFormat pixel_format_of(const zRecord& record)
{
	roPixelFormat format;
	format.width = record.AsInt32(kMoWidth, 0);
	format.height = record.AsInt32(kMoHeight, 0);
	format.colourSpace = record.AsUInt32(kMoColourSpace, 0);
	format.rowBytes = record.AsInt32(kMoBytesPerRow, 0);
	// A record that leaves out its row bytes gets the computed value, so it can still match one
	// that spells them out.
	if (format.rowBytes == 0)
		format.rowBytes = moColourSpace::BytesPerRow(format.width, format.colourSpace, false);
	return format;
}

}  // namespace

int32_t roFakeMemoryDisplay::SetOutputFormat(zRecord* format)
{
	if (format != nullptr)
		fOutputFormat.Copy(*format, false, false);
	return 0;
}

int32_t roFakeMemoryDisplay::ReadOutput(void* destination, int32_t bytes, int32_t* outLength)
{
	// Set before any check, so a failed read reports a length of 0.
	if (outLength != nullptr)
		*outLength = 0;
	if (destination == nullptr || bytes <= 0)
		return zerr_bad_argument;
	const roPixelFormat own = pixel_format_of(*this);
	const roPixelFormat wanted = pixel_format_of(fOutputFormat);
	void* pixels = LockPixelsForRead();
	int32_t err = 0;
	if (wanted.width == own.width && wanted.height == own.height &&
		wanted.colourSpace == own.colourSpace && wanted.rowBytes == own.rowBytes) {
		std::memcpy(destination, pixels, static_cast<size_t>(std::min<int64_t>(bytes, DataSize())));
	} else if (int64_t(wanted.rowBytes) * wanted.height > bytes) {
		// Refuses a short buffer before anything is written: 2 rows of 16 bytes need 32, so 31
		// fails.
		err = zerr_bad_argument;
	} else {
		err = roPixelConverter::Create()->Convert(pixels, own, destination, wanted);
	}
	UnlockPixelsForRead();
	if (err == 0 && outLength != nullptr)
		*outLength = bytes;
	return err;
}

int32_t roFakeSceneRenderer::Render(roFrameRef*, int32_t, roFrameRef*, int32_t, roRenderContext*)
{
	fRenders++;
	return 0;
}

roFakeOutputView::~roFakeOutputView()
{
	if (fTarget != nullptr)
		fTarget->Release();
}

roRenderer* roFakeOutputView::GetVideoTargetRenderer()
{
	if (fTarget == nullptr)
		fTarget = new roFakeSceneRenderer;
	// This reference is the caller's to release; the view keeps the one from new until its
	// destructor.
	fTarget->AddRef();
	return fTarget;
}

int32_t roFakeOGLBufferGroup::Open()
{
	return fContextAvailable ? 0 : zerr_gl_no_context;
}

int32_t roFakeOGLBufferGroup::CreateOutputDevice(void*, zRecord* format, int32_t,
	roMediaBuffer** outBuffer)
{
	if (outBuffer == nullptr)
		return zerr_bad_argument;
	*outBuffer = nullptr;
	if (format == nullptr)
		return zerr_bad_argument;
	auto* view = new roFakeOutputView;
	if (!view->Allocate(*format, 1)) {
		// Drops the only reference, as the destructor is protected; the caller's pointer is
		// already null.
		view->Release();
		return zerr_bad_argument;
	}
	*outBuffer = view;
	return 0;
}

bool roFakeSourceRenderer::NeedsRender(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	if (outputs == nullptr || count < 1 || outputs[0].frame == nullptr || context == nullptr)
		return true;
	// Both must match: a frame stamped with the right time by another renderer is drawn again.
	// RenderSource itself stamps just the time.
	return outputs[0].frame->GetOwnerKey() != GetID() ||
		outputs[0].frame->GetTime() != context->mediaTime;
}

int32_t roFakeSourceRenderer::RenderSource(roFrameRef* outputs, int32_t count,
	roRenderContext* context)
{
	for (int32_t i = 0; i < count; i++) {
		if (outputs[i].frame != nullptr)
			outputs[i].frame->SetTime(context->mediaTime);
	}
	return 0;
}
