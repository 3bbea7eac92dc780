/*
 * Keeps the assets as records of one table: ordinary assets lie below an assets root, private ones
 * directly under the table's root. Reads and changes of a single asset mostly go through
 * read_asset and change_asset, which take the lock, find the record and run a small callback on
 * it. Renderers live in a cache beside the table, and their reports come back through an observer
 * on the main handler. That observer is registered in the constructor and must be removed before
 * anything else is torn down.
 */
#include "bAssetManager.h"

#include "bAssetDataFlow.h"
#include "bAssetIdList.h"
#include "bKeys.h"
#include "bTableLocks.h"
#include "roBufferGroup.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "zErrors.h"
#include "zObserverHandler.h"
#include "zRecord.h"

bAssetManager::bAssetManager(roMoldRegistry* molds, zObserverHandler* mainHandler)
	: zTable("asset manager", 0), fMolds(molds), fMainHandler(mainHandler),
	  fFlowObserver(std::make_unique<bFlowObserver>(this)), fCache(std::make_unique<roRendererCache>())
{
	// Without a main handler the manager still works, but its flow observer is registered nowhere
	// and receives no reports.
	if (fMainHandler != nullptr)
		fMainHandler->AddObserver(fFlowObserver.get());
	bWriteLock lock(this);
	// Lookups use this record without a null test, so it must exist before the first call and stay
	// for the table's life.
	fAssetsRootID = Root()->AddChild(new zRecord, zRecord::kAppend);
}

bAssetManager::~bAssetManager()
{
	// First, so that no delivery runs into a half-destroyed manager; the
	// reports still queued or posted later are dropped.
	if (fMainHandler != nullptr)
		fMainHandler->RemoveObserver(fFlowObserver->ObserverID());
	{
		bWriteLock lock(this);
		for (const roRendererCache::Listed& entry : fCache->List()) {
			roXIDataFlowNotification* flow = nullptr;
			if (entry.renderer->QueryInterface(kroXIDataFlowNotification, reinterpret_cast<void**>(&flow)) == 0) {
				// RemoveListener hands back the listener registered under this owner id, and
				// deleting it here ends its life. This comes before StopAll, so stopping the
				// renderers can't call a listener that belongs to this manager.
				delete flow->RemoveListener(entry.ownerID);
				flow->Release();
			}
		}
		fCache->StopAll();
		fCache->Clear();
	}
	if (fBufferGroup != nullptr)
		fBufferGroup->Release();
}

void bAssetManager::SetBufferGroup(roBufferGroup* group)
{
	// Taken before the old group is released: if the same group is set again, its count can't fall
	// to zero in between.
	if (group != nullptr)
		group->AddRef();
	bWriteLock lock(this);
	if (fBufferGroup != nullptr)
		fBufferGroup->Release();
	fBufferGroup = group;
}

void bAssetManager::AddSceneFolders(const char* folder1, const char* folder2, const char* folder3)
{
	bWriteLock lock(this);
	for (const char* folder : { folder1, folder2, folder3 })
		if (folder != nullptr)
			fSceneFolders.emplace_back(folder);
}

int32_t bAssetManager::SetSamplePictures(const std::vector<zString>& paths)
{
	int32_t result = 0;
	// Failed paths leave no gap: if the second of three fails, picture 0 is the first path,
	// picture 1 the third, and the result is zerr_failed. A further call appends to the pictures
	// already there.
	for (const zString& path : paths) {
		int32_t id = 0;
		if (add_hidden_file(path.String(), &id, 0) != 0) {
			result = zerr_failed;
			continue;
		}
		bWriteLock lock(this);
		fSamplePictures.push_back(id);
	}
	return result;
}

int32_t bAssetManager::SamplePicture(int32_t n)
{
	bReadLock lock(this);
	// An index out of range, negative ones included, gives 0, which is no asset.
	return n >= 0 && size_t(n) < fSamplePictures.size() ? fSamplePictures[size_t(n)] : 0;
}

int32_t bAssetManager::SetMissingMediaFile(const char* path)
{
	int32_t id = 0;
	// On failure the earlier missing-media asset stays in place.
	if (int32_t err = add_hidden_file(path, &id, 0); err != 0)
		return err;
	bWriteLock lock(this);
	fMissingMediaID = id;
	return 0;
}

int32_t bAssetManager::MissingMediaAsset()
{
	bReadLock lock(this);
	return fMissingMediaID;
}

// The table's root and the assets root are records too, but not assets, so their ids are refused
// like 0. The caller holds the lock, and the pointer may be used only while it does.
zRecord* bAssetManager::asset_locked(int32_t assetID) const
{
	if (assetID == 0 || assetID == fAssetsRootID || assetID == RootID())
		return nullptr;
	return GetRecord(assetID);
}

int32_t bAssetManager::read_asset(int32_t assetID, const std::function<void(const zRecord& asset)>& read)
{
	bReadLock lock(this);
	const zRecord* asset = asset_locked(assetID);
	if (asset == nullptr)
		return zerr_failed;
	// The callback runs with the read lock held and must copy out what it needs; the reference is
	// not for keeping.
	read(*asset);
	return 0;
}

int32_t bAssetManager::change_asset(int32_t assetID, const std::function<void(zRecord& asset)>& change)
{
	bWriteLock lock(this);
	zRecord* asset = asset_locked(assetID);
	if (asset == nullptr)
		return zerr_failed;
	// The callback runs under the write lock, so it should be short. It is not called when the
	// asset is missing.
	change(*asset);
	return 0;
}

int32_t bAssetManager::SetAssetName(int32_t assetID, const char* name)
{
	return change_asset(assetID, [name](zRecord& asset) { asset.SetCString(kKeyName, name); });
}

// Merges the record's variables into the asset: those the record has are written over, those it
// lacks stay, and children are not touched.
int32_t bAssetManager::UpdateAsset(int32_t assetID, const zRecord& record)
{
	return change_asset(assetID, [this, &record](zRecord& asset) {
		// Holds notifications back while the variables go in one by one, so observers aren't told
		// of a half-updated asset.
		asset.SuspendNotifications();
		const int32_t count = record.VariableCount();
		// The record index belongs to the asset's own place in the table, so the one in the
		// incoming record is not taken over.
		for (int32_t i = 0; i < count; i++)
			if (const zVarID id = record.VariableID(i); id != kKeyRecordIndex)
				asset.VariablePutOne(record, id);
		asset.ResumeNotifications();
		// Only direct children of the assets root are matched against the id lists again; private
		// assets and records further down are left out.
		if (asset.Parent() != nullptr && asset.Parent()->RecordID() == fAssetsRootID)
			lists_update_asset_locked(asset);
	});
}

int32_t bAssetManager::SetShotId(int32_t assetID, int32_t shotID)
{
	return change_asset(assetID, [shotID](zRecord& asset) { asset.SetInt32(kKeyShotID, shotID); });
}

int32_t bAssetManager::SetShotIdByUniqueId(const char* uniqueID, int32_t shotID)
{
	if (uniqueID == nullptr)
		return zerr_failed;
	bWriteLock lock(this);
	// Searches at any depth below the assets root, so a private asset with this unique id is not
	// found.
	zRecord* asset = GetRecord(fAssetsRootID)->FindChildByStrVariable(kKeyUniqueID, uniqueID, false,
		uint32_t(-1), zRecord::kMatchEqual);
	if (asset == nullptr)
		return zerr_failed;
	asset->SetInt32(kKeyShotID, shotID);
	return 0;
}

int32_t bAssetManager::TouchIconState(int32_t assetID)
{
	return change_asset(assetID, [](zRecord& asset) { asset.TouchVariable(kKeyIconState, true); });
}

int32_t bAssetManager::SetDataFlowBits(int32_t assetID, int32_t mask, int32_t bits)
{
	return change_asset(assetID, [mask, bits](zRecord& asset) {
		const int32_t old = asset.AsInt32(kKeyDataFlowState, 0);
		// Replaces the bits under the mask and keeps the rest: old state 5, mask 3 and bits 2 give
		// 2 | 4 = 6. Bits outside the mask are ignored, so sources reporting different bits don't
		// wipe out each other's.
		asset.SetInt32(kKeyDataFlowState, (bits & mask) | (old & ~mask));
	});
}

int32_t bAssetManager::SetDeviceAspectRatio(int32_t assetID, float ratio)
{
	return change_asset(assetID, [ratio](zRecord& asset) { asset.SetFloat(kKeyDeviceAspectRatio, ratio); });
}

int32_t bAssetManager::FindByUniqueId(const char* text)
{
	return find_by_text(kKeyUniqueID, text, false);
}

int32_t bAssetManager::FindByUrl(const char* text)
{
	return find_by_text(kKeyUrl, text, false);
}

int32_t bAssetManager::FindByName(const char* text)
{
	return find_by_text(kKeyName, text, false);
}

int32_t bAssetManager::FindPrivateByUniqueId(const char* text)
{
	return find_by_text(kKeyUniqueID, text, true);
}

// Private assets are the root's own children; the others lie anywhere
// below the assets root.
int32_t bAssetManager::find_by_text(zVarID key, const char* text, bool privateAssets)
{
	if (text == nullptr)
		return 0;
	bReadLock lock(this);
	zRecord* root = privateAssets ? Root() : GetRecord(fAssetsRootID);
	// The assets root is itself a child of the table's root, so a deeper private search would run
	// on into the ordinary assets. With depth 1 it stops at the private ones.
	const uint32_t depth = privateAssets ? 1 : uint32_t(-1);
	const zRecord* found = root->FindChildByStrVariable(key, text, false, depth, zRecord::kMatchEqual);
	return found != nullptr ? found->RecordID() : 0;
}

// Looks only at direct children of the assets root. The output is 0 after a failed search,
// whatever it held before.
int32_t bAssetManager::FindByShotId(int32_t shotID, int32_t* outAssetID)
{
	if (outAssetID == nullptr)
		return zerr_bad_argument;
	*outAssetID = 0;
	bReadLock lock(this);
	const zRecord* found = GetRecord(fAssetsRootID)->FindChildByInt32Variable(kKeyShotID, shotID, false, 1);
	if (found == nullptr)
		return zerr_failed;
	*outAssetID = found->RecordID();
	return 0;
}

int32_t bAssetManager::GetAsset(int32_t assetID, zRecord* record)
{
	if (record == nullptr)
		return zerr_bad_argument;
	// The caller's record is filled while the lock is held, so it can be read afterwards without
	// one.
	return read_asset(assetID, [record](const zRecord& asset) { record->Copy(asset, true, true); });
}

int32_t bAssetManager::GetMediaType(int32_t assetID, int32_t* outType)
{
	if (outType == nullptr)
		return zerr_failed;
	// When the asset is missing, outType keeps its old value; check the result or set it
	// beforehand.
	return read_asset(assetID,
		[outType](const zRecord& asset) { *outType = asset.AsInt32(kKeyMediaType, kMediaNone); });
}

int32_t bAssetManager::IsAvailable(int32_t assetID, bool* outAvailable)
{
	if (outAvailable == nullptr)
		return zerr_failed;
	// An asset counts as available unless it is marked otherwise; a missing mark reads as
	// available.
	return read_asset(assetID,
		[outAvailable](const zRecord& asset) { *outAvailable = !asset.AsBool(kKeyUnavailable, false); });
}

int32_t bAssetManager::SourceCount(int32_t assetID)
{
	bReadLock lock(this);
	const zRecord* asset = asset_locked(assetID);
	// An asset's sources are its child records. A missing asset gives 0, the same as one without
	// sources.
	return asset != nullptr ? asset->ChildCount() : 0;
}

int32_t bAssetManager::SourceAt(int32_t assetID, int32_t n)
{
	bReadLock lock(this);
	const zRecord* asset = asset_locked(assetID);
	// The sign is tested before the cast, since -1 as an unsigned index would become 4294967295.
	const zRecord* source = asset != nullptr && n >= 0 ? asset->Child(uint32_t(n)) : nullptr;
	return source != nullptr ? source->RecordID() : 0;
}
