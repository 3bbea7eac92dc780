#pragma once
#include <cstdint>

#include "roRendererCache.h"

class bAssetManager;

// A content model's renderer cache over an asset manager: what it does
// not hold yet it gets from the manager (an acquired instance of the
// master renderer) and keeps, active. Its own lock is never held while it
// asks the manager, so the cache locks stay innermost.
class bAssetRendererCache : public roRendererCache {
public:
	// With create, Find fetches missing sources from the manager.
	bAssetRendererCache(bAssetManager* manager, bool create) : fManager(manager), fCreate(create) {}

	using roRendererCache::Find;
	bool Find(int32_t sourceID, roRenderer** outRenderer, int64_t usedMicros) override;
	// The renderer of the asset's first source whose format type is
	// mediaType (0: the first source; a source whose format cannot be read
	// is taken), fetched from the manager when missing. 0, or -1.
	int32_t FindForMediaType(int32_t assetID, roRenderer** outRenderer, uint32_t mediaType) override;

private:
	bAssetManager* const fManager;
	const bool fCreate;
};
