/*
 * Carries out the operator's shot changes: SetNextShot fills a preview slot, TakeLayer puts that
 * slot's shot on the live model, and RetakeShot takes a shot again where it is already live. A
 * take runs on the caller's thread or as a job on the session's worker. Each posted Take stays
 * listed in fPosted, guarded by fLock, until its job removes it.
 */
#include "qoActions.h"

#include <algorithm>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoOutputTickers.h"
#include "qoPreviewModel.h"
#include "qoWorkerThread.h"
#include "zRecord.h"

qoActions::qoActions(qoDocumentSession* session)
	: zSignalThread(kDefaultPriority), fSession(session),
	  fTickers(std::make_unique<qoOutputTickers>(session != nullptr ? session->TickerSet() : nullptr)),
	  fOutputManager(std::make_unique<bOutputManager>())
{
	SignalThread_Start();
}

qoActions::~qoActions()
{
	// The thread stops before fOutputManager goes. The last loop reads fPosted without fLock, so
	// the session's worker must have stopped by then.
	cancel_all_starts();
	SignalThread_Stop();
	{
		std::lock_guard<std::recursive_mutex> hold(fOutputLock);
		fOutputManager.reset();
	}
	// Jobs the stopped worker never ran.
	for (Take* take : fPosted)
		delete take;
}

int64_t qoActions::now() const
{
	qoClockController* clocks = fSession->ClockController();
	return clocks != nullptr ? clocks->CurrentTime() : 0;
}

int32_t qoActions::SetNextShot(uint32_t layerCode, int32_t shotAssetID)
{
	qoDocument* document = fSession->Document();
	zRecord asset;
	if (document->AssetManager()->GetAsset(shotAssetID, &asset) != 0)
		return -1;
	bShotAccessor shot(asset.AsInt32(kKeyShotID, 0), document->Theater(), roEventAccessor::kLockPerCall, nullptr);
	return document->PreviewModel()->SetSlotShot(&shot, qoDocument::LayerKindFromCode(layerCode));
}

int32_t qoActions::take_now(uint32_t layerCode, int32_t transitionID, int64_t micros)
{
	qoDocument* document = fSession->Document();
	const int32_t kind = qoDocument::LayerKindFromCode(layerCode);
	bShotAccessor shot;
	if (document->PreviewModel()->GetSlotShot(&shot, kind) != 0)
		return -1;
	bTakeEntry table[kTakeEntryCount];
	table[0].kind = kind;
	table[0].shot = &shot;
	table[0].transition = transitionID;
	const int32_t result = document->LiveModel()->Take(now(), micros, table, 0, nullptr);
	// Only a take that succeeded counts as a switch.
	if (result == 0)
		document->BumpSwitchCount();
	return result;
}

void qoActions::take_job(void* object, const void*)
{
	auto* take = static_cast<Take*>(object);
	qoActions* actions = take->actions;
	{
		// The lock covers just the list; the take itself runs without it, so TakeLayer can post
		// more meanwhile.
		std::lock_guard<std::mutex> hold(actions->fLock);
		actions->fPosted.erase(std::remove(actions->fPosted.begin(), actions->fPosted.end(), take),
			actions->fPosted.end());
	}
	actions->take_now(take->layerCode, take->transitionID, take->micros);
	delete take;
}

int32_t qoActions::TakeLayer(uint32_t layerCode, int32_t transitionID, uint32_t mode, int64_t micros)
{
	// Here the caller gets the result of the take; a posted one answers 0 before it has run.
	if (mode == kModeSync || fSession->WorkerThread() == nullptr)
		return take_now(layerCode, transitionID, micros);
	auto* take = new Take{ this, layerCode, transitionID, micros };
	{
		// Listed before it is posted: the job may run at once and delete the Take, and a later
		// push_back would leave a dead pointer in the list.
		std::lock_guard<std::mutex> hold(fLock);
		fPosted.push_back(take);
	}
	fSession->WorkerThread()->Post(take_job, take, reinterpret_cast<const void*>(intptr_t(transitionID)), true);
	return 0;
}

int32_t qoActions::RetakeShot(int32_t shotAssetID)
{
	qoDocument* document = fSession->Document();
	zRecord asset;
	if (document->AssetManager()->GetAsset(shotAssetID, &asset) != 0)
		return -1;
	const int32_t shotID = asset.AsInt32(kKeyShotID, 0);
	bShotModel* live = document->LiveModel();
	int32_t result = -1;
	for (int32_t kind = kLayerOverlay; kind <= kLayerText; kind++) {
		// An asset without a shot ID gives 0 and matches no layer. With several matches the last
		// layer's result is returned, with none -1.
		if (shotID == 0 || live->ShotOnLayer(kind) != shotID)
			continue;
		bShotAccessor shot(shotID, document->Theater(), roEventAccessor::kLockPerCall, nullptr);
		bTakeEntry table[kTakeEntryCount];
		table[0].kind = kind;
		table[0].shot = &shot;
		result = live->Take(now(), 0, table, 0, nullptr);
	}
	return result;
}
