/*
 * Undoes and redoes text changes by replaying stored records in reverse. reverse_to_mark() pops
 * records one after another, and reverse() calls the ordinary editing method that has the opposite
 * effect. That method pushes a record of its own, so an undo builds up the redo history and the
 * other way round.
 */
#include <new>

#include "eTextData.h"
#include "zQuonStrings.h"
#include "zRecord.h"

int32_t eTextData::UndoToMark(int32_t mark, bool allStartWithMark)
{
	return reverse_to_mark(kUndoTypeUndo, mark, allStartWithMark);
}

int32_t eTextData::RedoToMark(int32_t mark, bool allStartWithMark)
{
	return reverse_to_mark(kUndoTypeRedo, mark, allStartWithMark);
}

int32_t eTextData::reverse_to_mark(zUndoType type, int32_t mark, bool allStartWithMark)
{
	if (fUndo == nullptr)
		return -1;
	// BeginPop() and EndPop() enclose the whole run, because the records pushed by reverse() in
	// between have to count as part of it.
	fUndo->BeginPop(type, allStartWithMark);
	for (;;) {
		bool atMark = true;
		std::unique_ptr<zRecord> entry(fUndo->Pop(&atMark, mark));
		if (entry == nullptr)
			break;
		// The entry at the mark is reversed too, before the loop ends. An empty stack ends it
		// earlier, and the result is still 0.
		reverse(*entry);
		if (atMark)
			break;
	}
	fUndo->EndPop(type);
	return 0;
}

// Each reversal records its own opposite, which lands on the other stack.
void eTextData::reverse(const zRecord& entry)
{
	// Each type of record fills only some of these fields; the others read as 0 and are not used
	// in its case.
	const uint32_t offset = entry.AsUInt32(kTextUndoOffset, 0);
	const int32_t count = entry.AsInt32(kTextUndoCount, 0);
	const int32_t id = entry.AsInt32(kTextUndoID, 0);
	switch (entry.AsUInt32(kVarWhat, 0)) {
	case kTextUndoCharsAdded:
		RmChars(offset, count, nullptr);
		break;
	case kTextUndoCharsRemoved:
		AddChars(offset, count);
		break;
	case kTextUndoLocked:
		LockObjectByID(id, false);
		break;
	case kTextUndoUnlocked:
		LockObjectByID(id, true);
		break;
	case kTextUndoObjectAdded:
		rm_object_by_id(id, nullptr);
		break;
	case kTextUndoObjectRemoved: {
		std::unique_ptr<eTextObject> object(new (std::nothrow) eTextObject);
		if (object == nullptr)
			break;
		object->fID = id;
		object->fOffset = offset;
		object->fLength = entry.AsInt32(kTextUndoLength, 0);
		// The old non-zero id is kept, so older records that name this object still find it.
		add_object(std::move(object));
		break;
	}
	default:
		break;
	}
}

void eTextData::undo_push(uint32_t type, uint32_t offset, int32_t count)
{
	auto* entry = new (std::nothrow) zRecord;
	if (entry == nullptr)
		return;
	entry->SetUInt32(kVarWhat, type, kNotifyNever);
	entry->SetUInt32(kTextUndoOffset, offset, kNotifyNever);
	entry->SetInt32(kTextUndoCount, count, kNotifyNever);
	undo_push(entry);
}

void eTextData::undo_push_id(uint32_t type, int32_t id)
{
	auto* entry = new (std::nothrow) zRecord;
	if (entry == nullptr)
		return;
	entry->SetUInt32(kVarWhat, type, kNotifyNever);
	entry->SetInt32(kTextUndoID, id, kNotifyNever);
	undo_push(entry);
}

// Stores the values from which reverse() builds a new object, since the removed one may be gone by
// then.
void eTextData::undo_push_removed(const eTextObject& object)
{
	auto* entry = new (std::nothrow) zRecord;
	if (entry == nullptr)
		return;
	entry->SetUInt32(kVarWhat, kTextUndoObjectRemoved, kNotifyNever);
	entry->SetInt32(kTextUndoID, object.fID, kNotifyNever);
	entry->SetUInt32(kTextUndoOffset, object.fOffset, kNotifyNever);
	entry->SetInt32(kTextUndoLength, object.fLength, kNotifyNever);
	entry->SetInt32(kTextUndoLockFlag, object.fLocked ? 1 : 0, kNotifyNever);
	undo_push(entry);
}

// Pushed while popping, the record feeds the redo stack; a fresh change
// outside undo and redo makes every handler's redo history stale.
void eTextData::undo_push(zRecord* entry)
{
	// This method takes over the entry, so without an undo stack it must delete it here.
	if (fUndo == nullptr) {
		delete entry;
		return;
	}
	const bool popping = fUndo->IsPopping();
	fUndo->Push(entry);
	// Skipped while popping, since clearing redo then would throw away the history that an undo is
	// just building.
	if (fUndoMaster != nullptr && !popping)
		fUndoMaster->MakeRedoEmpty();
}
