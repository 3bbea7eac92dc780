/*
 * Makes the renderers behind the assets' sources and lets callers reach them. A source record's id
 * leads to its master renderer in fCache: GetSourceRenderer and CreateSourceRenderer hand out what
 * Acquire returns, while the describing and querying calls use the master in place under the lock.
 * Lazy assets get their renderers on first request. That path looks in the cache under a read
 * lock, drops the lock while the molds work, then locks and looks again, so only ids and copies
 * are carried across the gap.
 */
#include "bAssetManager.h"

#include "bKeys.h"
#include "bTableLocks.h"
#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMoldRegistry.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

uint32_t format_type(roRenderer* renderer)
{
	zRecord format;
	renderer->GetFormat(&format, 0);
	return format.AsUInt32(kMoType, 0);
}

}  // namespace

int32_t bAssetManager::make_renderers(const zRecord& description, zRecord* errors, zRecord* details,
	bRendererList* out)
{
	xRef<roBufferGroup> group;
	{
		// Callers must not hold the table lock, which is kept just long enough to retain the
		// buffer group; our own reference then keeps the group alive while the molds work.
		bReadLock lock(this);
		group = xRef<roBufferGroup>::Retain(fBufferGroup);
	}
	zRecord source(description);
	zList<roRenderer*> made;
	const int32_t err = fMolds != nullptr
		? fMolds->CreateRenderer(&source, &made, group.Get(), nullptr, errors, details)
		: zerr_failed;
	// The list is emptied even when err is set, so each renderer gets an owner. The caller can
	// therefore receive renderers along with an error, and add_asset clears them in that case.
	while (!made.IsEmpty()) {
		roRenderer* renderer = made.RemoveEntry(made.First());
		if (renderer != nullptr)
			out->emplace_back(renderer);
	}
	return err;
}

// The source's master renderer, acquired for the caller; false when the
// cache has none. The caller holds the table lock, which keeps the entry.
bool bAssetManager::acquire_cached_locked(int32_t sourceID, roRenderer** outRenderer)
{
	roRenderer* master = nullptr;
	if (sourceID == 0 || !fCache->Find(sourceID, &master))
		return false;
	*outRenderer = master->Acquire();
	// True says only that the cache has an entry. Acquire may still have given null, which is why
	// the callers test the pointer as well.
	return true;
}

// The molds work without the table lock; the renderers are filed under
// the lock again, provided the asset still has as many sources. A
// renderer another thread filed first stays, and ours is released.
int32_t bAssetManager::create_lazy_renderers(int32_t assetID)
{
	zRecord asset;
	{
		bReadLock lock(this);
		const zRecord* record = asset_locked(assetID);
		// Only assets added with lazy tracks can have renderers made here; for others the call
		// fails before any mold is asked.
		if (record == nullptr || record->AsInt32(kKeyLazyTracks, 0) == 0)
			return zerr_failed;
		asset.Copy(*record, false, false);
	}
	bRendererList renderers;
	const int32_t err = make_renderers(asset, nullptr, nullptr, &renderers);
	if (err != 0)
		return err;
	bReadLock lock(this);
	const zRecord* record = asset_locked(assetID);
	// If an asset has three placeholders and the molds made two renderers, none is filed, as the
	// pairing would be uncertain. The result is still 0, and callers notice the gap when they look
	// in the cache again.
	if (record == nullptr || size_t(record->ChildCount()) != renderers.size())
		return err;
	size_t index = 0;
	// Renderers and children are paired by position. The read lock is enough because no record
	// changes here, only the cache.
	for (const zRecord* source : record->Children()) {
		roRenderer* renderer = renderers[index++].Get();
		renderer->AddRef();  // for the cache, which takes it
		fCache->Add(renderer, source->RecordID(), assetID, false);
	}
	return err;
}

int32_t bAssetManager::GetSourceRenderer(int32_t sourceID, roRenderer** outRenderer)
{
	if (outRenderer == nullptr)
		return zerr_bad_argument;
	*outRenderer = nullptr;
	int32_t assetID = 0;
	{
		bReadLock lock(this);
		if (acquire_cached_locked(sourceID, outRenderer))
			return *outRenderer != nullptr ? 0 : zerr_failed;
		const zRecord* source = GetRecord(sourceID);
		if (source == nullptr || source->Parent() == nullptr)
			return zerr_failed;
		// Only the asset's id outlives this block: the lock must be dropped before the molds run,
		// and the record may be gone afterwards. One request makes the renderers of all the
		// asset's sources.
		assetID = source->Parent()->RecordID();
	}
	if (create_lazy_renderers(assetID) != 0)
		return zerr_failed;
	bReadLock lock(this);
	acquire_cached_locked(sourceID, outRenderer);
	return *outRenderer != nullptr ? 0 : zerr_failed;
}

int32_t bAssetManager::CreateSourceRenderer(int32_t assetID, roRenderer** outRenderer, int32_t index,
	bool substitute)
{
	if (outRenderer == nullptr)
		return zerr_bad_argument;
	*outRenderer = nullptr;
	int32_t sourceID = 0;
	int32_t missingID = 0;
	{
		bReadLock lock(this);
		const zRecord* asset = asset_locked(assetID);
		if (asset == nullptr)
			return zerr_failed;
		// An index outside the asset's children leaves sourceID at 0, which acquire_cached_locked
		// refuses.
		const zRecord* source = index >= 0 ? asset->Child(uint32_t(index)) : nullptr;
		sourceID = source != nullptr ? source->RecordID() : 0;
		if (substitute && fMissingMediaID != 0 && asset->AsBool(kKeyUnavailable, false))
			missingID = fMissingMediaID;
		roRenderer* master = nullptr;
		const bool cached = sourceID != 0 && fCache->Find(sourceID, &master);
		// Sound has no picture to stand in for it: an unavailable audio
		// source keeps its own renderer.
		if (cached && missingID != 0 && format_type(master) == kMoTypeAudio)
			missingID = 0;
		if (missingID == 0 && cached) {
			*outRenderer = master->Acquire();
			return *outRenderer != nullptr ? 0 : zerr_failed;
		}
	}
	if (missingID != 0) {
		const int32_t missingSource = SourceAt(missingID, 0);
		return GetSourceRenderer(missingSource, outRenderer);
	}
	if (create_lazy_renderers(assetID) != 0)
		return zerr_failed;
	bReadLock lock(this);
	acquire_cached_locked(sourceID, outRenderer);
	return *outRenderer != nullptr ? 0 : zerr_failed;
}

bool bAssetManager::IsMissingMediaRenderer(roRenderer* renderer)
{
	if (renderer == nullptr)
		return false;
	bReadLock lock(this);
	const zRecord* missing = asset_locked(fMissingMediaID);
	const zRecord* source = missing != nullptr ? missing->Child(0) : nullptr;
	roRenderer* master = nullptr;
	return source != nullptr && fCache->Find(source->RecordID(), &master) && master == renderer;
}

int32_t bAssetManager::GetSourceFormat(int32_t sourceID, zRecord* format)
{
	if (format == nullptr)
		return zerr_bad_argument;
	bReadLock lock(this);
	roRenderer* master = nullptr;
	// No renderer is made for this question, so a lazy source fails here until something has
	// requested it.
	if (sourceID == 0 || !fCache->Find(sourceID, &master))
		return zerr_failed;
	return master->GetFormat(format, 0);
}

std::vector<bAssetManager::SourceType> bAssetManager::SourceTypes(int32_t assetID)
{
	std::vector<SourceType> types;
	bReadLock lock(this);
	const zRecord* asset = asset_locked(assetID);
	if (asset == nullptr)
		return types;
	for (const zRecord* source : asset->Children()) {
		SourceType entry;
		entry.sourceID = source->RecordID();
		roRenderer* master = nullptr;
		zRecord format;
		// A source without a cached renderer or a readable format still gets its entry, so
		// positions match the track indexes. With sources 11 and 12 and only 12 cached, two
		// entries come back and just the second is marked known.
		if (fCache->Find(entry.sourceID, &master) && master->GetFormat(&format, 0) == 0) {
			entry.known = true;
			entry.type = format.AsUInt32(kMoType, 0);
		}
		types.push_back(entry);
	}
	return types;
}

int32_t bAssetManager::SetSourceDescription(int32_t assetID, const zRecord& record, int32_t* outStamp,
	int32_t index)
{
	LockWrite();
	zRecord* asset = asset_locked(assetID);
	if (asset == nullptr) {
		UnlockWrite();
		return zerr_failed;
	}
	const zRecord* source = index >= 0 ? asset->Child(uint32_t(index)) : nullptr;
	roRenderer* master = nullptr;
	int32_t result = zerr_failed;
	if (source != nullptr && fCache->Find(source->RecordID(), &master)) {
		zRecord description(record);
		master->SetDescription(&description);
		result = 0;
	}
	// The stamp rises even when no renderer took the description; an asset without one starts at
	// 1.
	const int32_t stamp = asset->AsInt32(kKeyTimestamp, 0) + 1;
	asset->SetInt32(kKeyTimestamp, stamp);
	if (outStamp != nullptr)
		*outStamp = stamp;
	// Only variables the asset lacks are added. If it has the name "A" and the record brings the
	// name "B" and a new value, the name stays "A" and the new value is added.
	const int32_t count = record.VariableCount();
	for (int32_t i = 0; i < count; i++) {
		const zVarID id = record.VariableID(i);
		if (id != kKeyRecordIndex && !asset->ExistsID(id))
			asset->VariablePutOne(record, id);
	}
	UnlockWrite();
	return result;
}

int32_t bAssetManager::DescribeAssetSource(int32_t assetID, zRecord* record, int32_t flags, int32_t index)
{
	if (record == nullptr)
		return zerr_bad_argument;
	bReadLock lock(this);
	const zRecord* asset = asset_locked(assetID);
	const zRecord* source = asset != nullptr && index >= 0 ? asset->Child(uint32_t(index)) : nullptr;
	roRenderer* master = nullptr;
	if (source == nullptr || !fCache->Find(source->RecordID(), &master))
		return zerr_failed;
	return master->Describe(record, flags);
}

int32_t bAssetManager::DescribeAssetSources(int32_t assetID, zRecord* record)
{
	if (record == nullptr)
		return zerr_bad_argument;
	bReadLock lock(this);
	const zRecord* asset = asset_locked(assetID);
	if (asset == nullptr)
		return zerr_failed;
	bool described = false;
	for (const zRecord* source : asset->Children()) {
		roRenderer* master = nullptr;
		// The first source without a renderer ends the walk, and later ones are not asked. One
		// successful Describe before that is enough for success.
		if (!fCache->Find(source->RecordID(), &master))
			break;
		if (master->Describe(record, 0) >= 0)
			described = true;
	}
	return described ? 0 : zerr_failed;
}

int32_t bAssetManager::QueryAssetInterface(int32_t assetID, int32_t index, const char* name, void** out)
{
	if (out != nullptr)
		*out = nullptr;
	bReadLock lock(this);
	const zRecord* asset = asset_locked(assetID);
	const zRecord* source = asset != nullptr && index >= 0 ? asset->Child(uint32_t(index)) : nullptr;
	roRenderer* master = nullptr;
	if (source == nullptr || !fCache->Find(source->RecordID(), &master))
		return zerr_failed;
	// An interface obtained here comes with a reference that the caller has to release.
	return master->QueryInterface(name, out);
}

void bAssetManager::CollectRendererErrors(zRecord* record)
{
	xRef<roBufferGroup> group;
	{
		bReadLock lock(this);
		group = xRef<roBufferGroup>::Retain(fBufferGroup);
	}
	// The cache is called after the table lock is dropped, with the group held by our own
	// reference. Without a group nothing happens and the record stays as it was.
	if (group)
		fCache->AttachBufferGroup(group.Get(), record);
}
