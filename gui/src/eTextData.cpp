/*
 * Holds objects anchored at text offsets, ordered by offset, and moves or removes them as
 * characters come and go. Each change to the objects or characters also pushes an undo record, and
 * undoing runs through these same methods. Selecting an object posts a note to the observers but
 * leaves no undo record.
 */
#include "eTextData.h"

#include <algorithm>
#include <limits>
#include <new>

#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();

// Offsets are moved in 64 bits so that a count near the end of the range
// saturates instead of wrapping round to the start of the text.
uint32_t moved_forward(uint32_t offset, int32_t count)
{
	return uint32_t(std::min<uint64_t>(uint64_t(offset) + uint64_t(count), kMaxOffset));
}

}  // namespace

// The allocation may fail and leave fUndo null; undo_push() and reverse_to_mark() check for that,
// so editing works without undo.
eTextData::eTextData() : fUndo(new (std::nothrow) zUndo) {}

eTextData::~eTextData() = default;

void eTextData::StopObserving(int32_t observerID)
{
	auto at = std::find(fObservers.begin(), fObservers.end(), observerID);
	if (at != fObservers.end())
		fObservers.erase(at);
}

void eTextData::SetSelectedObjectID(int32_t id)
{
	fSelectedID = id;
	for (int32_t observer : fObservers) {
		// Each observer gets a record of its own. If memory runs out, the remaining observers are
		// not told, though the selection is already stored.
		auto* note = new (std::nothrow) zRecord;
		if (note == nullptr)
			return;
		note->SetUInt32(kVarWhat, kTextDataNote, kNotifyNever);
		note->SetInt32(kTextSelectionChanged, id, kNotifyNever);
		zObserverHandler::PostNotification(observer, note);
	}
}

// Takes ownership of the object.
int32_t eTextData::AddObject(eTextObject* object)
{
	if (object == nullptr)
		return -1;
	add_object(std::unique_ptr<eTextObject>(object));
	return 0;
}

void eTextData::add_object(std::unique_ptr<eTextObject> object)
{
	// An id of 0 means the object has none yet.
	if (object->fID == 0)
		new_object_id(object->fID);
	// The first place with an equal or higher offset, so the list stays ordered and a new object
	// goes before others at the same offset. The iterator is used again below, so fObjects must
	// not change until then.
	auto at = std::find_if(fObjects.begin(), fObjects.end(),
		[&](const auto& stored) { return stored->fOffset >= object->fOffset; });
	for (const auto& stored : fObjects) {
		if (stored->fID == object->fID)
			handle_duplicate_id(object->fID);
	}
	// Pushed once the id is settled, because undoing finds the object by that id.
	undo_push_id(kTextUndoObjectAdded, object->fID);
	fObjects.insert(at, std::move(object));
}

int32_t eTextData::RmObjectByID(int32_t id, eTextObject** out)
{
	return rm_object_by_id(id, out);
}

int32_t eTextData::rm_object_by_id(int32_t id, eTextObject** out)
{
	auto at = find_id(id);
	if (at == fObjects.end() || (*at)->fLocked)
		return -1;
	// The record copies the object's fields, so it has to be made before the object leaves the
	// list.
	undo_push_removed(**at);
	std::unique_ptr<eTextObject> object = take_out(at);
	// The caller owns the object from here on; without out it is destroyed on return.
	if (out != nullptr)
		*out = object.release();
	return 0;
}

int32_t eTextData::FindByOffset(uint32_t offset, eTextObject* out) const
{
	for (const auto& stored : fObjects) {
		if (stored->fOffset == offset) {
			*out = *stored;
			return 0;
		}
	}
	return -1;
}

int32_t eTextData::FindByID(int32_t id, eTextObject* out) const
{
	auto at = find_id(id);
	if (at == fObjects.end())
		return -1;
	*out = **at;
	return 0;
}

int32_t eTextData::GetByIndex(uint32_t index, eTextObject* out) const
{
	if (index >= fObjects.size())
		return -1;
	*out = *fObjects[index];
	return 0;
}

// Appends pointers to the stored objects, not copies, so they are good only while the objects stay
// in the list. Both ends of the range are included.
int32_t eTextData::FindByOffsetRange(uint32_t first, uint32_t last, zList<eTextObject*>* out) const
{
	bool found = false;
	for (const auto& stored : fObjects) {
		if (stored->fOffset >= first && stored->fOffset <= last) {
			out->Append(stored.get());
			found = true;
		}
	}
	return found ? 0 : -1;
}

int32_t eTextData::AddChars(uint32_t offset, int32_t count)
{
	if (count < 0)
		return -1;
	for (auto& stored : fObjects) {
		// An object exactly at offset moves as well, so the new characters end up before it.
		if (stored->fOffset >= offset)
			stored->fOffset = moved_forward(stored->fOffset, count);
	}
	undo_push(kTextUndoCharsAdded, offset, count);
	return 0;
}

// RmChars(10, 5) leaves an object at 9 alone, removes one at 12 and moves one at 15 to 10. A
// locked object at 12 survives and moves to 10, the start of the gap.
int32_t eTextData::RmChars(uint32_t offset, int32_t count, zList<eTextObject*>* removed)
{
	if (count < 0)
		return -1;
	const uint64_t end = uint64_t(offset) + uint64_t(count);
	for (auto at = fObjects.begin(); at != fObjects.end();) {
		eTextObject& stored = **at;
		if (stored.fOffset < offset) {
			++at;
		} else if (stored.fOffset >= end) {
			stored.fOffset = uint32_t(stored.fOffset - uint32_t(count));  // >= offset: no wrap
			++at;
		} else if (stored.fLocked) {
			stored.fOffset = offset;
			++at;
		} else {
			undo_push_removed(stored);
			// Erasing invalidates the iterator, so the position is kept as an index.
			const auto index = at - fObjects.begin();
			std::unique_ptr<eTextObject> object = take_out(at);
			if (removed != nullptr)
				removed->Append(object.release());
			at = fObjects.begin() + index;
		}
	}
	// Pushed after the removed objects and so undone before them: the characters' room is reopened
	// first, and the objects then return to their old offsets.
	undo_push(kTextUndoCharsRemoved, offset, count);
	return 0;
}

int32_t eTextData::LockObjectByID(int32_t id, bool lock)
{
	auto at = find_id(id);
	if (at == fObjects.end())
		return -1;
	// Only a real change is recorded; locking a locked object leaves no undo step.
	if ((*at)->fLocked != lock) {
		(*at)->fLocked = lock;
		undo_push_id(lock ? kTextUndoLocked : kTextUndoUnlocked, id);
	}
	return 0;
}

bool eTextData::IsObjectLocked(int32_t id) const
{
	auto at = find_id(id);
	return at != fObjects.end() && (*at)->fLocked;
}

eTextData::Objects::iterator eTextData::find_id(int32_t id)
{
	return std::find_if(fObjects.begin(), fObjects.end(), [id](const auto& o) { return o->fID == id; });
}

eTextData::Objects::const_iterator eTextData::find_id(int32_t id) const
{
	return std::find_if(fObjects.begin(), fObjects.end(), [id](const auto& o) { return o->fID == id; });
}

std::unique_ptr<eTextObject> eTextData::take_out(Objects::iterator at)
{
	std::unique_ptr<eTextObject> object = std::move(*at);
	fObjects.erase(at);
	return object;
}
