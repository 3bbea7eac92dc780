/*
 * Keeps a private tree in the theater that the preview renders: a root with five slots, each
 * holding a link to the shot shown there, plus an overlay root made on demand. Setting a slot
 * rewrites only its link's 'rlid' field, so the shots themselves are neither moved nor copied.
 * Render programs start at this root and prime the linked shots through refresh_slots before some
 * of their builds.
 */
#include "qoPreviewModel.h"

#include "bAssetRendererCache.h"
#include "bSceneAssetSource.h"
#include "roFieldIDs.h"
#include "roPurgeTimer.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

// Indexed by layer kind, which starts at 1, so entry 0 is a filler. Kind 1 gives slot 3 and kind 4
// gives slot 0; since the slot number is also the z-order, this table decides the stacking.
constexpr int32_t kSlotOfKind[6] = { -1, 3, 2, 1, 0, 4 };
constexpr int32_t kPreviewFlags = 32;

}  // namespace

int32_t qoSlotOfKind(int32_t kind) { return kind >= 1 && kind <= 5 ? kSlotOfKind[kind] : -1; }

// Adds the slots in z-order, so child index and slot number agree, which
// qoEditorModel::SetSlotLink relies on. A slot that could not be made is reported as 0 in
// outSlots. Both callers hold the write lock.
void qo_add_slots(roTheater* theater, int32_t parentID, int32_t* outSlots)
{
	for (int32_t i = 0; i < 5; i++) {
		int32_t slot = 0;
		theater->AddEvent(roTheater::kTypeShot, parentID, &slot, 0, 0, 0);
		if (slot != 0) {
			theater->SetEventInt32(slot, kRoFieldZorder, i);
			theater->AddEvent(roTheater::kTypeLink, slot, nullptr, 0, 0, 0);
		}
		if (outSlots != nullptr)
			outSlots[i] = slot;
	}
}

qoPreviewRenderProgram::qoPreviewRenderProgram(qoPreviewModel* model, roBufferGroup* group, roMediaBuffer* output,
	roTheater* theater, roRendererCache* renderers, int32_t value, int32_t flags)
	: roRenderProgram(group, output, theater, renderers, value, flags), fModel(model)
{
}

int32_t qoPreviewRenderProgram::Build(int32_t buildFlags, int32_t sceneID)
{
	// Priming takes the theater's write lock, so it runs before the build
	// takes its read hold.
	if (fBuilds++ % 2 == 0)
		fModel->refresh_slots();
	return roRenderProgram::Build(buildFlags, sceneID);
}

qoPreviewModel::qoPreviewModel(bAssetManager* assets, bSceneAssetSource* scenes, roTheater* theater)
	: bShotModel(assets, scenes, theater)
{
	theater->LockWrite();
	theater->AddEvent(roTheater::kTypeShot, 0, &fOwnRootID, 0, 0, 0);
	qo_add_slots(theater, fOwnRootID, fSlots);
	theater->UnlockWrite();
	fPreviewCache = std::make_unique<bAssetRendererCache>(assets, true);
	roPurgeTimer::Get()->Register(fPreviewCache.get(), theater->Table());
}

qoPreviewModel::~qoPreviewModel()
{
	roPurgeTimer::Get()->Unregister(fPreviewCache.get(), Theater()->Table());
	fPreviewCache->Clear();
}

roRenderProgram* qoPreviewModel::CreateRenderProgram(roBufferGroup* group, roMediaBuffer* output, int32_t value,
	int32_t)
{
	auto* program = new qoPreviewRenderProgram(this, group, output, Theater(), RendererCache(), value, kPreviewFlags);
	program->SetSceneID(fOwnRootID);
	program->SetSceneCache(Scenes());
	return program;
}

roRendererCache* qoPreviewModel::RendererCache() { return fPreviewCache.get(); }

int32_t qoPreviewModel::TopLayerRoot()
{
	LockWrite();
	// Tested under the write lock, so two callers cannot both create the root. The id is atomic
	// because it is read again after the unlock.
	if (fOverlayRootID.load() == 0) {
		int32_t id = 0;
		Theater()->AddEvent(roTheater::kTypeShot, fOwnRootID, &id, 0, 0, 0);
		fOverlayRootID.store(id);
	}
	UnlockWrite();
	return fOverlayRootID.load();
}

// The caller holds the lock, for reading or writing. Returns 0 for a kind out of range or a slot
// without a link.
int32_t qoPreviewModel::link_locked(int32_t kind)
{
	const int32_t slot = qoSlotOfKind(kind);
	int32_t link = 0;
	if (slot < 0 || fSlots[slot] == 0 || !Theater()->GetChildID(fSlots[slot], 0, &link))
		return 0;
	return link;
}

int32_t qoPreviewModel::SetSlotShot(roEventAccessor* shot, int32_t kind)
{
	LockWrite();
	const int32_t link = link_locked(kind);
	if (link != 0)
		Theater()->SetEventInt32(link, 'rlid', shot->GetRecordID());
	UnlockWrite();
	return link != 0 ? 0 : -1;
}

int32_t qoPreviewModel::GetSlotShot(roEventAccessor* shot, int32_t kind)
{
	LockRead();
	const int32_t link = link_locked(kind);
	const zRecord* record = link != 0 ? Theater()->GetRecord(link) : nullptr;
	const int32_t target = record != nullptr ? record->AsInt32('rlid', 0) : 0;
	UnlockRead();
	// Attached even for an empty slot, then to id 0, so callers go by the return value.
	shot->Attach(target, Theater(), roEventAccessor::kLockPerCall, nullptr);
	return target != 0 ? 0 : -1;
}

int32_t qoPreviewModel::GetSlot(roEventAccessor* link, int32_t kind)
{
	LockRead();
	const int32_t id = link_locked(kind);
	UnlockRead();
	if (id == 0)
		return -1;
	link->Attach(id, Theater(), roEventAccessor::kLockPerCall, nullptr);
	return 0;
}

int32_t qoPreviewModel::FindSlotOfShot(int32_t shotID, int32_t* outKind)
{
	// Each kind takes its own read hold, and the first slot showing the shot wins. A shotID of 0
	// matches no slot, not even an empty one.
	for (int32_t kind = kLayerOverlay; kind <= kLayerText; kind++) {
		roEventAccessor shot;
		if (shotID != 0 && GetSlotShot(&shot, kind) == 0 && shot.GetRecordID() == shotID) {
			if (outKind != nullptr)
				*outKind = kind;
			return 0;
		}
	}
	return -1;
}

void qoPreviewModel::refresh_slots()
{
	for (int32_t kind = kLayerOverlay; kind <= kLayerText; kind++) {
		bShotAccessor shot;
		if (GetSlotShot(&shot, kind) == 0)
			PrimeShot(&shot);
	}
}
