#pragma once
#include <atomic>
#include <cstdint>

#include "roSceneCache.h"
#include "xRef.h"

class bAssetManager;
class roBufferGroup;

// A document's scenes: the scene cache over the document's scene assets,
// loading each asset's scene file ('rpth') with the scene library the
// OpenGL buffer group offers ("roXIOskAssets").
class bSceneAssetSource : public roSceneCache {
public:
	static constexpr int32_t kReuseThreshold = 30;

	// The asset manager is not owned and outlives the source; the buffer
	// group is held for the source's lifetime.
	bSceneAssetSource(bAssetManager* assets, roBufferGroup* bufferGroup);
	~bSceneAssetSource() override;

	// The asset whose unique id is "one_quad": found once, then remembered
	// even when the asset goes (a look-up that finds none is repeated).
	int32_t QuadAssetID() override;
	// A new empty scene over the group's texture set and object library;
	// null when the group does not answer or lacks either.
	soScene* NewScene() override;

protected:
	// -1 when the group has no object library, the asset has no 'rpth' or
	// no scene can be made; GetAsset's or the scene file's error.
	int32_t LoadScene(int32_t assetId, soScene** out) override;

private:
	bAssetManager* fAssets;
	xRef<roBufferGroup> fBufferGroup;
	std::atomic<int32_t> fQuadAssetID{0};
};
