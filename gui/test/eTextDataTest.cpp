/*
 * Checks how objects anchored to text offsets follow insertions and removals, and how those
 * changes are undone and redone. Most tests build a small set of objects with add, make an edit
 * and compare the whole stored order through expect_anchors. Undo is run either through a master
 * shared by several handlers or on one text directly. The last test queues selection messages and
 * delivers them by hand.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "eTextData.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

// IDs from 100 on for objects added without one.
class NumberedText : public eTextData {
protected:
	// Counting from 100 keeps given IDs apart from the small ones the tests choose themselves.
	void new_object_id(int32_t& id) override { id = fNext++; }

private:
	int32_t fNext = 100;
};

struct Anchor {
	int32_t id;
	uint32_t offset;
	bool locked;
};

// The text takes over the new object. Locking is a second call, made after the object can be found
// by its ID.
void add(eTextData& text, int32_t id, uint32_t offset, bool locked = false, int32_t length = 1)
{
	ASSERT_EQ(text.AddObject(new eTextObject{id, offset, length, false}), 0);
	if (locked) {
		ASSERT_EQ(text.LockObjectByID(id, true), 0);
	}
}

// Every object as (ID, offset, locked), in the stored order.
std::vector<Anchor> anchors(const eTextData& text)
{
	std::vector<Anchor> out;
	eTextObject object;
	// The loop ends at the first index GetByIndex refuses, so it needs no count.
	for (uint32_t i = 0; text.GetByIndex(i, &object) == 0; i++)
		out.push_back({object.fID, object.fOffset, object.fLocked});
	return out;
}

void expect_anchors(const eTextData& text, const std::vector<Anchor>& expected)
{
	std::vector<Anchor> got = anchors(text);
	// Stops here on a mismatch, as the loop below indexes both lists by the same number.
	ASSERT_EQ(got.size(), expected.size());
	for (size_t i = 0; i < got.size(); i++) {
		EXPECT_EQ(got[i].id, expected[i].id) << "at " << i;
		EXPECT_EQ(got[i].offset, expected[i].offset) << "id " << got[i].id;
		EXPECT_EQ(got[i].locked, expected[i].locked) << "id " << got[i].id;
	}
}

size_t undo_depth(eTextData& text) { return size_t(text.Undo()->UndoStack().Count()); }

}  // namespace

TEST(eTextData, EditsMoveKeepOrRemoveAnchoredObjects)
{
	const uint32_t kTop = std::numeric_limits<uint32_t>::max();
	struct Case {
		const char* name;
		bool insert;
		uint32_t offset;
		int32_t count;
		std::vector<Anchor> before;
		std::vector<Anchor> after;
	};
	// Inserting 3 at 10 leaves 9 alone and moves 10 to 13. Removing 5 at 10 covers 10 to 14: the
	// unlocked object at 12 goes, the locked one at 13 is pulled back to 10, and those at 15 and
	// 20 move to 10 and 15. Near the top, kTop - 10 plus 100 stops at kTop, and a removal whose
	// end would pass kTop still catches the object at kTop - 1.
	const std::vector<Case> cases = {
		{"insert moves the insertion point and beyond", true, 10, 3,
			{{1, 9, false}, {2, 10, false}, {3, 11, false}}, {{1, 9, false}, {2, 13, false}, {3, 14, false}}},
		{"remove keeps locked, drops unlocked, moves later", false, 10, 5,
			{{1, 9, false}, {2, 12, false}, {3, 13, true}, {4, 15, false}, {5, 20, false}},
			{{1, 9, false}, {3, 10, true}, {4, 10, false}, {5, 15, false}}},
		{"insert near the top saturates", true, 0, 100, {{1, kTop - 10, false}}, {{1, kTop, false}}},
		{"remove to beyond the top drops without wrapping", false, kTop - 5, 100,
			{{1, 3, false}, {2, kTop - 1, false}}, {{1, 3, false}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		NumberedText text;
		for (const Anchor& a : c.before)
			add(text, a.id, a.offset, a.locked);
		EXPECT_EQ(c.insert ? text.AddChars(c.offset, c.count) : text.RmChars(c.offset, c.count, nullptr), 0);
		expect_anchors(text, c.after);
	}
}

TEST(eTextData, UndoRestoresRemovedObjectsAndRedoRepeats)
{
	NumberedText text;
	add(text, 1, 9);
	// The unusual length 7 shows later that undo brings back the whole object and not just its ID
	// and offset.
	add(text, 2, 12, false, 7);
	add(text, 3, 20);
	zUndoMaster master;
	master.AddHandler(&text);
	text.SetUndoMaster(&master);
	// The mark is set after the three objects are added, so undoing to it takes back the removal
	// and leaves them in place.
	master.Mark(1);
	zList<eTextObject*> removed;
	ASSERT_EQ(text.RmChars(10, 5, &removed), 0);
	ASSERT_EQ(removed.Count(), 1u);
	EXPECT_EQ(removed.First()->Value()->fID, 2);
	// The caller owns the removed objects and frees them here, before the undo; the undo therefore
	// has to restore object 2 without them.
	removed.RemoveAndDeleteAll();
	expect_anchors(text, {{1, 9, false}, {3, 15, false}});

	ASSERT_EQ(master.UndoToMark(1), 0);
	expect_anchors(text, {{1, 9, false}, {2, 12, false}, {3, 20, false}});
	eTextObject back;
	ASSERT_EQ(text.FindByID(2, &back), 0);
	EXPECT_EQ(back.fLength, 7);

	ASSERT_EQ(master.RedoToMark(1), 0);
	expect_anchors(text, {{1, 9, false}, {3, 15, false}});
	// A second undo shows that the redo made the change undoable again.
	ASSERT_EQ(master.UndoToMark(1), 0);
	expect_anchors(text, {{1, 9, false}, {2, 12, false}, {3, 20, false}});
}

TEST(eTextData, LockingIsUndoneAndRedone)
{
	NumberedText text;
	add(text, 1, 5);
	ASSERT_EQ(text.LockObjectByID(1, true), 0);
	ASSERT_EQ(text.UndoToMark(0, false), 0);
	EXPECT_FALSE(text.IsObjectLocked(1));
	ASSERT_EQ(text.RedoToMark(0, false), 0);
	EXPECT_TRUE(text.IsObjectLocked(1));
	ASSERT_EQ(text.LockObjectByID(1, false), 0);
	// Only the unlocking is taken back, so the object is locked again as it was before.
	ASSERT_EQ(text.UndoToMark(0, false), 0);
	EXPECT_TRUE(text.IsObjectLocked(1));
}

TEST(eTextData, RefusesWhatItCannotDoAndRecordsNothing)
{
	NumberedText text;
	add(text, 1, 5, true);
	// Measured after the setup, so any step recorded by a call below would show as a greater
	// depth.
	const size_t depth = undo_depth(text);
	EXPECT_EQ(text.AddChars(0, -1), -1);
	EXPECT_EQ(text.RmChars(0, -1, nullptr), -1);
	EXPECT_EQ(text.RmObjectByID(1, nullptr), -1);  // locked
	EXPECT_EQ(text.RmObjectByID(9, nullptr), -1);
	EXPECT_EQ(text.LockObjectByID(9, true), -1);
	// Succeeds because the object is already in the wanted state, but adds no undo step.
	EXPECT_EQ(text.LockObjectByID(1, true), 0);  // already locked
	EXPECT_EQ(undo_depth(text), depth);
	expect_anchors(text, {{1, 5, true}});
	EXPECT_FALSE(text.IsObjectLocked(9));
}

TEST(eTextData, NewObjectsGetIdsAndGoBeforeEqualOffsets)
{
	NumberedText text;
	add(text, 1, 5);
	// ID 0 asks for a new one, which gives 100. The object goes in front of object 1, which has
	// the same offset.
	add(text, 0, 5);
	add(text, 2, 3);
	expect_anchors(text, {{2, 3, false}, {100, 5, false}, {1, 5, false}});
	eTextObject found;
	ASSERT_EQ(text.FindByOffset(5, &found), 0);
	// Of two objects at offset 5 the first stored is found. The match is exact: offset 4 finds
	// nothing.
	EXPECT_EQ(found.fID, 100);
	EXPECT_EQ(text.FindByOffset(4, &found), -1);
	zList<eTextObject*> range;
	// The end of the range is included: both objects at 5 are found and the one at 3 is not. An
	// empty result is reported as -1.
	EXPECT_EQ(text.FindByOffsetRange(4, 5, &range), 0);
	EXPECT_EQ(range.Count(), 2u);
	EXPECT_EQ(text.FindByOffsetRange(6, 9, &range), -1);
	range.RemoveAll();  // still owned by the text
}

TEST(eTextData, FreshChangesEmptyTheRedoOfEveryHandlerButUndoDoesNot)
{
	NumberedText text;
	NumberedText other;
	zUndoMaster master;
	master.AddHandler(&text);
	master.AddHandler(&other);
	text.SetUndoMaster(&master);
	other.SetUndoMaster(&master);
	add(other, 1, 1);
	// Gives the other text something to redo, which the next change in the first text must clear
	// through the shared master.
	ASSERT_EQ(other.UndoToMark(0, false), 0);
	ASSERT_FALSE(other.Undo()->IsRedoEmpty(true));
	add(text, 2, 1);
	ASSERT_EQ(text.UndoToMark(0, false), 0);  // the undo itself keeps the redo
	EXPECT_TRUE(other.Undo()->IsRedoEmpty(true));
	EXPECT_FALSE(text.Undo()->IsRedoEmpty(true));
	ASSERT_EQ(text.RedoToMark(0, false), 0);
	expect_anchors(text, {{2, 1, false}});
}

namespace {

class SelectionObserver : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
	{
		// The fallback -2 differs from -1, the value for no selection, so a message without the
		// field can't pass for one.
		if (what == kTextDataNote)
			selections.push_back(message->AsInt32(kTextSelectionChanged, -2));
	}
	std::vector<int32_t> selections;
};

class PumpedHandler : public zObserverHandler {
public:
	PumpedHandler() : zObserverHandler("text") {}
	// Does nothing, so messages wait in the queue until Drain is called.
	void SignalQueue() override {}
	void Drain() { while (ObserveOneMessage() == 0) {} }
};

}  // namespace

TEST(eTextData, TellsEveryObserverOfTheSelection)
{
	PumpedHandler handler;
	SelectionObserver first;
	SelectionObserver second;
	handler.AddObserver(&first);
	handler.AddObserver(&second);
	NumberedText text;
	EXPECT_EQ(text.SelectedObjectID(), -1);
	text.StartObserving(first.ObserverID());
	text.StartObserving(second.ObserverID());
	text.SetSelectedObjectID(4);
	// The message for 4 is already queued and still arrives; only the one for 5 is missed.
	text.StopObserving(second.ObserverID());
	text.SetSelectedObjectID(5);
	handler.Drain();
	EXPECT_EQ(first.selections, (std::vector<int32_t>{4, 5}));
	EXPECT_EQ(second.selections, (std::vector<int32_t>{4}));
	EXPECT_EQ(text.SelectedObjectID(), 5);
	// The observers are destroyed before the handler, which was declared first, so it must drop
	// them while they still exist.
	handler.RemoveObserver(first.ObserverID());
	handler.RemoveObserver(second.ObserverID());
}
