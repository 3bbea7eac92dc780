#pragma once
#include <cstdint>

#include "roUndoableSetter.h"
#include "zString.h"
#include "zStringID.h"

class roObjectAccessor;
class roObjectBuildAccessor;
class roTheater;
class roVolumeAccessor;
class zRecord;
class zUndo;

// Data whose changes can be undone and redone to marks.
class roUndoable {
public:
	virtual ~roUndoable();
	virtual zUndo* GetUndo() const = 0;
	// 0, or a code when the change cannot be made (the data is only read).
	virtual int32_t Undo(int32_t mark, bool skipTopMark) = 0;
	virtual int32_t Redo(int32_t mark, bool skipTopMark) = 0;
};

// The typed handle on one event record of a theater (a shot, layer,
// channel or source event), or on a standalone record. It names each
// field, supplies its default, records the undoable changes through its
// roUndoableSetter, and takes the theater's lock as its lock mode says:
//
//   kLockNone       takes nothing; the caller holds the lock
//   kLockReadHeld   the constructor takes the read lock, held until
//                   release_hold; changes are refused
//                   (roerr_accessor_read_only)
//   kLockPerCall    each operation locks for itself: read for getters,
//                   write for setters, removers and undo
//   kLockWriteHeld  the constructor takes the write lock, held until
//                   release_hold
//
// The tagged-child operations work under the held lock in the held modes
// and lock for themselves otherwise; they never give a held lock up.
// Setters of fields with a fixed default remove the field when given that
// default; the event type, the action fields (the theater's evaluation
// reads them missing as 0), the play flags and fields set by ID are
// stored as given. An event removed from the theater reads as defaults
// and takes no changes, silently.
//
// Used by one thread at a time. Text getters answer copies, so they stay
// valid whatever other threads do to the record afterwards.
class roEventAccessor : public roUndoable {
public:
	static constexpr int32_t kLockNone = 1;
	static constexpr int32_t kLockReadHeld = 2;
	static constexpr int32_t kLockPerCall = 3;
	static constexpr int32_t kLockWriteHeld = 4;

	roEventAccessor() = default;
	explicit roEventAccessor(zRecord* record);  // standalone, not owned; no theater, no undo
	roEventAccessor(int32_t recordID, roTheater* theater, int32_t lockMode, zUndo* undo);
	~roEventAccessor() override;
	roEventAccessor(const roEventAccessor&) = delete;
	roEventAccessor& operator=(const roEventAccessor&) = delete;

	// Re-targets after release_hold, taking no lock: modes kLockNone and
	// kLockPerCall only (a held mode becomes kLockNone).
	void Attach(int32_t recordID, roTheater* theater, int32_t lockMode, zUndo* undo);
	// Re-targets on a record (not owned) without theater or undo.
	void AttachRecord(zRecord* record);
	// The cached record; an empty one owned by the accessor when none.
	zRecord* EnsureRecord();
	// Ends a held lock (the mode becomes kLockNone) and drops the cached
	// record, deleting an owned one.
	void release_hold();

	// With a theater: release_hold, take the theater's lock and cache the
	// event (null when it is gone); the caller unlocks. Without: the
	// cached record, nothing locked.
	zRecord* LockWrite();
	zRecord* LockRead();
	void UnlockWrite();
	void UnlockRead();

	roTheater* GetTable() const { return fTheater; }
	int32_t GetRecordID() const { return fRecordID; }
	int32_t GetLockMode() const { return fLockMode; }
	zUndo* GetUndo() const override { return fSetter.GetUndo(); }

	// Fields. Setters answer 0, or roerr_accessor_read_only under a held
	// read lock.
	int32_t GetSourceID();
	int32_t SetSourceID(int32_t id);  // with undo
	int32_t RemoveSourceID();
	int32_t GetEventType();
	int32_t SetEventType(int32_t type);
	int32_t GetChannelID();
	int32_t SetChannelID(int32_t id, bool withUndo);
	int32_t GetZOrder();
	int32_t SetZOrder(int32_t zorder, bool withUndo);
	int32_t GetSceneID();
	int32_t SetSceneID(int32_t id);  // with undo
	int32_t RemoveSceneID();
	int32_t GetMediaType();
	int32_t SetMediaType(int32_t type);
	bool IsInvisible();
	int32_t SetInvisible(bool invisible);  // with undo
	// 'ract', 'racd', 'racf' in that order, without undo.
	int32_t SetAction(int64_t time, int64_t duration, int32_t flags);
	int64_t GetActionTime();
	int64_t GetActionDuration();
	int32_t GetActionFlags();  // 2 when missing
	int64_t GetMediaIn();
	int32_t SetMediaIn(int64_t in);  // with undo
	int64_t GetMediaOut();
	int32_t SetMediaOut(int64_t out);  // with undo
	int32_t GetDefaultAction();  // 2 when missing
	int32_t SetDefaultAction(int32_t action);  // with undo
	int64_t GetPlayhead();
	int32_t SetPlayhead(int64_t playhead);
	int32_t RemovePlayhead();
	int32_t GetPlayFlags(int32_t def);
	int32_t SetPlayFlags(int32_t flags);  // with undo
	zString GetUniqueID();  // "" when missing
	int32_t SetUniqueID(const char* id);  // null removes
	int32_t RemoveUniqueID();
	int32_t GetLinkID();  // the event a link event stands for
	int32_t SetLinkID(int32_t id);
	zString GetTag();
	int32_t GetTimestamp();
	int32_t RemoveTimestamp();
	int32_t Touch();  // 'time' plus one, a missing counter counting 0; no undo
	int32_t GetInt32(zVarID id, int32_t def);
	int32_t SetInt32(zVarID id, int32_t value);  // with undo
	int32_t RemoveField(zVarID id);              // with undo

	// The tagged children "transition_data", "filter_list" and
	// "veil_graphic", at most one of each among the direct children.
	// Getters copy the child into out (its children along; the veil
	// graphic keeps its record ID, the others lose it).
	int32_t GetTransitionData(zRecord* out);  // empties out and answers -2029 without one
	int32_t SetTransitionData(const zRecord& data);
	int32_t GetFilterList(zRecord* out);      // empties out and answers -2027 without one
	int32_t SetFilterList(const zRecord& list);
	int32_t GetVeilGraphic(zRecord* out);     // out untouched and -2025 without one
	int32_t SetVeilGraphic(const zRecord& graphic);
	// The event's own "veil_graphic" child, made empty and appended (no
	// undo) when missing and create is set. It belongs to the theater:
	// use it only under the theater's lock.
	int32_t FindVeilGraphic(zRecord** out, bool create);
	int32_t ChildCount();

	// Reverses the changes recorded on the undo down to the mark; the
	// cached record is the search root.
	int32_t Undo(int32_t mark, bool skipTopMark) override;
	int32_t Redo(int32_t mark, bool skipTopMark) override;

	// Point an accessor of the same event at its record, with this
	// theater and undo; read-only when this accessor holds a read lock.
	// No lock is taken: the caller holds the theater's lock while it uses
	// the accessor.
	int32_t GetObjectAccessor(roObjectAccessor* accessor);      // -2021 without theater or ID
	int32_t GetObjectBuildAccessor(roObjectBuildAccessor* accessor);  // -2022
	int32_t GetVolumeAccessor(roVolumeAccessor* accessor);      // -2023

private:
	friend class roEventAccessorLock;

	int32_t set_int32(zVarID id, int32_t value, int32_t def, bool withUndo);
	int32_t set_int64(zVarID id, int64_t value, bool withUndo);
	int32_t remove(zVarID id, bool withUndo);
	int32_t replace_child(const char* tag, const zRecord& child, int32_t missing);
	int32_t copy_child(const char* tag, zRecord* out, bool keepID, int32_t missing);
	zRecord* point_at_event(roUndoableSetter* setter);
	int32_t reverse(bool redo, int32_t mark, bool skipTopMark);

	zRecord* fRecord = nullptr;   // the cached event; null while none
	bool fOwnsRecord = false;     // made by EnsureRecord
	int32_t fRecordID = 0;
	roTheater* fTheater = nullptr;  // null for a standalone record
	int32_t fLockMode = kLockNone;
	roUndoableSetter fSetter;
};

// Opens the lock one accessor operation needs. kField (the field
// operations) locks in kLockPerCall only; kWhole (the tagged-child
// operations) also in kLockNone. Both work under the held lock in the
// held modes and refuse a write under a held read lock. Without a theater
// nothing is locked.
class roEventAccessorLock {
public:
	enum Scope { kField, kWhole };

	roEventAccessorLock(roEventAccessor* accessor, bool forWrite, Scope scope = kField);
	~roEventAccessorLock();
	roEventAccessorLock(const roEventAccessorLock&) = delete;
	roEventAccessorLock& operator=(const roEventAccessorLock&) = delete;

	// The record to work on: null when there is none or the write is refused.
	zRecord* Record() const { return fRefused ? nullptr : fAccessor->fRecord; }
	// 0, or roerr_accessor_read_only.
	int32_t Result() const;

private:
	roEventAccessor* fAccessor;
	bool fForWrite;
	bool fLocked = false;
	bool fRefused = false;
};
