/*
 * Reads and writes the single fields of an event, with one lock object per access. Reads go
 * through fields_read_field and fall back to a default when the event or the field is absent.
 * set_int32 and set_int64 store a value equal to the default as no field at all, so a getter and
 * its setter have to agree on that default. Their withUndo flag picks between fSetter, which
 * carries the accessor's undo, and a plain setter without it; some other setters write to the
 * record directly.
 */
#include "roEventAccessor.h"

#include "roErrors.h"
#include "roFieldIDs.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr int32_t kDefaultActionFlags = 2;
constexpr int32_t kDefaultDefaultAction = 2;

// The read runs while the lock object lives and its result is returned by value, so T must not
// point into the record.
template <class T, class Read>
T fields_read_field(roEventAccessor* accessor, T def, Read&& read)
{
	roEventAccessorLock lock(accessor, false);
	const zRecord* record = lock.Record();
	return record != nullptr ? read(*record) : def;
}

int32_t read_int32(roEventAccessor* accessor, zVarID id, int32_t def)
{
	return fields_read_field(accessor, def, [&](const zRecord& r) { return r.AsInt32(id, def); });
}

int64_t read_int64(roEventAccessor* accessor, zVarID id)
{
	return fields_read_field(accessor, int64_t(0), [&](const zRecord& r) { return r.AsInt64(id, 0); });
}

bool read_bool(roEventAccessor* accessor, zVarID id)
{
	return fields_read_field(accessor, false, [&](const zRecord& r) { return r.AsBool(id, false); });
}

// A copy: the record may change once the lock is gone.
zString read_text(roEventAccessor* accessor, zVarID id)
{
	return fields_read_field(accessor, zString(), [&](const zRecord& r) { return zString(r.AsCString(id, "")); });
}

}  // namespace

// A value equal to def removes the field: SetDefaultAction(2) stores nothing, and GetDefaultAction
// supplies the 2 again. So def must be the one the getter uses.
int32_t roEventAccessor::set_int32(zVarID id, int32_t value, int32_t def, bool withUndo)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	// With no event there is nothing to write, and the result is then 0 unless the write was
	// refused.
	if (record == nullptr)
		return lock.Result();
	// Never given an Init, so it has no theater or undo from this accessor.
	roUndoableSetter plain;
	roUndoableSetter& setter = withUndo ? fSetter : plain;
	if (value == def)
		setter.Remove(record, id);
	else
		setter.SetInt32(record, id, value);
	return 0;
}

// Zero is the fixed default here, as in read_int64: SetMediaIn(0) removes the field and GetMediaIn
// still returns 0.
int32_t roEventAccessor::set_int64(zVarID id, int64_t value, bool withUndo)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	roUndoableSetter plain;
	roUndoableSetter& setter = withUndo ? fSetter : plain;
	if (value == 0)
		setter.Remove(record, id);
	else
		setter.SetInt64(record, id, value);
	return 0;
}

int32_t roEventAccessor::remove(zVarID id, bool withUndo)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	roUndoableSetter plain;
	(withUndo ? fSetter : plain).Remove(record, id);
	return 0;
}

int32_t roEventAccessor::GetSourceID() { return read_int32(this, kRoFieldSourceID, 0); }
int32_t roEventAccessor::SetSourceID(int32_t id) { return set_int32(kRoFieldSourceID, id, 0, true); }
// Drops the field without undo, while SetSourceID(0) removes it through fSetter.
int32_t roEventAccessor::RemoveSourceID() { return remove(kRoFieldSourceID, false); }
int32_t roEventAccessor::GetEventType() { return read_int32(this, kRoFieldEventType, 0); }

// The type is never removed: every event has one.
int32_t roEventAccessor::SetEventType(int32_t type)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	// Written directly, without fSetter, so a type of 0 is stored too and the accessor's undo is
	// not involved.
	record->SetInt32(kRoFieldEventType, type);
	return 0;
}

int32_t roEventAccessor::GetChannelID() { return read_int32(this, kRoFieldChannelID, 0); }
int32_t roEventAccessor::SetChannelID(int32_t id, bool withUndo) { return set_int32(kRoFieldChannelID, id, 0, withUndo); }
int32_t roEventAccessor::GetZOrder() { return read_int32(this, kRoFieldZorder, 0); }
int32_t roEventAccessor::SetZOrder(int32_t zorder, bool withUndo) { return set_int32(kRoFieldZorder, zorder, 0, withUndo); }
int32_t roEventAccessor::GetSceneID() { return read_int32(this, kRoFieldSceneID, 0); }
int32_t roEventAccessor::SetSceneID(int32_t id) { return set_int32(kRoFieldSceneID, id, 0, true); }
int32_t roEventAccessor::RemoveSceneID() { return remove(kRoFieldSceneID, false); }
int32_t roEventAccessor::GetMediaType() { return read_int32(this, kRoFieldRoMediaType, 0); }
int32_t roEventAccessor::SetMediaType(int32_t type) { return set_int32(kRoFieldRoMediaType, type, 0, false); }
// No field and no event both read as visible.
bool roEventAccessor::IsInvisible() { return read_bool(this, kRoFieldInvisible); }

// Only true is stored. Showing turns the field false before removing it,
// because a removal alone tells the field's observers nothing.
int32_t roEventAccessor::SetInvisible(bool invisible)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	// An event without the field is left alone, so showing one that is already visible writes
	// nothing.
	if (invisible) {
		fSetter.SetBool(record, kRoFieldInvisible, true);
	} else if (record->ExistsID(kRoFieldInvisible)) {
		fSetter.SetBool(record, kRoFieldInvisible, false);
		fSetter.Remove(record, kRoFieldInvisible);
	}
	return 0;
}

// Stored as given: the theater's evaluation reads missing action fields as
// 0, not as this accessor's defaults.
int32_t roEventAccessor::SetAction(int64_t time, int64_t duration, int32_t flags)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	// All three are written directly, not through fSetter. A flags value of 0 is kept and read
	// back as 0; only without the field does GetActionFlags return 2.
	record->SetInt64(kRoFieldActionTime, time);
	record->SetInt64(kRoFieldActionDuration, duration);
	record->SetInt32(kRoFieldActionFlags, flags);
	return 0;
}

int64_t roEventAccessor::GetActionTime() { return read_int64(this, kRoFieldActionTime); }
int64_t roEventAccessor::GetActionDuration() { return read_int64(this, kRoFieldActionDuration); }
int32_t roEventAccessor::GetActionFlags() { return read_int32(this, kRoFieldActionFlags, kDefaultActionFlags); }
int64_t roEventAccessor::GetMediaIn() { return read_int64(this, kRoFieldMediaIn); }
int32_t roEventAccessor::SetMediaIn(int64_t in) { return set_int64(kRoFieldMediaIn, in, true); }
int64_t roEventAccessor::GetMediaOut() { return read_int64(this, kRoFieldMediaOut); }
int32_t roEventAccessor::SetMediaOut(int64_t out) { return set_int64(kRoFieldMediaOut, out, true); }
int32_t roEventAccessor::GetDefaultAction() { return read_int32(this, kRoFieldDefaultAction, kDefaultDefaultAction); }

int32_t roEventAccessor::SetDefaultAction(int32_t action)
{
	return set_int32(kRoFieldDefaultAction, action, kDefaultDefaultAction, true);
}

int64_t roEventAccessor::GetPlayhead() { return read_int64(this, kRoFieldRoPlayhead); }
// Goes through the plain setter, so moving the playhead does not use the accessor's undo.
int32_t roEventAccessor::SetPlayhead(int64_t playhead) { return set_int64(kRoFieldRoPlayhead, playhead, false); }
int32_t roEventAccessor::RemovePlayhead() { return remove(kRoFieldRoPlayhead, false); }
int32_t roEventAccessor::GetPlayFlags(int32_t def) { return read_int32(this, kRoFieldPlayFlags, def); }

// The caller's default is unknown here: every value is stored.
int32_t roEventAccessor::SetPlayFlags(int32_t flags)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	fSetter.SetInt32(record, kRoFieldPlayFlags, flags);
	return 0;
}

zString roEventAccessor::GetUniqueID() { return read_text(this, kRoFieldUniqueID); }

// Null removes the field, while an empty string is stored; GetUniqueID returns an empty text for
// both. Neither goes through fSetter.
int32_t roEventAccessor::SetUniqueID(const char* id)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	if (id == nullptr)
		record->RemoveID(kRoFieldUniqueID);
	else
		record->SetCString(kRoFieldUniqueID, id);
	return 0;
}

int32_t roEventAccessor::RemoveUniqueID() { return remove(kRoFieldUniqueID, false); }
int32_t roEventAccessor::GetLinkID() { return read_int32(this, kRoFieldLinkID, 0); }
int32_t roEventAccessor::SetLinkID(int32_t id) { return set_int32(kRoFieldLinkID, id, 0, false); }
zString roEventAccessor::GetTag() { return read_text(this, kVarXMLTag); }
int32_t roEventAccessor::GetTimestamp() { return read_int32(this, kRoFieldTimestamp, 0); }
int32_t roEventAccessor::RemoveTimestamp() { return remove(kRoFieldTimestamp, false); }

int32_t roEventAccessor::Touch()
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	// A counter and not a clock: a missing field counts as 0, so the first Touch stores 1. The sum
	// is made unsigned because signed overflow is undefined; 2147483647 goes on to -2147483648.
	record->SetInt32(kRoFieldTimestamp, int32_t(uint32_t(record->AsInt32(kRoFieldTimestamp, 0)) + 1));
	return 0;
}

int32_t roEventAccessor::GetInt32(zVarID id, int32_t def) { return read_int32(this, id, def); }

// No default is known for an arbitrary field, so 0 is stored and not removed, unlike
// SetSourceID(0).
int32_t roEventAccessor::SetInt32(zVarID id, int32_t value)
{
	roEventAccessorLock lock(this, true);
	zRecord* record = lock.Record();
	if (record == nullptr)
		return lock.Result();
	fSetter.SetInt32(record, id, value);
	return 0;
}

// Goes through fSetter, unlike the named Remove calls above, which pass false.
int32_t roEventAccessor::RemoveField(zVarID id) { return remove(id, true); }
