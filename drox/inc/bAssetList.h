#pragma once
#include <cstdint>

#include "zStringID.h"

class bAssetManager;
class zRecord;

// A window's handle on one id list of an asset manager: the ids of the
// assets that match the criteria of the last Fill, in asset order or
// sorted, kept current by the manager as assets come, change and go.
// Observers of the list record's 'fchg' learn of each refill.
//
// Counted from 1 without a lock: a list handle lives on the main thread.
// The manager must outlive its lists.
class bAssetList {
public:
	explicit bAssetList(bAssetManager* manager);  // a new, never filled list
	bAssetList(const bAssetList&) = delete;
	bAssetList& operator=(const bAssetList&) = delete;

	int32_t Retain() { return ++fCount; }
	// The new count; at 0 the list leaves the manager and this goes.
	int32_t Release();

	int32_t Fill(const zRecord& criteria);
	int32_t Count();
	int32_t AssetAt(int32_t n);
	int32_t IndexOf(int32_t assetID);
	void Sort(zVarID variable);
	int32_t GetCriteria(zRecord* criteria);
	int32_t Observe(int32_t observerID);
	int32_t StopObserving(int32_t observerID);

	int32_t ListId() const { return fListID; }
	bAssetManager* Manager() const { return fManager; }

private:
	~bAssetList() = default;

	bAssetManager* const fManager;
	const int32_t fListID;
	int32_t fCount = 1;
};
