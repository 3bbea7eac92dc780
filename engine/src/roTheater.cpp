/*
 * Holds a tree of events as records in one table, beside an index from a key to several values and
 * a list of timings by record ID. Most record methods take no lock, so callers bracket them with
 * LockRead or LockWrite; AddShot locks for itself. The timings have a lock of their own and need
 * no table lock. RemoveEvent clears the timings of what it removes but not the index entries,
 * which need RemoveIndexEntries.
 */
#include "roTheater.h"

#include <cmath>
#include <cstring>

#include "roErrors.h"
#include "roFieldIDs.h"
#include "zBonsai.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

constexpr zVarID kVarTag = 'xTag';

// One key may have many entries, each with its own value; a partial-key search goes by the key
// alone.
struct TheaterIndexEntry {
	int32_t key;
	int32_t value;
};

}  // namespace

// The timescale arrives as two halves of a 64-bit number: high 0 and low 1000000 give 1000000,
// high 1 and low 0 give 4294967296. The high half is made unsigned before the shift so that a
// negative value does not spread its sign.
roTheater::roTheater(int32_t timescaleHigh, uint32_t timescaleLow)
	: fTable(new zTable("theater", 0)),
	  fTimescale(int64_t((uint64_t(uint32_t(timescaleHigh)) << 32) | timescaleLow)),
	  fIndex(new zBonsai(new roTheaterIndex_zOki, 32)), fTimingLock(zCritical::Factory(1)),
	  fTimings(0, kStackerDynamic, 50)
{
	fTable->LockWrite();
	fMainSceneID = fTable->InsertRecord(new zRecord);
	fShotsRootID = fTable->InsertRecord(new zRecord);
	fDataRootID = fTable->InsertRecord(new zRecord);
	fTable->UnlockWrite();
}

roTheater::~roTheater()
{
	delete fTable;
	delete fIndex;
	delete fTimingLock;
}

void roTheater::LockRead() { fTable->LockRead(); }
void roTheater::UnlockRead() { fTable->UnlockRead(); }
void roTheater::LockWrite() { fTable->LockWrite(); }
void roTheater::UnlockWrite() { fTable->UnlockWrite(); }

int32_t roTheater::Observe(int32_t observerID, int32_t recordID, zVarID variableID)
{
	return fTable->Observe(observerID, recordID, variableID);
}

int32_t roTheater::StopObserving(int32_t observerID, int32_t recordID, zVarID variableID)
{
	return fTable->StopObserving(observerID, recordID, variableID);
}

// The caller owns the record returned and must delete it. Timings stay, unlike in RemoveEvent.
zRecord* roTheater::RemoveReturnRecord(int32_t id) { return fTable->RemoveReturnRecord(id); }
zRecord* roTheater::GetRecord(int32_t id) const { return fTable->GetRecord(id); }

int32_t roTheater::AddEvent(int32_t type, int32_t parentID, int32_t* outID, int32_t sourceID,
	int64_t startTime, int64_t endTime)
{
	if (outID != nullptr)
		*outID = 0;
	// Parent 0 stands for the table's root. An unknown parent adds nothing and gives ID 0.
	zRecord* parent = parentID == 0 ? fTable->Root() : fTable->GetRecord(parentID);
	if (parent == nullptr)
		return 0;
	auto* event = new zRecord;
	event->SetInt32(kRoFieldEventType, type);
	// Zero values are not stored, because readers take 0 as the default for a missing field; an
	// end time of 0 means the event has no time window.
	if (sourceID != 0)
		event->SetInt32(kRoFieldSourceID, sourceID);
	if (startTime != 0)
		event->SetInt64(kRoFieldStartTime, startTime);
	if (endTime != 0)
		event->SetInt64(kRoFieldEndTime, endTime);
	const int32_t id = parent->AddChild(event);
	if (outID != nullptr)
		*outID = id;
	return id;
}

int32_t roTheater::AddShot()
{
	LockWrite();
	const int32_t id = AddEvent(kTypeShot, 0, nullptr, 0, 0, 0);
	UnlockWrite();
	return id;
}

bool roTheater::RemoveEvent(int32_t id)
{
	zRecord* event = fTable->RemoveReturnRecord(id);
	if (event == nullptr)
		return false;
	// The record has left the table but its subtree is still whole, so the timings of the event
	// and its descendants can be dropped by ID before the delete.
	event->DoForEach(
		[](zRecord& record, void* context) {
			static_cast<roTheater*>(context)->remove_timings(record.RecordID());
			return true;
		},
		this, zRecord::kVisitParentFirst);
	delete event;
	return true;
}

void roTheater::SetEventAction(int32_t id, int64_t actionTime, int64_t actionDuration, int32_t actionFlags)
{
	zRecord* event = fTable->GetRecord(id);
	if (event == nullptr)
		return;
	event->SetInt64(kRoFieldActionTime, actionTime);
	event->SetInt64(kRoFieldActionDuration, actionDuration);
	event->SetInt32(kRoFieldActionFlags, actionFlags);
}

void roTheater::SetEventInt32(int32_t id, zVarID field, int32_t value)
{
	if (zRecord* event = fTable->GetRecord(id))
		event->SetInt32(field, value);
}

void roTheater::SetEventCString(int32_t id, zVarID field, const char* text)
{
	if (zRecord* event = fTable->GetRecord(id))
		event->SetCString(field, text);
}

void roTheater::CopyAction(int32_t targetID, int32_t sourceID)
{
	zRecord* target = fTable->GetRecord(targetID);
	const zRecord* source = fTable->GetRecord(sourceID);
	if (target == nullptr || source == nullptr)
		return;
	// Fields the source lacks arrive as 0, so the target has an action time afterwards in either
	// case.
	target->SetInt64(kRoFieldActionTime, source->AsInt64(kRoFieldActionTime, 0));
	target->SetInt64(kRoFieldActionDuration, source->AsInt64(kRoFieldActionDuration, 0));
	target->SetInt32(kRoFieldActionFlags, source->AsInt32(kRoFieldActionFlags, 0));
	target->SetInt64(kRoFieldRoPlayhead, source->AsInt64(kRoFieldRoPlayhead, 0));
	// Copied only when present; otherwise a marker already on the target stays.
	if (source->ExistsID(kRoFieldMarker))
		target->SetInt32(kRoFieldMarker, source->AsInt32(kRoFieldMarker, 0));
}

void roTheater::CopyEvent(int32_t targetID, int32_t sourceID, bool withChildren, roTheater* source)
{
	// A null source means a copy within this theater. The read lock taken is that of the theater
	// copied from.
	roTheater* from = source != nullptr ? source : this;
	from->LockRead();
	zRecord* target = fTable->GetRecord(targetID);
	const zRecord* original = from->GetRecord(sourceID);
	// A copy with children into the source's own subtree would copy its
	// own output without end.
	bool inside = false;
	// Climbs from the target to the root. If A holds B and B holds C, copying A with its children
	// into C is refused, while copying C into A goes ahead. Another theater's records cannot be
	// ancestors, so the climb is skipped for them.
	for (const zRecord* up = target; up != nullptr && withChildren && from == this; up = up->Parent())
		inside = inside || up == original;
	if (target != nullptr && original != nullptr && target != original && !inside) {
		target->Copy(*original, false, false);
		if (withChildren)
			copy_children(target, original);
	}
	from->UnlockRead();
}

void roTheater::copy_children(zRecord* target, const zRecord* source)
{
	for (const zRecord* child : source->Children()) {
		auto* copy = new zRecord;
		copy->Copy(*child, false, false);
		// Attached before its own children are copied, so each level is added to a record already
		// in the tree.
		target->AddChild(copy);
		copy_children(copy, child);
	}
}

bool roTheater::GetChildID(int32_t id, int32_t n, int32_t* outID) const
{
	const zRecord* event = fTable->GetRecord(id);
	// The sign is tested before the cast, which would turn -1 into 4294967295.
	const zRecord* child = event != nullptr && n >= 0 ? event->Child(uint32_t(n)) : nullptr;
	if (outID != nullptr)
		*outID = child != nullptr ? child->RecordID() : 0;
	return child != nullptr;
}

bool roTheater::FindChildByType(int32_t id, int32_t type, int32_t* outID) const
{
	return FindChildByTypeAndUniqueID(id, type, nullptr, outID);
}

bool roTheater::FindChildByTypeAndUniqueID(int32_t id, int32_t type, const char* uniqueID,
	int32_t* outID) const
{
	if (outID != nullptr)
		*outID = 0;
	const zRecord* event = fTable->GetRecord(id);
	if (event == nullptr)
		return false;
	// The first match in child order wins. A null uniqueID matches on type alone.
	for (const zRecord* child : event->Children()) {
		if (child->AsInt32(kRoFieldEventType, 0) != type)
			continue;
		if (uniqueID != nullptr && std::strcmp(child->AsCString(kRoFieldUniqueID, ""), uniqueID) != 0)
			continue;
		if (outID != nullptr)
			*outID = child->RecordID();
		return true;
	}
	return false;
}

bool roTheater::FindOrAddDataChild(int32_t* outID, const char* tag, bool create)
{
	if (outID != nullptr)
		*outID = 0;
	zRecord* data = fTable->GetRecord(fDataRootID);
	if (data == nullptr || tag == nullptr)
		return false;
	int32_t id = 0;
	for (const zRecord* child : data->Children()) {
		if (std::strcmp(child->AsCString(kVarTag, ""), tag) == 0) {
			id = child->RecordID();
			break;
		}
	}
	// A later lookup finds this child only if its tag can be read back through kVarTag.
	if (id == 0 && create)
		id = data->AddChild(new zRecord(tag));
	if (outID != nullptr)
		*outID = id;
	return id != 0;
}

int32_t roTheater::AddIndexEntries(int32_t key, const int32_t* values, int32_t count)
{
	if (values == nullptr && count > 0)
		return zerr_bad_argument;
	for (int32_t i = 0; i < count; i++) {
		const TheaterIndexEntry entry{key, values[i]};
		// A failure stops the loop but leaves earlier entries in: if the third of five fails, two
		// remain.
		if (fIndex->Add(&entry, true) != 0)
			return zerr_no_memory;
	}
	return 0;
}

void roTheater::RemoveIndexEntries(int32_t key)
{
	const TheaterIndexEntry entry{key, 0};
	// Each pass deletes one entry with this key, whatever its value, until none is found.
	while (fIndex->Delete(&entry, nullptr, nullptr, kOkiPartialKey) == 0) {
	}
}

int32_t roTheater::AddTiming(int32_t key, int64_t value)
{
	zCriticalLocker locker(fTimingLock);
	// Room is made before the count rises, so a failure leaves the list as it was. Duplicate keys
	// are not refused; FindTiming returns the earliest.
	const int32_t made = fTimings.MakeRoom(fTimingCount + 1);
	if (made != 0)
		return made;
	fTimings[fTimingCount++] = roTheaterTiming{key, value};
	return 0;
}

int32_t roTheater::FindTiming(int32_t key, int64_t* outValue)
{
	zCriticalLocker locker(fTimingLock);
	for (uint32_t i = 0; i < fTimingCount; i++) {
		if (fTimings[i].key == key) {
			if (outValue != nullptr)
				*outValue = fTimings[i].value;
			return 0;
		}
	}
	return roerr_no_timing_entry;
}

int32_t roTheater::TimingCount()
{
	zCriticalLocker locker(fTimingLock);
	return int32_t(fTimingCount);
}

void roTheater::remove_timings(int32_t key)
{
	zCriticalLocker locker(fTimingLock);
	// Closes the gaps in place and keeps the order: removing 5 from 5, 7, 5, 9 leaves 7, 9 and a
	// count of 2. The write position never passes the read position.
	uint32_t kept = 0;
	for (uint32_t i = 0; i < fTimingCount; i++) {
		if (fTimings[i].key != key)
			fTimings[kept++] = fTimings[i];
	}
	fTimingCount = kept;
}
