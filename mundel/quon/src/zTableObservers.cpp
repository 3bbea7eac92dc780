// Who observes a table, and posting notifications to them.
#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "zBonsai.h"
#include "zObserverHandler.h"
#include "zOki.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

// (record ID, variable ID, observer ID), ordered by record (signed), then
// variable (unsigned), then observer; the partial key is the pair.
struct RecordVarObserver {
	int32_t record;
	zVarID variable;
	int32_t observer;
};

class RecordVarObserverOki : public zOki {
public:
	int32_t Compare(const void* a, const void* b, int32_t method) override
	{
		const auto x = zOkiDetail::read_field<RecordVarObserver>(a, 0);
		const auto y = zOkiDetail::read_field<RecordVarObserver>(b, 0);
		if (int32_t c = zOkiDetail::order(x.record, y.record); c != 0)
			return c;
		// A partial key stops here, so the observer field of such a key is ignored: (5, 9, 1) and
		// (5, 9, 2) are equal by partial key and differ only by whole key.
		if (int32_t c = zOkiDetail::order(x.variable, y.variable); c != 0 || method == kOkiPartialKey)
			return c;
		return zOkiDetail::order(x.observer, y.observer);
	}
	bool SupportsPartialKey() override { return true; }
	bool IsStaticSize() override { return true; }
	uint16_t EntrySize(const void*) override { return sizeof(RecordVarObserver); }
};

using RecordObserverOki = zOki_idt_keyval<int32_t, int32_t>;   // (record ID, observer ID)
using VariableObserverOki = zOki_idt_keyval<int32_t, zVarID>;  // (variable ID, observer ID)
using RecordObserver = RecordObserverOki::Entry;
using VariableObserver = VariableObserverOki::Entry;
constexpr uint16_t kObserverTreeOrder = 32;

// Makes the tree on the first registration of its kind, so readers must expect a null pointer
// until then. Call it with fObserversLock held, as Observe does.
template <class Oki>
zBonsai& tree(std::unique_ptr<zBonsai>& slot)
{
	if (slot == nullptr)
		slot = std::make_unique<zBonsai>(new Oki, kObserverTreeOrder);
	return *slot;
}

bool has_partial(const std::unique_ptr<zBonsai>& tree, const void* key)
{
	uint16_t size = 0;  // only whether it is there
	return tree != nullptr && tree->Count() > 0 && tree->Find(key, nullptr, &size, kOkiPartialKey) == 0;
}

// Adds the observer of each entry matching key, in key order, once.
template <class Entry>
void add_matches(const std::unique_ptr<zBonsai>& tree, const Entry& key, int32_t (*observer)(const Entry&),
	std::vector<int32_t>& out)
{
	void* cursor = nullptr;
	// No cursor is open on these early returns, so FindByPartialKey_End is reached only after a
	// successful start.
	if (tree == nullptr || tree->Count() == 0 || tree->FindByPartialKey_Start(&cursor, &key, kOkiPartialKey) < 0)
		return;
	Entry entry{};
	// The search covers all of out, including what earlier calls put there, so an observer found
	// through several trees is still listed once.
	while (tree->FindByPartialKey_Next(cursor, &entry, nullptr) == 0)
		if (std::find(out.begin(), out.end(), observer(entry)) == out.end())
			out.push_back(observer(entry));
	tree->FindByPartialKey_End(cursor);
}

}  // namespace

// A registration lands in exactly one place, picked by which arguments are wildcards: the
// table-wide list, or the tree by variable, by record or by pair.
int32_t zTable::Observe(int32_t observerID, int32_t recordID, zVarID variableID)
{
	std::lock_guard observers(fObserversLock);
	// Nothing checks for an earlier entry here, so an observer can be in this list twice;
	// deliver_record_notify drops the repeats.
	if (recordID == kAnyRecord && variableID == kAnyVariable)
		return fTableObservers.Append(observerID) != nullptr ? 0 : zerr_no_memory;
	if (recordID == kAnyRecord) {
		const VariableObserver entry{variableID, observerID};
		return tree<VariableObserverOki>(fObserversByVariable).Add(&entry, true);
	}
	if (variableID == kAnyVariable) {
		const RecordObserver entry{recordID, observerID};
		return tree<RecordObserverOki>(fObserversByRecord).Add(&entry, true);
	}
	const RecordVarObserver entry{recordID, variableID, observerID};
	return tree<RecordVarObserverOki>(fObserversByRecordVar).Add(&entry, true);
}

// The arguments must have the same shape as those given to Observe: a registration for record 5
// and any variable is not ended by naming record 5 and variable 9. Ending a table-wide
// registration that isn't there, or one whose tree was never made, returns 0.
int32_t zTable::StopObserving(int32_t observerID, int32_t recordID, zVarID variableID)
{
	std::lock_guard observers(fObserversLock);
	if (recordID == kAnyRecord && variableID == kAnyVariable) {
		if (auto* entry = fTableObservers.FindEntry(observerID))
			fTableObservers.RemoveEntry(entry);
		return 0;
	}
	if (recordID == kAnyRecord) {
		const VariableObserver entry{variableID, observerID};
		return fObserversByVariable != nullptr ? fObserversByVariable->Delete(&entry, nullptr, nullptr, kOkiWholeKey) : 0;
	}
	if (variableID == kAnyVariable) {
		const RecordObserver entry{recordID, observerID};
		return fObserversByRecord != nullptr ? fObserversByRecord->Delete(&entry, nullptr, nullptr, kOkiWholeKey) : 0;
	}
	const RecordVarObserver entry{recordID, variableID, observerID};
	return fObserversByRecordVar != nullptr ? fObserversByRecordVar->Delete(&entry, nullptr, nullptr, kOkiWholeKey) : 0;
}

bool zTable::has_table_observers() const
{
	std::lock_guard observers(fObserversLock);
	return !fTableObservers.IsEmpty();
}

bool zTable::has_observers(int32_t recordID, zVarID variableID) const
{
	std::lock_guard observers(fObserversLock);
	if (!fTableObservers.IsEmpty())
		return true;
	// The zero observers are only fillers, as the lookups below go by partial key.
	const RecordObserver byRecord{recordID, 0};
	const VariableObserver byVariable{variableID, 0};
	const RecordVarObserver byPair{recordID, variableID, 0};
	return has_partial(fObserversByRecord, &byRecord) || has_partial(fObserversByVariable, &byVariable) ||
		has_partial(fObserversByRecordVar, &byPair);
}

// Takes no lock itself; the caller holds fObserversLock across all its calls, so one delivery sees
// a single state of the trees.
void zTable::collect_observers(int32_t recordID, zVarID variableID, std::vector<int32_t>& out) const
{
	add_matches<RecordObserver>(fObserversByRecord, {recordID, 0},
		[](const RecordObserver& e) { return e.value; }, out);
	add_matches<VariableObserver>(fObserversByVariable, {variableID, 0},
		[](const VariableObserver& e) { return e.value; }, out);
	add_matches<RecordVarObserver>(fObserversByRecordVar, {recordID, variableID, 0},
		[](const RecordVarObserver& e) { return e.observer; }, out);
}

// Table-wide observers first, in registration order; then those of the
// record and of each variable of the notification and of its new values;
// then those of the record and variable 0. Each observer gets one copy,
// which its handler owns from then on.
int32_t zTable::deliver_record_notify(const zRecord& notification, int32_t recordID)
{
	std::vector<int32_t> observers;
	{
		// The lock covers only the gathering of IDs. Posting happens after it is released, so a
		// registration changed meanwhile does not alter who gets this notification.
		std::lock_guard hold(fObserversLock);
		for (int32_t observer : fTableObservers)
			if (std::find(observers.begin(), observers.end(), observer) == observers.end())
				observers.push_back(observer);
		for (int32_t i = 0; i < notification.VariableCount(); i++)
			collect_observers(recordID, notification.VariableID(i), observers);
		// The first child, when there is one, carries the new values; its variables are looked up
		// under the same record ID as the notification's own.
		if (const zRecord* newValues = notification.Child(0))
			for (int32_t i = 0; i < newValues->VariableCount(); i++)
				collect_observers(recordID, newValues->VariableID(i), observers);
		// Runs even for a notification without variables, so observers of the whole record are
		// still found.
		collect_observers(recordID, 0, observers);
	}

	int32_t result = 0;
	for (int32_t observer : observers) {
		// An observer registered both table-wide and for this record appears once in the list and
		// so gets one copy. If a copy can't be allocated, that observer is passed over and the
		// loop goes on. With no observers the result stays 0.
		zRecord* copy = new (std::nothrow) zRecord(notification);
		result = copy != nullptr ? zObserverHandler::PostNotification(observer, copy, 0) : zerr_no_memory;
	}
	return result;
}
