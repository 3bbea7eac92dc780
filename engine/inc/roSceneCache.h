#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "roClock.h"
#include "zCriticalRW.h"

class soScene;
struct soObjectTransform;

// The loaded scenes of one document, keyed by asset id, with use counts.
// A missing scene is loaded through LoadScene (the document's scene asset
// source overrides it and its two companions). Once the cache holds the
// reuse threshold of entries, a new scene takes the place of the first
// entry nobody uses and nobody used in the last ten seconds.
//
// Every look-up runs under the cache's lock, taken for writing (each
// changes use counts and times), and holds it only for the list: a scene
// file is read outside it, so tickers whose scenes are cached go on while
// a large scene loads. Scenes load one at a time: a second thread that
// wants a scene being loaded waits for that load and shares its scene.
// LoadScene and NewScene run outside the cache's lock; a cached scene is
// only read (copies and look-ups read it outside the lock, holding a use).
// Lock order: the theater, then the loading lock, then the cache, then the
// asset table.
class roSceneCache {
public:
	static constexpr int32_t kErrNoScene = -2076;
	static constexpr int32_t kErrNoObject = -2077;
	static constexpr int32_t kErrNotCached = -2078;
	static constexpr int64_t kIdleMicros = 10000000;

	// clock: the time of each use (zTime::MicroNow when null).
	explicit roSceneCache(int32_t reuseThreshold, roMicroClock clock = nullptr);
	virtual ~roSceneCache();
	roSceneCache(const roSceneCache&) = delete;
	roSceneCache& operator=(const roSceneCache&) = delete;

	// The scene of the id with one use more, or LoadScene's error and no
	// scene. The scene stays the cache's; pair with ReleaseScene.
	int32_t GetScene(int32_t assetId, soScene** out);
	// One use less: 0, kErrNotCached for an id without entry.
	int32_t ReleaseScene(int32_t assetId);
	// A copy of the id's scene for the caller to own and delete; out is
	// left alone when the scene cannot be had.
	int32_t CopyScene(int32_t assetId, soScene** out);
	// Where the first object fed by the input index sits at time 0, in
	// scene-file units: 0, GetScene's error, kErrNoScene, kErrNoObject.
	int32_t FindObject(int32_t assetId, int32_t inputIndex, soObjectTransform* out);

	virtual int32_t QuadAssetID() { return 0; }
	// A new empty scene owned by the caller, or null.
	virtual soScene* NewScene() { return nullptr; }

	int32_t EntryCount();
	// The use count of the id's entry, -1 without one.
	int32_t UseCount(int32_t assetId);

protected:
	// A new scene for the id, owned by the caller: zerr_not_implemented.
	virtual int32_t LoadScene(int32_t assetId, soScene** out);

private:
	struct Entry {
		int32_t assetId = 0;
		std::unique_ptr<soScene> scene;
		int32_t useCount = 0;
		int64_t lastUse = 0;
	};

	// The cached scene with one use more; false when the id has none.
	bool take_cached(int32_t assetId, soScene** out);
	// Loads the scene under fLoadLock and adds it with one use.
	int32_t load_scene(int32_t assetId, soScene** out);
	Entry* find_locked(int32_t assetId);
	Entry* add_entry_locked(int32_t assetId, soScene* scene);
	int64_t now() const;

	const int32_t fReuseThreshold;
	const roMicroClock fClock;
	std::mutex fLoadLock;  // held for one scene's load, taken before fLock
	zCriticalRW fLock;
	std::vector<std::unique_ptr<Entry>> fEntries;  // guarded by fLock
};
