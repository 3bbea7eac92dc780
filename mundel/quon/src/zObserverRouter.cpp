/*
 * Passes a message on to the targets whose routes match it, and to handle_Default when none of
 * them reports it handled. A route filters by message code, table, record and variable, and each
 * filter has a value that lets everything through. The router owns one reference per route and
 * releases it when the route goes.
 */
#include "zObserverRouter.h"

#include <algorithm>

#include "zQuonStrings.h"
#include "zRecord.h"

zObserverRouter::~zObserverRouter()
{
	for (Route& route : fRoutes)
		route.target->Release();
}

// Adds no reference of its own: the caller's passes to the router, so a target added twice needs
// two.
void zObserverRouter::AddHandler(zObserverRouterBase* target, uint32_t what, int32_t tableID,
	int32_t recordID, uint32_t variableID)
{
	if (target != nullptr)
		fRoutes.push_back({target, what, tableID, recordID, variableID});
}

// Removes the first route equal in all five values; a duplicate needs a further call.
void zObserverRouter::RemoveHandler(zObserverRouterBase* target, uint32_t what, int32_t tableID,
	int32_t recordID, uint32_t variableID)
{
	auto found = std::find_if(fRoutes.begin(), fRoutes.end(), [&](const Route& route) {
		return route.target == target && route.what == what && route.tableID == tableID
			&& route.recordID == recordID && route.variableID == variableID;
	});
	if (found == fRoutes.end())
		return;
	zObserverRouterBase* removed = found->target;
	fRoutes.erase(found);
	removed->Release();
}

void zObserverRouter::RemoveHandlerByRecord(int32_t tableID, int32_t recordID)
{
	std::vector<zObserverRouterBase*> removed;
	std::erase_if(fRoutes, [&](const Route& route) {
		// Compared literally: a route for kAnyID stays unless kAnyID is what was passed.
		if (route.tableID != tableID || route.recordID != recordID)
			return false;
		removed.push_back(route.target);
		return true;
	});
	for (zObserverRouterBase* target : removed)
		target->Release();
}

bool zObserverRouter::matches(const Route& route, uint32_t what, const zRecord* message,
	const zRecord* newValues, const zRecord* oldValues)
{
	if (route.what != kAnyWhat && route.what != what)
		return false;
	if (route.tableID != kAnyID && route.tableID != message->AsInt32(kVarTableID, 0))
		return false;
	if (route.recordID != kAnyID && route.recordID != message->RecordID())
		return false;
	if (route.variableID == kAnyVariable)
		return true;
	// A route for one variable matches if either the new or the old values hold it; with neither
	// record there is no match.
	return (newValues != nullptr && newValues->ExistsID(route.variableID))
		|| (oldValues != nullptr && oldValues->ExistsID(route.variableID));
}

void zObserverRouter::HandleMessage(uint32_t what, zRecord* message, zRecord* newValues,
	zRecord* oldValues)
{
	// Targets are chosen first and held: a target may add or remove
	// routes, and so release itself, while it runs.
	std::vector<zObserverRouterBase*> chosen;
	for (const Route& route : fRoutes) {
		if (!matches(route, what, message, newValues, oldValues))
			continue;
		// A target with several matching routes still runs once per message.
		if (std::find(chosen.begin(), chosen.end(), route.target) != chosen.end())
			continue;
		route.target->AddRef();
		chosen.push_back(route.target);
	}
	bool handled = false;
	for (zObserverRouterBase* target : chosen) {
		if (target->Execute(what, message, newValues, oldValues))
			handled = true;
		target->Release();
	}
	if (!handled)
		handle_Default(what, message, newValues, oldValues);
}

bool zObserverRouter::handle_Default(uint32_t, zRecord*, zRecord*, zRecord*)
{
	return false;
}
