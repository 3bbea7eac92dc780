/*
 * Keeps a document's view state in a shared zTable: panel flags on one record, transition popups
 * in a container below it, layer criteria in further children. The three classes hold just a table
 * and a record id; each read or write locks the table and resolves the id anew, so no record
 * pointer outlives its lock. Attach comes first, then GetTransitionState and GetLayerState hand
 * out the smaller handles. Popups must be filled before ImportTransitionKeys can turn saved flat
 * keys into selections; ExportForSave goes the other way.
 */
#include "qomDocState.h"

#include <cstdio>
#include <cstring>

#include "bKeys.h"
#include "bTableLocks.h"
#include "zRecord.h"
#include "zString.h"
#include "zTable.h"

namespace {

// Used at two levels: on the transition container it holds the number of the active popup, on a
// popup the index of the chosen child.
constexpr zVarID kKeySelected = 'sele';
constexpr char kTransitionSelected[] = "transition_selected";

// The key under which popup n's choice is saved.
void unique_id_key(int32_t n, char (&key)[40])
{
	std::snprintf(key, sizeof key, "transition_%d_unique_id", int(n));
}

// The caller must hold the table's lock, and the pointer is good only until that lock is released.
// Id 0 stands for no record and gives null, as does a null table.
zRecord* record_locked(zTable* table, int32_t id)
{
	return table != nullptr && id != 0 ? table->GetRecord(id) : nullptr;
}

// The contents of with, children included, in place of target's; target
// keeps its own id in the table.
void replace_contents(zRecord& target, const zRecord& with)
{
	// Emptying comes first so that nothing old survives, which also means that with must not be
	// target itself.
	target.MakeEmpty();
	target.VariablePut(with);
	for (const zRecord* child : with.Children()) {
		auto* copy = new zRecord;
		copy->Copy(*child, true, false);
		target.AddChild(copy);
	}
}

}  // namespace

// qomDocState

void qomDocState::Attach(zTable* table, int32_t recordID)
{
	// The id is not checked here; a missing record shows up later as defaults or -1. Transition
	// and layer states handed out earlier keep the old table and id.
	fTable = table;
	fRecordID = recordID;
}

bool qomDocState::get_flag(const char* key, bool defaultValue) const
{
	if (fTable == nullptr)
		return defaultValue;
	bReadLock lock(fTable);
	const zRecord* record = record_locked(fTable, fRecordID);
	return record != nullptr ? record->AsBool(key, defaultValue) : defaultValue;
}

void qomDocState::set_flag(const char* key, bool value)
{
	if (fTable == nullptr)
		return;
	bWriteLock lock(fTable);
	if (zRecord* record = record_locked(fTable, fRecordID))
		record->SetBool(key, value);
}

bool qomDocState::GetShowLayerPanel(bool defaultValue) const { return get_flag("show_layer_panel", defaultValue); }
bool qomDocState::GetShotListHidden(bool defaultValue) const { return get_flag("shot_list_hidden", defaultValue); }
bool qomDocState::GetLayerHelpersShown(bool defaultValue) const
{
	return get_flag("layer_helpers_shown", defaultValue);
}
bool qomDocState::GetPreviewShown(bool defaultValue) const { return get_flag("preview_shown", defaultValue); }
bool qomDocState::GetStatsShown(bool defaultValue) const { return get_flag("stats_shown", defaultValue); }
bool qomDocState::GetMasterAudioShown(bool defaultValue) const
{
	return get_flag("master_audio_shown", defaultValue);
}
void qomDocState::SetShowLayerPanel(bool value) { set_flag("show_layer_panel", value); }
void qomDocState::SetShotListHidden(bool value) { set_flag("shot_list_hidden", value); }
void qomDocState::SetLayerHelpersShown(bool value) { set_flag("layer_helpers_shown", value); }
void qomDocState::SetPreviewShown(bool value) { set_flag("preview_shown", value); }
void qomDocState::SetStatsShown(bool value) { set_flag("stats_shown", value); }
void qomDocState::SetMasterAudioShown(bool value) { set_flag("master_audio_shown", value); }

// The first record of the state's tree, itself included, that is the
// transition container.
zRecord* qomDocState::transitions_locked() const
{
	zRecord* record = record_locked(fTable, fRecordID);
	return record != nullptr
		? record->FindChildByInt32Variable(kKeyContainer, int32_t(kContainerTransitions), true, uint32_t(-1))
		: nullptr;
}

bool qomDocState::HasTransitionState() const
{
	if (fTable == nullptr)
		return false;
	bReadLock lock(fTable);
	return transitions_locked() != nullptr;
}

// Gives out a handle on the transition container, adding an empty one if there is none; hence the
// write lock. On -1 out is left as it was.
int32_t qomDocState::GetTransitionState(qomTransitionState* out)
{
	if (out == nullptr || fTable == nullptr)
		return -1;
	bWriteLock lock(fTable);
	zRecord* record = record_locked(fTable, fRecordID);
	if (record == nullptr)
		return -1;
	zRecord* container = transitions_locked();
	if (container == nullptr) {
		container = new zRecord;
		container->SetInt32(kKeyContainer, int32_t(kContainerTransitions));
		record->AddChild(container);
	}
	out->fTable = fTable;
	out->fRecordID = container->RecordID();
	return 0;
}

int32_t qomDocState::GetLayerState(uint32_t code, qomLayerState* out)
{
	if (out == nullptr || fTable == nullptr)
		return -1;
	bWriteLock lock(fTable);
	zRecord* record = record_locked(fTable, fRecordID);
	if (record == nullptr)
		return -1;
	zRecord* layer = nullptr;
	// Both the container kind and the type must match, and the first such child wins.
	for (zRecord* child : record->Children()) {
		if (child->AsUInt32(kKeyContainer, 0) == kContainerLayer && child->AsUInt32(kKeyType, 0) == code) {
			layer = child;
			break;
		}
	}
	if (layer == nullptr) {
		layer = new zRecord;
		layer->SetInt32(kKeyContainer, int32_t(kContainerLayer));
		layer->SetInt32(kKeyType, int32_t(code));
		record->AddChild(layer);
	}
	out->fTable = fTable;
	out->fRecordID = layer->RecordID();
	return 0;
}

// Turns the flat keys on the record into popup selections. Without a container there are no popups
// to select in, so it stops rather than let GetTransitionState create an empty one.
void qomDocState::ImportTransitionKeys()
{
	if (fTable == nullptr)
		return;
	bWriteLock lock(fTable);
	const zRecord* record = record_locked(fTable, fRecordID);
	if (record == nullptr || transitions_locked() == nullptr)
		return;
	qomTransitionState transitions;
	// Locks the table again while the write lock above is held, so this relies on locks nesting
	// within one thread.
	GetTransitionState(&transitions);
	// With no saved key the current popup is kept, or 1 is written if the container has none.
	transitions.SetSelected(record->AsInt32(kTransitionSelected, transitions.GetSelected(1)));
	for (int32_t n = 0; n < qomTransitionState::kPopupCount; n++) {
		char key[40];
		unique_id_key(n, key);
		if (record->ExistsName(key))
			transitions.SelectPopupItemByUniqueId(n, record->AsCString(key, ""));
	}
}

int32_t qomDocState::ExportForSave(zRecord* target)
{
	if (target == nullptr || fTable == nullptr)
		return -1;
	bWriteLock lock(fTable);
	const zRecord* record = record_locked(fTable, fRecordID);
	if (record == nullptr)
		return -1;
	target->Copy(*record, false, false);
	if (transitions_locked() == nullptr)
		return 0;
	qomTransitionState transitions;
	GetTransitionState(&transitions);
	const int32_t active = transitions.GetSelected(1);
	// The copy may carry an older value, so for 1 the key is removed and not merely left
	// unwritten. An import into a container with no active popup reads the absence back as 1.
	if (active == 1)
		target->RemoveVariable(kTransitionSelected);
	else
		target->SetInt32(kTransitionSelected, active);
	for (int32_t n = 0; n < qomTransitionState::kPopupCount; n++) {
		// Nothing is written for a popup without a selected item, so a key that came along with
		// the copy stays.
		if (transitions.selected_item_locked(n) == nullptr)
			continue;
		zString id;
		transitions.GetTransitionID(n, &id, kSmoothID);
		char key[40];
		unique_id_key(n, key);
		target->SetCString(key, id.String());
	}
	return 0;
}

// qomTransitionState

const zRecord* qomTransitionState::popup_locked(int32_t n) const
{
	const zRecord* container = record_locked(fTable, fRecordID);
	return container != nullptr && n >= 0 ? container->Child(uint32_t(n)) : nullptr;
}

// A new popup's 'sele' of -1 read unsigned names no item.
const zRecord* qomTransitionState::selected_item_locked(int32_t n) const
{
	const zRecord* popup = popup_locked(n);
	return popup != nullptr ? popup->Child(popup->AsUInt32(kKeySelected, 0)) : nullptr;
}

int32_t qomTransitionState::GetSelected(int32_t defaultPopup) const
{
	if (fTable == nullptr)
		return defaultPopup;
	bReadLock lock(fTable);
	const zRecord* container = record_locked(fTable, fRecordID);
	return container != nullptr ? container->AsInt32(kKeySelected, defaultPopup) : defaultPopup;
}

void qomTransitionState::SetSelected(int32_t popup)
{
	if (fTable == nullptr)
		return;
	bWriteLock lock(fTable);
	if (zRecord* container = record_locked(fTable, fRecordID))
		container->SetInt32(kKeySelected, popup);
}

void qomTransitionState::SetPopupItems(int32_t n, const zRecord& list)
{
	if (fTable == nullptr || n < 0 || n >= kPopupCount)
		return;
	bWriteLock lock(fTable);
	zRecord* container = record_locked(fTable, fRecordID);
	if (container == nullptr)
		return;
	// Fills the gap up to n: with no popups yet and n = 1, popups 0 and 1 are both added, each
	// with nothing selected.
	while (container->ChildCount() <= n) {
		auto* popup = new zRecord;
		popup->SetInt32(kKeySelected, -1);
		container->AddChild(popup);
	}
	zRecord* popup = container->Child(uint32_t(n));
	// replace_contents wipes 'sele' and may bring in list's own, so the index is saved here and
	// put back after. It is a position: 2 stays 2 whatever the new list holds there.
	const int32_t selected = popup->AsInt32(kKeySelected, -1);
	replace_contents(*popup, list);
	popup->SetInt32(kKeySelected, selected);
}

void qomTransitionState::SetPopupSelection(int32_t n, int32_t item)
{
	if (fTable == nullptr)
		return;
	bWriteLock lock(fTable);
	if (zRecord* popup = const_cast<zRecord*>(popup_locked(n)))
		popup->SetInt32(kKeySelected, item);
}

int32_t qomTransitionState::SelectPopupItemByUniqueId(int32_t n, const char* uniqueID)
{
	if (fTable == nullptr || uniqueID == nullptr)
		return -1;
	bWriteLock lock(fTable);
	zRecord* popup = const_cast<zRecord*>(popup_locked(n));
	if (popup == nullptr)
		return -1;
	int32_t index = 0;
	// index counts items without an id as well, because it must equal the position Child() uses.
	// The first match wins: ids a, b, c and uniqueID b give 1.
	for (const zRecord* item : popup->Children()) {
		if (item->ExistsID(kKeyUniqueID) && std::strcmp(item->AsCString(kKeyUniqueID, ""), uniqueID) == 0) {
			popup->SetInt32(kKeySelected, index);
			return 0;
		}
		index++;
	}
	return -1;
}

int32_t qomTransitionState::GetPopupItems(int32_t n, zRecord* out) const
{
	if (fTable == nullptr || out == nullptr)
		return -1;
	bReadLock lock(fTable);
	const zRecord* popup = popup_locked(n);
	if (popup == nullptr)
		return -1;
	out->Copy(*popup, true, false);
	return 0;
}

int32_t qomTransitionState::GetPopupSelection(int32_t n) const
{
	if (fTable == nullptr)
		return 0;
	bReadLock lock(fTable);
	const zRecord* popup = popup_locked(n);
	return popup != nullptr ? popup->AsInt32(kKeySelected, 0) : 0;
}

// A non-null out gets defaultID before anything else can fail, so it is filled even after -1. A
// selected item without an id gives 0 and leaves the default in place.
int32_t qomTransitionState::GetTransitionID(int32_t n, zString* out, const char* defaultID) const
{
	if (out == nullptr)
		return -1;
	*out = defaultID != nullptr ? defaultID : "";
	if (fTable == nullptr)
		return -1;
	bReadLock lock(fTable);
	const zRecord* item = selected_item_locked(n);
	if (item == nullptr)
		return -1;
	if (item->ExistsID(kKeyUniqueID))
		*out = item->AsCString(kKeyUniqueID, "");
	return 0;
}

int32_t qomTransitionState::GetTransition(int32_t n, zRecord* out) const
{
	if (fTable == nullptr || out == nullptr)
		return -1;
	bReadLock lock(fTable);
	const zRecord* item = selected_item_locked(n);
	if (item == nullptr)
		return -1;
	out->Copy(*item, true, false);
	return 0;
}

// qomLayerState

bool qomLayerState::HasCriteria() const
{
	if (fTable == nullptr)
		return false;
	bReadLock lock(fTable);
	const zRecord* layer = record_locked(fTable, fRecordID);
	return layer != nullptr && layer->Child(0) != nullptr;
}

void qomLayerState::ReadCriteria(zRecord* out) const
{
	if (fTable == nullptr || out == nullptr)
		return;
	bReadLock lock(fTable);
	const zRecord* layer = record_locked(fTable, fRecordID);
	// With no criteria, out keeps what it held before the call.
	if (const zRecord* criteria = layer != nullptr ? layer->Child(0) : nullptr)
		out->Copy(*criteria, true, false);
}

void qomLayerState::WriteCriteria(const zRecord& criteria)
{
	if (fTable == nullptr)
		return;
	bWriteLock lock(fTable);
	zRecord* layer = record_locked(fTable, fRecordID);
	if (layer == nullptr)
		return;
	zRecord* first = layer->Child(0);
	if (first == nullptr) {
		first = new zRecord;
		layer->AddChild(first);
	}
	// Refills the layer's first child instead of adding another, since the readers look at
	// Child(0) alone.
	replace_contents(*first, criteria);
}
