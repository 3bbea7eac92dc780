#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "roRenderer.h"
#include "soScene.h"

class roBufferGroup;
class roMediaBuffer;
class roRenderOp;
class roSceneCache;

// The renderer that draws a whole video program into an OpenGL output
// view: the target renderer a video render program keeps. Every layer
// shows a scene (the one-quad scene unless its inputs name a scene asset)
// with each input of the layer as a live texture on one of the scene's
// objects; during a transition it shows a morph of the outgoing and the
// incoming scenes, built once per transition.
//
// What a render input means here: the layer key is its group's z-order
// (groupOrder), the scene's input index is its channel less one (channel 0
// counts as the first), the object id is its source id, the side is 0 for
// a transition's first input and 1 for the others, the layer record is
// its event record, and scaleX/scaleY are its crop scale factors.
//
// The render program calls it on its ticker thread, inside the pass (the
// theater read-locked); the layer states belong to that thread. The
// program also tells it which filter composites belong to a pass and when
// the pass is over.
class ro3DSceneRenderer : public roRenderer {
public:
	static constexpr int32_t kLayerKeyLimit = 10000000;  // keys lie strictly between -limit and limit

	bool IsProgramTarget() override;  // true
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;

	// The filter composites of the pass just built, count of them; the
	// operations stay the program's.
	virtual void SetFilterComposites(roBufferGroup* group, roMediaBuffer* output,
		roRenderOp** composites, int32_t count);
	// The pass has been executed: what SetFilterComposites gave is gone.
	virtual void PassFinished();

	virtual void SetViewport(int32_t width, int32_t height);
	// Draws the scene into the context current on the calling thread.
	virtual void DrawScene(soScene* scene, const soLayerEntry* entries, int32_t count, float time, uint32_t flags,
		int32_t layerKey);
	// Registers the input's frame as the live texture of object id at the
	// scene's input index, for this pass.
	virtual int32_t SetLiveTexture(const roFrameRef& input, int32_t objectId, int32_t index);
	virtual void BeginDraw();
	virtual void EndDraw();

	// The render input's fields as this renderer reads them.
	static int32_t LayerKey(const roFrameRef& input) { return input.groupOrder; }
	static int32_t InputIndex(const roFrameRef& input) { return input.channel > 0 ? input.channel - 1 : 0; }
	// The object id of the input's channel (its event record); a channel
	// without one, as in older documents, goes by its source.
	static int32_t ObjectID(const roFrameRef& input);
	static int32_t Side(const roFrameRef& input) { return input.inputIndex != 0 ? 1 : 0; }

protected:
	ro3DSceneRenderer();
	~ro3DSceneRenderer() override;

private:
	struct LayerState;
	struct Pass;

	LayerState* state_for(int32_t layerKey);
	void draw_layer(Pass& pass, LayerState& state);
	void draw_sides(Pass& pass, LayerState& state, soScene* scene);
	// mode: BeginRendering's (2 clears transparent, 0 opaque).
	void draw_into(Pass& pass, roMediaFrame* frame, soScene* scene, const soLayerEntry* entries, int32_t count,
		float time, int32_t mode = 2);
	bool keeps_morph(const Pass& pass, const LayerState& state) const;
	// previous: the layer's last morph, handed over (or null).
	void make_morph(Pass& pass, LayerState& state, soScene* previous);

	std::vector<std::unique_ptr<LayerState>> fStates;
	std::vector<int32_t> fLayer;          // positions of the layer's inputs in this pass
	std::vector<soLayerEntry> fEntries;   // the layer's entries, scratch
};
