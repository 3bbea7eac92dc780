#include "ro3DSceneRenderer.h"

#include <algorithm>

#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roOGLInterfaces.h"
#include "roSceneCache.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

// What identifies an input between two draws of a layer.
struct InputMark {
	int32_t number = 0;
	int32_t side = 0;
	int32_t objectId = 0;
	int32_t sceneId = 0;
	bool operator==(const InputMark&) const = default;
};

// A side's inputs as drawn: each frame with its content serial, in order.
// A different set of frames is a different picture even when serials add
// up to the same sum.
struct FrameMark {
	const roMediaFrame* frame = nullptr;
	uint32_t serial = 0;
	bool operator==(const FrameMark&) const = default;
};

}  // namespace

struct ro3DSceneRenderer::LayerState {
	struct Side {
		bool known = false;
		std::vector<FrameMark> inputs;
		const roMediaFrame* target = nullptr;
		uint32_t targetSerial = 0;
	};

	int32_t key = 0;
	std::unique_ptr<soScene> morph;
	float morphTime = 0;
	int32_t transitionSceneId = 0;
	std::unique_ptr<soScene> sceneA;  // copies for a transition scene
	std::unique_ptr<soScene> sceneB;
	// Scenes an earlier morph of this transition still shows: a morph
	// continued from (now scene A) draws the scenes it was built on.
	std::vector<std::unique_ptr<soScene>> retired;
	int32_t sceneIdA = 0;
	int32_t sceneIdB = 0;
	int32_t transitionId = 0;
	Side sides[2];
	// The entries the last merged morph was built from, with their own
	// copies of the layer records.
	std::vector<soLayerEntry> storedEntries;
	std::vector<std::unique_ptr<zRecord>> storedRecords;
	std::vector<InputMark> snapshot;

	void Reset()
	{
		morph.reset();
		retired.clear();
		sceneA.reset();
		sceneB.reset();
		sceneIdA = 0;
		sceneIdB = 0;
		for (Side& side : sides)
			side = Side();
	}
};

// The pass and the layer being drawn.
struct ro3DSceneRenderer::Pass {
	roFrameRef* inputs = nullptr;
	roFrameRef* outputs = nullptr;
	int32_t outputCount = 0;
	roRenderContext* context = nullptr;
	roSceneCache* cache = nullptr;
	int32_t key = 0;
	bool transitioning = false;
	int32_t transitionId = 0;
	float progress = 0;
	std::vector<int32_t>* layer = nullptr;  // positions of the layer's inputs

	const roFrameRef& Input(size_t i) const { return inputs[(*layer)[i]]; }
	uint32_t Flags() const { return uint32_t(context != nullptr ? context->buildFlags : 0); }
	int32_t SceneIdOfSide(int32_t side) const
	{
		for (size_t i = 0; i < layer->size(); i++) {
			if (Side(Input(i)) == side)
				return Input(i).sceneID;
		}
		return -1;
	}
	// The layer's scene: its first outgoing input's, else its first incoming one's.
	int32_t SceneId() const
	{
		const int32_t a = SceneIdOfSide(0);
		return a >= 0 ? a : std::max(SceneIdOfSide(1), 0);
	}
	int32_t AssetId(int32_t sceneId) const { return sceneId != 0 ? sceneId : cache->QuadAssetID(); }
};

ro3DSceneRenderer::ro3DSceneRenderer() = default;

ro3DSceneRenderer::~ro3DSceneRenderer() = default;

bool ro3DSceneRenderer::IsProgramTarget()
{
	return true;
}

void ro3DSceneRenderer::SetFilterComposites(roBufferGroup*, roMediaBuffer*, roRenderOp**, int32_t)
{
}

void ro3DSceneRenderer::PassFinished()
{
}

void ro3DSceneRenderer::SetViewport(int32_t, int32_t)
{
}

void ro3DSceneRenderer::DrawScene(soScene*, const soLayerEntry*, int32_t, float, uint32_t, int32_t)
{
}

int32_t ro3DSceneRenderer::SetLiveTexture(const roFrameRef&, int32_t, int32_t)
{
	return 0;
}

void ro3DSceneRenderer::BeginDraw()
{
}

void ro3DSceneRenderer::EndDraw()
{
}

ro3DSceneRenderer::LayerState* ro3DSceneRenderer::state_for(int32_t layerKey)
{
	for (const std::unique_ptr<LayerState>& state : fStates) {
		if (state->key == layerKey)
			return state.get();
	}
	fStates.push_back(std::make_unique<LayerState>());
	fStates.back()->key = layerKey;
	return fStates.back().get();
}

// Layers in increasing key; keys at or beyond the limits are never drawn.
int32_t ro3DSceneRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
	roRenderContext* context)
{
	if (inputs == nullptr || outputs == nullptr || outputCount <= 0)
		return 0;
	Pass pass;
	pass.inputs = inputs;
	pass.outputs = outputs;
	pass.outputCount = outputCount;
	pass.context = context;
	pass.cache = context != nullptr ? context->sceneCache : nullptr;
	pass.progress = context != nullptr ? context->progress : 0;
	pass.layer = &fLayer;
	int64_t previous = -int64_t(kLayerKeyLimit);
	for (;;) {
		int64_t next = kLayerKeyLimit;
		for (int32_t i = 0; i < inputCount; i++) {
			const int64_t key = LayerKey(inputs[i]);
			if (key > previous && key < next)
				next = key;
		}
		if (next >= kLayerKeyLimit)
			break;
		pass.key = int32_t(next);
		fLayer.clear();
		pass.transitioning = false;
		for (int32_t i = 0; i < inputCount; i++) {
			const roFrameRef& input = inputs[i];
			if (LayerKey(input) != next)
				continue;
			fLayer.push_back(i);
			pass.transitioning = pass.transitioning || input.transitionID != 0;
			SetLiveTexture(input, ObjectID(input), InputIndex(input));
		}
		LayerState& state = *state_for(pass.key);
		pass.transitionId = 0;
		for (int32_t side = 0; side < 2 && pass.transitionId == 0; side++) {
			for (size_t i = 0; i < fLayer.size(); i++) {
				if (Side(pass.Input(i)) == side) {
					pass.transitionId = pass.Input(i).transitionID;
					break;
				}
			}
		}
		if (pass.transitionId != state.transitionId && state.morph)
			state.Reset();
		draw_layer(pass, state);
		state.transitionId = pass.transitionId;
		previous = next;
	}
	return 0;
}

int32_t ro3DSceneRenderer::ObjectID(const roFrameRef& input)
{
	return input.eventRecord != nullptr ? input.eventRecord->AsInt32(kRoFieldObjectID, input.sourceID) : input.sourceID;
}

bool ro3DSceneRenderer::keeps_morph(const Pass& pass, const LayerState& state) const
{
	if (state.snapshot.size() != fLayer.size() || state.morphTime > pass.progress * 2 ||
		state.transitionSceneId != (pass.context != nullptr ? pass.context->sceneID : 0))
		return false;
	for (size_t i = 0; i < fLayer.size(); i++) {
		const roFrameRef& input = pass.Input(i);
		const InputMark mark{ InputIndex(input) + 1, Side(input), ObjectID(input), input.sceneID };
		if (!(mark == state.snapshot[i]))
			return false;
	}
	return true;
}

// The layer's entries of one side (0 or 1), or of both (-1: outgoing first).
static void build_entries(const std::vector<int32_t>& layer, const roFrameRef* inputs, int32_t side,
	std::vector<soLayerEntry>* out)
{
	out->clear();
	for (int32_t s = 0; s < 2; s++) {
		if (side >= 0 && s != side)
			continue;
		for (int32_t position : layer) {
			const roFrameRef& input = inputs[position];
			if (ro3DSceneRenderer::Side(input) == s)
				out->push_back(soLayerEntry{ ro3DSceneRenderer::InputIndex(input), ro3DSceneRenderer::ObjectID(input),
					input.eventRecord, s });
		}
	}
}

void ro3DSceneRenderer::draw_layer(Pass& pass, LayerState& state)
{
	const int32_t transitionSceneId = pass.context != nullptr ? pass.context->sceneID : 0;
	if (pass.cache == nullptr)
		return;
	if (pass.transitioning) {
		if (!state.morph) {
			make_morph(pass, state, nullptr);
		} else if (!keeps_morph(pass, state)) {
			if (state.transitionSceneId != 0 && state.transitionSceneId != transitionSceneId)
				state.Reset();
			make_morph(pass, state, std::move(state.morph).release());
		}
	} else if (state.morph) {
		state.Reset();
	}

	build_entries(fLayer, pass.inputs, -1, &fEntries);
	soScene* scene = state.morph.get();
	int32_t cachedId = 0;
	bool cached = false;
	if (scene == nullptr) {
		cachedId = pass.AssetId(pass.SceneId());
		if (pass.cache->GetScene(cachedId, &scene) != 0 || scene == nullptr)
			return;
		cached = true;
	}
	BeginDraw();
	if (pass.outputCount > 1)
		draw_sides(pass, state, scene);
	else
		draw_into(pass, pass.outputs[0].frame, scene, fEntries.data(), int32_t(fEntries.size()), pass.progress * 2);
	EndDraw();
	state.morphTime = pass.progress * 2;
	state.transitionSceneId = transitionSceneId;
	if (cached)
		pass.cache->ReleaseScene(cachedId);
	state.snapshot.clear();
	for (size_t i = 0; i < fLayer.size(); i++) {
		const roFrameRef& input = pass.Input(i);
		state.snapshot.push_back(InputMark{ InputIndex(input) + 1, Side(input), ObjectID(input), input.sceneID });
	}
}

// Each side into its own frame: the outgoing one at time 0, the incoming
// one at time 2. A side whose inputs (frames and their pictures) and
// target are as at its last draw keeps what it drew.
void ro3DSceneRenderer::draw_sides(Pass& pass, LayerState& state, soScene* scene)
{
	const int32_t mode = (pass.Flags() & 2) != 0 ? 2 : 0;
	std::vector<soLayerEntry> entries;
	for (int32_t h = 0; h < 2; h++) {
		roMediaFrame* target = pass.outputs[h].frame;
		std::vector<FrameMark> marks;
		for (int32_t position : fLayer) {
			const roFrameRef& input = pass.inputs[position];
			if (Side(input) != h)
				continue;
			marks.push_back(FrameMark{ input.frame, input.frame != nullptr ? input.frame->ContentSerial() : 0 });
			SetLiveTexture(input, ObjectID(input), InputIndex(input));
		}
		build_entries(fLayer, pass.inputs, h, &entries);
		LayerState::Side& side = state.sides[h];
		if (target == nullptr)
			continue;
		if (!marks.empty() && side.known && marks == side.inputs && side.target == target &&
			side.targetSerial == target->ContentSerial())
			continue;
		soScene* drawn = scene;
		int32_t cachedId = 0;
		bool cached = false;
		if (h == 0 && pass.SceneIdOfSide(0) >= 0) {
			cachedId = pass.AssetId(pass.SceneIdOfSide(0));
			if (pass.cache->GetScene(cachedId, &drawn) != 0 || drawn == nullptr)
				continue;
			cached = true;
		}
		draw_into(pass, target, drawn, entries.data(), int32_t(entries.size()), float(h * 2), mode);
		if (cached)
			pass.cache->ReleaseScene(cachedId);
		side.known = true;
		side.inputs = std::move(marks);
		side.target = target;
		side.targetSerial = target->ContentSerial();
	}
}

// A frame that can be a render target is drawn into through its own
// context; the output view (target marker -1) is drawn into where its
// context is current, without clearing, so that each layer lands on the
// layers drawn before it.
void ro3DSceneRenderer::draw_into(Pass& pass, roMediaFrame* frame, soScene* scene, const soLayerEntry* entries,
	int32_t count, float time, int32_t mode)
{
	if (frame == nullptr)
		return;
	soXIRenderTarget* target = nullptr;
	if (frame->QueryInterface(ksoXIRenderTarget, (void**)&target) != 0)
		target = nullptr;
	xRef<soXIRenderTarget> hold(target);
	if (target != nullptr) {
		if (target->BeginRendering(mode) != 0)
			return;
		DrawScene(scene, entries, count, time, pass.Flags(), pass.key);
		target->EndRendering();
		return;
	}
	DrawScene(scene, entries, count, time, pass.Flags(), pass.key);
}

// With a transition scene, the morph is a copy of it showing copies of
// both sides' scenes (the previous morph in A's place), which the state
// keeps. Without one, the sides are merged into a new scene; continuing
// from a previous morph, A is that morph with the entries it was built
// from.
void ro3DSceneRenderer::make_morph(Pass& pass, LayerState& state, soScene* previousMorph)
{
	std::unique_ptr<soScene> previous(previousMorph);
	std::vector<soLayerEntry> a;
	std::vector<soLayerEntry> b;
	build_entries(fLayer, pass.inputs, 0, &a);
	build_entries(fLayer, pass.inputs, 1, &b);
	const float time = state.morphTime;
	const int32_t idA = pass.AssetId(std::max(pass.SceneIdOfSide(0), 0));
	const int32_t idB = pass.AssetId(std::max(pass.SceneIdOfSide(1), 0));
	roSceneCache* cache = pass.cache;
	const int32_t transitionSceneId = pass.context != nullptr ? pass.context->sceneID : 0;

	if (transitionSceneId != 0) {
		soScene* result = nullptr;
		if (cache->CopyScene(transitionSceneId, &result) != 0 || result == nullptr)
			return;
		std::unique_ptr<soScene> made(result);
		state.sceneIdA = idA;
		state.sceneIdB = idB;
		for (std::unique_ptr<soScene>* kept : { &state.sceneA, &state.sceneB }) {
			if (*kept)
				state.retired.push_back(std::move(*kept));
		}
		if (previous) {
			state.sceneA = std::move(previous);
		} else {
			soScene* copy = nullptr;
			state.sceneA.reset(cache->CopyScene(idA, &copy) == 0 ? copy : nullptr);
		}
		soScene* copyB = nullptr;
		state.sceneB.reset(cache->CopyScene(idB, &copyB) == 0 ? copyB : nullptr);
		made->AddMorph(state.sceneA.get(), a.data(), int32_t(a.size()), time, state.sceneB.get(), b.data(),
			int32_t(b.size()), 0);
		state.morph = std::move(made);
		return;
	}

	std::unique_ptr<soScene> made(cache->NewScene());
	if (!made)
		return;
	soScene* sceneA = previous.get();
	const bool cachedA = sceneA == nullptr && cache->GetScene(idA, &sceneA) == 0;
	soScene* sceneB = nullptr;
	const bool cachedB = cache->GetScene(idB, &sceneB) == 0;
	const std::vector<soLayerEntry> usedA = previous ? state.storedEntries : a;
	made->Morph(sceneA, usedA.data(), int32_t(usedA.size()), time, cachedB ? sceneB : nullptr, b.data(),
		int32_t(b.size()), 0);
	std::vector<soLayerEntry> stored;
	std::vector<std::unique_ptr<zRecord>> records;
	const std::vector<soLayerEntry>* lists[] = { &usedA, &b };
	for (const std::vector<soLayerEntry>* list : lists) {
		for (soLayerEntry entry : *list) {
			if (entry.layer != nullptr) {
				records.push_back(std::make_unique<zRecord>(*entry.layer));
				entry.layer = records.back().get();
			}
			stored.push_back(entry);
		}
	}
	state.storedEntries = std::move(stored);
	state.storedRecords = std::move(records);
	if (cachedA)
		cache->ReleaseScene(idA);
	if (cachedB)
		cache->ReleaseScene(idB);
	state.morph = std::move(made);
}
