// The main window's three transition popups, its duration popup, and Go.
#include <cstring>
#include <string>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "eDataGlass.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qomDocState.h"
#include "qomShotGlass.h"
#include "qomWindowGlass.h"
#include "zFormat.h"
#include "zObserverRouter.h"

namespace {

constexpr zVarID kTransitionsTitle = 'titl';

}  // namespace

namespace qomTransitions {

// Microseconds in falling order, which DurationEntry's midpoint tests need. Its result is also the
// index of the menu entry to select, so the order has to match kNames in fill_duration_popup.
const int64_t kSpeeds[kSpeedCount] = {4000000, 2000000, 1000000, 333333, 166666};

void BuildItems(bAssetManager* assets, zRecord& items)
{
	zRecord criteria;
	bCriterionAccessor either(&criteria);
	either.SetOperator(bCriterionAccessor::kOperatorOr);
	for (int32_t type : {int32_t(kMediaEffectTransition), int32_t(kMediaMatteTransition)}) {
		zRecord one;
		bCriterionAccessor(&one).SetMediaType(type);
		either.AddCriterion(one);
	}
	if (bAssetList* list = assets != nullptr ? assets->NewFilledList(criteria) : nullptr) {
		for (int32_t i = 0; i < list->Count(); i++) {
			zRecord asset;
			if (assets->GetAsset(list->AssetAt(i), &asset) != 0)
				continue;
			auto* item = new zRecord;
			item->SetCString(kTransitionsTitle, asset.AsCString(kKeyName, ""));
			item->SetCString(kRukCommand, "cmd_trans_other");
			item->SetCString(kKeyUniqueID, asset.AsCString(kKeyUniqueID, ""));
			items.AddChild(item);
		}
		list->Release();
	}
	// Neither the separator nor the edit entry carries a unique ID. MergeItems takes that as the
	// mark of a fixed entry, which it neither drops nor adds a second time.
	auto* separator = new zRecord;
	separator->SetCString(kTransitionsTitle, "---");
	separator->SetCString(kRukCommand, "");
	items.AddChild(separator);
	auto* edit = new zRecord;
	edit->SetCString(kTransitionsTitle, "transition_menu_edit");
	edit->SetCString(kRukCommand, "cmd_transition_menu_edit");
	edit->SetBool(kRukMenuItemSendsOnlyCommand, true);
	items.AddChild(edit);
}

namespace {

const char* unique_id(const zRecord* item)
{
	return item != nullptr ? item->AsCString(kKeyUniqueID, nullptr) : nullptr;
}

bool holds_id(const zRecord& list, const char* id)
{
	for (const zRecord* item : list.Children())
		if (const char* other = unique_id(item); other != nullptr && std::strcmp(other, id) == 0)
			return true;
	return false;
}

}  // namespace

// Kept items stay in the popup's order, transitions no longer offered drop out, new ones go to the
// end, and the selection follows its item rather than its index. With A, B, separator, edit and
// selection 1, an offer without A leaves B, separator, edit and selection 0; an offer without B
// leaves selection -1.
void MergeItems(zRecord& popup, const zRecord& offered)
{
	// The selected item is remembered by address, since its index shifts when an earlier item
	// drops out. A selection outside the items gives null here and passes through unchanged, so
	// the caller has to check the range.
	const int32_t selected = popup.AsInt32(kRukSelected, -1);
	const zRecord* selectedItem = selected >= 0 && selected < popup.ChildCount() ? popup.Child(uint32_t(selected))
																				  : nullptr;
	zRecord merged;
	int32_t newSelection = selected;
	bool selectionDropped = false;
	for (const zRecord* item : popup.Children()) {
		const char* id = unique_id(item);
		if (id != nullptr && !holds_id(offered, id)) {
			selectionDropped = selectionDropped || item == selectedItem;
			continue;
		}
		if (item == selectedItem)
			newSelection = merged.ChildCount();
		auto* copy = new zRecord;
		copy->Copy(*item, true, true);
		merged.AddChild(copy);
	}
	for (const zRecord* item : offered.Children()) {
		const char* id = unique_id(item);
		// Looking in merged instead of popup also catches an ID that occurs twice in offered: the
		// first copy is already there when the second comes up.
		if (id == nullptr || holds_id(merged, id))
			continue;
		auto* copy = new zRecord;
		copy->Copy(*item, true, true);
		merged.AddChild(copy);
	}
	// The popup is emptied this late because the loops above read its items and selectedItem
	// points at one. RemoveChild hands the child back, so it is deleted here.
	while (popup.ChildCount() > 0)
		delete popup.RemoveChild(0);
	for (const zRecord* item : merged.Children()) {
		auto* copy = new zRecord;
		copy->Copy(*item, true, true);
		popup.AddChild(copy);
	}
	popup.SetInt32(kRukSelected, selectionDropped ? -1 : newSelection);
}

// The sixth item, or the first when there are fewer than six. An empty popup gets 0 too, which is
// no valid index, so the item count must be checked before fetching.
int32_t FallbackSelection(int32_t itemCount)
{
	return itemCount < 6 ? 0 : 5;
}

// Finds the nearest speed by the midpoints between neighbours: 3000000, 1500000, 666666 and
// 249999. For 1200000 the first two tests fail and the third holds, giving entry 2. A value
// exactly on a midpoint goes to the faster side, and zero or less ends at the last entry.
int32_t DurationEntry(int64_t micros)
{
	for (int32_t i = 0; i < kSpeedCount - 1; i++)
		if (micros > (kSpeeds[i] + kSpeeds[i + 1]) / 2)
			return i;
	return kSpeedCount - 1;
}

}  // namespace qomTransitions

namespace {

bool is_transitions_command(const char* a, const char* b)
{
	return std::strcmp(a, b) == 0;
}

}  // namespace

// First use fills the three popups; later uses bring them in line with
// the transitions the document now has.
void qomWindowGlass::load_transition_state()
{
	qoDocument* document = GetDocument();
	zRecord offered;
	qomTransitions::BuildItems(document->AssetManager(), offered);
	qomDocState state;
	document->GetMainWindowState(state);
	// This is asked before GetTransitionState, which must succeed for a document without a state
	// too, or the first-use branch would not be reached.
	const bool firstUse = !state.HasTransitionState();
	qomTransitionState transitions;
	if (state.GetTransitionState(&transitions) != 0)
		return;
	if (firstUse) {
		// Popup n starts on item n. The third is then moved to the page curl by unique ID, as its
		// position in the list is not known here.
		for (int32_t n = 0; n < qomTransitions::kPopupCount; n++) {
			transitions.SetPopupItems(n, offered);
			transitions.SetPopupSelection(n, n);
		}
		transitions.SetSelected(1);
		transitions.SelectPopupItemByUniqueId(2, qomTransitions::kPageCurlID);
		return;
	}
	for (int32_t n = 0; n < qomTransitions::kPopupCount; n++) {
		zRecord popup;
		if (transitions.GetPopupItems(n, &popup) != 0)
			continue;
		qomTransitions::MergeItems(popup, offered);
		int32_t selected = popup.AsInt32(kRukSelected, -1);
		// The cast turns -1 into 4294967295, so one comparison catches both a dropped selection
		// and one past the end.
		if (uint32_t(selected) >= uint32_t(popup.ChildCount()))
			selected = qomTransitions::FallbackSelection(popup.ChildCount());
		transitions.SetPopupItems(n, popup);
		transitions.SetPopupSelection(n, selected);
	}
	make_current_transition(transitions.GetSelected(1));
}

// The popup's transition becomes the document's (empty when it has none).
void qomWindowGlass::make_current_transition(int32_t popup)
{
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	qomTransitionState transitions;
	zString id;
	if (state.GetTransitionState(&transitions) == 0)
		transitions.GetTransitionID(popup, &id, "");
	GetDocument()->SetCurrentTransition(id.String());
}

// Popups must be added in number order from 0, because refresh_transition_popup takes the number
// as an index into fTransitionPopups. One whose view is missing is still appended, without
// handlers, so that later positions stay right.
void qomWindowGlass::add_transition_popup(int32_t number, const char* viewName)
{
	TransitionPopup entry;
	entry.name = viewName;
	entry.number = number;
	if (eView* view = ViewFindByName(viewName)) {
		entry.viewID = view->RecordID();
		entry.popup = ePopupOf(view);
		AddViewHandler(new zObserverRouterFunctor<qomWindowGlass>(this, &qomWindowGlass::transition_popup_changed),
			viewName, kRukValue);
		AddViewHandler(new zObserverRouterFunctor<qomWindowGlass>(this, &qomWindowGlass::transition_popup_changed),
			viewName, kRukCommand);
	}
	fTransitionPopups.push_back(entry);
}

// The items are read from the state record first; the view lock is taken
// only to write the popup.
void qomWindowGlass::refresh_transition_popup(int32_t n)
{
	if (n < 0 || n >= int32_t(fTransitionPopups.size()))
		return;
	const TransitionPopup& entry = fTransitionPopups[size_t(n)];
	if (entry.viewID == 0)
		return;
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	qomTransitionState transitions;
	zRecord items;
	if (state.GetTransitionState(&transitions) != 0 || transitions.GetPopupItems(n, &items) != 0)
		return;
	int32_t selected = transitions.GetPopupSelection(n);
	// The correction is stored as well, so the state agrees with what the popup shows. With no
	// items the selection becomes 0 and item stays null.
	if (uint32_t(selected) >= uint32_t(items.ChildCount())) {
		selected = qomTransitions::FallbackSelection(items.ChildCount());
		transitions.SetPopupSelection(n, selected);
	}
	const zRecord* item = items.ChildCount() > 0 ? items.Child(uint32_t(selected)) : nullptr;
	LockWrite();
	if (entry.popup)
		entry.popup->FillFromMenu(items);
	if (eView* view = ViewByID(entry.viewID)) {
		view->SetInt32(kRukSelected, selected, kNotifyNever);
		view->SetCString(kTransitionsTitle, item != nullptr ? item->AsCString(kTransitionsTitle, "") : "", kNotifyNever);
	}
	UnlockWrite();
}

void qomWindowGlass::mark_active_transition()
{
	const int32_t active = GetDocument()->SelectedTransitionSlot();
	LockWrite();
	// Writing to each popup clears the mark on the one that was active before.
	// transition_popup_changed listens to kRukValue and calls this method itself, so a write with
	// notification would lead back into it.
	for (const TransitionPopup& entry : fTransitionPopups)
		if (eView* view = ViewByID(entry.viewID))
			view->SetBool(kRukValue, entry.number == active, kNotifyNever);
	UnlockWrite();
}

// The duration popup's items send their speed command.
void qomWindowGlass::fill_duration_popup()
{
	// The position here is the entry index update_duration_popup selects. One word makes both
	// strings: "slow" gives transition_speed_slow and cmd_main_go_slow, and transition_command
	// cuts "slow" out again to look up the duration.
	static const char* const kNames[qomTransitions::kSpeedCount] = {"slowest", "slow", "normal", "fast", "fastest"};
	zRecord menu;
	for (const char* name : kNames) {
		auto* item = new zRecord;
		item->SetCString(kTransitionsTitle, (std::string("transition_speed_") + name).c_str());
		item->SetCString(kRukCommand, (std::string("cmd_main_go_") + name).c_str());
		item->SetBool(kRukMenuItemSendsOnlyCommand, true);
		menu.AddChild(item);
	}
	LockWrite();
	if (const xRef<ePopup_XI> popup = ePopupOf(ViewFindByName("qom_duration")))
		popup->FillFromMenu(menu);
	UnlockWrite();
}

void qomWindowGlass::update_duration_popup()
{
	const int32_t entry = qomTransitions::DurationEntry(
		GetDocument()->TransitionDuration(qoDocument::kDefaultTransitionDuration));
	LockWrite();
	if (eView* view = ViewFindByName("qom_duration"))
		view->SetInt32(kRukSelected, entry, kNotifyNever);
	UnlockWrite();
}

void qomWindowGlass::DataToScreen()
{
	if (GetDocument() == nullptr || OwnerSash() == nullptr)
		return;
	for (int32_t n = 0; n < qomTransitions::kPopupCount; n++)
		refresh_transition_popup(n);
	mark_active_transition();
	update_duration_popup();
}

// Runs for a value change and for a command on a popup. It copies what it needs from the view
// under the lock and lets go before touching the document, since the refresh methods at the end
// take the lock themselves. False means the message came from no known popup.
bool qomWindowGlass::transition_popup_changed(uint32_t, zRecord* message, zRecord*, zRecord*)
{
	if (message == nullptr)
		return false;
	const TransitionPopup* entry = nullptr;
	for (const TransitionPopup& candidate : fTransitionPopups)
		if (candidate.viewID != 0 && candidate.viewID == message->RecordID())
			entry = &candidate;
	if (entry == nullptr)
		return false;
	LockWrite();
	eView* view = ViewByID(entry->viewID);
	const bool active = view != nullptr && view->AsBool(kRukValue, false);
	const int32_t selected = view != nullptr ? view->AsInt32(kRukSelected, 0) : 0;
	const std::string command = view != nullptr ? view->AsCString(kRukCommand, "") : "";
	const bool edit = command == "cmd_transition_menu_edit";
	// The command would otherwise stay on the view, and the next value change would find it and
	// open the transition window again.
	if (edit && view != nullptr)
		view->RemoveID(kRukCommand);
	UnlockWrite();
	const int32_t n = entry->number;
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	qomTransitionState transitions;
	if (state.GetTransitionState(&transitions) != 0)
		return true;
	zString current;
	if (!edit)
		transitions.SetPopupSelection(n, selected);
	// A choice in the active popup becomes the document's transition at once. In another popup it
	// is just stored until that slot is selected.
	if (active) {
		transitions.SetSelected(n);
		transitions.GetTransitionID(n, &current, "");
		GetDocument()->SetCurrentTransition(current.String());
	}
	if (edit) {
		open_transition_window(current.String());
		return true;
	}
	refresh_transition_popup(n);
	mark_active_transition();
	GetDocument()->SetDirty(true);
	return true;
}

void qomWindowGlass::open_transition_window(const char* uniqueID)
{
	qoAppInterface* app = Session()->AppInterface();
	if (app == nullptr)
		return;
	bAssetManager* assets = GetDocument()->AssetManager();
	const int32_t assetID = uniqueID != nullptr && *uniqueID != '\0' ? assets->FindByUniqueId(uniqueID) : 0;
	zRecord asset;
	const bool found = assetID != 0 && assets->GetAsset(assetID, &asset) == 0;
	app->OpenTransitionWindow(Session(), fLiveDisplay != nullptr ? fLiveDisplay->GetTickerSet() : nullptr, WindowID(),
		found ? &asset : nullptr);
}

void qomWindowGlass::SelectTransitionSlot(int32_t n)
{
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	qomTransitionState transitions;
	if (state.GetTransitionState(&transitions) != 0)
		return;
	transitions.SetSelected(n);
	make_current_transition(n);
	mark_active_transition();
}

// Go: one asynchronous take of the shots panel's layer with the
// document's transition and duration; the window never waits for it.
void qomWindowGlass::take_preview()
{
	if (fShotGlass == nullptr || Session()->Actions() == nullptr)
		return;
	Session()->Actions()->Switch(fShotGlass->GridLayerCode(), false, 0, qoActions::kModeAsync, -1);
}

bool qomWindowGlass::transition_command(const char* command)
{
	if (is_transitions_command(command, "cmd_switch_go")) {
		take_preview();
		return true;
	}
	// The commands count from 1 and the slots from 0, so cmd_switch_2 selects slot 1.
	static const char* const kSlots[] = {"cmd_switch_1", "cmd_switch_2", "cmd_switch_3"};
	for (int32_t n = 0; n < qomTransitions::kPopupCount; n++) {
		if (is_transitions_command(command, kSlots[n])) {
			SelectTransitionSlot(n);
			return true;
		}
	}
	// This is an array, so sizeof gives 13 with the terminator and 12 after the subtraction. For
	// cmd_main_go_fast the pointer then stands at "fast".
	constexpr char kSpeedPrefix[] = "cmd_main_go_";
	if (std::strncmp(command, kSpeedPrefix, sizeof(kSpeedPrefix) - 1) == 0) {
		GetDocument()->SetTransitionDuration(
			qoDocument::TransitionSpeedDuration(command + sizeof(kSpeedPrefix) - 1));
		GetDocument()->SetDirty(true);
		update_duration_popup();
		return true;
	}
	return false;
}

// Puts the looked-up title into a looked-up pattern for views named trans_pop_0 and up. For
// another view, or a popup that has no title yet, it returns false and leaves text alone.
bool qomWindowGlass::TransitionPopupTooltip(const zRecord& view, zString& text)
{
	const char* name = view.AsCString(kRukName, "");
	bool popup = false;
	for (int32_t n = 0; n < qomTransitions::kPopupCount; n++)
		popup = popup || std::string(name) == "trans_pop_" + std::to_string(n);
	if (!popup || !view.ExistsID(kTransitionsTitle))
		return false;
	bGuiHooks& hooks = bGuiHooks::Current();
	const zString title = hooks.Lookup(view.AsCString(kTransitionsTitle, ""));
	text = zFormatChecked(hooks.Lookup("tip_trans_popup_s").String(), {title.String()});
	return true;
}
