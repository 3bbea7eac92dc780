/*
 * Exercises the theater as a tree of event records with an index and a table of timings beside it,
 * then its time arithmetic. The fixture takes the write lock for the whole of a test, so the tests
 * edit and read records without locking again; a second theater has to be locked on its own.
 * Events are handled by record ID, which AddEvent returns and the lookups, copies and removals
 * take. The time tests need no theater: they call static functions with plain numbers and a
 * free-standing record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "roErrors.h"
#include "roFieldIDs.h"
#include "roTheater.h"
#include "zBonsai.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

// A theater in microseconds with the write lock held for the test.
class roTheaterTest : public ::testing::Test {
protected:
	roTheaterTest() : fTheater(0, 1000000) { fTheater.LockWrite(); }
	~roTheaterTest() override { fTheater.UnlockWrite(); }

	// Collects the values stored under one key, in index order. The entry serves both as search
	// key, where only its first part counts, and as the place where the cursor puts each match.
	// The cursor is ended only if it was started, and a failed start gives an empty list.
	std::vector<int32_t> index_values(int32_t key)
	{
		std::vector<int32_t> values;
		zOkiEntry<int32_t, int32_t> entry{key, 0};
		void* cursor = nullptr;
		if (fTheater.Index()->FindByPartialKey_Start(&cursor, &entry, kOkiPartialKey) != 0)
			return values;
		while (fTheater.Index()->FindByPartialKey_Next(cursor, &entry, nullptr) == 0)
			values.push_back(entry.value);
		fTheater.Index()->FindByPartialKey_End(cursor);
		return values;
	}

	roTheater fTheater;
};

TEST_F(roTheaterTest, ANewTheaterHasItsThreeRootsInOrder)
{
	const zRecord* root = fTheater.Table()->Root();
	ASSERT_EQ(root->ChildCount(), 3);
	EXPECT_EQ(root->Child(0)->RecordID(), fTheater.GetMainSceneID());
	EXPECT_EQ(root->Child(1)->RecordID(), fTheater.GetListRootID());
	EXPECT_NE(fTheater.GetMainSceneID(), fTheater.GetListRootID());
	EXPECT_EQ(fTheater.Timescale(), 1000000);
	// The two constructor arguments are the high and low halves of a 64-bit timescale: 1 and 5
	// give 4294967301.
	EXPECT_EQ(roTheater(1, 5).Timescale(), (int64_t(1) << 32) + 5);
}

TEST_F(roTheaterTest, AddEventWritesOnlyTheFieldsGiven)
{
	int32_t id = -1;
	// The macro binds id by reference and compares after the call, so this checks the returned ID
	// against the one written through the pointer, not against -1.
	EXPECT_EQ(fTheater.AddEvent(1, fTheater.GetMainSceneID(), &id, 0, 0, 0), id);
	const zRecord* bare = fTheater.GetRecord(id);
	ASSERT_NE(bare, nullptr);
	EXPECT_EQ(bare->AsInt32(kRoFieldEventType, 0), 1);
	EXPECT_FALSE(bare->ExistsID(kRoFieldSourceID));
	EXPECT_FALSE(bare->ExistsID(kRoFieldStartTime));
	EXPECT_FALSE(bare->ExistsID(kRoFieldEndTime));

	// The out pointer may be null, since the ID is also the return value. The parent here is the
	// event made above, so events nest.
	const int32_t full = fTheater.AddEvent(1, id, nullptr, 77, 100, 200);
	const zRecord* event = fTheater.GetRecord(full);
	ASSERT_NE(event, nullptr);
	EXPECT_EQ(event->Parent(), bare);
	EXPECT_EQ(event->AsInt32(kRoFieldSourceID, 0), 77);
	EXPECT_EQ(event->AsInt64(kRoFieldStartTime, 0), 100);
	EXPECT_EQ(event->AsInt64(kRoFieldEndTime, 0), 200);

	// An unknown parent gives 0 and also overwrites id, so a caller can't go on with the ID of an
	// earlier event.
	EXPECT_EQ(fTheater.AddEvent(1, 987654, &id, 0, 0, 0), 0);
	EXPECT_EQ(id, 0);
}

TEST_F(roTheaterTest, ChildrenAreFoundByPositionTypeAndUniqueID)
{
	const int32_t parent = fTheater.AddEvent(2, 0, nullptr, 0, 0, 0);
	const int32_t first = fTheater.AddEvent(1, parent, nullptr, 0, 0, 0);
	const int32_t asset = fTheater.AddEvent(7, parent, nullptr, 0, 0, 0);
	const int32_t named = fTheater.AddEvent(7, parent, nullptr, 0, 0, 0);
	fTheater.SetEventCString(named, kRoFieldUniqueID, "logo");
	int32_t found = 0;
	// Positions count from 0 in the order of adding: first is 0, asset 1 and named 2, so 3 is just
	// past the end.
	EXPECT_TRUE(fTheater.GetChildID(parent, 2, &found));
	EXPECT_EQ(found, named);
	EXPECT_FALSE(fTheater.GetChildID(parent, 3, &found));
	EXPECT_FALSE(fTheater.GetChildID(parent, -1, &found));
	EXPECT_TRUE(fTheater.FindChildByType(parent, 1, &found));
	EXPECT_EQ(found, first);
	// Both asset and named have type 7; the earlier child wins.
	EXPECT_TRUE(fTheater.FindChildByType(parent, 7, &found));
	EXPECT_EQ(found, asset);
	EXPECT_TRUE(fTheater.FindChildByTypeAndUniqueID(parent, 7, "logo", &found));
	EXPECT_EQ(found, named);
	EXPECT_TRUE(fTheater.FindChildByTypeAndUniqueID(parent, 7, "", &found));
	EXPECT_EQ(found, asset);
	// The unique ID has to match as a whole: "log" is only the beginning of "logo".
	EXPECT_FALSE(fTheater.FindChildByTypeAndUniqueID(parent, 7, "log", &found));
	EXPECT_FALSE(fTheater.FindChildByType(424242, 1, &found));
}

TEST_F(roTheaterTest, DataChildrenAreMadeOnDemandByTag)
{
	int32_t id = 0;
	// With false as the last argument a missing child is reported and not made; otherwise the next
	// call couldn't show that true is what creates it.
	EXPECT_FALSE(fTheater.FindOrAddDataChild(&id, "chroma_key_data", false));
	ASSERT_TRUE(fTheater.FindOrAddDataChild(&id, "chroma_key_data", true));
	int32_t again = 0;
	EXPECT_TRUE(fTheater.FindOrAddDataChild(&again, "chroma_key_data", false));
	EXPECT_EQ(again, id);
	EXPECT_TRUE(fTheater.FindOrAddDataChild(&again, "other", true));
	EXPECT_NE(again, id);
}

TEST_F(roTheaterTest, ActionsAndEventsAreCopied)
{
	const int32_t source = fTheater.AddEvent(1, 0, nullptr, 5, 0, 0);
	fTheater.SetEventAction(source, 1000, 500, 0x8);
	fTheater.SetEventInt32(source, kRoFieldMarker, 3);
	fTheater.AddEvent(1, source, nullptr, 6, 0, 0);
	const int32_t target = fTheater.AddEvent(1, 0, nullptr, 0, 0, 0);
	// The marker travels with the action's time, duration and flags, although SetEventAction
	// doesn't set it.
	fTheater.CopyAction(target, source);
	const zRecord* copied = fTheater.GetRecord(target);
	EXPECT_EQ(copied->AsInt64(kRoFieldActionTime, 0), 1000);
	EXPECT_EQ(copied->AsInt64(kRoFieldActionDuration, 0), 500);
	EXPECT_EQ(copied->AsInt32(kRoFieldActionFlags, 0), 0x8);
	EXPECT_EQ(copied->AsInt32(kRoFieldMarker, 0), 3);

	roTheater other(0, 1000000);
	other.LockWrite();
	const int32_t into = other.AddEvent(1, 0, nullptr, 0, 0, 0);
	// A deep copy between theaters, with both write locks held. The target keeps its own record ID
	// while taking the source's fields, and the copied child has to end up with a nonzero ID in
	// the new theater.
	other.CopyEvent(into, source, true, &fTheater);
	const zRecord* deep = other.GetRecord(into);
	EXPECT_EQ(deep->RecordID(), into);
	EXPECT_EQ(deep->AsInt32(kRoFieldSourceID, 0), 5);
	ASSERT_EQ(deep->ChildCount(), 1);
	EXPECT_EQ(deep->Child(0)->AsInt32(kRoFieldSourceID, 0), 6);
	EXPECT_NE(deep->Child(0)->RecordID(), 0);
	other.UnlockWrite();

	// Into its own child: refused rather than copying its own output.
	const int32_t inner = fTheater.GetRecord(source)->Child(0)->RecordID();
	fTheater.CopyEvent(inner, source, true, nullptr);
	EXPECT_EQ(fTheater.GetRecord(inner)->ChildCount(), 0);
	EXPECT_EQ(fTheater.GetRecord(inner)->AsInt32(kRoFieldSourceID, 0), 6);
	// Without children the same pair is allowed, since nothing can recurse: inner takes the fields
	// of its parent, and its source ID goes from 6 to 5.
	fTheater.CopyEvent(inner, source, false, nullptr);
	EXPECT_EQ(fTheater.GetRecord(inner)->AsInt32(kRoFieldSourceID, 0), 5);
}

TEST_F(roTheaterTest, IndexEntriesAreAddedAndRemovedByKey)
{
	// Given out of order on purpose: the index sorts by value within a key, so they are read back
	// as 10, 20, 30.
	const int32_t seven[] = {30, 10, 20};
	const int32_t eight[] = {5};
	ASSERT_EQ(fTheater.AddIndexEntries(7, seven, 3), 0);
	ASSERT_EQ(fTheater.AddIndexEntries(8, eight, 1), 0);
	// Keys 6 and 8 lie on both sides of 7 and share the value 5, so a removal that ran past its
	// key or went by value would show.
	ASSERT_EQ(fTheater.AddIndexEntries(6, eight, 1), 0);
	EXPECT_EQ(index_values(7), (std::vector<int32_t>{10, 20, 30}));
	EXPECT_EQ(fTheater.AddIndexEntries(9, nullptr, 2), zerr_bad_argument);
	fTheater.RemoveIndexEntries(7);
	EXPECT_TRUE(index_values(7).empty());
	EXPECT_EQ(index_values(8), (std::vector<int32_t>{5}));
	EXPECT_EQ(index_values(6), (std::vector<int32_t>{5}));
	EXPECT_TRUE(index_values(9).empty());
}

TEST_F(roTheaterTest, TimingsKeepTheirFirstValueAndGrowPastTheInlineRoom)
{
	int64_t value = 0;
	EXPECT_EQ(fTheater.FindTiming(1, &value), roerr_no_timing_entry);
	ASSERT_EQ(fTheater.AddTiming(1, 111), 0);
	// A second value for a key is accepted without an error but ignored, so 111 stays.
	ASSERT_EQ(fTheater.AddTiming(1, 222), 0);
	EXPECT_EQ(fTheater.FindTiming(1, &value), 0);
	EXPECT_EQ(value, 111);
	for (int32_t key = 2; key <= 120; key++)
		ASSERT_EQ(fTheater.AddTiming(key, key * 10), 0);
	// Looked up in a second loop, after the last insertion, so that entries lost while the storage
	// grew are noticed.
	for (int32_t key = 2; key <= 120; key++) {
		ASSERT_EQ(fTheater.FindTiming(key, &value), 0);
		EXPECT_EQ(value, key * 10);
	}
}

TEST_F(roTheaterTest, RemovingAnEventRemovesItsTimingsAndThoseOfItsChildren)
{
	const int32_t parent = fTheater.AddEvent(2, 0, nullptr, 0, 0, 0);
	const int32_t child = fTheater.AddEvent(1, parent, nullptr, 0, 0, 0);
	const int32_t other = fTheater.AddEvent(1, 0, nullptr, 0, 0, 0);
	ASSERT_EQ(fTheater.AddTiming(parent, 1), 0);
	ASSERT_EQ(fTheater.AddTiming(child, 2), 0);
	ASSERT_EQ(fTheater.AddTiming(other, 3), 0);
	// The parent is timed twice, with another event's timing in between. Had the 4 been kept as a
	// second entry, removing just the first would leave it to be found below.
	ASSERT_EQ(fTheater.AddTiming(parent, 4), 0);
	EXPECT_TRUE(fTheater.RemoveEvent(parent));
	EXPECT_FALSE(fTheater.RemoveEvent(parent));
	EXPECT_EQ(fTheater.GetRecord(child), nullptr);
	int64_t value = 0;
	EXPECT_EQ(fTheater.FindTiming(parent, &value), roerr_no_timing_entry);
	EXPECT_EQ(fTheater.FindTiming(child, &value), roerr_no_timing_entry);
	EXPECT_EQ(fTheater.FindTiming(other, &value), 0);
	EXPECT_EQ(value, 3);
	// Only the unrelated event's timing is left of the four calls.
	EXPECT_EQ(fTheater.TimingCount(), 1);
}

// The expected values follow floor(value * to / from + 0.5), with the result clamped to the 64-bit
// range. For example, 834 * 600 / 1000000 is 0.5004, and adding a half and flooring gives 1.
TEST(roTheaterTime, ScaleTime)
{
	constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
	struct Case {
		int64_t value, from, to, expected;
	} cases[] = {
		{1000000, 1000000, 600, 600},
		{1, 1000000, 600, 0},
		{833, 1000000, 600, 0},     // 0.4998 rounds down
		{834, 1000000, 600, 1},     // 0.5004 rounds up
		{-1000000, 1000000, 600, -600},
		{-834, 1000000, 600, -1},   // floor(-0.0004) is -1
		{5, 0, 600, 0},             // no base: no division
		{kMax, 1, 1000, kMax},      // saturates rather than overflowing
		{-kMax, 1, 1000, std::numeric_limits<int64_t>::min()},
	};
	for (const Case& c : cases)
		EXPECT_EQ(roTheater::scale_time(c.value, c.from, c.to), c.expected)
			<< c.value << " from " << c.from << " to " << c.to;
}

// The fields of an event, -1 for a missing one.
struct EventFields {
	// As -1 means missing, a case can leave out trailing fields and have them absent from the
	// record, which is different from a stored 0.
	int64_t actionTime = -1, duration = -1, playhead = -1, mediaIn = -1, mediaOut = -1;
};

// Position is the time since the action plus the playhead, and progress is position / duration. A
// loop wraps over duration - in - out and then adds the in point: at time 25 with duration 10, in
// 2 and out 3, the length is 5, 25 % 5 is 0 and the position is 2. With duration 5 the length is
// 0, so nothing wraps and 25 + 2 gives 27.
TEST(roTheaterTime, EventTime)
{
	struct Case {
		const char* name;
		EventFields fields;
		int32_t flags;
		int64_t time;
		int64_t mediaTimescale;
		int64_t position;
		float progress;
		// In these cases 2 goes with kActionHold and 1 with kActionHoldOnce once the end is
		// reached; 0 is everything else.
		int32_t endMode;
	} cases[] = {
		{"no action", {}, 0, 500, 600, 0, 0.0f, 0},
		{"no duration", {100, -1}, 0, 500, 600, 0, 0.0f, 0},
		{"before the action", {100, 1000}, 0, 50, 600, 0, 0.0f, 0},
		{"playing", {100, 1000}, 0, 350, 600, 250, 0.25f, 0},
		{"playing from the playhead", {100, 1000, 200}, 0, 350, 600, 450, 0.45f, 0},
		{"past the end runs on", {100, 1000}, 0, 1600, 600, 1500, 1.5f, 0},
		{"held", {0, 1000}, roTheater::kActionHold, 1600, 600, 1000, 1.0f, 2},
		{"held once ends", {0, 1000}, roTheater::kActionHoldOnce, 1600, 600, 1000, 1.0f, 1},
		{"loop with in point", {0, 10, 0, 2, 0}, roTheater::kActionLoop, 25, 600, 3, 0.3f, 0},
		{"loop with in and out", {0, 10, 0, 2, 3}, roTheater::kActionLoop, 25, 600, 2, 0.2f, 0},
		{"in/out ignored without media timescale", {0, 10, 0, 2, 0}, roTheater::kActionLoop, 25, 0, 5, 0.5f, 0},
		{"in/out ignored with 0x10", {0, 10, 0, 2, 0}, roTheater::kActionLoop | roTheater::kActionNoInOut, 25, 600,
			5, 0.5f, 0},
		{"at in point", {0, 10, 7, 2, 3}, roTheater::kActionAtInPoint, 25, 600, 2, 0.2f, 0},
		{"playhead past the end is pulled back", {0, 10, 15}, roTheater::kActionHold, 3, 600, 10, 1.0f, 2},
		{"zero duration is complete", {100, 0}, 0, 100, 600, 0, 1.0f, 0},
		{"zero duration held", {100, 0}, roTheater::kActionHoldOnce, 500, 600, 0, 1.0f, 1},
		{"negative duration is complete", {100, -50}, roTheater::kActionHold, 500, 600, -50, 1.0f, 2},
		{"zero-length loop does not divide", {0, 5, 0, 2, 3}, roTheater::kActionLoop, 25, 600, 27, 5.4f, 0},
		{"action time far in the past saturates", {std::numeric_limits<int64_t>::min(), 1000},
			roTheater::kActionLoop, 100, 600, (std::numeric_limits<int64_t>::max() - 1000) % 1000, 0.806f, 0},
	};
	for (const Case& c : cases) {
		zRecord event;
		const EventFields& f = c.fields;
		if (f.actionTime != -1 || f.duration != -1)
			event.SetInt64(kRoFieldActionTime, f.actionTime);
		if (f.duration != -1)
			event.SetInt64(kRoFieldActionDuration, f.duration);
		if (f.playhead != -1)
			event.SetInt64(kRoFieldRoPlayhead, f.playhead);
		if (f.mediaIn != -1)
			event.SetInt64(kRoFieldMediaIn, f.mediaIn);
		if (f.mediaOut != -1)
			event.SetInt64(kRoFieldMediaOut, f.mediaOut);
		// Preset to a value no case expects, so an output that event_time leaves unwritten fails
		// its comparison.
		int64_t mediaTime = -7, position = -7, duration = -7;
		float progress = -7.0f;
		int32_t endMode = -7;
		EXPECT_TRUE(roTheater::event_time(c.time, &event, c.flags, c.mediaTimescale, 0, 1000000, &mediaTime,
			&position, &progress, &endMode, &duration))
			<< c.name;
		EXPECT_EQ(position, c.position) << c.name;
		EXPECT_NEAR(progress, c.progress, 0.001f) << c.name;
		EXPECT_TRUE(std::isfinite(progress)) << c.name;
		EXPECT_EQ(endMode, c.endMode) << c.name;
		// Media time is the position converted from microseconds to the media timescale, and 0
		// when there is none: 1500 at 600 is 0.9, which rounds to 1.
		EXPECT_EQ(mediaTime, c.mediaTimescale != 0 ? roTheater::scale_time(position, 1000000, c.mediaTimescale) : 0)
			<< c.name;
	}
}

}  // namespace
