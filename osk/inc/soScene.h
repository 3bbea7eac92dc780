#pragma once
#include <cstdint>
#include <vector>

#include "soItemState.h"
#include "soSceneTypes.h"

class soObjectLibrary;
class soSceneObject;
class soTextureSet;
class zRecord;

// One input of a layer as the renderer hands it to a scene (16 bytes).
struct soLayerEntry {
	int32_t inputIndex = 0;
	int32_t objectId = 0;
	zRecord* layer = nullptr;  // borrowed
	int32_t side = 0;          // 0 the outgoing group, 1 the incoming one
};

// The entry that feeds an item: the first with its index and object id,
// else the first with its index; null when none has the index.
const soLayerEntry* soMatchLayerEntry(const soLayerEntry* entries, int32_t count, const soObjectInfo& info);

// One position of a scene's drawing order.
struct soDrawOrderPair {
	float key = 0;
	int32_t index = 0;
};

// What a transition scene keeps of the two scenes it shows.
struct soMorphRecord {
	static constexpr int32_t kMaxEntries = 5;
	class soScene* sceneA = nullptr;  // borrowed; either may be none
	class soScene* sceneB = nullptr;
	soLayerEntry entriesA[kMaxEntries] = {};
	soLayerEntry entriesB[kMaxEntries] = {};
	int32_t countA = 0;
	int32_t countB = 0;
	float timeA = 0;
	float timeB = 0;
};

// A scene: objects, a camera, an ambient light and lights, each with
// seventeen channels evaluated at a scene time. Scenes made for one
// buffer group share its texture set and object library. A scene is used
// by one thread at a time; a loaded scene is only evaluated.
//
// Operations on a missing item answer zerr_failed and, when evaluating,
// give a zero transform with opacity 1.
class soScene {
public:
	soScene(soTextureSet* textureSet, soObjectLibrary* library) : fTextureSet(textureSet), fLibrary(library) {}
	virtual ~soScene();
	soScene(const soScene&) = delete;
	soScene& operator=(const soScene&) = delete;

	virtual void Assign(const soScene& other) = 0;
	virtual const char* ScenePath() const = 0;
	virtual bool IsLoaded() const = 0;
	virtual int32_t AdvanceFlow(const float* step, float* place);
	virtual int32_t RemoveObject(int32_t index) = 0;
	virtual int32_t Load(const char* path, uint32_t kind) = 0;
	virtual int32_t ObjectCount() const = 0;
	virtual bool HasObjects() const { return ObjectCount() > 0; }
	// The first count positions, highest index first.
	virtual void DrawOrder(soDrawOrderPair* order, int32_t count) const = 0;
	virtual soSceneObject* ObjectAt(int32_t index) const = 0;
	virtual int32_t Camera(float time, bool store, soObjectTransform* transform) = 0;
	virtual int32_t Ambient(float time, bool store, float colour[3], float* intensity) = 0;
	virtual int32_t Light(int32_t index, float time, bool store, soObjectTransform* transform,
		soLightParams* params) = 0;
	// With a layer record (and no morph built into the scene) the layer's
	// geometry is merged into the object's channels.
	virtual int32_t Object(int32_t index, float time, bool store, soObjectTransform* transform,
		soObjectInfo* info, const zRecord* layer) = 0;
	virtual int32_t SetChannelEvaluator(int32_t object, soChannelEvaluator evaluator, int32_t channel) = 0;
	virtual bool HasCameraTarget() const = 0;
	virtual float Width() const = 0;
	virtual float Height() const = 0;
	// Position (0, 0, -10), scale 1, opacity 1, rotations and pivot 0;
	// the crops are left as they are.
	virtual void DefaultTransform(soObjectTransform* transform) const;
	virtual int32_t AddObject(soSceneObject* object) = 0;
	virtual int32_t AddLight() = 0;

	// The library's objects (one use each).
	int32_t GetObject(const char* name, soSceneObject** out);
	int32_t AddRef(soSceneObject* object);
	int32_t Release(soSceneObject* object);

	// Builds the merged morph of A at timeA and B at timeB into this new,
	// empty scene: scene time 0 shows A, 2 shows B. Objects fed by one
	// object id move from A's state to B's; an object of A and one of B
	// that show the same input and would both just fade cross-fade (A's
	// picture over B's, weighing 1 - t and t, moving together); the others
	// build out and in by their layers' build rects. 0.
	int32_t Morph(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
		const soLayerEntry* entriesB, int32_t countB, float timeB);
	// Makes this scene a transition scene whose objects 0 and 1 show A and
	// B; bakes both sides' layers into A and B.
	void AddMorph(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
		const soLayerEntry* entriesB, int32_t countB, float timeB);
	bool HasMorphs() const { return !fMorphs.empty(); }
	int32_t MorphRecordCount() const { return int32_t(fMorphs.size()); }
	const soMorphRecord* MorphRecord(int32_t n) const;
	int32_t MorphCount() const { return fMorphCount; }

	soTextureSet* TextureSet() const { return fTextureSet; }
	soObjectLibrary* Library() const { return fLibrary; }

private:
	void morph_matched(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
		const soLayerEntry* entriesB, int32_t countB, float timeB, std::vector<bool>& usedA, std::vector<bool>& usedB);
	void morph_crossfades(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
		const soLayerEntry* entriesB, int32_t countB, float timeB, std::vector<bool>& usedA, std::vector<bool>& usedB);
	void build(int32_t index, bool in, const soObjectTransform& rest, const zRecord* layer, const soObjectInfo& info);

	soTextureSet* fTextureSet;  // borrowed
	soObjectLibrary* fLibrary;  // borrowed
	int32_t fMorphCount = 0;
	std::vector<soMorphRecord> fMorphs;
};
