#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "soScene.h"
#include "zErrors.h"

// The scene read from a LightWave scene file: keyword lines with channel
// envelopes. Object files are never read: every object is the library's
// full-frame quad, and the file gives where the objects are, how they
// move and which input each one shows. Scene files come from documents
// and asset folders, so the reader trusts nothing in them: tokens are
// bounded, long lines end the read, unknown lines are skipped.
class soLightWaveScene : public soScene {
public:
	static constexpr size_t kMaxPath = 2048;       // a path this long or longer is refused
	static constexpr size_t kMaxLine = 1022;       // a longer line ends the read
	static constexpr size_t kMaxFileBytes = 16 << 20;
	// A size beyond the limits, as for a file beyond kMaxFileBytes.
	static constexpr int32_t kErrTooManyKeys = zerr_no_memory;

	soLightWaveScene(soTextureSet* textureSet, soObjectLibrary* library);
	// Gives every object's library use back.
	~soLightWaveScene() override;

	void Assign(const soScene& other) override;
	const char* ScenePath() const override { return fPath.c_str(); }
	bool IsLoaded() const override { return fLoaded; }
	int32_t AdvanceFlow(const float* step, float* place) override;
	int32_t RemoveObject(int32_t index) override;
	// 0 when the file was read, whatever its lines said; zerr_failed for a
	// path of 2,048 bytes or more or a file that cannot be read;
	// zerr_no_memory for a file beyond kMaxFileBytes, and kErrTooManyKeys
	// for an envelope beyond soEnvelope::kMaxKeys keys (the reading stops
	// there; the scene is to be thrown away).
	int32_t Load(const char* path, uint32_t kind) override;
	// The same reading from text in memory (a path only names the scene).
	int32_t LoadText(const char* text, size_t length, const char* path, uint32_t kind);
	int32_t ObjectCount() const override { return int32_t(fObjects.size()); }
	void DrawOrder(soDrawOrderPair* order, int32_t count) const override;
	soSceneObject* ObjectAt(int32_t index) const override;
	int32_t Camera(float time, bool store, soObjectTransform* transform) override;
	int32_t Ambient(float time, bool store, float colour[3], float* intensity) override;
	int32_t Light(int32_t index, float time, bool store, soObjectTransform* transform,
		soLightParams* params) override;
	int32_t Object(int32_t index, float time, bool store, soObjectTransform* transform, soObjectInfo* info,
		const zRecord* layer) override;
	int32_t SetChannelEvaluator(int32_t object, soChannelEvaluator evaluator, int32_t channel) override;
	bool HasCameraTarget() const override { return fCameraTarget >= 0; }
	float Width() const override;
	float Height() const override;
	int32_t AddObject(soSceneObject* object) override;
	int32_t AddLight() override;

	int32_t LightCount() const { return int32_t(fLights.size()); }
	int32_t ChannelCount() const { return fChannelCount; }
	// Read-only views for tests and tools.
	const soItemState& CameraState() const { return fCamera; }
	const soItemState* ObjectState(int32_t index) const;

private:
	int32_t handle_line(const char* line, uint32_t kind);
	void settle_envelopes();
	void load_object(const char* objectPath, uint32_t kind);
	void clear_objects();
	void add_default_light();

	std::string fPath;
	bool fLoaded = false;
	std::vector<soSceneObject*> fObjects;  // one library use each
	std::vector<std::unique_ptr<soItemState>> fObjectStates;  // parallel to fObjects
	std::vector<std::unique_ptr<soItemState>> fLights;
	soItemState fAmbient;
	soItemState fCamera;
	soItemState* fCurrent = nullptr;  // the item the lines act on, or none
	int32_t fChannelCount = 0;
	int32_t fChannel = 0;
	int32_t fCameraTarget = -1;
};

// A new empty scene for the library's objects.
soScene* soLightWaveScene_New(soTextureSet* textureSet, soObjectLibrary* library);

// Merges a layer's geometry fields into an object's channels.
void soMergeLayer(const zRecord& layer, soObjectTransform* transform);
