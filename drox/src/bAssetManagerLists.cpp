/*
 * Keeps lists of asset ids chosen by criteria and answers questions about positions in them.
 * NewList makes a list that has no choice of its own yet, and FillList scans the assets and stores
 * the criteria. After that the lists_ functions keep it in step as assets are added, changed or
 * removed. For an unfilled or unknown list, AssetIdAt, AssetCount and IndexOf answer from the
 * children of fAssetsRootID instead. The list pointers belong to fLists and are used only under
 * the table lock.
 */
#include <algorithm>

#include "bAssetList.h"
#include "bAssetIdList.h"
#include "bAssetManager.h"
#include "bCriteriaMatch.h"
#include "bKeys.h"
#include "zErrors.h"
#include "zRecord.h"


bAssetManager::IdList* bAssetManager::list_locked(int32_t listID)
{
	if (listID == 0)
		return nullptr;
	for (const std::unique_ptr<IdList>& list : fLists)
		if (list->listID == listID)
			return list.get();
	return nullptr;
}

void bAssetManager::lists_add_asset_locked(const zRecord& asset)
{
	// Unfilled lists are passed over, since they read the asset table directly. Nothing is sorted
	// again here, so an order made by SortList has to be asked for anew.
	for (const std::unique_ptr<IdList>& list : fLists)
		if (list->filled > 0 && bMatchesCriteria(asset, list->criteria))
			list->append(asset.RecordID());
}

void bAssetManager::lists_update_asset_locked(const zRecord& asset)
{
	const int32_t id = asset.RecordID();
	for (const std::unique_ptr<IdList>& list : fLists) {
		if (list->filled == 0)
			continue;
		// The whole condition is tested again on each change, so an asset can join or leave a
		// list; one that still matches goes through append again.
		if (bMatchesCriteria(asset, list->criteria))
			list->append(id);
		else
			list->remove(id);
	}
}

void bAssetManager::lists_remove_asset_locked(int32_t assetID)
{
	for (const std::unique_ptr<IdList>& list : fLists)
		list->remove(assetID);
}

int32_t bAssetManager::NewList()
{
	LockWrite();
	auto list = std::make_unique<IdList>();
	// The list takes the id of a record in the same table, so it cannot share an id with an asset.
	list->listID = Root()->AddChild(new zRecord, zRecord::kAppend);
	const int32_t id = list->listID;
	fLists.push_back(std::move(list));
	UnlockWrite();
	return id;
}

void bAssetManager::DeleteList(int32_t listID)
{
	LockWrite();
	auto found = std::find_if(fLists.begin(), fLists.end(),
		[listID](const std::unique_ptr<IdList>& list) { return list->listID == listID; });
	// The record is removed only if a list has this id, so passing an asset's id by mistake
	// removes nothing.
	if (found != fLists.end()) {
		fLists.erase(found);
		RemoveRecord(listID);
	}
	UnlockWrite();
}

int32_t bAssetManager::FillList(int32_t listID, const zRecord& criteria)
{
	LockWrite();
	IdList* list = list_locked(listID);
	zRecord* record = list != nullptr ? GetRecord(listID) : nullptr;
	if (record == nullptr) {
		UnlockWrite();
		return zerr_failed;
	}
	// Once this is above zero the list speaks for itself: if no asset matches, AssetCount gives 0
	// and not the number of all assets.
	list->filled++;
	list->ids.clear();
	list->members.clear();
	for (const zRecord* asset : GetRecord(fAssetsRootID)->Children())
		if (bMatchesCriteria(*asset, criteria))
			list->append(asset->RecordID());
	list->criteria.Copy(criteria, true, false);
	record->TouchVariable(kKeyFilterChanged, true);
	UnlockWrite();
	return 0;
}

int32_t bAssetManager::AssetIdAt(int32_t n, int32_t listID)
{
	if (n < 0)
		return 0;
	LockRead();
	int32_t id = 0;
	if (const IdList* list = list_locked(listID); list != nullptr && list->filled > 0) {
		// With ids 7 and 9, n = 1 gives 9 and n = 2 gives 0, the answer for no asset.
		id = size_t(n) < list->ids.size() ? list->ids[size_t(n)] : 0;
	} else {
		const zRecord* asset = GetRecord(fAssetsRootID)->Child(uint32_t(n));
		id = asset != nullptr ? asset->RecordID() : 0;
	}
	UnlockRead();
	return id;
}

int32_t bAssetManager::AssetCount(int32_t listID)
{
	LockRead();
	const IdList* list = list_locked(listID);
	const int32_t count = list != nullptr && list->filled > 0 ? int32_t(list->ids.size())
		: GetRecord(fAssetsRootID)->ChildCount();
	UnlockRead();
	return count;
}

int32_t bAssetManager::IndexOf(int32_t assetID, int32_t listID)
{
	LockRead();
	int32_t index = -1;
	if (const IdList* list = list_locked(listID); list != nullptr && list->filled > 0) {
		auto found = std::find(list->ids.begin(), list->ids.end(), assetID);
		if (found != list->ids.end())
			index = int32_t(found - list->ids.begin());
	} else if (const zRecord* asset = GetRecord(assetID);
			   asset != nullptr && asset->Parent() == GetRecord(fAssetsRootID)) {
		// Reached only for a direct child of the assets root; sources and private assets share the
		// table but keep the index -1.
		index = asset->Parent()->FindIndexOfChild(asset);
	}
	UnlockRead();
	return index;
}

// Equal values go by id, smaller first. A record gone missing (which the
// kept lists never hold) goes before the others, by id, so the order
// stays total.
void bAssetManager::SortList(int32_t listID, zVarID variable)
{
	LockWrite();
	IdList* list = list_locked(listID);
	if (list != nullptr && list->filled > 0) {
		// For ids 2, 8 and 1 with the values 5, 3 and 5 the order becomes 8, 1, 2.
		std::sort(list->ids.begin(), list->ids.end(), [this, variable](int32_t a, int32_t b) {
			const zRecord* left = GetRecord(a);
			const zRecord* right = GetRecord(b);
			if ((left == nullptr) != (right == nullptr))
				return left == nullptr;
			if (left != nullptr) {
				if (const int32_t order = left->VariableCompare(*right, variable); order != 0)
					return order < 0;
			}
			return a < b;
		});
	}
	UnlockWrite();
}

int32_t bAssetManager::GetListCriteria(int32_t listID, zRecord* criteria)
{
	if (criteria == nullptr)
		return zerr_bad_argument;
	LockRead();
	const IdList* list = list_locked(listID);
	if (list != nullptr)
		criteria->Copy(list->criteria, true, false);
	UnlockRead();
	// The pointer is only compared with null after the unlock, never followed. A list not yet
	// filled also counts as success.
	return list != nullptr ? 0 : zerr_failed;
}

bAssetList* bAssetManager::NewFilledList(const zRecord& criteria)
{
	auto* list = new bAssetList(this);
	if (list->Fill(criteria) != 0) {
		list->Release();
		return nullptr;
	}
	return list;
}

bAssetList* bAssetManager::NewLiveSourceList()
{
	zRecord criteria;
	criteria.SetInt32(kKeyFilterOperator, kFilterOr);
	for (int32_t type : { kMediaLiveVideo, kMediaLiveAudioVideo, kMediaLiveAudio }) {
		auto* child = new zRecord;
		child->SetInt32(kKeyMediaType, type);
		criteria.AddChild(child, zRecord::kAppend);
	}
	return NewFilledList(criteria);
}

bAssetList* bAssetManager::NewAudioFileList()
{
	zRecord criteria;
	criteria.SetCString(kKeyFilterOperator, "and");
	auto* files = new zRecord;
	files->SetInt32(kKeyMediaType, kMediaFile);
	criteria.AddChild(files, zRecord::kAppend);
	// This child negates "zero audio tracks": a file with 2 tracks passes and one with 0 does not.
	auto* withSound = new zRecord;
	withSound->SetCString(kKeyFilterOperator, "not");
	withSound->SetInt32(kKeyAudioTracks, 0);
	criteria.AddChild(withSound, zRecord::kAppend);
	return NewFilledList(criteria);
}
