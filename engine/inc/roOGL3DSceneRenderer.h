#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ro3DSceneRenderer.h"
#include "soDrawingFunctions.h"
#include "soSceneRenderer.h"
#include "xRef.h"

class roBufferGroup;
class roFrameProvider;
class soOGLObjectLibrary;
class soOGLTextureSet;

// Draws the scene objects of a pass; an object whose layer has an effect
// of its own (a layered-object group: a filter composite of the pass) is
// drawn into the group's work frame, which the group's renderer turns into
// its output frame, drawn back as a full-frame quad once the group's last
// object is in.
class roOGLObjectDrawer : public soObjectDrawer {
public:
	void DrawObject(soSceneObject* object, const soDrawInfo& info, bool isLast, zRecord* layer, int32_t layerKey,
		const float* matrix, const float* baseMatrix) override;

	void SetGroups(roBufferGroup* group, roMediaBuffer* output, roRenderOp** groups, int32_t count);
	void ClearGroups();

private:
	roRenderOp* find_group(zRecord* layer, int32_t layerKey) const;
	void flush_group(const float* matrix);

	roBufferGroup* fBufferGroup = nullptr;
	roMediaBuffer* fOutput = nullptr;
	roRenderOp** fGroups = nullptr;  // borrowed for the pass
	int32_t fGroupCount = 0;
	roRenderOp* fCurrent = nullptr;
	bool fDrawingIntoWork = false;
};

// The OpenGL scene renderer of an output view ('Rosk'): every layer of the
// program through the scene library, each input's texture registered in
// the buffer group's texture set. Objects fetch further live textures (a
// layer's border) through "soXIOGLDrawingFunctions", from the frame
// provider of the pass.
class roOGL3DSceneRenderer : public ro3DSceneRenderer {
public:
	static constexpr uint32_t kType = 'Rosk';

	// With the view's context current: the scene renderer set up for the size.
	roOGL3DSceneRenderer(int32_t width, int32_t height);

	uint32_t Type() override { return kType; }
	// Takes the group's object library and texture set ("roXIOskAssets").
	int32_t SetBufferGroup(roBufferGroup* group) override;
	void Stop() override;
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	void SetFilterComposites(roBufferGroup* group, roMediaBuffer* output, roRenderOp** composites,
		int32_t count) override;
	void PassFinished() override;

	void SetViewport(int32_t width, int32_t height) override;
	void DrawScene(soScene* scene, const soLayerEntry* entries, int32_t count, float time, uint32_t flags,
		int32_t layerKey) override;
	// The frame's texture (a negative height when flipped; format 2 for
	// 'rgba', 3 for 'RGBA', else 1) registered for this pass; the frame's
	// error when it is no texture.
	int32_t SetLiveTexture(const roFrameRef& input, int32_t objectId, int32_t index) override;
	void EndDraw() override;  // the pass's live textures are forgotten

	// -29 without a frame provider; otherwise 0, texture 0 when none.
	int32_t GetLiveTexture(int32_t sourceId, zRecord* layer, GLuint* texture, int32_t* format, float* coords,
		int32_t stride, bool* reused, roMediaFrame** frame);
	// -29 without a frame provider, -22 without a frame.
	int32_t ReleaseLiveTexture(roMediaFrame* frame);

	soOGLTextureSet* TextureSet() const { return fTextureSet; }

protected:
	~roOGL3DSceneRenderer() override;

private:
	class ro_drawing_part : public soXIOGLDrawingFunctions {
	public:
		explicit ro_drawing_part(roOGL3DSceneRenderer* owner) : fOwner(owner) {}
		int32_t QueryInterface(const char* name, void** out) override { return fOwner->QueryInterface(name, out); }
		int32_t AddRef() override { return fOwner->AddRef(); }
		int32_t Release() override { return fOwner->Release(); }
		int32_t GetLiveTexture(int32_t sourceId, zRecord* layer, GLuint* texture, int32_t* format, float* coords,
			int32_t stride, bool* reused, roMediaFrame** frame) override
		{
			return fOwner->GetLiveTexture(sourceId, layer, texture, format, coords, stride, reused, frame);
		}
		int32_t ReleaseLiveTexture(roMediaFrame* frame) override { return fOwner->ReleaseLiveTexture(frame); }

	private:
		roOGL3DSceneRenderer* fOwner;
	};

	ro_drawing_part fDrawingPart{ this };
	xRef<roBufferGroup> fAssetsProvider;  // the group that answered "roXIOskAssets"
	roFrameProvider* fFrameProvider = nullptr;  // the pass's, borrowed
	soOGLObjectLibrary* fLibrary = nullptr;     // the provider's
	soOGLTextureSet* fTextureSet = nullptr;
	soOGLSceneRenderer fSceneRenderer;
	roOGLObjectDrawer fDrawer;
};
