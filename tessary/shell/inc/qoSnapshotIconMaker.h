#pragma once
#include <cstdint>
#include <mutex>

#include "bShotAccessors.h"
#include "qoAssetIconMaker.h"

class roTheaterSnapshot;

// The icon maker that renders: it builds a small scene in the icon model
// that shows the asset as a shot would (a title as its graphic without
// texts, enlarged at its default position a few seconds in, a 3D scene
// with the sample pictures on its inputs, a transition at its icon moment
// between two sample shots, a shot as itself) and has the theater
// snapshot render it into the 180 x 120 picture. Its sample
// shot (shots A and B and a one-second transition between them) lives in
// the icon model's theater for the maker's life. Renders come from the
// worker thread and from a caller that asks without quick, at once: one
// sample shot serves them all, so each render builds its scene and has
// it rendered under fSampleLock, and the next waits. The model is changed
// under its theater's write lock, taken inside fSampleLock.
class qoSnapshotIconMaker : public qoAssetIconMaker {
public:
	// Nothing is owned; the snapshot is 180 x 120.
	qoSnapshotIconMaker(bAssetManager* assets, bShotModel* iconModel, roTheaterSnapshot* snapshot,
		qoPictureCache* cache, qoPictureRef* audio, qoPictureRef* noIcon);
	~qoSnapshotIconMaker() override;

	int32_t SampleShotId() const { return fSampleID; }
	int32_t TransitionId() const { return fTransitionID; }
	int32_t ShotAId() const { return fShotA.GetRecordID(); }
	int32_t ShotBId() const { return fShotB.GetRecordID(); }

protected:
	int32_t render(int32_t assetID, const zRecord& asset, clPicture* picture) override;

private:
	// Each builds the scene for one kind of asset: the kind, or an error.
	int32_t build_scene(int32_t assetID, const zRecord& asset, int32_t* outSceneID, int64_t* outTime);
	int32_t build_3d_scene(int32_t assetID, const zRecord& asset);
	int32_t build_transition(int32_t assetID, const zRecord& asset, int64_t* outTime);
	int32_t build_sample_side(bShotAccessor* shot, const char* privateID, int32_t sample, int32_t quad);
	int32_t build_title(int32_t assetID, int64_t* outTime);
	int32_t build_shot(const zRecord& asset, int32_t* outSceneID);
	int32_t build_plain(int32_t assetID);
	int32_t quad_asset();

	std::mutex fSampleLock;  // one render at a time in the sample shot
	roTheaterSnapshot* fSnapshot;
	int32_t fSampleID = 0;
	int32_t fTransitionID = 0;
	bShotAccessor fShotA;
	bShotAccessor fShotB;
};
