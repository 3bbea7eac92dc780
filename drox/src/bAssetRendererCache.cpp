/*
 * Hands out renderers by source or by asset, asking the asset manager for one on a miss. A new
 * renderer is filed in the base cache and then looked up again, so the caller gets whichever one
 * the cache kept.
 */
#include "bAssetRendererCache.h"

#include "bAssetManager.h"
#include "moMediaKeys.h"
#include "roRenderer.h"
#include "zErrors.h"
#include "zRecord.h"

bool bAssetRendererCache::Find(int32_t sourceID, roRenderer** outRenderer, int64_t usedMicros)
{
	if (roRendererCache::Find(sourceID, outRenderer, usedMicros))
		return true;
	if (!fCreate)
		return false;
	roRenderer* renderer = nullptr;
	if (fManager->GetSourceRenderer(sourceID, &renderer) != 0)
		return false;
	// Takes the reference; when another thread filed one first, that one
	// stays and this is released.
	Add(renderer, sourceID, 0, true);
	return roRendererCache::Find(sourceID, outRenderer, usedMicros);
}

int32_t bAssetRendererCache::FindForMediaType(int32_t assetID, roRenderer** outRenderer, uint32_t mediaType)
{
	if (outRenderer == nullptr)
		return zerr_bad_argument;
	*outRenderer = nullptr;
	const int32_t count = fManager->SourceCount(assetID);
	// The first source that fits decides: if its renderer can't be had, the search fails at once.
	// A media type of 0 fits any source, and a source whose format can't be read is tried as well.
	for (int32_t i = 0; i < count; i++) {
		const int32_t sourceID = fManager->SourceAt(assetID, i);
		if (mediaType != 0) {
			zRecord format;
			if (fManager->GetSourceFormat(sourceID, &format) == 0 && format.AsUInt32(kMoType, 0) != mediaType)
				continue;
		}
		if (roRendererCache::Find(sourceID, outRenderer))
			return 0;
		roRenderer* renderer = nullptr;
		if (fManager->GetSourceRenderer(sourceID, &renderer) != 0)
			return zerr_failed;
		Add(renderer, sourceID, assetID, true);
		return roRendererCache::Find(sourceID, outRenderer) ? 0 : zerr_failed;
	}
	return zerr_failed;
}
