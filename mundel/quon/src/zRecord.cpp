/*
 * Keeps a record's variables and finds them by ID. The first fRegisteredCount entries of
 * fVariables are objects owned by a subclass; those behind them are made on demand by the record
 * itself. Setters go through set_with, which tells the table's observers or, outside a table, the
 * record's own hook before and after the change. Code that removes or replaces variables must
 * treat the two groups differently: a registered one is emptied or assigned in place, another is
 * deleted.
 */
#include "zRecord.h"

#include <cstring>
#include <functional>
#include <new>

#include "zQuonStrings.h"
#include "zRecordStore.h"
#include "zTable.h"

zRecord::zRecord(const zRecord& source)
{
	Copy(source, true, true);
}

zRecord::zRecord(const char* tag)
{
	SetCString(kVarXMLTag, tag, kNotifyNever);
}

// Registered variables belong to the subclass, which has destroyed them by
// now: they are not touched.
zRecord::~zRecord()
{
	// A child deleted in place leaves its parent's list first, as a
	// removal would (leaving the table with it).
	if (fParent != nullptr)
		fParent->RemoveChildPtr(this);
	delete fQueuedNotices;
	remove_delete_all_children();
	// Only the destructors run here, without a delete for each variable; the memory goes back in
	// free_variable_blocks.
	for (uint32_t i = uint32_t(fRegisteredCount); i < fVariables.Count(); i++)
		fVariables.ItemAt(i)->~zVariable();
	free_variable_blocks();
}

// A record from a store is a plain zRecord (a store makes no other kind),
// so its size is known; any other came from the global operator new.
void zRecord::operator delete(zRecord* record, std::destroying_delete_t)
{
	// Both values are read while the record is alive: fChunk is gone after the destructor, and
	// dynamic_cast to void* needs a live object to find the start of the complete one. With a
	// destroying delete the destructor does not run by itself, hence the explicit call.
	zRecordChunk* chunk = record->fChunk;
	void* whole = dynamic_cast<void*>(record);
	record->~zRecord();
	if (chunk != nullptr)
		zRecordStore::give_back(chunk, whole, sizeof(zRecord));
	else
		::operator delete(whole);
}

void zRecord::variable_changing(zVarID, bool, bool)
{
}

// Returns null when a variable can't be made or added to the list; set_with then reports no
// change.
zVariable* zRecord::FindOrAdd(zVarID id)
{
	if (zVariable* found = Find(id))
		return found;
	zVariable* variable = new_variable(id);
	if (variable == nullptr)
		return nullptr;
	if (fVariables.Add(variable) < 0) {
		delete_variable(variable);
		return nullptr;
	}
	return variable;
}

zVariable::zVariableType zRecord::VariableTypeByID(zVarID id) const
{
	const zVariable* variable = Find(id);
	return variable != nullptr ? variable->Type() : zVariable::kTypeNone;
}

// The shared path of the setters. The callback sets the value and returns whether it changed,
// which is also the setter's result. If no variable could be had, the callback is skipped, but the
// closing half still runs so that the opening one has its pair. The mode matters only inside a
// table.
template <class Set>
bool zRecord::set_with(zVarID id, zNotifyMode mode, Set&& set)
{
	// Outside a table the two halves come down to the record's own hook:
	// most setters (a document being read, a render tick's formats) take
	// this way.
	if (fParentTable == nullptr) {
		variable_changing(id, true, false);
		zVariable* variable = FindOrAdd(id);
		const bool changed = variable != nullptr && set(*variable);
		variable_changing(id, false, changed);
		return changed;
	}
	// What begin_notify_observers returns must reach end_notify_observers, along with the variable
	// as it stands after the change.
	const bool opened = begin_notify_observers(id);
	zVariable* variable = FindOrAdd(id);
	const bool changed = variable != nullptr && set(*variable);
	end_notify_observers(id, variable, changed, mode, opened);
	return changed;
}

bool zRecord::SetBool(zVarID id, bool value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetBool(id, value); });
}

bool zRecord::SetInt8(zVarID id, int8_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetInt8(id, value); });
}

bool zRecord::SetUInt8(zVarID id, uint8_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetUInt8(id, value); });
}

bool zRecord::SetInt16(zVarID id, int16_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetInt16(id, value); });
}

bool zRecord::SetUInt16(zVarID id, uint16_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetUInt16(id, value); });
}

bool zRecord::SetInt32(zVarID id, int32_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetInt32(id, value); });
}

bool zRecord::SetUInt32(zVarID id, uint32_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetUInt32(id, value); });
}

bool zRecord::SetInt64(zVarID id, int64_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetInt64(id, value); });
}

bool zRecord::SetUInt64(zVarID id, uint64_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetUInt64(id, value); });
}

bool zRecord::SetFloat(zVarID id, float value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetFloat(id, value); });
}

bool zRecord::SetDouble(zVarID id, double value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetDouble(id, value); });
}

bool zRecord::Set4CCCC(zVarID id, uint32_t value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.Set4CCCC(id, value); });
}

bool zRecord::SetRect(zVarID id, const zRect& value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetRect(id, value); });
}

bool zRecord::SetPoint(zVarID id, const zPoint& value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetPoint(id, value); });
}

bool zRecord::SetColor(zVarID id, const zColor& value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetColor(id, value); });
}

bool zRecord::SetFloatPoint(zVarID id, const zFloatPoint& value, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetFloatPoint(id, value); });
}

bool zRecord::SetCString(zVarID id, const char* text, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetCString(id, text); });
}

bool zRecord::SetText(zVarID id, const char* text, int32_t length, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetText(id, text, length); });
}

bool zRecord::SetAuto(zVarID id, const char* text, zNotifyMode mode)
{
	return set_with(id, mode, [&](zVariable& v) { return v.SetAuto(id, text); });
}

// Copies the variable into out; if the record has none with this ID, it returns -1 and leaves out
// as it was.
int32_t zRecord::VariableGet(zVariable& out, zVarID id) const
{
	const zVariable* variable = Find(id);
	if (variable == nullptr)
		return -1;
	out = *variable;
	return 0;
}

// Copies no values: out receives pointers to the record's own variables, good only as long as
// these exist, and missing where an ID is not found. The caller provides room for count pointers.
int32_t zRecord::VariableGetList(const zVarID* ids, const zVariable** out, int32_t count,
	const zVariable* missing) const
{
	for (int32_t i = 0; i < count; i++) {
		const zVariable* variable = Find(ids[i]);
		out[i] = variable != nullptr ? variable : missing;
	}
	return 0;
}

// The index-th variable that counts: every one, or while registered
// variables exist, those with a value.
const zVariable* zRecord::visible_variable(int32_t index) const
{
	if (index < 0)
		return nullptr;
	if (fRegisteredCount == 0)
		return fVariables.ItemAt(uint32_t(index));
	for (uint32_t i = 0; i < fVariables.Count(); i++) {
		const zVariable* variable = fVariables.ItemAt(i);
		// The index is lowered only at variables with a value. Given types none, int32, none, text
		// and index 1, the int32 lowers it to 0 and the text is returned.
		if (variable->Type() != zVariable::kTypeNone && index-- == 0)
			return variable;
	}
	return nullptr;
}

// Must count by the same rule as visible_variable, so that indexes from 0 to the count less one
// reach a variable. With registered variables each lookup by index walks from the front, so a loop
// over them takes quadratic time.
int32_t zRecord::VariableCount() const
{
	if (fRegisteredCount == 0)
		return int32_t(fVariables.Count());
	int32_t count = 0;
	for (uint32_t i = 0; i < fVariables.Count(); i++)
		if (fVariables.ItemAt(i)->Type() != zVariable::kTypeNone)
			count++;
	return count;
}

zVarID zRecord::VariableID(int32_t index) const
{
	const zVariable* variable = visible_variable(index);
	return variable != nullptr ? variable->VarID() : 0;
}

zVariable::zVariableType zRecord::VariableType(int32_t index) const
{
	const zVariable* variable = visible_variable(index);
	return variable != nullptr ? variable->Type() : zVariable::kTypeNone;
}

const char* zRecord::VariableName(int32_t index) const
{
	const zVariable* variable = visible_variable(index);
	if (variable == nullptr)
		return nullptr;
	return zStringID::Default()->StringForID(variable->VarID(), nullptr);
}

void zRecord::VariableConvert(zVarID id, zVariable::zVariableType type)
{
	if (zVariable* variable = Find(id))
		variable->Convert(type);
}

// Changes the ID in place: no value is copied, no observer is told and no undo entry is pushed.
// Returns null when fromID is absent.
zVariable* zRecord::MoveVariable(zVarID fromID, zVarID toID)
{
	zVariable* variable = Find(fromID);
	if (variable != nullptr)
		variable->fVarID = toID;
	return variable;
}

// A record lacking the variable compares as greater than one that has it, so SortByVariableID puts
// such records last. Two records lacking it compare equal, which is why zObserverHandler::enqueue
// checks that it exists before comparing.
int32_t zRecord::VariableCompare(const zRecord& other, zVarID id) const
{
	const zVariable* mine = Find(id);
	const zVariable* theirs = other.Find(id);
	if (mine == nullptr)
		return theirs == nullptr ? 0 : 1;
	if (theirs == nullptr)
		return -1;
	return mine->Compare(*theirs);
}

void zRecord::RemoveID(zVarID id)
{
	const int32_t index = find_index(id);
	if (index < 0)
		return;
	// The undo entry is pushed before the erase, while the variable still holds its value.
	if (fParentTable != nullptr)
		fParentTable->undo_push_var_deleted(fRecordID, fVariables.ItemAt(uint32_t(index)));
	erase_variable(id);
}

void zRecord::erase_variable(zVarID id)
{
	const int32_t index = find_index(id);
	if (index < 0)
		return;
	// A registered variable keeps its slot and ID and loses only its value. Taking it out would
	// shift the registered range, and its memory is the subclass's.
	if (index < fRegisteredCount) {
		fVariables.ItemAt(uint32_t(index))->SetTypeAndVarID(zVariable::kTypeNone, id);
		return;
	}
	delete_variable(fVariables.RemoveIndex(uint32_t(index)));
}

void zRecord::RemoveXMLTag()
{
	RemoveID(kVarXMLTag);
}

bool zRecord::append_copy(const zVariable& variable)
{
	zVariable* copy = new_variable_copy(variable);
	if (copy == nullptr)
		return false;
	if (fVariables.Add(copy) < 0) {
		// The list did not take the copy, so it is deleted here rather than lost.
		delete_variable(copy);
		return false;
	}
	return true;
}

// Stores a copy under the variable's own ID without notices or undo. A registered variable is
// assigned in place because the subclass holds the object itself; another is deleted and a new
// copy added.
void zRecord::put_variable(const zVariable& variable)
{
	const int32_t index = find_index(variable.VarID());
	if (index >= 0 && index < fRegisteredCount) {
		*fVariables.ItemAt(uint32_t(index)) = variable;
		return;
	}
	if (index >= 0)
		delete_variable(fVariables.RemoveIndex(uint32_t(index)));
	append_copy(variable);
}

void zRecord::MakeEmpty()
{
	// Removes from the back, so the registered variables in front don't move.
	while (fVariables.Count() > uint32_t(fRegisteredCount))
		delete_variable(fVariables.RemoveIndex(fVariables.Count() - 1));
	// A render pass empties the same formats every tick, most of whose
	// registered variables were never given a value: those are left be.
	for (int32_t i = 0; i < fRegisteredCount; i++) {
		zVariable* variable = fVariables.ItemAt(uint32_t(i));
		// A type of none is not enough to skip the reset, since text may still be left in either
		// buffer.
		if (variable->Type() != zVariable::kTypeNone || variable->fTextPtr != nullptr || variable->fText[0] != 0)
			variable->SetTypeAndVarID(zVariable::kTypeNone, variable->VarID());
	}
	remove_delete_all_children();
}

// Works only while the record holds nothing but registered variables, so it has to come before the
// first set of an unregistered ID; otherwise it returns 0 and adds none. Further calls may extend
// the range, and fRegisteredType then holds the last type given. The variables stay the caller's
// and must outlive their use here.
int32_t zRecord::RegisterVariables(uint32_t type, zVariable** variables, int32_t count)
{
	if (fVariables.Count() != uint32_t(fRegisteredCount))
		return 0;
	for (int32_t i = 0; i < count; i++) {
		zVariable* variable = variables[i];
		if (variable == nullptr || fVariables.Add(variable) < 0)
			continue;
		variable->mark_registered();
		fRegisteredCount++;
	}
	fRegisteredType = type;
	return count;
}
