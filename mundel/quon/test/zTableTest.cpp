/*
 * Exercises a table that holds a tree of records, finds them by ID and optional slot number, tells
 * observers about changes and can undo them. The tests edit the tree through the table or through
 * the records themselves, then compare the queued notes with the expected order and let Validate
 * check the table's own bookkeeping. Access happens under the table's lock: the single-threaded
 * tests hold the write lock throughout, while the last one takes it per edit and reads back from
 * the observer's thread.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTableTestKit.h"
#include "zTestSync.h"
#include "zUndo.h"

namespace {

constexpr zVarID kTableVarA = 'varA';
constexpr zVarID kTableVarB = 'varB';

// What a list of notes says, in order: (what, record ID).
std::vector<std::pair<uint32_t, int32_t>> summary(const std::vector<zTestNote>& notes)
{
	std::vector<std::pair<uint32_t, int32_t>> out;
	for (const zTestNote& note : notes)
		out.emplace_back(note.what, note.recordID);
	return out;
}

TEST(zTable, RecordsJoinAndLeaveDeepestFirst)
{
	zTestObservers observers(1);
	zTable table("tree", 0);
	zTestWriteLock hold(table);
	EXPECT_NE(table.RootID(), 0);
	// The root counts as a record, so a new table holds one.
	EXPECT_EQ(table.TotalRecordCount(), 1u);
	table.Observe(observers.ID(0), zTable::kAnyRecord, zTable::kAnyVariable);

	// Records are created with new and handed over; the table answers for them once they have been
	// inserted.
	auto* parent = new zRecord;
	auto* first = new zRecord;
	auto* second = new zRecord;
	parent->AddChild(first);
	parent->AddChild(second);
	const int32_t parentID = table.InsertRecord(parent);
	EXPECT_EQ(table.TotalRecordCount(), 4u);
	EXPECT_EQ(table.CountChildren(parentID), 2);
	EXPECT_EQ(table.ChildAt(parentID, 1), second->RecordID());
	EXPECT_EQ(table.ChildAt(parentID, 2), 0);
	// Children are announced before their parent, so the parent's note comes when its subtree is
	// already in.
	const std::vector<std::pair<uint32_t, int32_t>> joined = {
		{kRecordAdded, first->RecordID()}, {kRecordAdded, second->RecordID()}, {kRecordAdded, parentID}};
	EXPECT_EQ(summary(observers.Take()), joined);

	// The IDs are copied now because the record pointers must not be used after the removal.
	const int32_t firstID = first->RecordID();
	const int32_t secondID = second->RecordID();
	// The root cannot be removed, and an unknown ID is refused the same way.
	EXPECT_EQ(table.RemoveRecord(table.RootID()), -1);
	EXPECT_EQ(table.RemoveRecord(0x7ffffff0), -1);
	EXPECT_EQ(table.RemoveRecord(parentID), 0);
	// Removal runs in the reverse order among siblings, but still reports the parent last.
	const std::vector<std::pair<uint32_t, int32_t>> left = {
		{kRecordDeleted, secondID}, {kRecordDeleted, firstID}, {kRecordDeleted, parentID}};
	EXPECT_EQ(summary(observers.Take()), left);
	EXPECT_EQ(table.TotalRecordCount(), 1u);
	EXPECT_EQ(table.GetRecord(firstID), nullptr);
	EXPECT_EQ(table.Validate(), 0);
}

// A record deleted where it stands leaves the table as a removal would;
// a record of another tree is not taken.
TEST(zTable, ARecordDeletedInPlaceLeavesTheTable)
{
	zTestObservers observers(1);
	zTable table("in place", zTable::kKeepIndex);
	zTestWriteLock hold(table);
	auto* parent = new zRecord;
	auto* child = new zRecord;
	parent->AddChild(child);
	child->AddChild(new zRecord);
	const int32_t parentID = table.InsertRecord(parent);
	const int32_t childID = child->RecordID();
	const int32_t grandchildID = child->Child(0)->RecordID();
	table.Observe(observers.ID(0), zTable::kAnyRecord, zTable::kAnyVariable);

	// Deleting the record directly must unlink it from its parent and from the table, together
	// with the grandchild below it.
	delete child;
	const std::vector<std::pair<uint32_t, int32_t>> left = {
		{kRecordDeleted, grandchildID}, {kRecordDeleted, childID}};
	EXPECT_EQ(summary(observers.Take()), left);
	EXPECT_EQ(table.CountChildren(parentID), 0);
	EXPECT_EQ(table.GetRecord(childID), nullptr);
	EXPECT_EQ(table.TotalRecordCount(), 2u);
	EXPECT_EQ(table.Validate(), 0);

	zRecord other;
	auto* owned = new zRecord;
	other.AddChild(owned);
	// The record already belongs to another tree, so the insertion returns 0 and leaves it with
	// its owner.
	EXPECT_EQ(table.InsertRecord(owned), 0);
	EXPECT_EQ(owned->Parent(), &other);
	EXPECT_EQ(table.TotalRecordCount(), 2u);
	EXPECT_EQ(table.Validate(), 0);
}

TEST(zTable, AGivenRootJoinsWithItsSubtree)
{
	auto* root = new zRecord;
	root->AddChild(new zRecord);
	root->Child(0)->AddChild(new zRecord);
	zTable table("given", 0, root);
	zTestWriteLock hold(table);
	EXPECT_EQ(table.Root(), root);
	EXPECT_EQ(table.TotalRecordCount(), 3u);
	EXPECT_EQ(table.Validate(), 0);
	// Unlike RemoveRecord, this hands the detached subtree back to the caller, who has to delete
	// it. The records in it no longer refer to the table.
	zRecord* detached = table.RemoveReturnRecord(root->Child(0)->RecordID());
	ASSERT_NE(detached, nullptr);
	EXPECT_EQ(detached->Table(), nullptr);
	EXPECT_EQ(detached->Child(0)->Table(), nullptr);
	EXPECT_EQ(table.TotalRecordCount(), 1u);
	delete detached;
}

// Observer 0 watches the table, 1 the record, 2 the variable, 3 the pair.
TEST(zTable, EachInterestedObserverGetsOneCopyTableWideFirst)
{
	zTestObservers observers(5);
	zTable table("observed", 0);
	zTestWriteLock hold(table);
	const int32_t id = table.InsertRecord(new zRecord);
	const int32_t other = table.InsertRecord(new zRecord);
	table.Observe(observers.ID(0), zTable::kAnyRecord, zTable::kAnyVariable);
	// Registered out of order on purpose: delivery goes by the kind of interest (table, record,
	// variable, pair), not by who registered first.
	table.Observe(observers.ID(3), id, kTableVarA);
	table.Observe(observers.ID(2), zTable::kAnyRecord, kTableVarA);
	table.Observe(observers.ID(1), id, zTable::kAnyVariable);
	// Observer 1 now matches the change in two ways but must receive a single copy, at its earlier
	// place.
	table.Observe(observers.ID(1), zTable::kAnyRecord, kTableVarA);  // again, by another way
	table.Observe(observers.ID(4), other, zTable::kAnyVariable);
	EXPECT_EQ(table.Observe(observers.ID(2), zTable::kAnyRecord, kTableVarA), 0);  // exists: no change

	table.GetRecord(id)->SetInt32(kTableVarA, 1);
	auto notes = observers.Take();
	std::vector<int32_t> order;
	for (const zTestNote& note : notes) {
		order.push_back(note.observer);
		EXPECT_EQ(note.NewValues()->AsInt32(kTableVarA, 0), 1);
	}
	const std::vector<int32_t> expected = {observers.ID(0), observers.ID(1), observers.ID(2), observers.ID(3)};
	EXPECT_EQ(order, expected);

	// Variable B of the record interests the table and the record only.
	table.GetRecord(id)->SetInt32(kTableVarB, 1);
	notes = observers.Take();
	ASSERT_EQ(notes.size(), 2u);
	EXPECT_EQ(notes[1].observer, observers.ID(1));

	// Once the table-wide observer is gone, records come and go unannounced.
	table.StopObserving(observers.ID(0), zTable::kAnyRecord, zTable::kAnyVariable);
	// Observer 3 registered this record with variable A, so there is no registration for B to
	// remove.
	EXPECT_EQ(table.StopObserving(observers.ID(3), id, kTableVarB), -1);
	// With the table-wide observer gone, nobody is left who asked to hear about records coming and
	// going.
	table.RemoveRecord(table.InsertRecord(new zRecord));
	EXPECT_TRUE(observers.Take().empty());
	table.GetRecord(other)->SetInt32(kTableVarB, 2);
	notes = observers.Take();
	ASSERT_EQ(notes.size(), 1u);
	EXPECT_EQ(notes[0].observer, observers.ID(4));
}

TEST(zTable, SlotsAreReusedLastFreedFirst)
{
	zTable table("slots", zTable::kKeepIndex);
	zTestWriteLock hold(table);
	EXPECT_EQ(zTable::RecordIndex(table.Root()), 0u);
	uint32_t slot = 0;
	const int32_t a = table.InsertRecord(new zRecord, &slot);
	EXPECT_EQ(slot, 1u);
	const int32_t b = table.InsertRecord(new zRecord, &slot);
	EXPECT_EQ(slot, 2u);
	// The slot is a hint that is checked against the ID: a slot holding another record, or one
	// past the end, gives null.
	EXPECT_EQ(table.GetRecord(b, 2), table.GetRecord(b));
	EXPECT_EQ(table.GetRecord(b, 1), nullptr);
	EXPECT_EQ(table.GetRecord(b, 99), nullptr);

	// Frees slot 1, which the next record takes; the one after finds nothing free and gets the new
	// slot 3.
	table.RemoveRecord(a);
	table.InsertRecord(new zRecord, &slot);
	EXPECT_EQ(slot, 1u);
	table.InsertRecord(new zRecord, &slot);
	EXPECT_EQ(slot, 3u);
	EXPECT_EQ(table.Validate(), 0);

	zTable plain("no slots", 0);
	zTestWriteLock holdPlain(plain);
	// Without kKeepIndex the output is still written, replacing the 3 left from before.
	plain.InsertRecord(new zRecord, &slot);
	EXPECT_EQ(slot, zTable::kNoSlot);
}

// A record joining with an ID in use gets a fresh one; removing either
// record then leaves the other in place.
TEST(zTable, AJoiningDuplicateIDIsReplaced)
{
	zTable table("duplicates", zTable::kKeepIndex);
	zTestWriteLock hold(table);
	const int32_t first = table.InsertRecord(new zRecord);
	auto* twin = new zRecord;
	// Copies an ID that is in use, so the insertion has to renumber the record. Callers must go by
	// the returned ID, not by the one they set.
	twin->set_id(first);
	const int32_t twinID = table.InsertRecord(twin);
	EXPECT_NE(twinID, first);
	EXPECT_EQ(table.GetRecord(twinID), twin);
	EXPECT_EQ(table.Validate(), 0);

	EXPECT_EQ(table.RemoveRecord(twinID), 0);
	ASSERT_NE(table.GetRecord(first), nullptr);
	EXPECT_EQ(table.Validate(), 0);
	EXPECT_EQ(table.RemoveRecord(first), 0);
	EXPECT_EQ(table.TotalRecordCount(), 1u);
}

TEST(zTable, ValidateFindsRecordsTheMapDoesNotKnow)
{
	zTable table("broken", 0);
	zTestWriteLock hold(table);
	zRecord* record = table.GetRecord(table.InsertRecord(new zRecord));
	EXPECT_EQ(table.Validate(), 0);
	const int32_t id = record->RecordID();
	// Changes the ID behind the table's back: the record is still filed under the old one, which
	// Validate has to notice. The old ID is put back before the table is destroyed.
	record->set_id(id + 1000000);
	EXPECT_EQ(table.Validate(), -1);
	record->set_id(id);
	EXPECT_EQ(table.Validate(), 0);
}

// The slot number is stored quietly: no 'Rmod' for a record that has no
// ID yet, and nothing to undo but the addition itself.
TEST(zTable, TheSlotNumberIsNeitherReportedNorUndone)
{
	zTestObservers observers(1);
	zTable table("quiet slots", zTable::kKeepIndex | zTable::kKeepUndo);
	zTestWriteLock hold(table);
	table.Observe(observers.ID(0), zTable::kAnyRecord, zTable::kAnyVariable);
	// Clears the history so that the insertion below is the one thing left to undo.
	table.MakeUndoEmpty();  // the root's joining
	const int32_t id = table.InsertRecord(new zRecord);
	const auto notes = observers.Take();
	ASSERT_EQ(notes.size(), 1u);
	EXPECT_EQ(notes[0].what, kRecordAdded);
	EXPECT_EQ(notes[0].recordID, id);

	table.Undo(0);
	EXPECT_EQ(table.GetRecord(id), nullptr);
	ASSERT_NE(table.UndoHistory(), nullptr);
	// Empty after a single Undo, so storing the slot number did not become a step of its own.
	EXPECT_TRUE(table.UndoHistory()->IsUndoEmpty(true));
	table.Redo(0);
	ASSERT_NE(table.GetRecord(id), nullptr);
	EXPECT_EQ(table.Validate(), 0);
}

// Adds, removes and sets at random, some of them observed, with the
// table checked after every step.
TEST(zTable, RandomEditsKeepTheTableConsistent)
{
	zTestObservers observers(2);
	zTable table("random", zTable::kKeepIndex | zTable::kKeepUndo);
	zTestWriteLock hold(table);
	table.Observe(observers.ID(0), zTable::kAnyRecord, zTable::kAnyVariable);
	// A fixed seed repeats the same choices on each run, so a failing step can be reproduced.
	std::mt19937 random(20261214);
	// IDs of the records still in the table. The root stays in it for good, so the list is never
	// empty and the modulo below never divides by zero.
	std::vector<int32_t> ids = {table.RootID()};
	for (int step = 0; step < 600; step++) {
		SCOPED_TRACE(step);
		const int32_t target = ids[random() % ids.size()];
		zRecord* record = table.GetRecord(target);
		ASSERT_NE(record, nullptr);
		// Two of the five outcomes add and one removes, so the tree tends to grow.
		switch (random() % 5) {
		case 0:
		case 1: {
			auto* child = new zRecord;
			if (random() % 3 == 0)
				child->AddChild(new zRecord);
			// Inserts at position 0 to 2, which may lie beyond the children the record has.
			record->AddChild(child, int32_t(random() % 3));
			// Read after the child has joined, since a record gets its ID on joining.
			ids.push_back(child->RecordID());
			if (child->HasChildren())
				ids.push_back(child->Child(0)->RecordID());
			if (random() % 4 == 0)
				table.Observe(observers.ID(1), child->RecordID(), kTableVarB);
			break;
		}
		case 2:
			// Removing the root is refused and would fail the assertion.
			if (target != table.RootID()) {
				ASSERT_EQ(table.RemoveRecord(target), 0);
			}
			break;
		case 3:
			// Four possible values make it likely that a variable is sometimes set to what it
			// already holds.
			record->SetInt32(random() % 2 ? kTableVarA : kTableVarB, int32_t(random() % 4));
			break;
		default:
			// The variable may well be missing, which must do no harm.
			record->RemoveID(kTableVarA);
			break;
		}
		ASSERT_EQ(table.Validate(), 0);
		// A removal takes the whole subtree, so the list is filtered by lookup rather than by
		// dropping just the target.
		std::erase_if(ids, [&](int32_t id) { return table.GetRecord(id) == nullptr; });
		// Empties the queued notes now and then so they don't pile up over 600 steps.
		if (step % 50 == 0)
			observers.Take();
	}
	observers.Take();
}

// Reads the table under its read lock on the handler's own thread, while
// writers go on: what it reads is never older than what it was told.
class ReadingObserver : public zObserver {
public:
	explicit ReadingObserver(zTable& table) : fTable(table) {}
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord*) override
	{
		if (what == kRecordModified) {
			fTable.LockRead();
			// The record may have moved on since the note was sent, so a higher value is fine. A
			// missing record, or one without the variable (-1), counts as stale.
			const zRecord* record = fTable.GetRecord(zTable::Msg_RecordID(message));
			if (record == nullptr || record->AsInt32(kTableVarA, -1) < newValues->AsInt32(kTableVarA, 0))
				fStale.Add();
			fTable.UnlockRead();
		}
		// Counted last: once the main thread sees the full number, the stale count is final too.
		fSeen.Add();
	}
	zTestCounter fSeen;
	zTestCounter fStale;

private:
	zTable& fTable;
};

TEST(zTable, ObserversReadWhileWritersWrite)
{
	constexpr int kWriters = 3;
	constexpr int kSets = 300;
	zTable table("threads", zTable::kKeepIndex);
	// Declared after the table it refers to and before the handler that calls it, so that it is
	// destroyed between the two.
	ReadingObserver observer(table);
	zObserverHandler handler("table readers");
	ASSERT_EQ(handler.AddObserver(&observer), 0);
	ASSERT_EQ(handler.Run("table readers"), 0);
	std::vector<int32_t> ids;
	table.LockWrite();
	for (int i = 0; i < kWriters; i++)
		ids.push_back(table.InsertRecord(new zRecord));
	// Interest in one variable brings no notes about added records, so the expected total is
	// exactly the number of sets.
	table.Observe(observer.ObserverID(), zTable::kAnyRecord, kTableVarA);
	table.UnlockWrite();

	std::vector<std::thread> writers;
	for (int w = 0; w < kWriters; w++)
		writers.emplace_back([&, w] {
			for (int i = 1; i <= kSets; i++) {
				table.LockWrite();
				// Each writer raises its own record from 1 to 300, so a smaller value is certain
				// to be an older one.
				table.GetRecord(ids[size_t(w)])->SetInt32(kTableVarA, i);
				table.UnlockWrite();
			}
		});
	for (std::thread& writer : writers)
		writer.join();
	// The joins only prove that the writing is done; the 3 * 300 = 900 notes arrive later on the
	// handler's thread.
	observer.fSeen.WaitFor(kWriters * kSets, "notifications");
	EXPECT_EQ(observer.fStale.Value(), 0);
	// Detached and stopped before the locals go away, so no message can reach a destroyed
	// observer.
	handler.RemoveObserver(observer.ObserverID());
	handler.Stop();
	table.LockRead();
	EXPECT_EQ(table.Validate(), 0);
	table.UnlockRead();
}

}  // namespace
