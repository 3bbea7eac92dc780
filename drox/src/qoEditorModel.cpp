/*
 * Gives the editor a shot model with its own renderer cache and two private event trees in the
 * theater, one for scratch shots and one for the shot being edited. Each root is made on first
 * use, under the write lock, and removed in the destructor. A scratch shot gets the same five
 * slots as the preview, and SetSlotLink points a slot at a shot through the link event inside it.
 */
#include "qoEditorModel.h"

#include "bAssetRendererCache.h"
#include "qoPreviewModel.h"
#include "roFieldIDs.h"
#include "roPurgeTimer.h"
#include "roRenderProgram.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

constexpr int32_t kEditorFlags = 64;

}  // namespace

qoEditorModel::qoEditorModel(bAssetManager* assets, bSceneAssetSource* scenes, roTheater* theater)
	: bShotModel(assets, scenes, theater)
{
	fEditorCache = std::make_unique<bAssetRendererCache>(assets, true);
	roPurgeTimer::Get()->Register(fEditorCache.get(), theater->Table());
}

qoEditorModel::~qoEditorModel()
{
	// The purge timer must let go of the cache before the cache is cleared and freed.
	roPurgeTimer::Get()->Unregister(fEditorCache.get(), Theater()->Table());
	LockWrite();
	if (fScratchRootID != 0)
		Theater()->RemoveEvent(fScratchRootID);
	if (fEditedRootID != 0)
		Theater()->RemoveEvent(fEditedRootID);
	UnlockWrite();
	fEditorCache->Clear();
}

roRenderProgram* qoEditorModel::CreateRenderProgram(roBufferGroup* group, roMediaBuffer* output, int32_t value,
	int32_t)
{
	return bShotModel::CreateRenderProgram(group, output, value, kEditorFlags);
}

roRendererCache* qoEditorModel::RendererCache() { return fEditorCache.get(); }

// The caller holds the write lock. A failed AddEvent leaves the id at 0, so the next call tries
// again.
int32_t qoEditorModel::root_locked(int32_t* rootID)
{
	if (*rootID == 0)
		Theater()->AddEvent(roTheater::kTypeShot, 0, rootID, 0, 0, 0);
	return *rootID;
}

int32_t qoEditorModel::NewScratchShot()
{
	LockWrite();
	int32_t shot = 0;
	const int32_t root = root_locked(&fScratchRootID);
	if (root != 0)
		Theater()->AddEvent(roTheater::kTypeShot, root, &shot, 0, 0, 0);
	if (shot != 0)
		qo_add_slots(Theater(), shot, nullptr);
	UnlockWrite();
	return shot;
}

int32_t qoEditorModel::SetSlotLink(int32_t scratchID, roEventAccessor* shot, int32_t kind)
{
	// Two steps down from the scratch shot: the child at the kind's slot index, then that slot's
	// first child, the link. Kind 4, for example, uses child 0.
	const int32_t index = qoSlotOfKind(kind);
	LockWrite();
	int32_t slot = 0;
	int32_t link = 0;
	const bool found = index >= 0 && scratchID != 0 && Theater()->GetChildID(scratchID, index, &slot)
		&& Theater()->GetChildID(slot, 0, &link);
	if (found)
		Theater()->SetEventInt32(link, 'rlid', shot->GetRecordID());
	UnlockWrite();
	return found ? 0 : -1;
}

int32_t qoEditorModel::GetEditedShot(roEventAccessor* shot)
{
	LockWrite();
	const int32_t root = root_locked(&fEditedRootID);
	UnlockWrite();
	if (root == 0)
		return -1;
	shot->Attach(root, Theater(), roEventAccessor::kLockPerCall, nullptr);
	return 0;
}

int32_t qoEditorModel::GetEditedOverlayLayer(bLayerAccessor* layer)
{
	bShotAccessor edited;
	if (GetEditedShot(&edited) != 0)
		return -1;
	return edited.FindOverlayLayer(layer, true);
}

int32_t qoEditorModel::RemoveShot(int32_t eventID)
{
	// Having no shot to remove counts as success.
	if (eventID == 0)
		return 0;
	return bShotModel::RemoveShot(eventID);
}
