// Copying records: variables by position or by ID, then the children.
#include <cstring>
#include <new>

#include "zRecord.h"

bool zRecord::is_ancestor_of(const zRecord& record) const
{
	for (const zRecord* up = record.fParent; up != nullptr; up = up->fParent)
		if (up == this)
			return true;
	return false;
}

int32_t zRecord::Copy(const zRecord& source, bool withChildren, bool copyID)
{
	if (&source == this)
		return 0;
	// Copying deletes this record's children first; a source among them
	// is copied out before it goes.
	if (is_ancestor_of(source)) {
		const zRecord detached(source);
		return Copy(detached, withChildren, copyID);
	}
	copy_record_not_children(source, copyID);
	int32_t result = 0;
	if (!withChildren)
		return result;
	for (const zRecord* sourceChild : source.fChildren) {
		zRecord* child = new (std::nothrow) zRecord;
		if (child == nullptr)
			break;
		child->Copy(*sourceChild, true, copyID);
		result = AddChild(child, kAppend);
	}
	return result;
}

void zRecord::copy_record_not_children(const zRecord& source, bool copyID)
{
	if (copyID)
		fRecordID = source.fRecordID;
	remove_delete_all_children();
	const bool sameLayout = fRegisteredCount == 0 ? source.fRegisteredCount == 0
		: fRegisteredType == source.fRegisteredType && fRegisteredCount == source.fRegisteredCount;
	if (sameLayout)
		copy_by_position(source);
	else
		copy_by_id(source);
}

// The same ID, type and value bits, neither of them text: assigning one
// to the other would change nothing but drop a cached text form, which
// stays right for the same value.
bool zRecord::holds_same_number(const zVariable& a, const zVariable& b)
{
	return a.fVarID == b.fVarID && a.Type() == b.Type() && a.Type() != zVariable::kTypeText &&
		std::memcmp(&a.fValue, &b.fValue, sizeof(a.fValue)) == 0;
}

// Leaves the source's variables in the source's order; registered
// variables pair with registered ones of the same layout. A format copied
// each render tick onto the one it copied the tick before finds most
// values in place already, and leaves them be.
void zRecord::copy_by_position(const zRecord& source)
{
	const uint32_t count = source.fVariables.Count();
	while (fVariables.Count() > count)
		delete_variable(fVariables.RemoveIndex(fVariables.Count() - 1));
	const uint32_t kept = fVariables.Count();
	ReserveVariables(int32_t(count - kept));
	for (uint32_t i = 0; i < kept; i++) {
		zVariable& to = *fVariables.ItemAt(i);
		const zVariable& from = *source.fVariables.ItemAt(i);
		if (!holds_same_number(to, from))
			to = from;
	}
	for (uint32_t i = kept; i < count; i++)
		append_copy(*source.fVariables.ItemAt(i));
}

// Layouts differ: registered variables take the source's value of their
// ID or none; every other valued source variable is appended, reusing
// this record's former unregistered variables.
void zRecord::copy_by_id(const zRecord& source)
{
	zHeap<zVariable*> spare(8);
	while (fVariables.Count() > uint32_t(fRegisteredCount)) {
		zVariable* variable = fVariables.RemoveIndex(fVariables.Count() - 1);
		if (spare.Add(variable) < 0)
			delete_variable(variable);
	}
	for (int32_t i = 0; i < fRegisteredCount; i++) {
		zVariable* variable = fVariables.ItemAt(uint32_t(i));
		variable->SetTypeAndVarID(zVariable::kTypeNone, variable->VarID());
	}

	for (uint32_t i = 0; i < source.fVariables.Count(); i++) {
		const zVariable& from = *source.fVariables.ItemAt(i);
		if (from.Type() == zVariable::kTypeNone)
			continue;
		const int32_t index = find_index(from.VarID());
		if (index >= 0 && index < fRegisteredCount) {
			*fVariables.ItemAt(uint32_t(index)) = from;
			continue;
		}
		zVariable* variable = spare.Count() > 0 ? spare.RemoveIndex(spare.Count() - 1) : nullptr;
		if (variable == nullptr) {
			append_copy(from);
			continue;
		}
		*variable = from;
		if (fVariables.Add(variable) < 0)
			delete_variable(variable);
	}
	for (uint32_t i = 0; i < spare.Count(); i++)
		delete_variable(spare.ItemAt(i));
}
