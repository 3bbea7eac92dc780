#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "zList.h"
#include "zUndo.h"

class zRecord;

// An object anchored at a character offset of a text edited elsewhere.
// The length travels with the object (undo restores it) but moving the
// object never looks at it.
struct eTextObject {
	int32_t fID = 0;        // 0: none yet, the text data gives one
	uint32_t fOffset = 0;   // character position in the text
	int32_t fLength = 0;
	bool fLocked = false;   // a locked object survives the removal of its text
};

// Undo record types ('what') and their variables.
constexpr uint32_t kTextUndoCharsAdded = 'chr+';
constexpr uint32_t kTextUndoCharsRemoved = 'chr-';
constexpr uint32_t kTextUndoLocked = 'lck+';
constexpr uint32_t kTextUndoUnlocked = 'lck-';
constexpr uint32_t kTextUndoObjectAdded = 'txt+';
constexpr uint32_t kTextUndoObjectRemoved = 'txt-';
constexpr uint32_t kTextUndoOffset = 'UndO';
constexpr uint32_t kTextUndoCount = 'Und#';
constexpr uint32_t kTextUndoID = 'UndI';
constexpr uint32_t kTextUndoLength = 'UndC';
constexpr uint32_t kTextUndoLockFlag = 'UndL';

// The selection notification: 'what' = 'eTxD', 'selC' = the selected ID.
constexpr uint32_t kTextDataNote = 'eTxD';
constexpr uint32_t kTextSelectionChanged = 'selC';

// Keeps objects anchored in a text in place while the editor reports each
// insertion and removal of characters. Every change goes onto the own undo
// history as a record saying how to reverse it; reversing records the
// opposite, which lands on the other stack, so redo repeats the change.
// A subclass hands out the IDs of new objects.
//
// Not locked: the editor's thread alone uses it; observers get their
// notifications through their observer handlers.
class eTextData : public zUndoHandler {
public:
	eTextData();
	~eTextData() override;
	eTextData(const eTextData&) = delete;
	eTextData& operator=(const eTextData&) = delete;

	zUndo* Undo() const override { return fUndo.get(); }
	int32_t UndoToMark(int32_t mark, bool allStartWithMark) override;
	int32_t RedoToMark(int32_t mark, bool allStartWithMark) override;

	// Takes the object; one of ID 0 gets a new ID first. 0.
	virtual int32_t AddObject(eTextObject* object);
	// -1 when there is no such object or it is locked. With out the caller
	// owns the removed object, else it is deleted.
	virtual int32_t RmObjectByID(int32_t id, eTextObject** out);
	// A copy of the first object exactly at the offset; 0, or -1.
	virtual int32_t FindByOffset(uint32_t offset, eTextObject* out) const;
	// Objects at or after the offset move forward by count (saturating at
	// the end of the offset range). -1 for a negative count, nothing done.
	virtual int32_t AddChars(uint32_t offset, int32_t count);
	// Objects after the range move back by count; inside it a locked one
	// moves to its start and an unlocked one goes: into removed (the caller
	// owns it) or deleted. -1 for a negative count, nothing done.
	virtual int32_t RmChars(uint32_t offset, int32_t count, zList<eTextObject*>* removed);
	// -1 when there is no such object; records only a change of the flag.
	virtual int32_t LockObjectByID(int32_t id, bool lock);
	virtual bool IsObjectLocked(int32_t id) const;

	void SetUndoMaster(zUndoMaster* master) { fUndoMaster = master; }
	// Deletes every object; records nothing and tells nobody.
	void MakeEmpty() { fObjects.clear(); }

	void StartObserving(int32_t observerID) { fObservers.push_back(observerID); }
	void StopObserving(int32_t observerID);  // its first entry
	// Stores the ID and posts 'eTxD' to each observer in the order they came.
	void SetSelectedObjectID(int32_t id);
	int32_t SelectedObjectID() const { return fSelectedID; }

	int32_t FindByID(int32_t id, eTextObject* out) const;
	int32_t GetByIndex(uint32_t index, eTextObject* out) const;  // -1 past the end
	int32_t Count() const { return int32_t(fObjects.size()); }
	// Appends the stored objects (still owned here) with first <= offset
	// <= last; 0 when one was found, else -1.
	int32_t FindByOffsetRange(uint32_t first, uint32_t last, zList<eTextObject*>* out) const;

protected:
	virtual int32_t rm_object_by_id(int32_t id, eTextObject** out);
	// Told of a stored object with the new object's ID; duplicates are kept.
	virtual void handle_duplicate_id(int32_t& id) { (void)id; }
	// Gives an object added with ID 0 its ID.
	virtual void new_object_id(int32_t& id) = 0;

private:
	using Objects = std::vector<std::unique_ptr<eTextObject>>;

	void add_object(std::unique_ptr<eTextObject> object);
	Objects::iterator find_id(int32_t id);
	Objects::const_iterator find_id(int32_t id) const;
	std::unique_ptr<eTextObject> take_out(Objects::iterator at);
	int32_t reverse_to_mark(zUndoType type, int32_t mark, bool allStartWithMark);
	void reverse(const zRecord& entry);
	void undo_push(uint32_t type, uint32_t offset, int32_t count);
	void undo_push_id(uint32_t type, int32_t id);
	void undo_push_removed(const eTextObject& object);
	void undo_push(zRecord* entry);

	Objects fObjects;                 // by offset, ascending
	std::vector<int32_t> fObservers;  // in the order they started observing
	int32_t fSelectedID = -1;
	std::unique_ptr<zUndo> fUndo;
	zUndoMaster* fUndoMaster = nullptr;  // not owned
};
