#pragma once
#include <cstdint>

#include "zStringID.h"

class roTheater;
class zRecord;
class zUndo;
class zVariable;
struct zFloatPoint;
struct zRect;

// Undo entries of the accessors: what a value entry or a child entry
// names, beside 'xTag' (the tag of a child entry).
constexpr zVarID kRoUndoVariableID = 'zVid';  // int32: the field a value entry restores
constexpr zVarID kRoUndoRecordID = 'zRid';    // int32: the record holding it, or the parent
constexpr zVarID kRoUndoDeleted = 'zDel';     // bool: restoring means removing

// Changes records so that each change can be undone and redone: a value
// set or removed, or a tagged child replaced, pushes an entry describing
// the state before on the zUndo. Since the newest mark only the first
// change of each field is recorded, so undoing to that mark restores the
// value from before the user action. Undo pops the entries, restores the
// records (found by record ID in the theater, else below the search root)
// and pushes the reverse entries for Redo.
//
// No lock, no state of its own beyond two pointers: the accessors embed
// it, and their callers hold the theater's write lock while they change
// or undo; the zUndo belongs to the thread holding that lock. A setter
// made read-only (the accessor holds only the read lock) is checked by
// the accessors before they change anything.
class roUndoableSetter {
public:
	roUndoableSetter() = default;

	// Null undo: changes are made without entries.
	void Init(roTheater* theater, zUndo* undo, bool readOnly = false);
	roTheater* GetTheater() const { return fTheater; }
	zUndo* GetUndo() const { return fUndo; }
	bool IsReadOnly() const { return fReadOnly; }

	// Each sets the field with the record's own setter (a null record is
	// ignored) and answers whether the value changed; only a change is
	// recorded.
	bool SetInt32(zRecord* record, zVarID id, int32_t value);
	bool SetBool(zRecord* record, zVarID id, bool value);
	bool SetFloat(zRecord* record, zVarID id, float value);
	bool SetInt64(zRecord* record, zVarID id, int64_t value);
	bool SetCString(zRecord* record, zVarID id, const char* text);
	bool SetRect(zRecord* record, zVarID id, const zRect& value);
	bool SetFloatPoint(zRecord* record, zVarID id, const zFloatPoint& value);
	// Removes the field when it exists, recording its value.
	void Remove(zRecord* record, zVarID id);
	// The record's first direct child tagged so gets a copy of newChild's
	// variables and children and keeps its place and its own record ID;
	// without one a copy is appended. The tag is set on the result.
	void ReplaceChild(zRecord* record, const char* tag, const zRecord& newChild);

	// Reverses entries down to the mark (0: exactly one entry); with
	// skipTopMark a mark on top is stepped over first. An entry whose
	// record is gone ends the step and is dropped.
	void Undo(zRecord* root, int32_t mark, bool skipTopMark);
	void Redo(zRecord* root, int32_t mark, bool skipTopMark);

private:
	template <class Set>
	bool set_recorded(zRecord* record, zVarID id, Set&& set);
	void push_value_undo(const zRecord* record, zVarID id, const zVariable& previous, bool existed);
	void push_child_undo(const zRecord* parent, const char* tag, const zRecord* child);
	void reverse(uint32_t direction, zRecord* root, int32_t mark, bool skipTopMark);
	bool apply_undo_entry(zRecord* root, zRecord* entry);  // takes entry
	void apply_child_entry(zRecord* target, zRecord* entry);
	void apply_value_entry(zRecord* target, zRecord* entry);
	zRecord* find_record(zRecord* root, int32_t id) const;
	static void touch_chain(zRecord* record);

	roTheater* fTheater = nullptr;  // where records are found by ID; may be null
	zUndo* fUndo = nullptr;         // not owned; null: no entries
	bool fReadOnly = false;
};

// The first direct child of parent whose 'xTag' is exactly tag, or null.
zRecord* roFindTaggedChild(const zRecord* parent, const char* tag);
