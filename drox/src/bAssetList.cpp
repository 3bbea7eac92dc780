/*
 * Wraps one of the manager's id lists in a counted object. The constructor makes the list, the
 * calls pass its id on to the manager, and the last Release deletes it.
 */
#include "bAssetList.h"

#include "bAssetManager.h"
#include "bKeys.h"

// The manager is kept as a plain pointer, so it must outlive this object.
bAssetList::bAssetList(bAssetManager* manager) : fManager(manager), fListID(manager->NewList())
{
}

int32_t bAssetList::Release()
{
	// The count is kept in a local because the object, and fCount with it, is gone after the
	// delete.
	const int32_t count = --fCount;
	if (count == 0) {
		fManager->DeleteList(fListID);
		delete this;
	}
	return count;
}

int32_t bAssetList::Fill(const zRecord& criteria)
{
	return fManager->FillList(fListID, criteria);
}

int32_t bAssetList::Count()
{
	return fManager->AssetCount(fListID);
}

int32_t bAssetList::AssetAt(int32_t n)
{
	return fManager->AssetIdAt(n, fListID);
}

int32_t bAssetList::IndexOf(int32_t assetID)
{
	return fManager->IndexOf(assetID, fListID);
}

void bAssetList::Sort(zVarID variable)
{
	fManager->SortList(fListID, variable);
}

int32_t bAssetList::GetCriteria(zRecord* criteria)
{
	return fManager->GetListCriteria(fListID, criteria);
}

int32_t bAssetList::Observe(int32_t observerID)
{
	// Registering changes the table, hence the write lock. Observers watch the list record's
	// filter-changed variable, not the assets in the list.
	fManager->LockWrite();
	const int32_t result = fManager->zTable::Observe(observerID, fListID, kKeyFilterChanged);
	fManager->UnlockWrite();
	return result;
}

int32_t bAssetList::StopObserving(int32_t observerID)
{
	fManager->LockWrite();
	const int32_t result = fManager->zTable::StopObserving(observerID, fListID, kKeyFilterChanged);
	fManager->UnlockWrite();
	return result;
}
