/*
 * Looks up named entries in the filter and criteria XML resources, fills in default criteria,
 * rebuilds the switch menu and saves a picture of the live display. The lookups by name share
 * read_entry, which parses the file anew on each call and copies the entry out. The menu comes
 * from the transitions kept in the main window's state.
 */
#include <cstring>
#include <memory>
#include <unistd.h>

#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "eAEClass_RukProxy.h"
#include "eMenuRecord.h"
#include "ePurse.h"
#include "eResources.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "qomDocState.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

// The media filter files, the switch menu and the live display's
// snapshot of the session's actions.

namespace {

constexpr char kFiltersFile[] = "filters.xml";
constexpr char kCriteriaFile[] = "criteria.xml";
constexpr char kMediaFilterName[] = "media";
// The menu's first two items stay; the popups' items go in from index 2.
constexpr int32_t kKeptMenuItems = 2;
constexpr int32_t kSwitchPopups = 3;
constexpr const char* kSwitchCommands[kSwitchPopups] = { "cmd_switch_1", "cmd_switch_2", "cmd_switch_3" };

// The first record, depth first from the root itself, whose name is the
// text exactly.
const zRecord* find_named(const zRecord& record, const char* name)
{
	// A record without a name reads as an empty string, so the ExistsID test keeps it from
	// matching an empty text.
	if (record.ExistsID(kKeyName) && std::strcmp(record.AsCString(kKeyName, ""), name) == 0)
		return &record;
	for (const zRecord* child : record.Children())
		if (const zRecord* found = find_named(*child, name); found != nullptr)
			return found;
	return nullptr;
}

// The transition the main window's popup n offers: the item it has
// selected. -1 when the window never kept its popups or popup n has none.
int32_t popup_transition(qoDocument* document, int32_t n, zRecord& out)
{
	qomDocState state;
	document->GetMainWindowState(state);
	qomTransitionState transitions;
	if (!state.HasTransitionState() || state.GetTransitionState(&transitions) != 0)
		return -1;
	return transitions.GetTransition(n, &out);
}

}  // namespace

// Returns -1 when the name, the resource, the parse or the entry fails, and then leaves out
// untouched.
int32_t qoActions::read_entry(const char* file, const char* name, zRecord& out)
{
	ePurse* purse = fSession->Purse();
	zString path;
	if (name == nullptr || purse == nullptr || purse->resources == nullptr
		|| purse->resources->GetResourcePath(file, &path, false) != 0)
		return -1;
	zRecord root;
	if (zXML::ParseFile(zXML::kOptAttributes, &root, path.String()) != 0)
		return -1;
	zXML::StripTags(&root, true);
	const zRecord* entry = find_named(root, name);
	if (entry == nullptr)
		return -1;
	// The entry points into root, which ends with this call, so the caller needs a copy.
	out.Copy(*entry, true, true);
	return 0;
}

int32_t qoActions::FilterByName(const char* name, zRecord& out)
{
	out.MakeEmpty();
	return read_entry(kFiltersFile, name, out);
}

int32_t qoActions::CriteriaByName(const char* name, zRecord& out)
{
	out.MakeEmpty();
	zRecord entry;
	// The criteria are the first child of the named entry; an entry without one is a failure, and
	// out stays empty.
	if (read_entry(kCriteriaFile, name, entry) != 0 || entry.Child(0) == nullptr)
		return -1;
	out.Copy(*entry.Child(0), true, true);
	return 0;
}

int32_t qoActions::GetDefaultCriteria(uint32_t context, zRecord* criteria)
{
	if (context == kContextEditor || context == kContextDocument)
		return 0;
	if (context != kContextFilter)
		return -1;
	bCriteriaAccessor set(criteria);
	zRecord filter;
	// A missing filter is no error: the base criteria are still set, without preset data.
	if (FilterByName(kMediaFilterName, filter) == 0)
		set.SetPresetData(filter);
	zRecord base;
	bCriterionAccessor(&base).SetMediaType(kMediaShot);
	set.SetBaseCriteria(base);
	return 0;
}

void qoActions::BuildSwitchMenu(zRecord& menu)
{
	// Removing a child moves the later ones down, so the items at 2, 3 and 4 all leave through
	// index 2.
	for (int32_t i = 0; i < kSwitchPopups; i++)
		delete menu.RemoveChild(kKeptMenuItems);
	eMenuRecord items(menu);
	for (int32_t n = 0; n < kSwitchPopups; n++) {
		zRecord transition;
		if (popup_transition(fSession->Document(), n, transition) != 0)
			continue;
		// The command follows the popup's number: if popup 0 has no transition, popup 1 still
		// sends cmd_switch_2.
		items.Item_Add(eMenuRecord(transition).Title(""), false, kSwitchCommands[n], nullptr, n + kKeptMenuItems);
	}
}

int32_t qoActions::SnapshotLiveDisplay(const char* path)
{
	qoTickerSet* tickers = fSession->TickerSet();
	qoTicker* video = tickers != nullptr ? tickers->GetVideoTicker() : nullptr;
	if (video == nullptr)
		return 0;
	if (int32_t err = eAEClass_RukProxy::ReserveNewFile(path); err != 0)
		return err;
	const int32_t result = video->SnapshotDisplay(path);
	// The path was reserved before the snapshot, so a failed one removes the file again.
	if (result != 0)
		unlink(path);
	return result;
}
