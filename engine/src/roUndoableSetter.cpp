/*
 * Changes fields and tagged children of records and pushes onto the undo stack what is needed to
 * reverse each change. Field setters share set_recorded, while ReplaceChild saves the whole child.
 * Undo and Redo both run reverse, which pops entries, finds each target by record ID, applies the
 * entry and pushes its opposite so the step can be taken back again. An entry that carries an XML
 * tag restores a child; one without restores a single field.
 */
#include "roUndoableSetter.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "roFieldIDs.h"
#include "roTheater.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zUndo.h"
#include "zVariable.h"

namespace {

// Depth-first below root: each child, then its own descendants.
zRecord* find_below(const zRecord* root, int32_t id)
{
	if (root == nullptr)
		return nullptr;
	// A child's whole subtree is searched before its next sibling, so with duplicate IDs the first
	// in that order wins.
	for (zRecord* child : root->Children()) {
		if (child->RecordID() == id)
			return child;
		if (zRecord* found = find_below(child, id))
			return found;
	}
	return nullptr;
}

}  // namespace

zRecord* roFindTaggedChild(const zRecord* parent, const char* tag)
{
	if (parent == nullptr || tag == nullptr)
		return nullptr;
	// Looks at direct children only and returns the first match; children without a tag are passed
	// over.
	for (zRecord* child : parent->Children()) {
		const char* childTag = child->AsCString(kVarXMLTag, nullptr);
		if (childTag != nullptr && std::strcmp(childTag, tag) == 0)
			return child;
	}
	return nullptr;
}

void roUndoableSetter::Init(roTheater* theater, zUndo* undo, bool readOnly)
{
	// Both pointers may be null: without an undo stack changes are still made but not recorded,
	// and without a theater records are looked up by walking the tree.
	fTheater = theater;
	fUndo = undo;
	fReadOnly = readOnly;
}

template <class Set>
bool roUndoableSetter::set_recorded(zRecord* record, zVarID id, Set&& set)
{
	// This check comes before the setter's lambda runs, because the lambda dereferences the
	// record.
	if (record == nullptr)
		return false;
	zVariable previous;
	// The old value has to be read before set() overwrites it. It is pushed only if set() reports
	// a change, so writing an equal value leaves no undo step.
	const bool existed = fUndo != nullptr && record->VariableGet(previous, id) == 0;
	const bool changed = set();
	if (fUndo != nullptr && changed)
		push_value_undo(record, id, previous, existed);
	return changed;
}

bool roUndoableSetter::SetInt32(zRecord* record, zVarID id, int32_t value)
{
	return set_recorded(record, id, [&] { return record->SetInt32(id, value); });
}

bool roUndoableSetter::SetBool(zRecord* record, zVarID id, bool value)
{
	return set_recorded(record, id, [&] { return record->SetBool(id, value); });
}

bool roUndoableSetter::SetFloat(zRecord* record, zVarID id, float value)
{
	return set_recorded(record, id, [&] { return record->SetFloat(id, value); });
}

bool roUndoableSetter::SetInt64(zRecord* record, zVarID id, int64_t value)
{
	return set_recorded(record, id, [&] { return record->SetInt64(id, value); });
}

bool roUndoableSetter::SetCString(zRecord* record, zVarID id, const char* text)
{
	return set_recorded(record, id, [&] { return record->SetCString(id, text); });
}

bool roUndoableSetter::SetRect(zRecord* record, zVarID id, const zRect& value)
{
	return set_recorded(record, id, [&] { return record->SetRect(id, value); });
}

bool roUndoableSetter::SetFloatPoint(zRecord* record, zVarID id, const zFloatPoint& value)
{
	return set_recorded(record, id, [&] { return record->SetFloatPoint(id, value); });
}

void roUndoableSetter::Remove(zRecord* record, zVarID id)
{
	if (record == nullptr)
		return;
	zVariable previous;
	// Removing an absent field changes nothing and must not leave an entry.
	if (record->VariableGet(previous, id) != 0)
		return;
	record->RemoveID(id);
	if (fUndo != nullptr)
		push_value_undo(record, id, previous, true);
}

// Since the newest mark only the first change of a field counts: an entry
// for it there already holds the value to go back to. A field that did not
// exist is never matched, as its previous state is "absent" whatever came
// after.
void roUndoableSetter::push_value_undo(const zRecord* record, zVarID id, const zVariable& previous,
	bool existed)
{
	const int32_t recordID = record->RecordID();
	if (existed) {
		// Changing a field from 1 to 2 to 3 after one mark leaves a single entry holding 1, so one
		// undo goes straight back to 1.
		for (const zRecord* entry : fUndo->PushStack()) {
			if (zUndo::IsMarkEntry(entry))
				break;
			// The existence test keeps an entry without a record ID from passing as one for record
			// 0, the default read here.
			if (entry->AsInt32(kRoUndoVariableID, 0) == int32_t(id)
				&& entry->ExistsID(kRoUndoRecordID) && entry->AsInt32(kRoUndoRecordID, 0) == recordID)
				return;
		}
	}
	auto* entry = new (std::nothrow) zRecord;
	// If memory runs out the change stays but cannot be undone.
	if (entry == nullptr)
		return;
	if (existed)
		entry->VariablePutOne(previous);
	entry->SetInt32(kRoUndoVariableID, int32_t(id), kNotifyNever);
	entry->SetBool(kRoUndoDeleted, !existed, kNotifyNever);
	entry->SetInt32(kRoUndoRecordID, recordID, kNotifyNever);
	fUndo->Push(entry);
}

void roUndoableSetter::push_child_undo(const zRecord* parent, const char* tag, const zRecord* child)
{
	if (fUndo == nullptr)
		return;
	// The child is copied before the caller alters or deletes it. With no such child the entry is
	// marked deleted, which tells the reversal to remove whatever child then has this tag.
	auto* entry = child != nullptr ? new (std::nothrow) zRecord(*child) : new (std::nothrow) zRecord;
	if (entry == nullptr)
		return;
	if (child == nullptr)
		entry->SetBool(kRoUndoDeleted, true, kNotifyNever);
	entry->SetCString(kVarXMLTag, tag, kNotifyNever);
	// The ID stored is the parent's, since the reversal looks up the record whose child is to be
	// swapped.
	entry->SetInt32(kRoUndoRecordID, parent->RecordID(), kNotifyNever);
	fUndo->Push(entry);
}

// The child keeps its own record ID: the table found it by that ID, and
// taking the new record's ID would leave the table's lookup pointing at a
// record that answers to another one.
void roUndoableSetter::ReplaceChild(zRecord* record, const char* tag, const zRecord& newChild)
{
	if (record == nullptr || tag == nullptr)
		return;
	zRecord* child = roFindTaggedChild(record, tag);
	// Must come before the child is overwritten below, as the entry copies its present content.
	push_child_undo(record, tag, child);
	if (child != nullptr) {
		const zRecord source(newChild);  // newChild may lie inside child
		child->Copy(source, true, false);
		// Set after the copy, so the child is still found under this tag whatever tag newChild
		// carried.
		child->SetCString(kVarXMLTag, tag);
		return;
	}
	auto* copy = new (std::nothrow) zRecord(newChild);
	if (copy == nullptr)
		return;
	copy->SetCString(kVarXMLTag, tag, kNotifyNever);
	record->AddChild(copy);
}

void roUndoableSetter::Undo(zRecord* root, int32_t mark, bool skipTopMark)
{
	reverse(kUndoTypeUndo, root, mark, skipTopMark);
}

void roUndoableSetter::Redo(zRecord* root, int32_t mark, bool skipTopMark)
{
	reverse(kUndoTypeRedo, root, mark, skipTopMark);
}

void roUndoableSetter::reverse(uint32_t direction, zRecord* root, int32_t mark, bool skipTopMark)
{
	if (fUndo == nullptr)
		return;
	fUndo->BeginPop(direction, skipTopMark);
	for (;;) {
		// Starts true so that the loop ends if Pop does not set it.
		bool last = true;
		zRecord* entry = fUndo->Pop(&last, mark);
		// The entry is applied before last is tested, so the final one still takes effect. A null
		// entry or one whose record is gone also ends the loop, and EndPop still closes the pop.
		if (!apply_undo_entry(root, entry) || last)
			break;
	}
	fUndo->EndPop(direction);
}

// Takes over the popped entry: it is deleted here if its target is missing, otherwise the apply
// methods reuse or free it.
bool roUndoableSetter::apply_undo_entry(zRecord* root, zRecord* entry)
{
	if (entry == nullptr)
		return false;
	zRecord* target = find_record(root, entry->AsInt32(kRoUndoRecordID, 0));
	if (target == nullptr) {
		delete entry;
		return false;
	}
	if (entry->ExistsID(kVarXMLTag))
		apply_child_entry(target, entry);
	else
		apply_value_entry(target, entry);
	return true;
}

// The entry becomes the restored child, appended last.
void roUndoableSetter::apply_child_entry(zRecord* target, zRecord* entry)
{
	std::unique_ptr<zRecord> owned(entry);
	const zString tag(entry->AsCString(kVarXMLTag, ""));
	zRecord* child = roFindTaggedChild(target, tag.String());
	// The opposite entry copies the current child, so it is pushed before that child is deleted.
	push_child_undo(target, tag.String(), child);
	if (child != nullptr)
		delete target->RemoveChildPtr(child);
	// A deleted mark means there was no child before, so nothing is added and the unique_ptr frees
	// the entry.
	if (!entry->AsBool(kRoUndoDeleted, false)) {
		// These fields belong to the undo entry and must not end up in the restored child.
		entry->RemoveID(kRoUndoRecordID);
		entry->RemoveID(kRoUndoVariableID);
		entry->RemoveID(kRoUndoDeleted);
		target->AddChild(owned.release());
	}
	touch_chain(target);
}

// The entry is turned round in place: it then holds the state before this
// reversal and goes onto the other stack.
void roUndoableSetter::apply_value_entry(zRecord* target, zRecord* entry)
{
	const zVarID id = zVarID(entry->AsInt32(kRoUndoVariableID, 0));
	// Read before the flag is overwritten for the opposite direction a few lines below.
	const bool removeField = entry->AsBool(kRoUndoDeleted, false);
	zVariable current;
	// If the entry holds 3 and the field now holds 5, the target gets 3 and the entry leaves with
	// 5, ready to be applied the other way.
	const bool existed = target->VariableGet(current, id) == 0;
	entry->SetBool(kRoUndoDeleted, !existed, kNotifyNever);
	if (removeField)
		target->RemoveID(id);
	else
		target->VariablePutOne(*entry, id);
	if (existed)
		entry->VariablePutOne(current);
	else
		entry->RemoveID(id);
	// Without a raised change counter, readers that compare timestamps would not notice the
	// reversal.
	touch_chain(target);
	fUndo->Push(entry);
}

zRecord* roUndoableSetter::find_record(zRecord* root, int32_t id) const
{
	if (root != nullptr && root->RecordID() == id)
		return root;
	// With a theater its table has the last word: a miss there is returned as null and the tree is
	// not searched.
	if (fTheater != nullptr)
		return fTheater->GetRecord(id);
	return find_below(root, id);
}

// Records with 'time' of 0 or more count their changes; others are passed
// over.
void roUndoableSetter::touch_chain(zRecord* record)
{
	for (; record != nullptr; record = record->Parent()) {
		const int32_t count = record->AsInt32(kRoFieldTimestamp, -1);
		// An absent field reads as -1 and is skipped; a counter at the maximum stays there instead
		// of overflowing.
		if (count >= 0 && count < std::numeric_limits<int32_t>::max())
			record->SetInt32(kRoFieldTimestamp, count + 1);
	}
}
