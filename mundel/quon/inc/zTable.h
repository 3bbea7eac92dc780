#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "zCriticalRW.h"
#include "zIndex.h"
#include "zList.h"
#include "zString.h"
#include "zStringID.h"

class zBonsai;
class zRecord;
class zUndo;
class zVariable;

// Notification codes ('what') of tables.
constexpr uint32_t kRecordAdded = 'Rnew';
constexpr uint32_t kRecordModified = 'Rmod';
constexpr uint32_t kRecordDeleted = 'Rdel';

// Undo entries of a table: '%tid' holds the kind, the entry's own record
// ID names the record concerned.
constexpr zVarID kVarUndoKind = '%tid';
constexpr zVarID kVarUndoParentID = '%tID';   // '-rec': the parent's record ID
constexpr zVarID kVarUndoChildIndex = '%t[]';  // '-rec': the index among the parent's children
constexpr uint32_t kUndoVarAdded = '+var';
constexpr uint32_t kUndoVarChanged = '~var';
constexpr uint32_t kUndoVarDeleted = '-var';
constexpr uint32_t kUndoRecordAdded = '+rec';
constexpr uint32_t kUndoRecordDeleted = '-rec';

// A tree of records made observable and lockable. Every record attached
// below the root belongs to the table and is found by its record ID.
// Records added and removed are announced to table-wide observers as
// 'Rnew' and 'Rdel'; the 'Rmod' notifications records collect are posted
// to every observer of the table, of the record, of a variable reported,
// or of that pair: one deep copy per observer, through
// zObserverHandler::PostNotification. With kKeepUndo every change is
// recorded for Undo and Redo; with kKeepIndex each record holds its slot
// number in 'ridx' and GetRecord can check it.
//
// Locking: the table takes its own lock only while it is made and
// destroyed. Everyone else holds LockRead while reading records and
// LockWrite while changing anything (variables, children, undo). Who
// observes the table has a small lock of its own, so windows may start and
// stop observing while a worker thread writes. Notifications are posted
// while the writer holds the lock and handled later on the observers'
// threads, which must take the read lock themselves to look at the table.
class zTable {
public:
	static constexpr uint32_t kKeepUndo = 1;
	static constexpr uint32_t kKeepIndex = 2;
	static constexpr uint32_t kNoSlot = 0x80000000;       // no slot number
	static constexpr int32_t kAnyRecord = -1;             // Observe: every record
	static constexpr zVarID kAnyVariable = 0xFFFFFFFF;    // Observe: every variable

	// Takes root (null: an empty one is made) and gives it and its subtree
	// record IDs.
	zTable(const char* name, uint32_t flags, zRecord* root = nullptr);
	// Deletes the root and its subtree; observers hear nothing more.
	~zTable();
	zTable(const zTable&) = delete;
	zTable& operator=(const zTable&) = delete;

	uint32_t TableID() const { return fTableID; }
	const zString& TableName() const { return fName; }
	zRecord* Root() const { return fRoot; }
	int32_t RootID() const;

	void LockRead() { fLock.LockRead(false); }
	void UnlockRead() { fLock.UnlockRead(); }
	void LockWrite() { fLock.LockWrite(false); }
	void UnlockWrite() { fLock.UnlockWrite(); }
	bool IsReadLocked() const { return fLock.ReaderCount() > 0; }
	bool IsWriteLocked() const { return fLock.WriterCount() > 0; }

	// The record with the ID, or null. With a slot number and the slot
	// index kept: the record in that slot if it has that ID, else null.
	zRecord* GetRecord(int32_t id, uint32_t slot = kNoSlot) const;
	int32_t CountChildren(int32_t id) const;     // 0 when not found
	int32_t ChildAt(int32_t id, uint32_t n) const;  // the n-th child's ID, 0 when none
	uint32_t TotalRecordCount() const;

	// Appends the record (taken) under the root; slotOut gets its slot
	// number (kNoSlot without the index). The record's ID; 0 (and the
	// record not taken) when it belongs to another tree.
	int32_t InsertRecord(zRecord* record, uint32_t* slotOut = nullptr);
	// Detaches and deletes the record with its subtree; -1 for the root or
	// an unknown ID, else 0.
	int32_t RemoveRecord(int32_t id);
	// Detaches the record with its subtree and hands it over; null for the
	// root or an unknown ID.
	zRecord* RemoveReturnRecord(int32_t id);

	static uint32_t RecordIndex(const zRecord* record);  // its 'ridx', kNoSlot without
	static int32_t Msg_RecordID(const zRecord* notification);  // the record a notification is about

	// kAnyRecord and kAnyVariable widen the registration. A table-wide
	// observer registered twice is held twice; any other registration that
	// exists already succeeds without change. StopObserving removes one
	// registration: 0, or -1 when there was none (table-wide: always 0).
	int32_t Observe(int32_t observerID, int32_t recordID, zVarID variableID);
	int32_t StopObserving(int32_t observerID, int32_t recordID, zVarID variableID);

	bool IsUndoAble() const { return (fFlags & kKeepUndo) != 0; }
	zUndo* UndoHistory() const { return fUndo.get(); }  // null until the first entry
	// Reverses the newest change (mark 0) or every change down to the
	// mark; what the reversal records goes to the other direction. A mark
	// on top is stepped over first unless skipTopMark is false, which a
	// zUndoHandler passes when not every history starts with the mark.
	void Undo(int32_t mark, bool skipTopMark = true);
	void Redo(int32_t mark, bool skipTopMark = true);
	void Mark(int32_t mark);  // lost when nothing was recorded yet
	void MakeUndoEmpty();
	void MakeRedoEmpty();

	// Checks that every record below record (null: the root) is found by
	// its ID and is its parent's child. 0, or -1. From the root the count
	// must also match TotalRecordCount.
	int32_t Validate(const zRecord* record = nullptr, uint32_t* count = nullptr) const;

	// Used by the records of this table.
	int32_t add_record_to_table(zRecord* record, zRecord* parent);
	void remove_record_from_table(zRecord* record);
	bool has_observers(int32_t recordID, zVarID variableID) const;
	int32_t deliver_record_notify(const zRecord& notification, int32_t recordID);
	void undo_push_var_add(int32_t recordID, zVarID variableID);
	void undo_push_var_change(int32_t recordID, const zVariable* variable);
	void undo_push_var_deleted(int32_t recordID, const zVariable* variable);
	void undo_push_rec_added(int32_t recordID);
	void undo_push_rec_deleted(const zRecord* record);

private:
	void create_root(zRecord* root);
	void announce(uint32_t what, int32_t recordID);
	void push_undo(zRecord* entry);
	void reverse(uint32_t direction, int32_t mark, bool skipTopMark);
	bool undo_reverse_affect(zRecord* entry);
	void reverse_var_added(zRecord& record, zVarID id);
	void reverse_var_changed(zRecord& record, const zVariable& saved);
	void reverse_rec_deleted(zRecord* entry);
	void collect_observers(int32_t recordID, zVarID variableID, std::vector<int32_t>& out) const;
	bool has_table_observers() const;

	const zString fName;
	const uint32_t fTableID;
	uint32_t fFlags;
	std::unique_ptr<zUndo> fUndo;           // made with the first entry
	zRecord* fRoot = nullptr;               // owned
	std::unique_ptr<zBonsai> fRecords;      // (record ID, record) of every record of the tree
	std::unique_ptr<zIndex<zRecord*>> fIndex;  // with kKeepIndex
	std::unique_ptr<zBonsai> fObserversByRecordVar;  // (record ID, variable ID, observer ID)
	std::unique_ptr<zBonsai> fObserversByRecord;     // (record ID, observer ID)
	std::unique_ptr<zBonsai> fObserversByVariable;   // (variable ID, observer ID)
	zList<int32_t> fTableObservers;                  // in registration order
	mutable std::mutex fObserversLock;               // guards the four above
	mutable zCriticalRW fLock;
};
