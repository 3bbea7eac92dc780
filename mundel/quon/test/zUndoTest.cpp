#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTableTestKit.h"
#include "zUndo.h"

namespace {

constexpr zVarID kVarName = 'name';
constexpr zVarID kUndoVarA = 'varA';
constexpr zVarID kUndoVarB = 'varB';
constexpr int32_t kUserAction = 'mark';

zRecord* entry(const char* name)
{
	auto* record = new zRecord;
	record->SetCString(kVarName, name);
	return record;
}

// Pops with the mark until null; the names in order, then the name (or
// "mark <n>") on top of the redo stack.
std::vector<std::string> pop_all(zUndo& undo, int32_t mark)
{
	std::vector<std::string> names;
	for (;;) {
		bool atMark = false;
		std::unique_ptr<zRecord> popped(undo.Pop(&atMark, mark));
		if (popped == nullptr) {
			EXPECT_TRUE(atMark);
			break;
		}
		EXPECT_EQ(atMark, mark == 0);
		names.push_back(popped->AsCString(kVarName, "?"));
	}
	return names;
}

struct PopCase {
	const char* name;
	std::vector<const char*> pushes;  // oldest first; "#n" is Mark(n)
	int32_t mark;
	std::vector<std::string> popped;
	int32_t redoTopMark;              // 0: no mark on top of the redo stack
};

const PopCase kPopCases[] = {
	{"down to the mark", {"#1", "A", "B"}, 1, {"B", "A"}, 1},
	{"other marks move across", {"#2", "A", "#1", "B"}, 2, {"B", "A"}, 2},
	{"mark 0 stops at any mark", {"#2", "A", "#1", "B"}, 0, {"B"}, 1},
	{"no mark: to the bottom", {"A", "B"}, 3, {"B", "A"}, 0},
};

TEST(zUndo, PopStopsAtItsMark)
{
	for (const PopCase& c : kPopCases) {
		SCOPED_TRACE(c.name);
		zUndo undo;
		for (const char* push : c.pushes) {
			if (push[0] == '#')
				undo.Mark(push[1] - '0');
			else
				undo.Push(entry(push));
		}
		undo.BeginPop(kUndoTypeUndo, false);
		EXPECT_TRUE(undo.IsPopping());
		EXPECT_EQ(pop_all(undo, c.mark), c.popped);
		undo.EndPop(kUndoTypeUndo);
		EXPECT_FALSE(undo.IsPopping());
		undo.BeginPop(kUndoTypeRedo, false);
		EXPECT_EQ(undo.IsMarkOnTop(0), c.redoTopMark != 0);
		if (c.redoTopMark != 0) {
			EXPECT_TRUE(undo.IsMarkOnTop(c.redoTopMark));
		}
		undo.EndPop(kUndoTypeRedo);
	}
}

TEST(zUndo, PushesGoAgainstThePopDirection)
{
	zUndo undo;
	undo.Mark(4);
	EXPECT_TRUE(undo.IsUndoEmpty(true));
	EXPECT_FALSE(undo.IsUndoEmpty(false));
	undo.Push(entry("A"));
	undo.BeginPop(kUndoTypeUndo, true);
	bool atMark = false;
	std::unique_ptr<zRecord> popped(undo.Pop(&atMark, 0));
	EXPECT_STREQ(popped->AsCString(kVarName, ""), "A");
	undo.Push(entry("redo A"));
	undo.EndPop(kUndoTypeUndo);
	EXPECT_TRUE(undo.IsUndoEmpty(true));
	EXPECT_FALSE(undo.IsRedoEmpty(true));
	undo.Push(entry("B"));
	EXPECT_FALSE(undo.IsUndoEmpty(true));
	undo.MakeRedoEmpty();
	EXPECT_TRUE(undo.IsRedoEmpty(false));
}

// Bumps one variable, so a test can read which records were touched.
void edit_at_random(zTable& table, std::mt19937& random, std::vector<int32_t>& ids)
{
	std::erase_if(ids, [&](int32_t id) { return table.GetRecord(id) == nullptr; });
	zRecord* record = table.GetRecord(ids[random() % ids.size()]);
	switch (random() % 6) {
	case 0:
	case 1: {
		auto* child = new zRecord;
		child->SetInt32(kUndoVarA, int32_t(random() % 100));
		if (random() % 2)
			child->AddChild(new zRecord);
		record->AddChild(child, int32_t(random() % 3));
		ids.push_back(child->RecordID());
		break;
	}
	case 2:
		if (record != table.Root())
			table.RemoveRecord(record->RecordID());
		break;
	case 3:
		record->SetCString(kUndoVarB, random() % 2 ? "short" : "a text longer than the inline room");
		break;
	case 4:
		record->RemoveID(kUndoVarA);
		break;
	default:
		record->SetInt32(kUndoVarA, int32_t(random() % 4), kNotifyAlways);
		break;
	}
}

// Groups of random edits, each after a mark. Undoing group by group gives
// back each earlier tree, down to the first; redoing gives them again.
TEST(zTableUndo, UndoingAllGivesTheFirstTreeAndRedoingTheLast)
{
	zTestObservers observers(1);
	zTable table("undo", zTable::kKeepUndo);
	zTestWriteLock hold(table);
	table.Observe(observers.ID(0), zTable::kAnyRecord, zTable::kAnyVariable);
	std::mt19937 random(5);
	std::vector<int32_t> ids = {table.RootID()};
	for (int i = 0; i < 5; i++)
		edit_at_random(table, random, ids);

	constexpr int kGroups = 12;
	std::vector<std::unique_ptr<zRecord>> trees;
	for (int group = 0; group < kGroups; group++) {
		trees.push_back(std::make_unique<zRecord>(*table.Root()));
		table.Mark(kUserAction);
		for (int i = 0; i < 1 + int(random() % 8); i++)
			edit_at_random(table, random, ids);
	}
	trees.push_back(std::make_unique<zRecord>(*table.Root()));

	for (int group = kGroups; group > 0; group--) {
		table.Undo(kUserAction);
		ASSERT_EQ(table.Validate(), 0);
		ASSERT_TRUE(zTestSameTree(*table.Root(), *trees[size_t(group - 1)])) << "undo to " << group - 1;
	}
	for (int group = 1; group <= kGroups; group++) {
		table.Redo(kUserAction);
		ASSERT_EQ(table.Validate(), 0);
		ASSERT_TRUE(zTestSameTree(*table.Root(), *trees[size_t(group)])) << "redo to " << group;
	}
	observers.Take();
}

TEST(zTableUndo, MarkZeroReversesOneChange)
{
	zTable table("one step", zTable::kKeepUndo);
	zTestWriteLock hold(table);
	zRecord* record = table.GetRecord(table.InsertRecord(new zRecord));
	record->SetInt32(kUndoVarA, 1);
	record->SetInt32(kUndoVarA, 2);
	table.Undo(0);
	EXPECT_EQ(record->AsInt32(kUndoVarA, -1), 1);
	table.Undo(0);
	EXPECT_FALSE(record->ExistsID(kUndoVarA));
	table.Redo(0);
	EXPECT_EQ(record->AsInt32(kUndoVarA, -1), 1);

	// A removal comes back in its place with its IDs.
	auto* middle = new zRecord;
	middle->AddChild(new zRecord);
	record->AddChild(new zRecord);
	record->AddChild(middle);
	record->AddChild(new zRecord);
	const int32_t middleID = middle->RecordID();
	const int32_t grandchildID = middle->Child(0)->RecordID();
	const zRecord before(*record);
	table.Mark(kUserAction);
	table.RemoveRecord(middleID);
	table.Undo(kUserAction);
	EXPECT_EQ(table.ChildAt(record->RecordID(), 1), middleID);
	EXPECT_EQ(table.ChildAt(middleID, 0), grandchildID);
	EXPECT_TRUE(zTestSameTree(*record, before));
	EXPECT_EQ(table.Validate(), 0);
}

// A table as one of the owners a zUndoMaster coordinates.
class TableUndo : public zUndoHandler {
public:
	explicit TableUndo(zTable& table) : fTable(table) {}
	zUndo* Undo() const override { return fTable.UndoHistory(); }
	int32_t UndoToMark(int32_t mark, bool allStartWithMark) override
	{
		fTable.Undo(mark, allStartWithMark);
		return 0;
	}
	int32_t RedoToMark(int32_t mark, bool allStartWithMark) override
	{
		fTable.Redo(mark, allStartWithMark);
		return 0;
	}

private:
	zTable& fTable;
};

// One user action that touched one table or both is undone and redone
// as a whole in each.
TEST(zUndoMaster, CoordinatesTwoTables)
{
	zTable first("first", zTable::kKeepUndo);
	zTable second("second", zTable::kKeepUndo);
	zTestWriteLock holdFirst(first);
	zTestWriteLock holdSecond(second);
	TableUndo firstUndo(first);
	TableUndo secondUndo(second);
	zUndoMaster master;
	master.AddHandler(&firstUndo);
	master.AddHandler(&secondUndo);
	zRecord* a = first.GetRecord(first.InsertRecord(new zRecord));
	zRecord* b = second.GetRecord(second.InsertRecord(new zRecord));

	auto state = [&] { return std::make_pair(a->AsInt32(kUndoVarA, 0), b->AsInt32(kUndoVarA, 0)); };
	using State = std::pair<int32_t, int32_t>;
	master.Mark(kUserAction);
	master.Mark(kUserAction);  // every history starts with it: no second mark
	a->SetInt32(kUndoVarA, 1);
	b->SetInt32(kUndoVarA, 1);
	master.Mark(kUserAction);
	a->SetInt32(kUndoVarA, 2);  // this action leaves the second table alone
	EXPECT_EQ(state(), State(2, 1));

	EXPECT_FALSE(master.all_start_with_mark(kUndoTypeUndo, kUserAction));
	master.UndoToMark(kUserAction);
	EXPECT_EQ(state(), State(1, 1));
	master.UndoToMark(kUserAction);
	EXPECT_EQ(state(), State(0, 0));
	EXPECT_TRUE(master.all_start_with_mark(kUndoTypeRedo, kUserAction));
	master.RedoToMark(kUserAction);
	EXPECT_EQ(state(), State(1, 1));
	master.RedoToMark(kUserAction);
	EXPECT_EQ(state(), State(2, 1));
	EXPECT_TRUE(master.IsRedoEmpty(true));
	EXPECT_FALSE(master.IsUndoEmpty(true));

	master.RemoveHandler(&secondUndo);
	master.MakeUndoEmpty();
	EXPECT_TRUE(first.UndoHistory()->IsUndoEmpty(false));
	EXPECT_FALSE(second.UndoHistory()->IsUndoEmpty(false));
}

}  // namespace
