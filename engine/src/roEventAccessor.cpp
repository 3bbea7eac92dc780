/*
 * Gives access to one event record, either a bare zRecord or an event that a roTheater finds by
 * its ID. The lock mode decides who locks: the accessor while it holds the event, each call
 * through a roEventAccessorLock, or the caller. With a theater, the record pointer is fetched
 * again by ID under each new lock and dropped on release. Child records are copied out, and
 * replaced through fSetter, which carries the undo.
 */
#include "roEventAccessor.h"

#include "roErrors.h"
#include "roFieldIDs.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "roVolumeAccessor.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kTagTransitionData = "transition_data";
constexpr const char* kTagFilterList = "filter_list";
constexpr const char* kTagVeilGraphic = "veil_graphic";

}  // namespace

roUndoable::~roUndoable() = default;

// A per-call accessor locks here for every access; one in mode kLockNone locks only for kWhole,
// and the held modes already have their lock. A write under a held read lock is refused and takes
// no lock.
roEventAccessorLock::roEventAccessorLock(roEventAccessor* accessor, bool forWrite, Scope scope)
	: fAccessor(accessor), fForWrite(forWrite)
{
	const int32_t mode = accessor->fLockMode;
	if (forWrite && mode == roEventAccessor::kLockReadHeld) {
		fRefused = true;
		return;
	}
	const bool locks = mode == roEventAccessor::kLockPerCall
		|| (scope == kWhole && mode == roEventAccessor::kLockNone);
	if (!locks || accessor->fTheater == nullptr)
		return;
	if (forWrite)
		accessor->LockWrite();
	else
		accessor->LockRead();
	fLocked = true;
}

roEventAccessorLock::~roEventAccessorLock()
{
	if (!fLocked)
		return;
	if (fForWrite)
		fAccessor->UnlockWrite();
	else
		fAccessor->UnlockRead();
}

// Reports only a refused write. A missing event also gives 0, so callers check the record as well.
int32_t roEventAccessorLock::Result() const
{
	return fRefused ? roerr_accessor_read_only : 0;
}

roEventAccessor::roEventAccessor(zRecord* record)
	: fRecord(record), fRecordID(record != nullptr ? record->RecordID() : 0)
{
}

// The held modes lock now and keep the record until the hold is released. In the other modes
// fRecord stays null until a call locks.
roEventAccessor::roEventAccessor(int32_t recordID, roTheater* theater, int32_t lockMode, zUndo* undo)
	: fRecordID(recordID), fTheater(theater), fLockMode(lockMode)
{
	fSetter.Init(theater, undo);
	if (theater == nullptr)
		return;
	if (lockMode == kLockWriteHeld)
		theater->LockWrite();
	else if (lockMode == kLockReadHeld)
		theater->LockRead();
	else
		return;
	fRecord = theater->GetRecord(recordID);
}

roEventAccessor::~roEventAccessor()
{
	release_hold();
}

// Attach never holds a lock across calls: kLockPerCall is kept and every other mode, the held ones
// included, becomes kLockNone.
void roEventAccessor::Attach(int32_t recordID, roTheater* theater, int32_t lockMode, zUndo* undo)
{
	release_hold();
	fRecordID = recordID;
	fTheater = theater;
	fLockMode = lockMode == kLockPerCall ? kLockPerCall : kLockNone;
	fSetter.Init(theater, undo);
}

void roEventAccessor::AttachRecord(zRecord* record)
{
	release_hold();
	fRecord = record;
	fSetter.Init(nullptr, nullptr);
}

// A record made here belongs to the accessor and is not added to the theater. release_hold deletes
// it, so the pointer can end with the next lock, unlock or attach.
zRecord* roEventAccessor::EnsureRecord()
{
	if (fRecord == nullptr) {
		fRecord = new zRecord;
		fOwnsRecord = true;
	}
	return fRecord;
}

// An owned record and a held lock go independently: a held accessor whose
// event was gone may have made its own record, and must still unlock.
void roEventAccessor::release_hold()
{
	if (fOwnsRecord) {
		delete fRecord;
		fOwnsRecord = false;
	}
	fRecord = nullptr;
	if (fTheater == nullptr)
		return;
	if (fLockMode == kLockWriteHeld)
		fTheater->UnlockWrite();
	else if (fLockMode == kLockReadHeld)
		fTheater->UnlockRead();
	else
		return;
	// The lock is given back once only: a later release_hold, such as the destructor's, finds no
	// held mode.
	fLockMode = kLockNone;
}

zRecord* roEventAccessor::LockWrite()
{
	if (fTheater == nullptr)
		return fRecord;
	// A held lock is given up before the new one is taken. The event may change or go in between,
	// hence the fresh lookup by ID.
	release_hold();
	fTheater->LockWrite();
	fRecord = fTheater->GetRecord(fRecordID);
	return fRecord;
}

zRecord* roEventAccessor::LockRead()
{
	if (fTheater == nullptr)
		return fRecord;
	release_hold();
	fTheater->LockRead();
	fRecord = fTheater->GetRecord(fRecordID);
	return fRecord;
}

void roEventAccessor::UnlockWrite()
{
	if (fTheater == nullptr)
		return;
	// Clears the record pointer while the lock is still held. After LockWrite no held mode is
	// left, so release_hold does not unlock a second time.
	release_hold();
	fTheater->UnlockWrite();
}

void roEventAccessor::UnlockRead()
{
	if (fTheater == nullptr)
		return;
	release_hold();
	fTheater->UnlockRead();
}

int32_t roEventAccessor::copy_child(const char* tag, zRecord* out, bool keepID, int32_t missing)
{
	if (out == nullptr)
		return zerr_bad_argument;
	roEventAccessorLock lock(this, false, roEventAccessorLock::kWhole);
	const zRecord* child = roFindTaggedChild(lock.Record(), tag);
	if (child == nullptr)
		return missing;
	out->Copy(*child, true, keepID);
	return 0;
}

int32_t roEventAccessor::replace_child(const char* tag, const zRecord& child, int32_t missing)
{
	roEventAccessorLock lock(this, true, roEventAccessorLock::kWhole);
	zRecord* record = lock.Record();
	// A refused write returns its own error first; missing then means the event itself is not
	// there.
	if (lock.Result() < 0)
		return lock.Result();
	if (record == nullptr)
		return missing;
	fSetter.ReplaceChild(record, tag, child);
	return 0;
}

int32_t roEventAccessor::GetTransitionData(zRecord* out)
{
	const int32_t result = copy_child(kTagTransitionData, out, false, roerr_transition_data_missing);
	// Only this result empties out; on zerr_bad_argument out is null and must not be touched.
	if (result == roerr_transition_data_missing)
		out->MakeEmpty();
	return result;
}

int32_t roEventAccessor::SetTransitionData(const zRecord& data)
{
	return replace_child(kTagTransitionData, data, roerr_transition_event_missing);
}

int32_t roEventAccessor::GetFilterList(zRecord* out)
{
	const int32_t result = copy_child(kTagFilterList, out, false, roerr_filter_list_missing);
	if (result == roerr_filter_list_missing)
		out->MakeEmpty();
	return result;
}

int32_t roEventAccessor::SetFilterList(const zRecord& list)
{
	return replace_child(kTagFilterList, list, roerr_filter_event_missing);
}

int32_t roEventAccessor::GetVeilGraphic(zRecord* out)
{
	// Unlike the two getters above, a missing graphic leaves out as it was.
	return copy_child(kTagVeilGraphic, out, true, roerr_veil_graphic_missing);
}

int32_t roEventAccessor::SetVeilGraphic(const zRecord& graphic)
{
	return replace_child(kTagVeilGraphic, graphic, roerr_veil_event_missing);
}

// Under a held read lock an existing graphic is found, none is made.
int32_t roEventAccessor::FindVeilGraphic(zRecord** out, bool create)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	// Asking for read access here lets a read-held accessor still find an existing graphic; a
	// write would be refused before the search.
	const bool mayCreate = create && fLockMode != kLockReadHeld;
	roEventAccessorLock lock(this, mayCreate, roEventAccessorLock::kWhole);
	zRecord* record = lock.Record();
	zRecord* graphic = roFindTaggedChild(record, kTagVeilGraphic);
	if (graphic == nullptr && create && record != nullptr) {
		if (!mayCreate)
			return roerr_accessor_read_only;
		// Added straight to the record, not through fSetter, which holds the undo.
		graphic = new zRecord(kTagVeilGraphic);
		record->AddChild(graphic);
	}
	*out = graphic;
	return graphic != nullptr ? 0 : roerr_no_veil_graphic;
}

int32_t roEventAccessor::ChildCount()
{
	roEventAccessorLock lock(this, false, roEventAccessorLock::kWhole);
	const zRecord* record = lock.Record();
	return record != nullptr ? record->ChildCount() : 0;
}

int32_t roEventAccessor::reverse(bool redo, int32_t mark, bool skipTopMark)
{
	roEventAccessorLock lock(this, true);
	if (lock.Result() < 0)
		return lock.Result();
	if (redo)
		fSetter.Redo(lock.Record(), mark, skipTopMark);
	else
		fSetter.Undo(lock.Record(), mark, skipTopMark);
	return 0;
}

int32_t roEventAccessor::Undo(int32_t mark, bool skipTopMark) { return reverse(false, mark, skipTopMark); }
int32_t roEventAccessor::Redo(int32_t mark, bool skipTopMark) { return reverse(true, mark, skipTopMark); }

// The event as the theater holds it now, and the setter the other accessor
// works with.
zRecord* roEventAccessor::point_at_event(roUndoableSetter* setter)
{
	// The setter gets this accessor's theater and undo, and is told when only a read lock is held.
	// No lock is taken here, so the caller's must cover the work.
	setter->Init(fTheater, GetUndo(), fLockMode == kLockReadHeld);
	return fTheater->GetRecord(fRecordID);
}

int32_t roEventAccessor::GetObjectAccessor(roObjectAccessor* accessor)
{
	if (accessor == nullptr)
		return zerr_bad_argument;
	// An accessor on a bare record has no theater to look the event up in.
	if (fTheater == nullptr || fRecordID == 0)
		return roerr_no_object_accessor;
	accessor->SetRecord(point_at_event(&accessor->Setter()));
	return 0;
}

int32_t roEventAccessor::GetObjectBuildAccessor(roObjectBuildAccessor* accessor)
{
	if (accessor == nullptr)
		return zerr_bad_argument;
	if (fTheater == nullptr || fRecordID == 0)
		return roerr_no_build_accessor;
	accessor->SetRecord(point_at_event(&accessor->Setter()));
	return 0;
}

int32_t roEventAccessor::GetVolumeAccessor(roVolumeAccessor* accessor)
{
	if (accessor == nullptr)
		return zerr_bad_argument;
	if (fTheater == nullptr || fRecordID == 0)
		return roerr_no_volume_accessor;
	accessor->SetRecord(point_at_event(&accessor->Setter()));
	return 0;
}
