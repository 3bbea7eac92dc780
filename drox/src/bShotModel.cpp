/*
 * Keeps a document's shots in a theater and answers which of them each layer shows. The
 * constructor finds or builds six layer roots under the main scene, and the layer queries reach
 * them through LayerRootId. Listed shots are children of the theater's list root, private ones of
 * a separate root made on first use. Many methods lock the theater themselves, but ShotsRecord,
 * ChromaKeyDataRecord, BumpChangeCount and the plain observing calls do not, so there the locking
 * is up to the caller.
 */
#include "bShotModel.h"

#include "bAssetManager.h"
#include "bAssetRendererCache.h"
#include "bSceneAssetSource.h"
#include "roFieldIDs.h"
#include "roPurgeTimer.h"
#include "roRenderProgram.h"
#include "roTheater.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

constexpr char kChromaKeyData[] = "chroma_key_data";
// Layer roots in the main scene's child order with their 'rzor'.
constexpr int32_t kRootCodes[6] = { 1, 110, 100, -100, -101, 111 };
// The root index of each kind 1..6.
constexpr int32_t kRootOfKind[7] = { -1, 2, 0, 3, 4, 1, 5 };
constexpr zVarID kKeyBesi = 'besi';

}  // namespace

bShotModel::bShotModel(bAssetManager* assets, bSceneAssetSource* scenes, roTheater* theater)
	: fAssets(assets), fTheater(theater), fScenes(scenes)
{
	// Comes before the two lookups, which search for transitions by unique id.
	fAssets->AddBuiltInTransitions();
	fCutID = fAssets->FindByUniqueId("-- CUT --");
	fSmoothID = fAssets->FindByUniqueId("-- SMOOTH --");
	// A write lock, because the call adds the record when it is not there.
	fTheater->LockWrite();
	fTheater->FindOrAddDataChild(&fChromaKeyDataID, kChromaKeyData, true);
	fTheater->UnlockWrite();
	fCache = std::make_unique<bAssetRendererCache>(fAssets, false);
	create_layer_roots();
	roPurgeTimer::Get()->Register(fCache.get(), fTheater->Table());
}

bShotModel::~bShotModel()
{
	// The cache is taken off the purge timer before it is cleared and destroyed; the pair passed
	// must be the one registered in the constructor.
	roPurgeTimer::Get()->Unregister(fCache.get(), fTheater->Table());
	fCache->Clear();
}

void bShotModel::create_layer_roots()
{
	fTheater->LockWrite();
	zRecord* scene = fTheater->GetRecord(fTheater->GetMainSceneID());
	// A main scene without children gets six new roots. Otherwise the existing children are taken
	// by position, so their order must match kRootCodes.
	if (scene != nullptr && !scene->HasChildren()) {
		for (int32_t& root : fLayerRoots) {
			fTheater->AddEvent(roTheater::kTypeShot, fTheater->GetMainSceneID(), &root, 0, 0, 0);
			// Gives each root a first child, which current_shot_locked then finds at index 0.
			fTheater->AddEvent(roTheater::kTypeShot, root, nullptr, 0, 0, 0);
		}
		for (int32_t i = 0; i < 6; i++)
			fTheater->SetEventInt32(fLayerRoots[i], kRoFieldZorder, kRootCodes[i]);
	} else {
		for (int32_t i = 0; i < 6; i++) {
			// 0 marks a missing root; current_shot_locked turns it into -1.
			if (!fTheater->GetChildID(fTheater->GetMainSceneID(), i, &fLayerRoots[i]))
				fLayerRoots[i] = 0;
		}
	}
	// Made on both paths under parent 0, so it is not a child of the main scene and does not upset
	// the root positions.
	fStagingID = fTheater->AddEvent(roTheater::kTypeShot, 0, nullptr, 0, 0, 0);
	fTheater->UnlockWrite();
}

roRenderProgram* bShotModel::CreateRenderProgram(roBufferGroup* group, roMediaBuffer* output, int32_t value,
	int32_t flags)
{
	// The program works with this model's theater and renderer cache. The model keeps no pointer
	// to it.
	auto* program = new roRenderProgram(group, output, fTheater, RendererCache(), value, flags);
	program->SetSceneCache(fScenes);
	return program;
}

roRendererCache* bShotModel::RendererCache() { return fCache.get(); }

void bShotModel::LockWrite() { fTheater->LockWrite(); }
void bShotModel::UnlockWrite() { fTheater->UnlockWrite(); }
void bShotModel::LockRead() { fTheater->LockRead(); }
void bShotModel::UnlockRead() { fTheater->UnlockRead(); }

int32_t bShotModel::Observe(int32_t observerID, int32_t recordID, zVarID variableID)
{
	return fTheater->Observe(observerID, recordID, variableID);
}

int32_t bShotModel::ObserveShot(int32_t observerID, int32_t eventID)
{
	// Watching a shot means watching its timestamp, the field that BumpChangeCount raises;
	// StopObservingShot has to name the same field.
	return fTheater->Observe(observerID, eventID, kRoFieldTimestamp);
}

int32_t bShotModel::StopObservingShot(int32_t observerID, int32_t eventID)
{
	return fTheater->StopObserving(observerID, eventID, kRoFieldTimestamp);
}

int32_t bShotModel::ObserveVisibility(int32_t observerID)
{
	// Takes the write lock itself, unlike Observe and ObserveShot.
	fTheater->LockWrite();
	const int32_t result = fTheater->Observe(observerID, zTable::kAnyRecord, kRoFieldInvisible);
	fTheater->UnlockWrite();
	return result;
}

int32_t bShotModel::StopObservingVisibility(int32_t observerID)
{
	fTheater->LockWrite();
	const int32_t result = fTheater->StopObserving(observerID, zTable::kAnyRecord, kRoFieldInvisible);
	fTheater->UnlockWrite();
	return result;
}

int32_t bShotModel::BumpChangeCount(int32_t eventID, int32_t* outValue)
{
	zRecord* event = eventID == 0 ? nullptr : fTheater->GetRecord(eventID);
	if (event == nullptr)
		return -1;
	// A missing timestamp reads as 0, so the first bump stores 1. No lock is taken between reading
	// and writing, so callers that may run side by side must hold the write lock.
	const int32_t value = event->AsInt32(kRoFieldTimestamp, 0) + 1;
	event->SetInt32(kRoFieldTimestamp, value);
	if (outValue != nullptr)
		*outValue = value;
	return 0;
}

int64_t bShotModel::TimeScale() const { return fTheater->Timescale(); }

int32_t bShotModel::LayerRootId(int32_t kind) const
{
	// Kind 1 maps to root index 2, whose code is 100, and kind 5 to index 1 with code 110. A kind
	// outside 1 to 6 gives 0, no root.
	return kind >= 1 && kind <= 6 ? fLayerRoots[kRootOfKind[kind]] : 0;
}

int32_t bShotModel::current_shot_locked(int32_t kind)
{
	const int32_t root = LayerRootId(kind);
	const zRecord* record = root == 0 ? nullptr : fTheater->GetRecord(root);
	if (record == nullptr)
		return -1;
	int32_t id = 0;
	// With three children the current shot is the middle one; with any other count it is the
	// first.
	fTheater->GetChildID(root, record->ChildCount() == 3 ? 1 : 0, &id);
	return id;
}

void bShotModel::CurrentShotOfLayer(roEventAccessor* accessor, int32_t kind)
{
	fTheater->LockRead();
	const int32_t id = current_shot_locked(kind);
	fTheater->UnlockRead();
	// A missing root gives -1 and leaves the accessor as it was.
	if (id >= 0)
		accessor->Attach(id, fTheater, roEventAccessor::kLockPerCall, nullptr);
}

int32_t bShotModel::ShotOnLayer(int32_t kind)
{
	fTheater->LockRead();
	const int32_t id = current_shot_locked(kind);
	const zRecord* shot = id > 0 ? fTheater->GetRecord(id) : nullptr;
	// The answer is the number stored in the current shot's record, not that record's own id; 0
	// means that nothing is shown.
	const int32_t shown = shot != nullptr ? shot->AsInt32(kKeyBesi, 0) : 0;
	fTheater->UnlockRead();
	return shown;
}

int32_t bShotModel::LayerShowingShot(int32_t shotID)
{
	for (int32_t kind = kLayerOverlay; kind <= kLayerText; kind++) {
		// Shot 0 is ruled out because ShotOnLayer returns 0 for an empty layer, which would
		// otherwise match. When several layers show the shot, the lowest kind wins.
		if (shotID != 0 && ShotOnLayer(kind) == shotID)
			return kind;
	}
	return 0;
}

zRecord* bShotModel::ShotsRecord() { return fTheater->GetRecord(fTheater->GetListRootID()); }

int32_t bShotModel::ShotCount()
{
	fTheater->LockRead();
	const zRecord* root = ShotsRecord();
	const int32_t count = root != nullptr ? root->ChildCount() : 0;
	fTheater->UnlockRead();
	return count;
}

// Fails past the last shot, which is how the loops over all shots end.
int32_t bShotModel::ShotAt(int32_t index, bShotAccessor* shot)
{
	int32_t id = 0;
	fTheater->LockRead();
	const bool found = index >= 0 && fTheater->GetChildID(fTheater->GetListRootID(), index, &id);
	fTheater->UnlockRead();
	if (!found)
		return -1;
	shot->Attach(id, fTheater, roEventAccessor::kLockPerCall, nullptr);
	return 0;
}

int32_t bShotModel::ShotById(int32_t eventID, bShotAccessor* shot)
{
	fTheater->LockRead();
	const bool found = eventID != 0 && fTheater->GetRecord(eventID) != nullptr;
	fTheater->UnlockRead();
	if (!found)
		return -1;
	shot->Attach(eventID, fTheater, roEventAccessor::kLockPerCall, nullptr);
	return 0;
}

zRecord* bShotModel::ChromaKeyDataRecord()
{
	return fChromaKeyDataID == 0 ? nullptr : fTheater->GetRecord(fChromaKeyDataID);
}

int32_t bShotModel::TopOverlayLayer(bLayerAccessor* layer)
{
	const int32_t root = TopLayerRoot();
	if (root == 0)
		return -1;
	bShotAccessor top(root, fTheater, roEventAccessor::kLockPerCall, nullptr);
	return top.FindOverlayLayer(layer, true);
}

int32_t bShotModel::NewShot(bShotAccessor* shot, bool isPrivate)
{
	fTheater->LockWrite();
	// The private root hangs under parent 0 and not under the list root, so ShotCount and ShotAt
	// do not see private shots.
	if (isPrivate && fPrivateRootID == 0)
		fTheater->AddEvent(roTheater::kTypeShot, 0, &fPrivateRootID, 0, 0, 0);
	const int32_t parent = isPrivate ? fPrivateRootID : fTheater->GetListRootID();
	zRecord* root = parent == 0 ? nullptr : fTheater->GetRecord(parent);
	const int32_t id = root != nullptr ? root->AddChild(new zRecord) : 0;
	if (id != 0) {
		shot->Attach(id, fTheater, roEventAccessor::kLockPerCall, nullptr);
		// The child was added as a bare record and becomes a shot event only with this type.
		shot->SetEventType(roTheater::kTypeShot);
	}
	fTheater->UnlockWrite();
	return id != 0 ? 0 : -1;
}

int32_t bShotModel::DuplicateShot(bShotAccessor* source, bShotAccessor* shot)
{
	// Held over both steps so that no other thread sees the new shot before its content is copied.
	// NewShot and CopyShot lock again inside, which the theater's recursive lock allows.
	fTheater->LockWrite();
	int32_t result = NewShot(shot, false);
	if (result == 0)
		result = CopyShot(source, shot);
	fTheater->UnlockWrite();
	return result;
}

int32_t bShotModel::CopyShot(roEventAccessor* source, roEventAccessor* destination)
{
	// The destination must live in this model's theater, the one locked below; the source may come
	// from another table, which is passed along to the copy.
	if (destination->GetTable() != fTheater || source->GetTable() == nullptr)
		return -1;
	fTheater->LockWrite();
	fTheater->CopyEvent(destination->GetRecordID(), source->GetRecordID(), true, source->GetTable());
	fTheater->UnlockWrite();
	return 0;
}

int32_t bShotModel::RemoveShot(int32_t eventID)
{
	fTheater->LockWrite();
	const bool removed = eventID != 0 && fTheater->RemoveEvent(eventID);
	fTheater->UnlockWrite();
	return removed ? 0 : -1;
}
