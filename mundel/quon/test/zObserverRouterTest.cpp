/*
 * Checks which targets a router calls for a message and when it lets go of them. Routes match on
 * message code, table, record and variable, with wildcards for each, and the targets write their
 * names to a shared log while their destructors count deletions. The first test sends one note
 * through a fixed set of routes per row; the second removes routes and watches the count. A target
 * belongs to the router once added, so the tests do not delete targets themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kAny = zObserverRouter::kAnyWhat;
constexpr int32_t kAnyID = zObserverRouter::kAnyID;
constexpr zVarID kRouterVarSize = 'size';

// A target that notes each call in a shared log and answers as told.
class LogTarget : public zObserverRouterBase {
public:
	LogTarget(std::vector<int>* log, int name, bool handles, int* deleted)
		: fLog(log), fName(name), fHandles(handles), fDeleted(deleted) {}
	~LogTarget() override { ++*fDeleted; }

	bool Execute(uint32_t, zRecord*, zRecord*, zRecord*) override
	{
		fLog->push_back(fName);
		return fHandles;
	}

private:
	std::vector<int>* fLog;
	int fName;
	bool fHandles;
	int* fDeleted;
};

class LogRouter : public zObserverRouter {
public:
	bool handle_Default(uint32_t, zRecord*, zRecord*, zRecord*) override
	{
		++fDefaults;
		return false;
	}
	int fDefaults = 0;
};

// Table ID 0 leaves the table variable out of the note. The new values must be added before the
// old ones, because the tests pass Child(0) as new and Child(1) as old.
zRecord* table_note(uint32_t what, int32_t tableID, int32_t recordID, bool newHasSize, bool oldHasSize)
{
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, what);
	if (tableID != 0)
		note->SetInt32(kVarTableID, tableID);
	note->set_id(recordID);
	auto* newValues = new zRecord();
	auto* oldValues = new zRecord();
	if (newHasSize)
		newValues->SetInt32(kRouterVarSize, 1);
	if (oldHasSize)
		oldValues->SetInt32(kRouterVarSize, 2);
	note->AddChild(newValues);
	note->AddChild(oldValues);
	return note;
}

// Targets: 1 any 'Rmod', 1 again for table 5, 2 for record 9 of table 5,
// 3 for variable 'size' (does not handle), 4 for 'Rdel' of any kind.
TEST(zObserverRouterTest, RoutesByCodeTableRecordAndVariableCallingEachTargetOnce)
{
	// Target 3 answers false, so its rows expect both its call and one run of the default handler;
	// a row with a handling target expects no default.
	const struct {
		const char* name;
		uint32_t what;
		int32_t tableID;
		int32_t recordID;
		bool newHasSize;
		bool oldHasSize;
		std::vector<int> calls;
		int defaults;
	} kCases[] = {
		{"two routes, one target, one call", 'Rmod', 5, 1, false, false, {1}, 0},
		{"record route adds its target", 'Rmod', 5, 9, false, false, {1, 2}, 0},
		{"other table only the any route", 'Rmod', 6, 9, false, false, {1}, 0},
		{"variable in the new values", 'Rnew', 0, 0, true, false, {3}, 1},
		{"variable only in the old values", 'Rnew', 0, 0, false, true, {3}, 1},
		{"no route, default once", 'Rnew', 0, 0, false, false, {}, 1},
		{"code route", 'Rdel', 7, 3, false, false, {4}, 0},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		std::vector<int> log;
		int deleted = 0;
		{
			LogRouter router;
			auto* one = new LogTarget(&log, 1, true, &deleted);
			// Each route releases one reference, and this target gets two routes, so it needs a
			// second one. Without it the first release would delete the target while the other
			// route still pointed at it.
			one->AddRef();
			router.AddHandler(one, 'Rmod', kAnyID, kAnyID, kAny);
			router.AddHandler(one, 'Rmod', 5, kAnyID, kAny);
			router.AddHandler(new LogTarget(&log, 2, true, &deleted), kAny, 5, 9, kAny);
			router.AddHandler(new LogTarget(&log, 3, false, &deleted), kAny, kAnyID, kAnyID, kRouterVarSize);
			router.AddHandler(new LogTarget(&log, 4, true, &deleted), 'Rdel', kAnyID, kAnyID, kAny);

			zRecord* note = table_note(c.what, c.tableID, c.recordID, c.newHasSize, c.oldHasSize);
			router.HandleMessage(c.what, note, note->Child(0), note->Child(1));
			delete note;
			EXPECT_EQ(log, c.calls);
			EXPECT_EQ(router.fDefaults, c.defaults);
			EXPECT_EQ(deleted, 0);
		}
		EXPECT_EQ(deleted, 4) << "the router releases every route's reference";
	}
}

TEST(zObserverRouterTest, RemovingRoutesReleasesTheirTargets)
{
	std::vector<int> log;
	int deleted = 0;
	// Declared after the log and the counter, so it is destroyed first; the target it still holds
	// then writes to a live counter.
	LogRouter router;
	auto* exact = new LogTarget(&log, 1, true, &deleted);
	auto* anyRecord = new LogTarget(&log, 2, true, &deleted);
	auto* kept = new LogTarget(&log, 3, true, &deleted);
	router.AddHandler(exact, 'Rmod', 5, 9, kAny);
	router.AddHandler(anyRecord, 'Rmod', 5, kAnyID, kAny);
	router.AddHandler(kept, 'Rdel', 6, 9, kAny);

	router.RemoveHandler(kept, 'Rdel', 6, 9, kRouterVarSize);  // differs in one field: nothing
	EXPECT_EQ(deleted, 0);
	// Only the route naming both table 5 and record 9 goes. The one for record 9 of table 6 stays
	// as well.
	router.RemoveHandlerByRecord(5, 9);  // a route for any record stays
	EXPECT_EQ(deleted, 1);

	zRecord* note = table_note('Rmod', 5, 9, false, false);
	router.HandleMessage('Rmod', note, note->Child(0), note->Child(1));
	delete note;
	// The same note would have reached both table 5 targets before the removal; now only the
	// any-record one answers.
	EXPECT_EQ(log, std::vector<int>{2});

	router.RemoveHandler(kept, 'Rdel', 6, 9, kAny);
	EXPECT_EQ(deleted, 2);
}

}  // namespace
