// The table's tree: records joining and leaving, lookups and the check.
#include "zTable.h"

#include <new>

#include "zBonsai.h"
#include "zIDGenerator.h"
#include "zOki.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zUndo.h"

namespace {

using RecordOki = zOki_idt<zRecord*, int32_t>;
using RecordEntry = RecordOki::Entry;  // (record ID, record)
constexpr uint16_t kRecordTreeOrder = 32;

}  // namespace

zTable::zTable(const char* name, uint32_t flags, zRecord* root)
	: fName(name), fTableID(zIDGenerator::Generate('t')), fFlags(flags),
	  fRecords(std::make_unique<zBonsai>(new RecordOki, kRecordTreeOrder))
{
	if ((flags & kKeepIndex) != 0)
		fIndex = std::make_unique<zIndex<zRecord*>>();
	create_root(root);
}

// The root joins before its subtree, which then joins child by child.
void zTable::create_root(zRecord* root)
{
	zAutoCriticalWrite hold(&fLock);
	fRoot = root != nullptr ? root : new zRecord;
	fRoot->fParentTable = this;
	add_record_to_table(fRoot, nullptr);
	for (zRecord* child : fRoot->fChildren)
		fRoot->recurse_add_child(child, fRoot);
}

// Observers go first, so the records leaving announce nothing, and undo is
// switched off, so they record nothing either.
zTable::~zTable()
{
	{
		std::lock_guard observers(fObserversLock);
		fObserversByRecordVar.reset();
		fObserversByRecord.reset();
		fObserversByVariable.reset();
		fTableObservers.RemoveAll();
	}
	zAutoCriticalWrite hold(&fLock);
	fFlags &= ~kKeepUndo;
	delete fRoot;
	fRoot = nullptr;
}

int32_t zTable::RootID() const
{
	return fRoot->RecordID();
}

zRecord* zTable::GetRecord(int32_t id, uint32_t slot) const
{
	if (slot != kNoSlot && fIndex != nullptr) {
		zRecord* record = fIndex->ItemAt(slot);
		return record != nullptr && record->RecordID() == id ? record : nullptr;
	}
	const RecordEntry key{id, nullptr};
	RecordEntry found{0, nullptr};
	if (fRecords->Find(&key, &found, nullptr, kOkiWholeKey) < 0)
		return nullptr;
	return found.value;
}

int32_t zTable::CountChildren(int32_t id) const
{
	const zRecord* record = GetRecord(id);
	return record != nullptr ? record->ChildCount() : 0;
}

int32_t zTable::ChildAt(int32_t id, uint32_t n) const
{
	const zRecord* record = GetRecord(id);
	const zRecord* child = record != nullptr ? record->Child(n) : nullptr;
	return child != nullptr ? child->RecordID() : 0;
}

uint32_t zTable::TotalRecordCount() const
{
	return fRecords->Count();
}

int32_t zTable::InsertRecord(zRecord* record, uint32_t* slotOut)
{
	if (slotOut != nullptr)
		*slotOut = kNoSlot;
	if (record == nullptr)
		return 0;
	if (fRoot->AddChild(record, zRecord::kAppend) < 0)
		return 0;  // a record of another tree stays there
	if (slotOut != nullptr)
		*slotOut = RecordIndex(record);
	return record->RecordID();
}

int32_t zTable::RemoveRecord(int32_t id)
{
	zRecord* record = RemoveReturnRecord(id);
	if (record == nullptr)
		return -1;
	delete record;
	return 0;
}

zRecord* zTable::RemoveReturnRecord(int32_t id)
{
	if (id == RootID())
		return nullptr;
	zRecord* record = GetRecord(id);
	if (record == nullptr || record->Parent() == nullptr)
		return nullptr;
	return record->Parent()->RemoveChildPtr(record);
}

uint32_t zTable::RecordIndex(const zRecord* record)
{
	const zVariable* slot = record != nullptr ? record->Find(kVarRecIndex) : nullptr;
	return slot != nullptr ? uint32_t(slot->AsInt32(int32_t(kNoSlot))) : kNoSlot;
}

int32_t zTable::Msg_RecordID(const zRecord* notification)
{
	return notification != nullptr ? notification->RecordID() : 0;
}

// A record joining with an ID the table holds already would share it, and
// the first removal of either would drop the other from the map: it gets a
// fresh one. Its slot number is stored quietly: the record's ID is not
// final yet, so a report or undo entry would name the wrong record.
int32_t zTable::add_record_to_table(zRecord* record, zRecord*)
{
	int32_t id = record->fRecordID != 0 ? record->fRecordID : int32_t(zIDGenerator::Generate('d'));
	RecordEntry entry{id, record};
	if (fRecords->Add(&entry, false) < 0) {
		entry.key = int32_t(zIDGenerator::Generate('d'));
		zTrace::Default()->TraceNote("table %s: record ID %d is in use, the joining record gets %d\n",
			fName.String(), id, entry.key);
		id = entry.key;
		if (fRecords->Add(&entry, false) < 0)
			return 0;
	}
	if (fIndex != nullptr) {
		const int32_t slot = fIndex->Add(record);
		if (slot != zIndex<zRecord*>::kNone) {
			zVariable slotVariable(kVarRecIndex);
			slotVariable.SetInt32(kVarRecIndex, slot);
			record->set_variable(slotVariable);
		} else {
			record->erase_variable(kVarRecIndex);
		}
	}
	record->fRecordID = id;
	undo_push_rec_added(id);
	if (has_table_observers())
		announce(kRecordAdded, id);
	return id;
}

// Deepest records first, the last child first, the record itself last.
// The map entry and the slot go only when they hold this very record.
void zTable::remove_record_from_table(zRecord* record)
{
	for (auto* entry = record->fChildren.Last(); entry != nullptr; entry = entry->Previous()) {
		remove_record_from_table(entry->Value());
		entry->Value()->fParentTable = nullptr;
	}
	undo_push_rec_deleted(record);
	const int32_t id = record->fRecordID;
	const RecordEntry key{id, nullptr};
	RecordEntry found{0, nullptr};
	if (fRecords->Find(&key, &found, nullptr, kOkiWholeKey) == 0 && found.value == record)
		fRecords->Delete(&key, nullptr, nullptr, kOkiWholeKey);
	if (fIndex != nullptr) {
		const uint32_t slot = RecordIndex(record);
		if (fIndex->ItemAt(slot) == record)
			fIndex->Remove(slot);
		record->erase_variable(kVarRecIndex);
	}
	if (has_table_observers())
		announce(kRecordDeleted, id);
}

void zTable::announce(uint32_t what, int32_t recordID)
{
	zRecord notice;
	notice.SetInt32(kVarWhat, int32_t(what), kNotifyNever);
	notice.SetInt32(kVarTableID, int32_t(fTableID), kNotifyNever);
	notice.set_id(recordID);
	deliver_record_notify(notice, recordID);
}

int32_t zTable::Validate(const zRecord* record, uint32_t* count) const
{
	if (record == nullptr) {
		uint32_t seen = 0;
		if (Validate(fRoot, &seen) < 0)
			return -1;
		return seen == TotalRecordCount() ? 0 : -1;
	}
	if (count != nullptr)
		(*count)++;
	if (record->Table() != this || GetRecord(record->RecordID()) != record)
		return -1;
	if (fIndex != nullptr && fIndex->ItemAt(RecordIndex(record)) != record)
		return -1;
	for (const zRecord* child : record->fChildren)
		if (child->Parent() != record || Validate(child, count) < 0)
			return -1;
	return 0;
}
