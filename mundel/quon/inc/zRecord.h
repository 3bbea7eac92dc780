#pragma once
#include <cstdint>
#include <new>

#include "zHeap.h"
#include "zList.h"
#include "zVariable.h"

class zRecordStore;
class zTable;
struct zRecordChunk;

// How a setter reports its change to the record's table: the new value
// only when it changed, always, or never.
enum zNotifyMode : int8_t {
	kNotifyIfChanged = 0,
	kNotifyAlways = 1,
	kNotifyNever = 2,
};

// The data model of the whole system: a tree node holding typed variables
// keyed by variable ID, in their order, and an ordered list of child
// records it owns. Every variable accessor exists by ID and by field name;
// a name is translated through the process zStringID registry on every
// call, and a name nobody registered is registered by its first use.
//
// A record has no lock. One in a table is guarded by the table's lock,
// which its users hold; a detached record belongs to one thread at a time.
// Absent variables read as the caller's default, absent children as null.
class zRecord {
public:
	// How FindChildByStrVariable matches a variable's text.
	enum z_match_method : int32_t {
		kMatchEqual = 1,     // strcmp equal
		kMatchContains = 2,  // the variable's text contains the given text
		kMatchSame = 3,      // equal, as kMatchEqual
	};
	static constexpr uint32_t kVisitParentFirst = 'vvvv';  // DoForEach order
	static constexpr int32_t kAppend = 0x7fffffff;          // AddChild index

	zRecord() = default;
	// A deep copy of variables and children, record IDs included, in no
	// table.
	zRecord(const zRecord& source);
	// An empty record whose XML element name ('xTag') is tag.
	explicit zRecord(const char* tag);
	// Deletes the children and the variables the record owns.
	virtual ~zRecord();
	// Frees a record wherever it came from: the heap, or a zRecordStore.
	static void operator delete(zRecord* record, std::destroying_delete_t);
	zRecord& operator=(const zRecord&) = delete;

	// Replaces this record's variables by copies of the source's and
	// deletes its children; with withChildren, copies of the source's
	// children follow. With copyID the record IDs come along. Copying
	// variables reports nothing. Returns the last AddChild result.
	virtual int32_t Copy(const zRecord& source, bool withChildren, bool copyID);

	// Variables by ID. Find searches from the front, so the first variable
	// with an ID wins; FindOrAdd appends an empty one (null when out of
	// memory).
	zVariable* Find(zVarID id)
	{
		const int32_t index = find_index(id);
		return index >= 0 ? fVariables.ItemAt(uint32_t(index)) : nullptr;
	}
	const zVariable* Find(zVarID id) const
	{
		const int32_t index = find_index(id);
		return index >= 0 ? fVariables.ItemAt(uint32_t(index)) : nullptr;
	}
	zVariable* FindOrAdd(zVarID id);
	// Makes room for count more variables, so that adding that many
	// allocates nothing more: a reader that knows how many values it is
	// about to set (an element's attributes) asks first. False without
	// memory; adding still works then, one allocation at a time.
	bool ReserveVariables(int32_t count);
	// The type given to RegisterVariables; 0 for a record without members.
	uint32_t RegisteredType() const { return fRegisteredType; }
	bool ExistsID(zVarID id) const { return Find(id) != nullptr; }
	bool ExistsName(const char* name) const { return ExistsID(name_id(name)); }
	zVariable::zVariableType VariableTypeByID(zVarID id) const;

	bool AsBool(zVarID id, bool def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsBool(def) : def; }
	int8_t AsInt8(zVarID id, int8_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsInt8(def) : def; }
	uint8_t AsUInt8(zVarID id, uint8_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsUInt8(def) : def; }
	int16_t AsInt16(zVarID id, int16_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsInt16(def) : def; }
	uint16_t AsUInt16(zVarID id, uint16_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsUInt16(def) : def; }
	int32_t AsInt32(zVarID id, int32_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsInt32(def) : def; }
	uint32_t AsUInt32(zVarID id, uint32_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsUInt32(def) : def; }
	int64_t AsInt64(zVarID id, int64_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsInt64(def) : def; }
	uint64_t AsUInt64(zVarID id, uint64_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsUInt64(def) : def; }
	float AsFloat(zVarID id, float def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsFloat(def) : def; }
	double AsDouble(zVarID id, double def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsDouble(def) : def; }
	uint32_t As4CCCC(zVarID id, uint32_t def) const { const zVariable* v = Find(id); return v != nullptr ? v->As4CCCC(def) : def; }
	zRect AsRect(zVarID id, const zRect& def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsRect(def) : def; }
	zPoint AsPoint(zVarID id, const zPoint& def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsPoint(def) : def; }
	zColor AsColor(zVarID id, const zColor& def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsColor(def) : def; }
	zFloatPoint AsFloatPoint(zVarID id, const zFloatPoint& def) const { const zVariable* v = Find(id); return v != nullptr ? v->AsFloatPoint(def) : def; }
	// Without a buffer the text stays valid until the variable changes.
	const char* AsCString(zVarID id, const char* def, zVariable::TextBuffer* buffer = nullptr) const
	{
		const zVariable* v = Find(id);
		return v != nullptr ? v->AsCString(def, buffer) : def;
	}

	bool AsBool(const char* name, bool def) const { return AsBool(name_id(name), def); }
	int8_t AsInt8(const char* name, int8_t def) const { return AsInt8(name_id(name), def); }
	uint8_t AsUInt8(const char* name, uint8_t def) const { return AsUInt8(name_id(name), def); }
	int16_t AsInt16(const char* name, int16_t def) const { return AsInt16(name_id(name), def); }
	uint16_t AsUInt16(const char* name, uint16_t def) const { return AsUInt16(name_id(name), def); }
	int32_t AsInt32(const char* name, int32_t def) const { return AsInt32(name_id(name), def); }
	uint32_t AsUInt32(const char* name, uint32_t def) const { return AsUInt32(name_id(name), def); }
	int64_t AsInt64(const char* name, int64_t def) const { return AsInt64(name_id(name), def); }
	uint64_t AsUInt64(const char* name, uint64_t def) const { return AsUInt64(name_id(name), def); }
	float AsFloat(const char* name, float def) const { return AsFloat(name_id(name), def); }
	double AsDouble(const char* name, double def) const { return AsDouble(name_id(name), def); }
	uint32_t As4CCCC(const char* name, uint32_t def) const { return As4CCCC(name_id(name), def); }
	zRect AsRect(const char* name, const zRect& def) const { return AsRect(name_id(name), def); }
	zPoint AsPoint(const char* name, const zPoint& def) const { return AsPoint(name_id(name), def); }
	zColor AsColor(const char* name, const zColor& def) const { return AsColor(name_id(name), def); }
	zFloatPoint AsFloatPoint(const char* name, const zFloatPoint& def) const { return AsFloatPoint(name_id(name), def); }
	const char* AsCString(const char* name, const char* def, zVariable::TextBuffer* buffer = nullptr) const
	{
		return AsCString(name_id(name), def, buffer);
	}

	// Setters find or append the variable, set it and report the change;
	// each returns whether the value changed. In a table that keeps undo
	// every call records the value before it, changed or not.
	bool SetBool(zVarID id, bool value, zNotifyMode mode = kNotifyIfChanged);
	bool SetInt8(zVarID id, int8_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetUInt8(zVarID id, uint8_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetInt16(zVarID id, int16_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetUInt16(zVarID id, uint16_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetInt32(zVarID id, int32_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetUInt32(zVarID id, uint32_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetInt64(zVarID id, int64_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetUInt64(zVarID id, uint64_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetFloat(zVarID id, float value, zNotifyMode mode = kNotifyIfChanged);
	bool SetDouble(zVarID id, double value, zNotifyMode mode = kNotifyIfChanged);
	bool Set4CCCC(zVarID id, uint32_t value, zNotifyMode mode = kNotifyIfChanged);
	bool SetRect(zVarID id, const zRect& value, zNotifyMode mode = kNotifyIfChanged);
	bool SetPoint(zVarID id, const zPoint& value, zNotifyMode mode = kNotifyIfChanged);
	bool SetColor(zVarID id, const zColor& value, zNotifyMode mode = kNotifyIfChanged);
	bool SetFloatPoint(zVarID id, const zFloatPoint& value, zNotifyMode mode = kNotifyIfChanged);
	bool SetCString(zVarID id, const char* text, zNotifyMode mode = kNotifyIfChanged);
	bool SetText(zVarID id, const char* text, int32_t length, zNotifyMode mode = kNotifyIfChanged);
	bool SetAuto(zVarID id, const char* text, zNotifyMode mode = kNotifyIfChanged);

	bool SetBool(const char* name, bool value, zNotifyMode mode = kNotifyIfChanged) { return SetBool(name_id(name), value, mode); }
	bool SetInt8(const char* name, int8_t value, zNotifyMode mode = kNotifyIfChanged) { return SetInt8(name_id(name), value, mode); }
	bool SetUInt8(const char* name, uint8_t value, zNotifyMode mode = kNotifyIfChanged) { return SetUInt8(name_id(name), value, mode); }
	bool SetInt16(const char* name, int16_t value, zNotifyMode mode = kNotifyIfChanged) { return SetInt16(name_id(name), value, mode); }
	bool SetUInt16(const char* name, uint16_t value, zNotifyMode mode = kNotifyIfChanged) { return SetUInt16(name_id(name), value, mode); }
	bool SetInt32(const char* name, int32_t value, zNotifyMode mode = kNotifyIfChanged) { return SetInt32(name_id(name), value, mode); }
	bool SetUInt32(const char* name, uint32_t value, zNotifyMode mode = kNotifyIfChanged) { return SetUInt32(name_id(name), value, mode); }
	bool SetInt64(const char* name, int64_t value, zNotifyMode mode = kNotifyIfChanged) { return SetInt64(name_id(name), value, mode); }
	bool SetUInt64(const char* name, uint64_t value, zNotifyMode mode = kNotifyIfChanged) { return SetUInt64(name_id(name), value, mode); }
	bool SetFloat(const char* name, float value, zNotifyMode mode = kNotifyIfChanged) { return SetFloat(name_id(name), value, mode); }
	bool SetDouble(const char* name, double value, zNotifyMode mode = kNotifyIfChanged) { return SetDouble(name_id(name), value, mode); }
	bool Set4CCCC(const char* name, uint32_t value, zNotifyMode mode = kNotifyIfChanged) { return Set4CCCC(name_id(name), value, mode); }
	bool SetRect(const char* name, const zRect& value, zNotifyMode mode = kNotifyIfChanged) { return SetRect(name_id(name), value, mode); }
	bool SetPoint(const char* name, const zPoint& value, zNotifyMode mode = kNotifyIfChanged) { return SetPoint(name_id(name), value, mode); }
	bool SetColor(const char* name, const zColor& value, zNotifyMode mode = kNotifyIfChanged) { return SetColor(name_id(name), value, mode); }
	bool SetFloatPoint(const char* name, const zFloatPoint& value, zNotifyMode mode = kNotifyIfChanged) { return SetFloatPoint(name_id(name), value, mode); }
	bool SetCString(const char* name, const char* text, zNotifyMode mode = kNotifyIfChanged) { return SetCString(name_id(name), text, mode); }
	bool SetText(const char* name, const char* text, int32_t length, zNotifyMode mode = kNotifyIfChanged) { return SetText(name_id(name), text, length, mode); }
	bool SetAuto(const char* name, const char* text, zNotifyMode mode = kNotifyIfChanged) { return SetAuto(name_id(name), text, mode); }

	// Assigns the variable to out: 0, or -1 when absent.
	int32_t VariableGet(zVariable& out, zVarID id) const;
	// For each ID the record's variable, or missing when absent; 0.
	int32_t VariableGetList(const zVarID* ids, const zVariable** out, int32_t count, const zVariable* missing) const;

	// Index-based access. While the record has registered variables only
	// those with a value count. Past the end: 0 and null.
	int32_t VariableCount() const;
	zVarID VariableID(int32_t index) const;
	zVariable::zVariableType VariableType(int32_t index) const;
	const char* VariableName(int32_t index) const;  // the registered name of the ID
	bool IsEmpty() const { return fVariables.Count() == 0 && fChildrenCount == 0; }

	// Without undo or notification. MoveVariable does not check that the
	// new ID is free; it returns the moved variable, null when absent.
	void VariableConvert(zVarID id, zVariable::zVariableType type);
	zVariable* MoveVariable(zVarID fromID, zVarID toID);
	zVariable* MoveVariable(const char* fromName, const char* toName) { return MoveVariable(name_id(fromName), name_id(toName)); }
	// 0 when neither has the variable, -1 when only this one has it, 1 when
	// only the other; otherwise zVariable::Compare.
	int32_t VariableCompare(const zRecord& other, zVarID id) const;

	// Deletes the variable (the last one takes its place); a registered
	// variable is cleared in place instead. No notification; in a table
	// that keeps undo the old value is recorded first.
	void RemoveID(zVarID id);
	void RemoveVariable(const char* name) { RemoveID(name_id(name)); }
	void RemoveXMLTag();

	// Replace variables by copies and report each one as changed: a
	// replaced variable goes (the last one takes its place) and its copy
	// is appended; a registered one is assigned in place. VariablePutOne
	// by ID: -1 when the source lacks it. Otherwise 0.
	int32_t VariablePut(const zRecord& source);
	int32_t VariablePutOne(const zVariable& variable);
	int32_t VariablePutOne(const zRecord& source, zVarID id);
	// Reports the variable as changed without changing it. Without it:
	// with create, sets it to int32 0 and answers true; else false.
	bool TouchVariable(zVarID id, bool create);
	bool TouchVariable(const char* name, bool create) { return TouchVariable(name_id(name), create); }

	// Change notification while the record is in a table. Each setter of
	// an observed variable opens and closes one level; between an
	// outermost SuspendNotifications and its ResumeNotifications the
	// changes collect into one 'Rmod' (child 0 new values, child 1 the
	// values before the group's first change), which the table posts to
	// its observers when the outermost level closes, unless no value was
	// reported. ResumeNotifications answers the delivery result; an extra
	// one is traced and ignored, so the depth never drops below 0.
	void SuspendNotifications() { fNotifyCount++; }
	int32_t ResumeNotifications();
	// Posts an 'Rmod' at once whose child 2 is a copy of payload, to the
	// observers of this record and of id; nothing in no table. The
	// delivery result.
	int32_t SendNotification(zVarID id, const zRecord& payload);

	// Deletes every variable but the registered ones, which lose their
	// values, and every child. No notification.
	void MakeEmpty();

	// Children. AddChild takes the child (a null child is ignored), puts it
	// at the index (0 first; kAppend, a negative index or any index at or
	// past the end appends) and answers its record ID; a child that has a
	// parent already, or that is this record or one of its ancestors, is
	// refused with zerr_bad_state and stays where it was (its owner keeps
	// it). Deleting a child that is still linked removes it from its
	// parent first. Removing hands the
	// child and its subtree back to the caller, detached; null when there
	// is no such child. Below a record of a table the subtree joins the
	// table (IDs, 'Rnew', undo) or leaves it ('Rdel', undo) on the way.
	int32_t AddChild(zRecord* child, int32_t index = kAppend);
	zRecord* RemoveChild(uint32_t index);
	zRecord* RemoveChildPtr(zRecord* child);
	zRecord* Child(uint32_t index) const { return fChildren.ItemAt(index); }  // walks from the front
	// The children in order, to walk them once rather than by index.
	const zList<zRecord*>& Children() const { return fChildren; }
	int32_t ChildCount() const { return fChildrenCount; }
	bool HasChildren() const { return fChildrenCount > 0; }
	int32_t FindIndexOfChild(const zRecord* child) const;  // -1 when not a child
	zRecord* Parent() const { return fParent; }
	zTable* Table() const { return fParentTable; }
	int32_t RecordID() const { return fRecordID; }
	void set_id(int32_t id) { fRecordID = id; }  // tables only

	// Visits this record and every descendant depth-first, each before its
	// children with order kVisitParentFirst, after them otherwise. Stops
	// at the first false; true when every visit returned true.
	bool DoForEach(bool (*fn)(zRecord&, void*), void* context, uint32_t order);
	// The first record whose variable, read as text, matches: this one
	// (with includeSelf), then each child followed by its descendants.
	// depth 0 looks at no child, 1 at the children only.
	zRecord* FindChildByStrVariable(zVarID id, const char* text, bool includeSelf, uint32_t depth,
		z_match_method method);
	// The same walk, appending every match in visiting order; this record
	// matches only when its text is equal, whatever the method. The count
	// appended.
	int32_t FindChildByStrVariable(zList<zRecord*>& out, zVarID id, const char* text, bool includeSelf,
		uint32_t depth, z_match_method method);
	// The same walk matching AsInt32(id, 0) == value.
	zRecord* FindChildByInt32Variable(zVarID id, int32_t value, bool includeSelf, uint32_t depth);
	// Sorts the children ascending by VariableCompare of the ID; records
	// that compare equal go by address, so the order is total. Children
	// without the variable come last. 0, or zerr_no_memory with the order
	// unchanged.
	int32_t SortByVariableID(zVarID id);

protected:
	// Hears each change of this record's variables, before (changed false)
	// and after. Subclasses react to their own settings.
	virtual void variable_changing(zVarID id, bool before, bool changed);

	// Attaches a subclass's member variables while the record is still
	// empty (in its constructor): they are marked, appended and never
	// freed by the record. Records of one layout share the type key.
	// Returns count; 0 when the record already holds variables of its own.
	int32_t RegisterVariables(uint32_t type, zVariable** variables, int32_t count);

	// The two halves around every change of a variable. The first records
	// the undo entry and answers whether it opened a notification level;
	// the second closes exactly that level, so an observer added or
	// removed in between cannot unbalance the depth.
	bool begin_notify_observers(zVarID id);
	void end_notify_observers(zVarID id, const zVariable* variable, bool changed, zNotifyMode mode,
		bool opened);

private:
	friend class zTable;
	friend class zRecordStore;

	static zVarID name_id(const char* name) { return zStringID::ID(name); }

	template <class Set>
	bool set_with(zVarID id, zNotifyMode mode, Set&& set);
	// Inline, as Find: a render tick looks up a few hundred fields, nearly
	// all among a record's first few variables, so a call would cost more
	// than the search. -1 when absent.
	int32_t find_index(zVarID id) const
	{
		const uint32_t count = fVariables.Count();
		for (uint32_t i = 0; i < count; i++)
			if (fVariables.ItemAt(i)->VarID() == id)
				return int32_t(i);
		return -1;
	}
	// The storage of unregistered variables: blocks of slots the record
	// owns, so that a variable is no heap block of its own. A variable
	// keeps its address until it is deleted; a deleted one's slot serves
	// the next new variable.
	struct VariableBlock;
	zVariable* new_variable(zVarID id);  // null without memory
	zVariable* new_variable_copy(const zVariable& source);
	void delete_variable(zVariable* variable);
	bool add_variable_block(uint32_t capacity, zRecordStore* store);  // store may be null
	bool reserve_variables(int32_t count, zRecordStore* store);
	void free_variable_blocks();

	const zVariable* visible_variable(int32_t index) const;
	void put_variable(const zVariable& variable);
	void set_variable(const zVariable& variable);
	void erase_variable(zVarID id);
	zRecord* new_notice(uint32_t what) const;
	bool append_copy(const zVariable& variable);
	bool is_ancestor_of(const zRecord& record) const;
	void copy_record_not_children(const zRecord& source, bool copyID);
	void copy_by_position(const zRecord& source);
	static bool holds_same_number(const zVariable& a, const zVariable& b);
	void copy_by_id(const zRecord& source);
	void detach_child(zRecord* child);
	void remove_delete_all_children();
	void recurse_add_child(zRecord* child, zRecord* parent);
	bool match_text(zVarID id, const char* text, z_match_method method) const;

	// Pointers first and the counts packed after them: a document read
	// into records makes one of these per element.
	zHeap<zVariable*> fVariables{8};   // owned, except the first fRegisteredCount
	VariableBlock* fVariableBlocks = nullptr;  // owned; the newest first
	zRecord* fParent = nullptr;        // not owned
	zList<zRecord*> fChildren;         // owned; links the children's fEntry
	// This record's place in its parent's fChildren: a record is in one
	// list at a time, so it carries the entry, and neither adding nor
	// removing a child allocates or frees.
	zList<zRecord*>::Entry fEntry{this};
	zTable* fParentTable = nullptr;    // the same for every record of a table's tree
	zRecord* fQueuedNotices = nullptr; // the 'Rmod' being collected, owned
	zRecordChunk* fChunk = nullptr;    // the store chunk holding this record, null from the heap
	int32_t fRegisteredCount = 0;
	uint32_t fRegisteredType = 0;
	int32_t fChildrenCount = 0;
	int32_t fRecordID = 0;             // given by the first table joined, kept after
	int32_t fNotifyCount = 0;          // notification levels open, never below 0
};

// Orders a child list by one variable for zRecord::SortByVariableID: a
// merge sort over a copy of the entries, stable, with no recursion, which
// takes linear time on an already sorted list. The entries are linked
// anew in the sorted order; each value keeps its entry.
class zRecordSortByVarID {
public:
	zRecordSortByVarID(zList<zRecord*>& list, zVarID id) : fList(list), fVarID(id) {}
	virtual ~zRecordSortByVarID() = default;

	int32_t Sort();  // 0, or zerr_no_memory with the list unchanged

protected:
	// VariableCompare, then the addresses.
	virtual int32_t compare(zRecord* a, zRecord* b);

private:
	using Entry = zList<zRecord*>::Entry;

	int32_t compare_entries(const Entry* a, const Entry* b) { return compare(a->Value(), b->Value()); }

	zList<zRecord*>& fList;
	const zVarID fVarID;
};
