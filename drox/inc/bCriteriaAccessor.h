#pragma once
#include <cstdint>

class zRecord;
class zString;

// Builds one criterion record (matched by bMatchesCriteria). The record is
// not owned.
class bCriterionAccessor {
public:
	static constexpr uint32_t kOperatorAnd = 'and.';
	static constexpr uint32_t kOperatorOr = 'oror';

	explicit bCriterionAccessor(zRecord* record) : fRecord(record) {}

	void SetName(const char* name);
	void SetCreatedForLayer(int32_t kind);
	void SetMediaType(int32_t type);
	void AddCriterion(const zRecord& criterion);  // appends a copy as a child
	// kOperatorAnd or kOperatorOr set 'bfop'; any other code is ignored.
	void SetOperator(uint32_t code);

private:
	zRecord* fRecord;
};

// A media filter's criteria set: the base criteria (always applied), the
// preset items the user checks, the current preset's name, and what the
// filter combines them into. The record is not owned and may be null, in
// which case every operation does or reports nothing.
//
// Layout: 'curr' the current preset; a child container {'cont' 'base'}
// whose child 0 is the base criteria; a child container {'cont' 'pdat'}
// whose children are the preset items {'name', 'chk.', "description" (a
// localisation key), child 0 the item's criterion}. An item named
// "filter_all" stands for showing everything.
class bCriteriaAccessor {
public:
	static constexpr uint32_t kCheck = 'set.';
	static constexpr uint32_t kToggle = 'tog.';
	static constexpr uint32_t kUncheck = 'clr.';

	explicit bCriteriaAccessor(zRecord* record) : fRecord(record) {}

	zRecord* BaseCriteria() const;  // null when none
	void SetBaseCriteria(const zRecord& criteria);
	zRecord* PresetData() const;    // the 'pdat' container, null when none
	void SetPresetData(const zRecord& presets);
	const char* CurrentPreset(const char* defaultName) const;
	void SetCurrentPreset(const char* name);

	// A menu item per preset item, in order, with its name and check mark.
	void FillMenu(zRecord* menu) const;
	// kCheck, kToggle or kUncheck on preset item number index; any other
	// action, or no such item, changes nothing.
	void SetItemChecked(int32_t index, uint32_t action);

	// The combined criteria into criteria (base criteria, then an "or" of
	// the checked items' criteria, empty when everything is shown) and the
	// localised caption into caption. -1 without a record, else 0.
	int32_t Describe(zRecord* criteria, zString* caption) const;

private:
	zRecord* container(uint32_t kind) const;
	void replace_container(uint32_t kind, zRecord* container);

	zRecord* fRecord;
};
