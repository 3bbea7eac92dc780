#pragma once
#include <cstdint>

class zRecord;
class zTable;

// The main window's transition state: the chosen transition slot.
class qomTransitionState {
public:
	int32_t GetSelected(int32_t def) const { return fHas ? fSelected : def; }

private:
	friend class qomDocState;
	bool fHas = false;
	int32_t fSelected = 0;
};

// A view of the main window's state record in a document table, as the
// documents use it until the main windows arrive: the record is saved
// whole, and its child "transition_state" holds the selected slot as
// "selected". Every call takes the table's lock.
class qomDocState {
public:
	void Attach(zTable* table, int32_t recordID);

	// A copy of the record with its children; -1 without one.
	int32_t ExportForSave(zRecord* out) const;
	bool HasTransitionState() const;
	int32_t GetTransitionState(qomTransitionState* out) const;

private:
	const zRecord* transition_locked() const;

	zTable* fTable = nullptr;
	int32_t fRecordID = 0;
};
