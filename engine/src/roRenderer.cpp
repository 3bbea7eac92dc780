/*
 * Supplies the default behaviour of a renderer, mostly neutral answers that subclasses replace.
 * The working parts are a lock held around RenderSource and an ID that accompanies each frame
 * request to the buffer group.
 */
#include "roRenderer.h"

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zIDGenerator.h"
#include "zRecord.h"

roRenderer::roRenderer()
	: fLock(zCritical::Factory(1)), fID(static_cast<int32_t>(zIDGenerator::Generate(120)))
{
}

roRenderer::~roRenderer()
{
	delete fLock;
}

// Runs RenderSource under the renderer's own lock, so two threads calling this never render one
// source at once.
int32_t roRenderer::render_locked(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	zCriticalLocker lock(fLock);
	return RenderSource(outputs, count, context);
}

int64_t roRenderer::Timescale()
{
	return 0;
}

int64_t roRenderer::Duration()
{
	return 0;
}

// The renderer cache pairs this with Wake for entries added as active.
void roRenderer::Sleep()
{
}

void roRenderer::Wake()
{
}

roRenderer* roRenderer::Acquire()
{
	return nullptr;
}

bool roRenderer::DrawsSource()
{
	return false;
}

bool roRenderer::NeedsRender(roFrameRef*, int32_t, roRenderContext*)
{
	return true;
}

int32_t roRenderer::GetFrame(roBufferGroup* group, zRecord* format, int32_t count,
	int32_t requestKey, int32_t frameKey, roFrameRef* outRef)
{
	if (outRef == nullptr)
		return zerr_bad_argument;
	// Cleared before the remaining checks, so a failed call leaves no stale frame behind.
	outRef->frame = nullptr;
	if (group == nullptr || format == nullptr)
		return zerr_bad_argument;
	return group->GetFrame(*format, count, frameKey, fID, &outRef->frame, requestKey);
}

int32_t roRenderer::Render(roFrameRef*, int32_t, roFrameRef*, int32_t, roRenderContext*)
{
	return 0;
}

// Refusing by default makes adapt_formats leave this renderer's colour space and size alone.
bool roRenderer::SupportsFormat(zRecord*)
{
	return false;
}

int64_t roRenderer::GetMarkTime(int32_t)
{
	return 0;
}

// Succeeds without touching the record, so an emptied record reads as width 0 and is not treated
// as a large source.
int32_t roRenderer::GetFormat(zRecord*, int32_t)
{
	return 0;
}

int32_t roRenderer::GetGPUEffectFormat(zRecord* format)
{
	if (format == nullptr)
		return zerr_bad_argument;
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetInt32(kMoWidth, 720);
	format->SetInt32(kMoHeight, 480);
	format->SetUInt32(kMoColourSpace, 'RGBA');
	return 0;
}

bool roRenderer::IsProgramTarget()
{
	return false;
}

int32_t roRenderer::SetBufferGroup(roBufferGroup*)
{
	return 0;
}

void roRenderer::Stop()
{
}

void roRenderer::ReleaseTargetResources(void*)
{
}

// Without flags, a filter is applied to draws singly.
uint32_t roRenderer::GetFlags()
{
	return 0;
}

int32_t roRenderer::Describe(zRecord*, int32_t)
{
	return 0;
}

int32_t roRenderer::SetDescription(zRecord*)
{
	return 0;
}

int32_t roRenderer::Reconfigure(zRecord*, zRecord*)
{
	return zerr_not_implemented;
}

int32_t roRenderer::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t roRenderer::AddRef()
{
	return Concrete_AddRef();
}

int32_t roRenderer::Release()
{
	return Concrete_Release();
}

int32_t roRenderer::RenderSource(roFrameRef*, int32_t, roRenderContext*)
{
	return 0;
}
