#pragma once
#include <cstdint>

#include "zOki.h"
#include "zStacker.h"
#include "zStringID.h"

class zBonsai;
class zCritical;
class zRecord;
class zTable;

// The theater's index: {key, value} pairs of record IDs, ordered by key
// and then value; kOkiPartialKey finds every value of one key.
class roTheaterIndex_zOki final : public zOki_idt_keyval<int32_t, int32_t> {};

// One launch time of a timed action, keyed by the event's record ID.
struct roTheaterTiming {
	int32_t key;
	int64_t value;
};

// The engine's event table: what plays, on which channel, when and how.
// Events are records of a zTable "theater", so every change is observed,
// undoable and guarded by the table's reader-writer lock. Beside the
// table the theater keeps an index of the inputs of each transition and
// the launch times of timed actions.
//
// Locking: writers hold LockWrite around the event calls (AddShot takes
// it itself); readers hold LockRead. The index shares the table's lock.
// The timings have a lock of their own, so programs holding only the read
// lock may add them.
class roTheater {
public:
	static constexpr int32_t kTypeSource = 1;
	static constexpr int32_t kTypeShot = 2;
	static constexpr int32_t kTypeTransition = 3;
	static constexpr int32_t kTypeGroup = 4;
	static constexpr int32_t kTypeLink = 5;
	static constexpr int32_t kTypeOpaque = 6;  // its children are not evaluated
	static constexpr int32_t kTypeFilter = 7;

	// Action flags ('racf'), ORed with a program's evaluation flags.
	static constexpr int32_t kActionLoop = 0x2;
	static constexpr int32_t kActionHoldOnce = 0x4;   // holds, and ends the event
	static constexpr int32_t kActionHold = 0x8;
	static constexpr int32_t kActionNoInOut = 0x10;
	static constexpr int32_t kActionAtInPoint = 0x20;
	static constexpr int32_t kActionTimed = 0x80;

	// End modes of event_time.
	static constexpr int32_t kEndPlaying = 0;
	static constexpr int32_t kEndFinished = 1;  // a one-shot action is over
	static constexpr int32_t kEndHeld = 2;

	// The timescale (units per second of all event times) in two halves.
	// Makes the main scene, shots and data roots, in that order.
	roTheater(int32_t timescaleHigh, uint32_t timescaleLow);
	~roTheater();
	roTheater(const roTheater&) = delete;
	roTheater& operator=(const roTheater&) = delete;

	void LockRead();
	void UnlockRead();
	void LockWrite();
	void UnlockWrite();
	int32_t Observe(int32_t observerID, int32_t recordID, zVarID variableID);
	int32_t StopObserving(int32_t observerID, int32_t recordID, zVarID variableID);
	zRecord* RemoveReturnRecord(int32_t id);
	zRecord* GetRecord(int32_t id) const;  // null when missing
	zTable* Table() const { return fTable; }
	int64_t Timescale() const { return fTimescale; }
	int32_t GetMainSceneID() const { return fMainSceneID; }
	int32_t GetListRootID() const { return fShotsRootID; }

	// Appends an event of the type under the parent (the table's root for
	// 0); 'rsid', 'rstt', 'rett' only when non-zero. Its record ID, also
	// in outID when given; 0 when the parent is missing.
	int32_t AddEvent(int32_t type, int32_t parentID, int32_t* outID, int32_t sourceID,
		int64_t startTime, int64_t endTime);
	int32_t AddShot();  // takes the write lock itself
	// Removes the event with its children, and their timing entries;
	// false when it is not there.
	bool RemoveEvent(int32_t id);
	void SetEventAction(int32_t id, int64_t actionTime, int64_t actionDuration, int32_t actionFlags);
	void SetEventInt32(int32_t id, zVarID field, int32_t value);
	void SetEventCString(int32_t id, zVarID field, const char* text);
	void CopyAction(int32_t targetID, int32_t sourceID);
	// Copies the source's variables (not its record ID) into the target,
	// with copies of its children when asked. The source theater (this one
	// when null) is read-locked for the copy; the caller holds this
	// theater's write lock. Nothing is copied with children into the
	// source's own subtree.
	void CopyEvent(int32_t targetID, int32_t sourceID, bool withChildren, roTheater* source);
	bool GetChildID(int32_t id, int32_t n, int32_t* outID) const;
	bool FindChildByType(int32_t id, int32_t type, int32_t* outID) const;
	bool FindChildByTypeAndUniqueID(int32_t id, int32_t type, const char* uniqueID, int32_t* outID) const;
	// The data record tagged so, made when missing and create is true.
	bool FindOrAddDataChild(int32_t* outID, const char* tag, bool create);

	// 0, zerr_bad_argument without values, or zerr_no_memory when an entry
	// could not be added.
	int32_t AddIndexEntries(int32_t key, const int32_t* values, int32_t count);
	void RemoveIndexEntries(int32_t key);
	zBonsai* Index() const { return fIndex; }  // under the table's lock

	// 0, or zerr_no_memory.
	int32_t AddTiming(int32_t key, int64_t value);
	// The value of the first entry with the key; roerr_no_timing_entry.
	int32_t FindTiming(int32_t key, int64_t* outValue);
	int32_t TimingCount();

	// The action timing of an event at a time: its media time in the
	// media's timescale (0 without one), its position in the media and
	// its progress (0 to 1; 1 for an action of no length), in theater
	// units. Any out may be null. Always true.
	static bool event_time(int64_t time, const zRecord* event, int32_t flags, int64_t mediaTimescale,
		int64_t duration, int64_t theaterTimescale, int64_t* outMediaTime, int64_t* outPosition,
		float* outProgress, int32_t* outEndMode, int64_t* outActionDuration);
	static void EventTimeAt(int64_t time, const zRecord* event, int32_t flags, int64_t theaterTimescale,
		int64_t mediaTimescale, int64_t duration, int64_t* outMediaTime, int64_t* outPosition);
	// floor(to / from * value + 0.5), toward zero and within 64 bits; 0
	// when from is 0.
	static int64_t scale_time(int64_t value, int64_t fromScale, int64_t toScale);

private:
	void remove_timings(int32_t key);
	static void copy_children(zRecord* target, const zRecord* source);

	zTable* fTable;
	int64_t fTimescale;
	zBonsai* fIndex;
	int32_t fMainSceneID = 0;
	int32_t fShotsRootID = 0;
	int32_t fDataRootID = 0;
	zCritical* fTimingLock;
	zStacker<roTheaterTiming, 50> fTimings;  // guarded by fTimingLock
	uint32_t fTimingCount = 0;
};
