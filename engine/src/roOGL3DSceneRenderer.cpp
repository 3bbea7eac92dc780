/*
 * Draws 3D scenes with OpenGL and supplies live frames as textures for them. The buffer group
 * provides the object library and the texture set. SetLiveTexture ties an input frame to an object
 * in that set, while GetLiveTexture has the current program render a source and ReleaseLiveTexture
 * gives the frame back. That program is taken from the context at each Render, so the last two
 * calls fail until a Render has supplied one.
 */
#include "roOGL3DSceneRenderer.h"

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roBufferGroup.h"
#include "roOGLInterfaces.h"
#include "roRenderProgram.h"
#include "soObjectLibrary.h"
#include "soTextureSet.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr int32_t kErrNoFrameProvider = -29;
constexpr uint32_t kMediaTypeVideo = 'vido';

int32_t pixel_format(uint32_t colourSpace)
{
	// The codes differ only in case: lower case means straight alpha, upper case premultiplied.
	// Any other colour space counts as opaque.
	if (colourSpace == 'rgba')
		return kSoPixelStraightAlpha;
	if (colourSpace == 'RGBA')
		return kSoPixelPremultiplied;
	return kSoPixelOpaque;
}

}  // namespace

roOGL3DSceneRenderer::roOGL3DSceneRenderer(int32_t width, int32_t height)
{
	fSceneRenderer.InitGL(width, height);
	fSceneRenderer.SetObjectDrawer(&fDrawer);
}

roOGL3DSceneRenderer::~roOGL3DSceneRenderer() = default;

int32_t roOGL3DSceneRenderer::SetBufferGroup(roBufferGroup* group)
{
	// A null group is no error and changes nothing; Stop is the call that lets go of the group.
	if (group == nullptr)
		return 0;
	roXIOskAssets* assets = nullptr;
	if (group->QueryInterface(kroXIOskAssets, (void**)&assets) == 0 && assets != nullptr) {
		fLibrary = assets->GetObjectLibrary();
		fTextureSet = assets->GetTextureSet();
		assets->Release();
	}
	// This is the reference fAssetsProvider holds until Stop or the next group.
	group->AddRef();
	fAssetsProvider.Reset(group);
	return 0;
}

void roOGL3DSceneRenderer::Stop()
{
	fAssetsProvider.Reset();
}

int32_t roOGL3DSceneRenderer::QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, ksoXIOGLDrawingFunctions))
		return GetInterface(&fDrawingPart, out);
	return ro3DSceneRenderer::QueryInterface(name, out);
}

int32_t roOGL3DSceneRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	// Set before the base class runs, so that requests for live textures during the pass reach
	// this pass's program. A null context clears it.
	fFrameProvider = context != nullptr ? context->program : nullptr;
	return ro3DSceneRenderer::Render(inputs, inputCount, outputs, outputCount, context);
}

void roOGL3DSceneRenderer::SetFilterComposites(roBufferGroup* group, roMediaBuffer* output, roRenderOp** composites,
	int32_t count)
{
	fDrawer.SetGroups(group, output, composites, count);
}

void roOGL3DSceneRenderer::PassFinished()
{
	fDrawer.ClearGroups();
}

void roOGL3DSceneRenderer::SetViewport(int32_t width, int32_t height)
{
	fSceneRenderer.SetViewport(width, height);
}

void roOGL3DSceneRenderer::DrawScene(soScene* scene, const soLayerEntry* entries, int32_t count, float time,
	uint32_t flags, int32_t layerKey)
{
	fSceneRenderer.DrawScene(scene, entries, count, time, 1.0f, flags, &fDrawingPart, layerKey, nullptr);
}

int32_t roOGL3DSceneRenderer::SetLiveTexture(const roFrameRef& input, int32_t objectId, int32_t index)
{
	if (input.frame == nullptr)
		return zerr_bad_argument;
	roXIOGLTexture* texture = nullptr;
	if (int32_t err = input.frame->QueryInterface(kroXIOGLTexture, (void**)&texture); err != 0)
		return err;
	// Gives up the queried reference on each return below.
	xRef<roXIOGLTexture> hold(texture);
	if (fTextureSet == nullptr)
		return 0;
	const zRecord& format = input.format != nullptr ? *input.format : static_cast<const zRecord&>(*input.frame);
	const int32_t width = format.AsInt32(kMoWidth, 0);
	int32_t height = format.AsInt32(kMoHeight, 0);
	// A flipped texture is marked by a negative height: 1080 is passed on as -1080.
	if (texture->IsFlipped())
		height = -height;
	fTextureSet->SetExternalTexture(objectId, index, texture->GetTexture(),
		pixel_format(format.AsUInt32(kMoColourSpace, 0)), width, height, input.scaleX, input.scaleY,
		GL_TEXTURE_RECTANGLE);
	return 0;
}

void roOGL3DSceneRenderer::EndDraw()
{
	if (fTextureSet != nullptr)
		fTextureSet->EndPass();
}

int32_t roOGL3DSceneRenderer::GetLiveTexture(int32_t sourceId, zRecord* layer, GLuint* texture, int32_t* format,
	float* coords, int32_t stride, bool* reused, roMediaFrame** frame)
{
	if (fFrameProvider == nullptr)
		return kErrNoFrameProvider;
	if (texture == nullptr || frame == nullptr)
		return zerr_bad_argument;
	*texture = 0;
	*frame = nullptr;
	// The first video child of the layer names the video source; without one it stays 0.
	int32_t videoSource = 0;
	if (layer != nullptr) {
		for (int32_t i = 0; i < layer->ChildCount(); i++) {
			const zRecord* child = layer->Child(uint32_t(i));
			if (child != nullptr && child->AsUInt32(kRoFieldRoMediaType, 0) == kMediaTypeVideo) {
				videoSource = child->AsInt32(kRoFieldSourceID, 0);
				break;
			}
		}
	}
	bool wasReused = false;
	roMediaFrame* made = nullptr;
	// A failed render is not reported as an error: the caller gets 0 with a null frame and texture
	// 0, and has to check those.
	if (fFrameProvider->RenderSourceFrame(sourceId, &made, videoSource, &wasReused) != 0)
		made = nullptr;
	if (reused != nullptr)
		*reused = wasReused;
	*frame = made;
	if (made == nullptr)
		return 0;
	roXIOGLTexture* frameTexture = nullptr;
	if (made->QueryInterface(kroXIOGLTexture, (void**)&frameTexture) == 0 && frameTexture != nullptr) {
		xRef<roXIOGLTexture> hold(frameTexture);
		*texture = frameTexture->GetTexture();
		if (format != nullptr)
			*format = pixel_format(made->AsUInt32(kMoColourSpace, 0));
		// Rectangle textures are addressed in pixels, not from 0 to 1, so the coordinates need the
		// frame's size.
		if (coords != nullptr)
			soSetRectTexCoords(float(made->AsInt32(kMoWidth, 0)), float(made->AsInt32(kMoHeight, 0)), coords, stride);
	}
	return 0;
}

int32_t roOGL3DSceneRenderer::ReleaseLiveTexture(roMediaFrame* frame)
{
	if (fFrameProvider == nullptr)
		return kErrNoFrameProvider;
	if (frame == nullptr)
		return zerr_bad_argument;
	// Goes to the program of the latest Render, so a frame should be given back before a Render
	// with another program.
	return fFrameProvider->ReleaseFrame(frame);
}
