/*
 * Shows and changes what is on the layers of a session's document, working across two models: the
 * preview model, whose slots are addressed by layer kind, and the live model. A layer code is
 * turned into a kind before either model is asked, and an asset leads to its shot through the shot
 * ID in its record. Work on shots in SetLayerVisible and DuplicateShot happens inside a scope that
 * holds the live model's write lock; the take and the new shot asset follow once that scope has
 * ended.
 */
#include <string>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bModule.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPreviewModel.h"
#include "qoTickerSet.h"
#include "zRecord.h"

// The layer and shot side of the session's actions: preview slots,
// visibility, where a shot is, and duplicates.

namespace {

constexpr uint32_t kRestoreOrder[] = { 'text', 'over', 'norm', 'undr', 'audi' };
constexpr int32_t kPlaceAsSource = 6;

// Holds the live model's write lock for a scope.
class WriteHold {
public:
	explicit WriteHold(bShotModel* model) : fModel(model) { fModel->LockWrite(); }
	~WriteHold() { fModel->UnlockWrite(); }
	// A copied hold would unlock in its own destructor too, giving back twice a lock that was
	// taken once.
	WriteHold(const WriteHold&) = delete;
	WriteHold& operator=(const WriteHold&) = delete;

private:
	bShotModel* fModel;
};

}  // namespace

// An ID of 0, an unknown asset or a shot the live model cannot find leaves the slot as it was.
void qoActions::PreviewAsset(int32_t assetID, uint32_t layerCode)
{
	if (assetID == 0)
		return;
	qoDocument* document = fSession->Document();
	zRecord asset;
	if (document->AssetManager()->GetAsset(assetID, &asset) != 0)
		return;
	bShotAccessor shot;
	if (document->LiveModel()->ShotById(asset.AsInt32(kKeyShotID, 0), &shot) != 0)
		return;
	document->PreviewModel()->SetSlotShot(&shot, qoDocument::LayerKindFromCode(layerCode));
}

void qoActions::RestorePreviewSlots()
{
	qoDocument* document = fSession->Document();
	for (const uint32_t code : kRestoreOrder) {
		// A layer without a selection reads as 0, and its slot is left alone rather than cleared.
		const int32_t assetID = document->LayerSelection(zVarID(code), 0);
		if (assetID != 0)
			PreviewAsset(assetID, code);
	}
	document->BumpSwitchCount();
}

// A place that is neither preview nor live leaves the event as the caller passed it, and the
// result is 0 either way. Callers therefore test the event's record ID to learn whether something
// was found.
int32_t qoActions::GetLayerEvent(roEventAccessor* event, uint32_t layerCode, int32_t place)
{
	qoDocument* document = fSession->Document();
	const int32_t kind = qoDocument::LayerKindFromCode(layerCode);
	if (place == kPlacePreview)
		document->PreviewModel()->GetSlot(event, kind);
	else if (place == kPlaceLive)
		document->LiveModel()->CurrentShotOfLayer(event, kind);
	return 0;
}

int32_t qoActions::GetLayerShot(roEventAccessor* shot, uint32_t layerCode, int32_t place)
{
	qoDocument* document = fSession->Document();
	const int32_t kind = qoDocument::LayerKindFromCode(layerCode);
	if (place == kPlacePreview)
		document->PreviewModel()->GetSlotShot(shot, kind);
	else if (place == kPlaceLive)
		shot->Attach(document->LiveModel()->ShotOnLayer(kind), document->Theater(), roEventAccessor::kLockPerCall,
			nullptr);
	return 0;
}

bool qoActions::IsLayerVisible(uint32_t layerCode, int32_t place)
{
	WriteHold hold(fSession->Document()->LiveModel());
	roEventAccessor event;
	GetLayerEvent(&event, layerCode, place);
	return event.GetRecordID() > 0 && !event.IsInvisible();
}

// A preview event is changed in place. A live layer is changed through a take instead: the current
// shot is copied into a new one, and the take entry for the copy carries the wanted visibility,
// inverted.
void qoActions::SetLayerVisible(uint32_t layerCode, bool visible, int32_t place)
{
	qoDocument* document = fSession->Document();
	bShotModel* live = document->LiveModel();
	const int32_t kind = qoDocument::LayerKindFromCode(layerCode);
	// Declared outside the locked scope because the take table points to it after the lock is
	// gone.
	bShotAccessor copy;
	bool copied = false;
	{
		WriteHold hold(live);
		roEventAccessor event;
		GetLayerEvent(&event, layerCode, place);
		if (event.GetRecordID() <= 0)
			return;
		if (place == kPlaceLive)
			copied = live->NewShot(&copy, true) == 0 && live->CopyShot(&event, &copy) == 0;
		else
			event.SetInvisible(!visible);
	}
	// The take primes the copy's renderers, which may wait for a render
	// pass that needs the read lock: it runs after the lock is given back.
	if (copied) {
		bTakeEntry table[kTakeEntryCount];
		table[0] = bTakeEntry{ kind, &copy, current_transition(), !visible };
		take(now(), document->TransitionDuration(qoDocument::kDefaultTransitionDuration), table, 0, nullptr);
		return;
	}
	if (place != kPlaceLive && document->IsAutoLive())
		Switch(layerCode, false, 0, kModeAsync, -1);
}

// Takes an asset ID, not a shot ID. Live is asked first, so a shot that is both on a live layer
// and in a preview slot reports live; 0 stands for neither place and also for an unknown asset.
uint32_t qoActions::ShotPlacement(int32_t shotAssetID)
{
	qoDocument* document = fSession->Document();
	zRecord asset;
	if (shotAssetID == 0 || document->AssetManager()->GetAsset(shotAssetID, &asset) != 0)
		return 0;
	const int32_t shotID = asset.AsInt32(kKeyShotID, 0);
	if (shotID == 0)
		return 0;
	if (document->LiveModel()->LayerShowingShot(shotID) != 0)
		return kPlacementLive;
	int32_t kind = 0;
	if (document->PreviewModel()->FindSlotOfShot(shotID, &kind) == 0)
		return kPlacementPreview;
	return 0;
}

// Every title the copy shows becomes a title asset of its own, so that
// editing one shot's title leaves the other's as it was. The caller holds
// the live model's write lock.
void qoActions::give_copy_its_titles(bShotAccessor* copy)
{
	qoDocument* document = fSession->Document();
	bAssetManager* assets = document->AssetManager();
	bShotChannelIterator walk(copy);
	for (walk.Start(); walk.fValid; walk.Next()) {
		const int32_t source = walk.fChannel.SourceAsset();
		int32_t type = 0;
		if (source == 0 || assets->GetMediaType(source, &type) != 0 || type != kMediaTitle)
			continue;
		zRecord title;
		if (assets->GetAsset(source, &title) != 0)
			continue;
		int32_t own = 0;
		if (assets->AddTitleGraphic(title.AsCString(kKeyName, ""), nullptr, &own) != 0 || own == 0)
			continue;
		document->LiveModel()->SetChannelSource(own, &walk.fChannel, kPlaceAsSource);
	}
}

void qoActions::DuplicateShot(int32_t shotAssetID)
{
	qoDocument* document = fSession->Document();
	bAssetManager* assets = document->AssetManager();
	bShotModel* live = document->LiveModel();
	zRecord asset;
	bShotAccessor source;
	if (assets->GetAsset(shotAssetID, &asset) != 0 || asset.AsInt32(kKeyShotID, 0) == 0
		|| live->ShotById(asset.AsInt32(kKeyShotID, 0), &source) != 0)
		return;
	zRecord added;
	{
		WriteHold hold(live);
		bShotAccessor copy;
		if (live->DuplicateShot(&source, &copy) != 0)
			return;
		// The record starts from the source asset; name, shot ID and unique ID are then replaced
		// so that it stands for the copy.
		added.Copy(asset, false, false);
		// Nothing is put between the two parts, so a space has to come from the looked-up text:
		// "Copy of " and "Intro" would give "Copy of Intro".
		const std::string name = std::string(bGuiHooks::Current().Lookup("copy_of").String())
			+ asset.AsCString(kKeyName, "");
		added.SetCString(kKeyName, name.c_str());
		added.SetInt32(kKeyShotID, copy.GetRecordID());
		zString uniqueID;
		make_unique_id(uniqueID);
		added.SetCString(kKeyUniqueID, uniqueID.String());
		give_copy_its_titles(&copy);
	}
	int32_t id = 0;
	assets->AddAsset(added, &id, nullptr, false);
}

bool qoActions::IsAudioPaused()
{
	return fSession->TickerSet() != nullptr && fSession->TickerSet()->IsAudioPaused();
}

// Without a ticker set the request is dropped, not kept for later.
void qoActions::SetAudioPaused(bool paused)
{
	if (fSession->TickerSet() != nullptr)
		fSession->TickerSet()->SetAudioPaused(paused);
}
