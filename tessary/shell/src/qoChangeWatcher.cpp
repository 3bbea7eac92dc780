/*
 * Keeps shot assets in step with the live shot model. The model reports a changed timestamp to
 * HandleMessage, which looks up the shot's asset, updates its track counts and then asks for a new
 * icon. Changes of events that are not shots with an asset of their own are passed over.
 */
#include "qoChangeWatcher.h"

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoAssetIconService.h"
#include "qoShotFactory.h"
#include "roFieldIDs.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTable.h"

qoChangeWatcher::qoChangeWatcher(zObserverHandler* mainHandler, bShotModel* liveModel, bAssetManager* assets,
	qoAssetIconService* icons)
	: fHandler(mainHandler), fModel(liveModel), fAssets(assets), fIcons(icons)
{
	// Joins the handler before it observes the model; the destructor goes the other way round, so
	// the handler knows this observer as long as the model reports to it.
	if (fHandler != nullptr)
		fHandler->AddObserver(this);
	fModel->LockWrite();
	fModel->Observe(ObserverID(), zTable::kAnyRecord, kRoFieldTimestamp);
	fModel->UnlockWrite();
}

qoChangeWatcher::~qoChangeWatcher()
{
	fModel->LockWrite();
	fModel->Theater()->StopObserving(ObserverID(), zTable::kAnyRecord, kRoFieldTimestamp);
	fModel->UnlockWrite();
	if (fHandler != nullptr)
		fHandler->RemoveObserver(ObserverID());
}

// The shot asset of a shot event: the asset its 'rsid' names, when that
// asset names the event back ('bsid'). 0 for any other event.
int32_t qoChangeWatcher::shot_asset_of(int32_t eventID)
{
	// The event's values are copied out under the read lock, which is released before the asset
	// manager is asked.
	fModel->LockRead();
	const zRecord* event = fModel->Theater()->GetRecord(eventID);
	const bool isShot = event != nullptr && event->AsInt32(kRoFieldEventType, 0) == roTheater::kTypeShot;
	const int32_t assetID = isShot ? event->AsInt32(kRoFieldSourceID, 0) : 0;
	fModel->UnlockRead();
	zRecord asset;
	// Both sides must agree: event 12 naming asset 5 counts only if asset 5 names shot 12. Another
	// event that names asset 5 gives 0.
	if (assetID == 0 || fAssets->GetAsset(assetID, &asset) != 0 || asset.AsInt32(kKeyShotID, 0) != eventID)
		return 0;
	return assetID;
}

void qoChangeWatcher::HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	if (what != kRecordModified || message == nullptr)
		return;
	// Held to the end, so that two messages do not update track counts at the same time.
	std::lock_guard<std::recursive_mutex> hold(fLock);
	const int32_t eventID = zTable::Msg_RecordID(message);
	const int32_t assetID = shot_asset_of(eventID);
	if (assetID == 0)
		return;
	bShotAccessor shot(eventID, fModel->Theater(), roEventAccessor::kLockPerCall, nullptr);
	update_shot_track_counts(fAssets, assetID, &shot);
	if (fIcons != nullptr)
		fIcons->RequestIcon(assetID);
}
