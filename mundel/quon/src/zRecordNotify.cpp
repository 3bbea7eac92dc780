// How a record reports its changes to its table: undo entries for every
// setter, and 'Rmod' notifications collected per group of changes.
#include <memory>
#include <new>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTrace.h"

// A plain notification record: 'what', 'tbid', this record's ID, and two
// empty children for the new and the old values. Null without memory.
zRecord* zRecord::new_notice(uint32_t what) const
{
	std::unique_ptr<zRecord> notice(new (std::nothrow) zRecord);
	if (notice == nullptr)
		return nullptr;
	notice->SetInt32(kVarWhat, int32_t(what), kNotifyNever);
	notice->SetInt32(kVarTableID, int32_t(fParentTable->TableID()), kNotifyNever);
	notice->set_id(fRecordID);
	for (int i = 0; i < 2; i++) {
		notice->AddChild(new (std::nothrow) zRecord, kAppend);  // a null child is ignored
		if (notice->ChildCount() != i + 1)
			return nullptr;
	}
	return notice.release();
}

bool zRecord::begin_notify_observers(zVarID id)
{
	variable_changing(id, true, false);
	if (fParentTable == nullptr)
		return false;
	if (fParentTable->IsUndoAble()) {
		if (const zVariable* variable = Find(id))
			fParentTable->undo_push_var_change(fRecordID, variable);
		else
			fParentTable->undo_push_var_add(fRecordID, id);
	}
	if (!fParentTable->has_observers(fRecordID, id))
		return false;
	if (fQueuedNotices == nullptr) {
		fQueuedNotices = new_notice(kRecordModified);
		if (fQueuedNotices == nullptr)
			return false;
	}
	fNotifyCount++;
	// The oldest value of the group stays; a variable the group created
	// (already among the new values) has none.
	zRecord* oldValues = fQueuedNotices->Child(1);
	if (oldValues->ExistsID(id) || fQueuedNotices->Child(0)->ExistsID(id))
		return true;
	if (const zVariable* variable = Find(id))
		oldValues->append_copy(*variable);
	return true;
}

void zRecord::end_notify_observers(zVarID id, const zVariable* variable, bool changed, zNotifyMode mode,
	bool opened)
{
	variable_changing(id, false, changed);
	if (!opened)
		return;
	if (fQueuedNotices != nullptr && (changed || mode == kNotifyAlways) && mode != kNotifyNever) {
		if (variable == nullptr)
			variable = Find(id);
		if (variable != nullptr)
			fQueuedNotices->Child(0)->set_variable(*variable);
	}
	ResumeNotifications();
}

int32_t zRecord::ResumeNotifications()
{
	if (fNotifyCount <= 0) {
		zTrace::Default()->TraceNote("record %d: notifications resumed without a suspend\n", fRecordID);
		fNotifyCount = 0;
		return 0;
	}
	int32_t result = 0;
	if (fNotifyCount == 1 && fQueuedNotices != nullptr) {
		const std::unique_ptr<zRecord> notice(fQueuedNotices);
		fQueuedNotices = nullptr;
		if (fParentTable != nullptr && notice->Child(0)->VariableCount() > 0)
			result = fParentTable->deliver_record_notify(*notice, fRecordID);
	}
	fNotifyCount--;
	return result;
}

int32_t zRecord::SendNotification(zVarID id, const zRecord& payload)
{
	if (fParentTable == nullptr)
		return 0;
	const std::unique_ptr<zRecord> notice(new_notice(kRecordModified));
	zRecord* copy = new (std::nothrow) zRecord(payload);
	if (notice == nullptr || copy == nullptr) {
		delete copy;
		return zerr_no_memory;
	}
	notice->Child(0)->SetInt32(id, 0, kNotifyNever);
	notice->AddChild(copy, kAppend);
	return fParentTable->deliver_record_notify(*notice, fRecordID);
}

// Replaces the variable in its place, or appends it; nothing reported.
void zRecord::set_variable(const zVariable& variable)
{
	if (zVariable* existing = Find(variable.VarID()))
		*existing = variable;
	else
		append_copy(variable);
}

int32_t zRecord::VariablePut(const zRecord& source)
{
	if (&source == this)
		return 0;
	for (uint32_t i = 0; i < source.fVariables.Count(); i++) {
		const zVariable& variable = *source.fVariables.ItemAt(i);
		const bool opened = begin_notify_observers(variable.VarID());
		put_variable(variable);
		end_notify_observers(variable.VarID(), &variable, true, kNotifyAlways, opened);
	}
	return 0;
}

int32_t zRecord::VariablePutOne(const zVariable& variable)
{
	// A copy first: the variable may be one of this record's own.
	const zVariable copy(variable);
	const bool opened = begin_notify_observers(copy.VarID());
	put_variable(copy);
	end_notify_observers(copy.VarID(), &copy, true, kNotifyAlways, opened);
	return 0;
}

int32_t zRecord::VariablePutOne(const zRecord& source, zVarID id)
{
	const zVariable* variable = source.Find(id);
	if (variable == nullptr)
		return -1;
	return VariablePutOne(*variable);
}

bool zRecord::TouchVariable(zVarID id, bool create)
{
	if (!ExistsID(id)) {
		if (!create)
			return false;
		SetInt32(id, 0, kNotifyIfChanged);
		return true;
	}
	const bool opened = begin_notify_observers(id);
	end_notify_observers(id, nullptr, false, kNotifyAlways, opened);
	return true;
}
