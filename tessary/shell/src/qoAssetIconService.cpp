/*
 * Hands out asset icons, builds them on a worker thread and marks those whose data is not ready
 * with a busy animation. GetIcon answers with what the maker has and queues a build when that is
 * not final; the jobs end in build, which makes an asset pending when the maker reports
 * kErrNotReady. Tick redraws the pending assets and drops them after a time limit, while
 * HandleMessage starts or ends the state when an asset's data flow changes. fLock guards the
 * pending and waiting lists, the pending times and the tick count. Icons come only once Setup or
 * SetIconMaker has provided a maker.
 */
#include "qoAssetIconService.h"

#include <algorithm>
#include <cstdint>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bSceneAssetSource.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "qoAssetIconMaker.h"
#include "qoPictureCache.h"
#include "qoPictureRef.h"
#include "qoShotFactory.h"
#include "qoSnapshotIconMaker.h"
#include "qoWorkerThread.h"
#include "roPixelConverter.h"
#include "roTheaterSnapshot.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTime.h"

namespace {

// The worker takes a pointer as its key; the asset ID travels as that pointer's value and is not
// dereferenced.
const void* key_of(int32_t assetID) { return reinterpret_cast<const void*>(intptr_t(assetID)); }
int32_t asset_of(const void* key) { return int32_t(reinterpret_cast<intptr_t>(key)); }

// A fixed picture: the service keeps it, handles never delete it.
qoPictureRef* fixed_handle(clPicture* picture)
{
	auto* handle = new qoPictureRef(picture);
	handle->MarkNotOwner();
	return handle;
}

}  // namespace

qoAssetIconService::qoAssetIconService()
	: fCache(std::make_unique<qoPictureCache>()), fConverter(roPixelConverter::Create()),
	  fAudioPicture(std::make_unique<clPicture>()), fNoIconPicture(std::make_unique<clPicture>()),
	  fAudio(fixed_handle(fAudioPicture.get())), fNoIcon(fixed_handle(fNoIconPicture.get()))
{
}

qoAssetIconService::~qoAssetIconService()
{
	// Observation ends first, so that no new message is asked for while the members go.
	if (fAssets != nullptr) {
		fAssets->LockWrite();
		fAssets->StopObserving(ObserverID(), zTable::kAnyRecord, kKeyDataFlowState);
		fAssets->UnlockWrite();
	}
	// The maker was given plain pointers to the cache and to both fixed handles, so it goes before
	// them.
	fMaker.reset();
	fCache.reset();
	fAudio->Release();
	fNoIcon->Release();
}

int64_t qoAssetIconService::default_clock() { return zTime::MicroNow(); }

int32_t qoAssetIconService::LoadAudioIcon(const char* path) { return fAudioPicture->ReadFromFile(path); }
int32_t qoAssetIconService::LoadNoIcon(const char* path) { return fNoIconPicture->ReadFromFile(path); }

void qoAssetIconService::SetBusySheet(const uint32_t* pixels, int32_t rowBytes)
{
	// The pixels are not copied: the sheet must stay in place as long as busy icons are drawn from
	// it.
	fBusySheet = pixels;
	fBusyRowBytes = rowBytes;
}

int32_t qoAssetIconService::Setup(bAssetManager* assets, bShotModel* iconModel, bShotModel* liveModel,
	const std::vector<zString>& samplePictures)
{
	fAssets = assets;
	fIconModel = iconModel;
	fLiveModel = liveModel;
	fAssets->LockWrite();
	// Asks for changes of the data flow state on any record; they arrive in HandleMessage.
	fAssets->Observe(ObserverID(), zTable::kAnyRecord, kKeyDataFlowState);
	fAssets->UnlockWrite();
	return samplePictures.empty() ? 0 : fAssets->SetSamplePictures(samplePictures);
}

int32_t qoAssetIconService::Setup(roBufferGroup* videoGroup, bShotModel* iconModel, bShotModel* liveModel,
	bAssetManager* assets, bSceneAssetSource* scenes, const std::vector<zString>& samplePictures)
{
	// An error from the sample pictures is passed on at the end, but the maker is built all the
	// same.
	const int32_t err = Setup(assets, iconModel, liveModel, samplePictures);
	// The former maker points at the snapshot that the next line replaces, so it goes first.
	fMaker.reset();
	fSnapshot = std::make_unique<roTheaterSnapshot>(videoGroup, 1, scenes != nullptr ? scenes->QuadAssetID() : 0, scenes);
	fMaker = std::make_unique<qoSnapshotIconMaker>(assets, iconModel, fSnapshot.get(), fCache.get(), fAudio, fNoIcon);
	return err;
}

void qoAssetIconService::SetIconMaker(std::unique_ptr<qoAssetIconMaker> maker) { fMaker = std::move(maker); }

void qoAssetIconService::plain_job(void* object, const void* key)
{
	static_cast<qoAssetIconService*>(object)->build(asset_of(key), false);
}

void qoAssetIconService::forced_job(void* object, const void* key)
{
	static_cast<qoAssetIconService*>(object)->build(asset_of(key), true);
}

// One job per asset and kind: a burst of requests builds once.
void qoAssetIconService::queue(int32_t assetID, bool forced)
{
	// Forced and plain jobs are different functions, so one of each can wait for the same asset.
	// Without a worker the request is dropped.
	if (fWorker != nullptr)
		fWorker->Post(forced ? forced_job : plain_job, this, key_of(assetID), false);
}

void qoAssetIconService::build(int32_t assetID, bool forced)
{
	qoPictureRef* picture = nullptr;
	int32_t kind = 0;
	// The build is run for what it leaves in the cache; the returned handle is released at once.
	const int32_t err = fMaker != nullptr ? fMaker->Build(assetID, true, forced, &picture, &kind) : 0;
	if (picture != nullptr)
		picture->Release();
	if (err != qoAssetIconMaker::kErrNotReady)
		return;
	std::lock_guard<std::recursive_mutex> hold(fLock);
	// An asset that is already pending keeps its first time, so repeated builds do not extend the
	// limit in Tick.
	if (std::find(fPending.begin(), fPending.end(), assetID) != fPending.end())
		return;
	// The asset is in fWaiting when its state went to 0 while it was not pending. That entry is
	// used up here in place of making it pending; otherwise the busy animation would start after
	// the change that should have ended it.
	if (auto waiting = std::find(fWaiting.begin(), fWaiting.end(), assetID); waiting != fWaiting.end()) {
		fWaiting.erase(waiting);
		return;
	}
	fPending.push_back(assetID);
	fPendingSince[assetID] = fClock();
}

int32_t qoAssetIconService::GetIcon(int32_t assetID, qoPictureRef** out, bool quick)
{
	if (out == nullptr)
		return -1;
	*out = nullptr;
	if (fMaker == nullptr)
		return 0;
	qoPictureRef* picture = nullptr;
	int32_t kind = 0;
	// Unless quick, the rendering is done right here, on the calling thread.
	fMaker->Build(assetID, !quick, false, &picture, &kind);
	// An undecided picture is a placeholder or null; it is shown meanwhile, and the queued build
	// brings the real one.
	if (picture == nullptr || kind == qoAssetIconMaker::kKindUndecided) {
		queue(assetID, false);
		*out = picture;
		return 0;
	}
	if (!IsPending(assetID)) {
		*out = picture;
		return 0;
	}
	// The copy has its own handle, so the reference to the original is released here, also when
	// copying failed and the output stays null.
	const int32_t err = busy_copy(picture, out);
	picture->Release();
	return err;
}

// A copy of the picture with the busy sheet's current cell blended at its
// centre, in a handle of its own.
int32_t qoAssetIconService::busy_copy(qoPictureRef* picture, qoPictureRef** out)
{
	auto copy = std::make_unique<clPicture>();
	// The lock covers the copying alone. Blending works on the copy, so the shared picture in the
	// cache stays free of the busy sheet.
	int32_t err = copy->Copy(*picture->Lock());
	picture->Unlock();
	if (err != 0)
		return err;
	if (fBusySheet != nullptr) {
		// The tick count wraps at kBusyFrames and runs through the sheet row by row: frame 0 is
		// the first cell, and frame kBusyColumns is the first cell of the second row.
		const int32_t frame = TickCount() % kBusyFrames;
		const int32_t column = frame % kBusyColumns;
		const int32_t row = frame / kBusyColumns;
		uint32_t* pixels = nullptr;
		uint32_t rowBytes = 0;
		if ((err = copy->LockPixels(&pixels, &rowBytes)) != 0)
			return err;
		// Right and bottom are the last column and row of the cell.
		const zRect cell(kBusyCell * column, kBusyCell * row, kBusyCell * (column + 1) - 1, kBusyCell * (row + 1) - 1);
		// Centres the cell: a picture 20 pixels wider than the cell gets it at x = 10.
		const zPoint at((copy->Width() - kBusyCell) / 2, (copy->Height() - kBusyCell) / 2);
		err = fConverter->BlendARGB(fBusySheet, fBusyRowBytes, kBusyCell * kBusyColumns, kBusyCell * 4, cell, pixels,
			int32_t(rowBytes), copy->Width(), copy->Height(), at);
		// Unlocked before the error is looked at, so that a failed blend does not leave the pixels
		// locked.
		copy->UnlockPixels();
		if (err != 0)
			return err;
	}
	*out = new qoPictureRef(copy.release());
	return 0;
}

int32_t qoAssetIconService::RequestIcon(int32_t assetID)
{
	zRecord asset;
	if (fMaker == nullptr || fAssets == nullptr || fAssets->GetAsset(assetID, &asset) != 0)
		return -1;
	// Forced, so that an icon already in the cache is rendered again. The return value tells that
	// the asset exists, not that the build went well.
	queue(assetID, true);
	return 0;
}

void qoAssetIconService::RefreshShotsOfAsset(int32_t assetID)
{
	std::vector<int32_t> shots;
	if (fLiveModel != nullptr) {
		// The shots are collected under the model's read lock and queued after it is released.
		fLiveModel->LockRead();
		collect_shot_assets_showing(fLiveModel, assetID, &shots);
		fLiveModel->UnlockRead();
	}
	for (int32_t shot : shots) {
		{
			std::lock_guard<std::recursive_mutex> hold(fLock);
			// An old waiting entry would swallow the next kErrNotReady in build, and the shot
			// would not become pending.
			leave_waiting_locked(shot);
		}
		queue(shot, true);
	}
}

void qoAssetIconService::Tick()
{
	std::vector<int32_t> redraw;
	{
		std::lock_guard<std::recursive_mutex> hold(fLock);
		const int64_t now = fClock();
		// May be called more often than the animation advances: the count moves on only when more
		// than kTickMicros have passed since the last step.
		if (fPending.empty() || now - fLastTick <= kTickMicros)
			return;
		fTickCount++;
		fLastTick = now;
		// A copy, because leave_pending_locked takes assets out of fPending during the loop, and
		// because the redraws follow after the lock is gone.
		redraw = fPending;
		for (int32_t assetID : redraw) {
			auto since = fPendingSince.find(assetID);
			if (since != fPendingSince.end() && now - since->second > kPendingMicros)
				leave_pending_locked(assetID);
		}
	}
	// Each window showing one of them redraws: with the next busy frame,
	// or without it once the asset was dropped.
	for (int32_t assetID : redraw)
		fAssets->TouchIconState(assetID);
}

void qoAssetIconService::ClearQueue()
{
	std::lock_guard<std::recursive_mutex> hold(fLock);
	// The times in fPendingSince stay behind; build overwrites an asset's time when it becomes
	// pending again.
	fPending.clear();
}

bool qoAssetIconService::IsPending(int32_t assetID)
{
	std::lock_guard<std::recursive_mutex> hold(fLock);
	return std::find(fPending.begin(), fPending.end(), assetID) != fPending.end();
}

int32_t qoAssetIconService::TickCount()
{
	std::lock_guard<std::recursive_mutex> hold(fLock);
	return fTickCount;
}

bool qoAssetIconService::leave_pending_locked(int32_t assetID)
{
	// The time goes even if the asset is not in the list. The result tells HandleMessage whether
	// the asset was pending.
	fPendingSince.erase(assetID);
	auto found = std::find(fPending.begin(), fPending.end(), assetID);
	if (found == fPending.end())
		return false;
	fPending.erase(found);
	return true;
}

void qoAssetIconService::leave_waiting_locked(int32_t assetID)
{
	if (auto found = std::find(fWaiting.begin(), fWaiting.end(), assetID); found != fWaiting.end())
		fWaiting.erase(found);
}

// The rules on the values of 'DtSt' as the table reports them: 1 after 0,
// and 0.
void qoAssetIconService::HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	if (what != kRecordModified || newValues == nullptr || !newValues->ExistsID(kKeyDataFlowState))
		return;
	const int32_t assetID = zTable::Msg_RecordID(message);
	// A missing value reads as -1, which fits neither rule below.
	const int32_t now = newValues->AsInt32(kKeyDataFlowState, -1);
	const int32_t before = oldValues != nullptr ? oldValues->AsInt32(kKeyDataFlowState, -1) : -1;
	// 0 to 1 passes, and so does a new value of 0 whatever came before; 1 without a known old
	// value is ignored.
	if (!(now == 1 && before == 0) && now != 0)
		return;
	std::vector<int32_t> affected;
	if (fLiveModel != nullptr) {
		fLiveModel->LockRead();
		collect_shot_assets_showing(fLiveModel, assetID, &affected);
		fLiveModel->UnlockRead();
	}
	// The asset itself is handled after the shots that show it, by the same rules.
	affected.push_back(assetID);
	for (int32_t id : affected) {
		{
			std::lock_guard<std::recursive_mutex> hold(fLock);
			// With 1, a waiting entry is cleared so that a build that is not ready can make the
			// asset pending. With 0, a pending asset is done; one that was not pending is noted
			// once in fWaiting, for a build that may still report kErrNotReady.
			if (now == 1) {
				leave_waiting_locked(id);
			} else if (!leave_pending_locked(id)
				&& std::find(fWaiting.begin(), fWaiting.end(), id) == fWaiting.end()) {
				fWaiting.push_back(id);
			}
		}
		// Queued outside the lock, and forced because the cached picture shows the state before
		// the change.
		queue(id, true);
	}
}
