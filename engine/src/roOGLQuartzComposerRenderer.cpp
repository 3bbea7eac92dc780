/*
 * Draws a composition file into a frame's render target at the media time asked for. InitResources
 * runs the loader without the lock and installs the finished player under it, while Render and
 * ReleaseResources hold the same lock, so a player cannot be dropped in the middle of a draw.
 * Acquire makes a separate renderer with its own player, and refuses until SetBufferGroup has
 * supplied a group.
 */
#include "roOGLQuartzComposerRenderer.h"

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roOGLInterfaces.h"
#include "xRef.h"
#include "zCritical.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

constexpr int32_t kFormatWidth = 720;
constexpr int32_t kFormatHeight = 480;
constexpr int32_t kKeepContent = 1;  // BeginRendering mode: the player clears what it wants

}  // namespace

roOGLQuartzComposerRenderer::roOGLQuartzComposerRenderer(const std::string& path, roCompositionLoader loader)
	: fPath(path), fLoader(std::move(loader))
{
}

roOGLQuartzComposerRenderer::~roOGLQuartzComposerRenderer()
{
	ReleaseResources();
	if (fGroup != nullptr)
		fGroup->Release();
}

int32_t roOGLQuartzComposerRenderer::InitResources()
{
	std::unique_ptr<roCompositionPlayer> player;
	std::string reason;
	int32_t err = fLoader ? fLoader(fPath, &player, &reason) : -1;
	// A loader that reports success but hands back no player counts as a failure, so a zero result
	// here means fPlayer is set.
	if (err == 0 && !player)
		err = -1;
	if (err != 0) {
		zTrace::Default()->TraceNote("roOGLQuartzComposerRenderer::InitResources(): Caught %s: %s\n",
			fPath.c_str(), reason.empty() ? "the composition could not be loaded" : reason.c_str());
		return -1;
	}
	zCriticalLocker lock(fLock);
	fPlayer = std::move(player);
	return 0;
}

void roOGLQuartzComposerRenderer::ReleaseResources()
{
	zCriticalLocker lock(fLock);
	fPlayer.reset();
}

roRenderer* roOGLQuartzComposerRenderer::Acquire()
{
	{
		zCriticalLocker lock(fLock);
		if (fGroup == nullptr)
			return nullptr;
	}
	auto* renderer = new roOGLQuartzComposerRenderer(fPath, fLoader);
	if (renderer->InitResources() != 0) {
		renderer->Release();
		return nullptr;
	}
	return renderer;
}

int32_t roOGLQuartzComposerRenderer::GetFormat(zRecord* format, int32_t)
{
	if (format == nullptr)
		return 0;
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetInt32(kMoWidth, kFormatWidth);
	format->SetInt32(kMoHeight, kFormatHeight);
	format->SetUInt32(kMoColourSpace, 'rgba');
	return 0;
}

int32_t roOGLQuartzComposerRenderer::SetBufferGroup(roBufferGroup* group)
{
	// The new group is retained before the old one is released, so setting the same group again
	// cannot drop its last reference.
	if (group != nullptr)
		group->AddRef();
	zCriticalLocker lock(fLock);
	if (fGroup != nullptr)
		fGroup->Release();
	fGroup = group;
	return 0;
}

int32_t roOGLQuartzComposerRenderer::Render(roFrameRef*, int32_t, roFrameRef* outputs, int32_t outputCount,
	roRenderContext* context)
{
	zCriticalLocker lock(fLock);
	if (outputs == nullptr || outputCount < 1 || outputs[0].frame == nullptr || context == nullptr || !fPlayer)
		return -1;
	roMediaFrame* frame = outputs[0].frame;
	roXIOGLTexture* texture = nullptr;
	if (frame->QueryInterface(kroXIOGLTexture, reinterpret_cast<void**>(&texture)) == 0 && texture != nullptr) {
		// The player draws with OpenGL's bottom-up rows.
		texture->SetFlipped();
		texture->Release();
	}
	// A frame that carries this renderer's ID and the same media time is taken as already drawn
	// and is not drawn twice.
	if (frame->GetOwnerKey() == GetID() && frame->GetTime() == context->mediaTime)
		return 0;
	soXIRenderTarget* target = nullptr;
	if (frame->QueryInterface(ksoXIRenderTarget, reinterpret_cast<void**>(&target)) != 0 || target == nullptr)
		return -1;
	xRef<soXIRenderTarget> hold(target);
	const double seconds = double(context->mediaTime) / double(kTimescale);
	int32_t err = target->BeginRendering(kKeepContent);
	if (err == 0) {
		err = fPlayer->RenderAtTime(seconds) == 0 ? 0 : -1;
		// Once BeginRendering has succeeded, EndRendering must follow even if the player failed.
		target->EndRendering();
	}
	frame->SetTime(context->mediaTime);
	return err;
}
