// A table's undo entries and their reversal.
#include <memory>
#include <new>

#include "zRecord.h"
#include "zTable.h"
#include "zUndo.h"

namespace {

// An entry about the record: the payload variables first, then the kind.
zRecord* new_entry(int32_t recordID)
{
	zRecord* entry = new (std::nothrow) zRecord;
	if (entry != nullptr)
		entry->set_id(recordID);
	return entry;
}

}  // namespace

void zTable::push_undo(zRecord* entry)
{
	if (entry == nullptr)
		return;
	if (fUndo == nullptr)
		fUndo.reset(new (std::nothrow) zUndo);
	if (fUndo == nullptr) {
		delete entry;
		return;
	}
	fUndo->Push(entry);
}

void zTable::undo_push_var_add(int32_t recordID, zVarID variableID)
{
	if (!IsUndoAble())
		return;
	zRecord* entry = new_entry(recordID);
	if (entry != nullptr) {
		entry->SetInt32(variableID, 0, kNotifyNever);
		entry->SetInt32(kVarUndoKind, int32_t(kUndoVarAdded), kNotifyNever);
	}
	push_undo(entry);
}

void zTable::undo_push_var_change(int32_t recordID, const zVariable* variable)
{
	if (!IsUndoAble() || variable == nullptr)
		return;
	zRecord* entry = new_entry(recordID);
	if (entry != nullptr) {
		entry->append_copy(*variable);
		entry->SetInt32(kVarUndoKind, int32_t(kUndoVarChanged), kNotifyNever);
	}
	push_undo(entry);
}

void zTable::undo_push_var_deleted(int32_t recordID, const zVariable* variable)
{
	if (!IsUndoAble() || variable == nullptr)
		return;
	zRecord* entry = new_entry(recordID);
	if (entry != nullptr) {
		entry->append_copy(*variable);
		entry->SetInt32(kVarUndoKind, int32_t(kUndoVarDeleted), kNotifyNever);
	}
	push_undo(entry);
}

void zTable::undo_push_rec_added(int32_t recordID)
{
	if (!IsUndoAble())
		return;
	zRecord* entry = new_entry(recordID);
	if (entry != nullptr)
		entry->SetInt32(kVarUndoKind, int32_t(kUndoRecordAdded), kNotifyNever);
	push_undo(entry);
}

// The record's variables, without its children, and where it stood.
void zTable::undo_push_rec_deleted(const zRecord* record)
{
	if (!IsUndoAble())
		return;
	zRecord* entry = new_entry(record->RecordID());
	if (entry != nullptr) {
		entry->copy_record_not_children(*record, true);
		const zRecord* parent = record->Parent();
		entry->SetInt32(kVarUndoKind, int32_t(kUndoRecordDeleted), kNotifyNever);
		entry->SetInt32(kVarUndoParentID, parent != nullptr ? parent->RecordID() : 0, kNotifyNever);
		entry->SetInt32(kVarUndoChildIndex, parent != nullptr ? parent->FindIndexOfChild(record) : -1,
			kNotifyNever);
	}
	push_undo(entry);
}

void zTable::Undo(int32_t mark, bool skipTopMark)
{
	reverse(kUndoTypeUndo, mark, skipTopMark);
}

void zTable::Redo(int32_t mark, bool skipTopMark)
{
	reverse(kUndoTypeRedo, mark, skipTopMark);
}

// Mark 0 reverses the newest entry alone; another mark every entry down to
// that mark.
void zTable::reverse(uint32_t direction, int32_t mark, bool skipTopMark)
{
	if (fUndo == nullptr)
		return;
	fUndo->BeginPop(direction, skipTopMark);
	for (;;) {
		bool atMark = true;
		zRecord* entry = fUndo->Pop(&atMark, mark);
		if (!undo_reverse_affect(entry) || atMark)
			break;
	}
	fUndo->EndPop(direction);
}

// Takes the entry. An entry whose record (or parent, or variable) is gone
// is dropped: there is nothing left to reverse. False when there was no
// entry or the table keeps no undo.
bool zTable::undo_reverse_affect(zRecord* entry)
{
	std::unique_ptr<zRecord> owned(entry);
	if (entry == nullptr || !IsUndoAble())
		return false;
	const uint32_t kind = uint32_t(entry->AsInt32(kVarUndoKind, 0));
	if (kind == kUndoRecordDeleted) {
		reverse_rec_deleted(owned.release());
		return true;
	}
	zRecord* record = GetRecord(entry->RecordID());
	if (record == nullptr)
		return true;
	switch (kind) {
	case kUndoRecordAdded:
		RemoveRecord(entry->RecordID());
		break;
	case kUndoVarAdded:
		reverse_var_added(*record, entry->VariableID(0));
		break;
	case kUndoVarChanged:
	case kUndoVarDeleted:
		if (const zVariable* saved = entry->Find(entry->VariableID(0)))
			reverse_var_changed(*record, *saved);
		break;
	default:
		break;
	}
	return true;
}

void zTable::reverse_var_added(zRecord& record, zVarID id)
{
	const zVariable* variable = record.Find(id);
	if (variable == nullptr)
		return;
	undo_push_var_deleted(record.RecordID(), variable);
	record.erase_variable(id);
}

void zTable::reverse_var_changed(zRecord& record, const zVariable& saved)
{
	if (const zVariable* current = record.Find(saved.VarID()))
		undo_push_var_change(record.RecordID(), current);
	else
		undo_push_var_add(record.RecordID(), saved.VarID());
	record.set_variable(saved);
}

// The entry itself becomes the restored record, with its old ID, at its
// old place; joining records the '+rec' that takes it out again.
void zTable::reverse_rec_deleted(zRecord* entry)
{
	const int32_t parentID = entry->AsInt32(kVarUndoParentID, -1);
	const int32_t index = entry->AsInt32(kVarUndoChildIndex, -1);
	entry->erase_variable(kVarUndoKind);
	entry->erase_variable(kVarUndoParentID);
	entry->erase_variable(kVarUndoChildIndex);
	zRecord* parent = GetRecord(parentID);
	if (parent == nullptr) {
		delete entry;
		return;
	}
	parent->AddChild(entry, index < 0 ? zRecord::kAppend : index);
}

void zTable::Mark(int32_t mark)
{
	if (fUndo != nullptr)
		fUndo->Mark(mark);
}

void zTable::MakeUndoEmpty()
{
	if (fUndo != nullptr)
		fUndo->MakeUndoEmpty();
}

void zTable::MakeRedoEmpty()
{
	if (fUndo != nullptr)
		fUndo->MakeRedoEmpty();
}
