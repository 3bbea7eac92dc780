/*
 * Checks changes to record fields and children that can be taken back and made again. The setter
 * writes to a record and leaves an entry on the undo object it was given in Init; Undo and Redo
 * then walk those entries back to a mark and apply them to records found from the one passed in.
 * The fixture holds the theater's write lock throughout, because both the setter calls and the
 * undo steps change its tree. The last two tests use the setter without a theater, once without
 * any undo and once on a bare table.
 */
#include <gtest/gtest.h>

#include "roFieldIDs.h"
#include "roTheater.h"
#include "roUndoableSetter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zUndo.h"

namespace {

constexpr int32_t kUndoableSetterMark = 'mark';

// One source event in a theater whose write lock the test holds, and a
// setter recording on the test's undo.
class roUndoableSetterTest : public ::testing::Test {
protected:
	roUndoableSetterTest() : fTheater(0, 1000000)
	{
		fTheater.LockWrite();
		fEventID = fTheater.AddEvent(roTheater::kTypeSource, fTheater.GetMainSceneID(), nullptr, 0, 0, 0);
		fSetter.Init(&fTheater, &fUndo);
	}
	~roUndoableSetterTest() override { fTheater.UnlockWrite(); }

	zRecord* event() { return fTheater.GetRecord(fEventID); }
	int32_t undo_count() { return int32_t(fUndo.UndoStack().Count()); }

	roTheater fTheater;
	zUndo fUndo;
	// Declared after the theater and the undo it was initialized with, so it is destroyed before
	// them.
	roUndoableSetter fSetter;
	int32_t fEventID = 0;
};

TEST_F(roUndoableSetterTest, RecordsOnlyTheFirstChangeOfAFieldSinceTheMark)
{
	// Recorded before the mark, so undoing to the mark has to stop at 1 and not remove the field.
	fSetter.SetInt32(event(), kRoFieldChannelID, 1);
	fUndo.Mark(kUndoableSetterMark);
	// Counted after Mark, so that anything the mark itself puts on the stack stays out of the
	// comparison.
	const int32_t before = undo_count();
	EXPECT_FALSE(fSetter.SetInt32(event(), kRoFieldChannelID, 1));
	EXPECT_EQ(undo_count(), before) << "an unchanged value records nothing";
	EXPECT_TRUE(fSetter.SetInt32(event(), kRoFieldChannelID, 2));
	EXPECT_TRUE(fSetter.SetInt32(event(), kRoFieldChannelID, 3));
	EXPECT_EQ(undo_count(), before + 1);

	// The one entry spans both changes: undo goes from 3 straight to 1, and redo returns to 3, not
	// to the 2 that was written when the entry was made.
	fSetter.Undo(event(), kUndoableSetterMark, true);
	EXPECT_EQ(event()->AsInt32(kRoFieldChannelID, 0), 1);
	fSetter.Redo(event(), kUndoableSetterMark, true);
	EXPECT_EQ(event()->AsInt32(kRoFieldChannelID, 0), 3);
}

TEST_F(roUndoableSetterTest, UndoRemovesAFieldThatWasNotThereAndRedoSetsItAgain)
{
	fUndo.Mark(kUndoableSetterMark);
	fSetter.SetFloat(event(), kRoFieldVolume, 0.25f);
	fSetter.Undo(event(), kUndoableSetterMark, true);
	// The field has to be gone, not set to 0, because readers with a default tell the two apart.
	EXPECT_FALSE(event()->ExistsID(kRoFieldVolume));
	fSetter.Redo(event(), kUndoableSetterMark, true);
	EXPECT_FLOAT_EQ(event()->AsFloat(kRoFieldVolume, 0), 0.25f);
}

TEST_F(roUndoableSetterTest, UndoOfARemovalRestoresTypeAndValue)
{
	// Set on the record directly, so it leaves no undo entry. The value needs more than 32 bits,
	// so a restore through a narrower type would show.
	event()->SetInt64(kRoFieldMediaIn, 5000000000);
	fUndo.Mark(kUndoableSetterMark);
	fSetter.Remove(event(), kRoFieldMediaIn);
	EXPECT_FALSE(event()->ExistsID(kRoFieldMediaIn));
	fSetter.Undo(event(), kUndoableSetterMark, true);
	EXPECT_EQ(event()->VariableTypeByID(kRoFieldMediaIn), zVariable::kTypeInt64);
	EXPECT_EQ(event()->AsInt64(kRoFieldMediaIn, 0), 5000000000);
}

TEST_F(roUndoableSetterTest, MarkZeroUndoesExactlyOneEntry)
{
	fSetter.SetInt32(event(), kRoFieldChannelID, 4);
	fSetter.SetInt32(event(), kRoFieldZorder, 9);
	// With mark 0 only the newest entry is undone: the z-order goes and the channel stays at 4.
	fSetter.Undo(event(), 0, false);
	EXPECT_FALSE(event()->ExistsID(kRoFieldZorder));
	EXPECT_EQ(event()->AsInt32(kRoFieldChannelID, 0), 4);
}

TEST_F(roUndoableSetterTest, AnEntryOfADeletedRecordIsDroppedAndChangesNothing)
{
	int32_t other = fTheater.AddEvent(roTheater::kTypeSource, fTheater.GetMainSceneID(), nullptr, 0, 0, 0);
	fSetter.SetInt32(event(), kRoFieldChannelID, 4);
	fUndo.Mark(kUndoableSetterMark);
	// The only entry after the mark belongs to the record removed next, so the undo finds no
	// target for it. It must not move to the redo side either, where it would fail the same way.
	fSetter.SetInt32(fTheater.GetRecord(other), kRoFieldChannelID, 6);
	fTheater.RemoveEvent(other);
	fSetter.Undo(event(), kUndoableSetterMark, true);
	EXPECT_EQ(event()->AsInt32(kRoFieldChannelID, 0), 4);
	EXPECT_TRUE(fUndo.IsUndoEmpty(true) == false) << "the older entry stays";
	EXPECT_TRUE(fUndo.IsRedoEmpty(true));
}

TEST_F(roUndoableSetterTest, ReplacingAChildThatWasNotThereIsUndoneAndRedone)
{
	zRecord list;
	list.SetInt32(kRoFieldValue, 1);
	fUndo.Mark(kUndoableSetterMark);
	// The contents carry no tag of their own; the child gets it from the argument, and a later
	// call finds the child by it.
	fSetter.ReplaceChild(event(), "filter_list", list);
	ASSERT_EQ(event()->ChildCount(), 1);
	EXPECT_STREQ(event()->Child(0)->AsCString(kVarXMLTag, ""), "filter_list");

	fSetter.Undo(event(), kUndoableSetterMark, true);
	EXPECT_EQ(event()->ChildCount(), 0);
	fSetter.Redo(event(), kUndoableSetterMark, true);
	ASSERT_EQ(event()->ChildCount(), 1);
	EXPECT_EQ(event()->Child(0)->AsInt32(kRoFieldValue, 0), 1);
	EXPECT_EQ(fTheater.Table()->Validate(), 0);
}

// The child is changed where it is and keeps the record ID the table
// knows it by, whatever ID the new contents carried.
TEST_F(roUndoableSetterTest, ReplacingAnExistingChildKeepsItsPlaceAndID)
{
	auto* old = new zRecord("transition_data");
	old->SetInt32(kRoFieldValue, 1);
	event()->AddChild(old);
	event()->AddChild(new zRecord("veil_graphic"));
	const int32_t oldID = old->RecordID();

	zRecord replacement;
	// A foreign ID on purpose: taking it over would leave the table looking up the child under the
	// wrong number.
	replacement.set_id(oldID + 1000);
	replacement.SetInt32(kRoFieldValue, 2);
	fUndo.Mark(kUndoableSetterMark);
	fSetter.ReplaceChild(event(), "transition_data", replacement);
	ASSERT_EQ(event()->Child(0), old);
	EXPECT_EQ(old->RecordID(), oldID);
	EXPECT_EQ(fTheater.GetRecord(oldID), old);
	EXPECT_EQ(old->AsInt32(kRoFieldValue, 0), 2);
	EXPECT_EQ(fTheater.Table()->Validate(), 0);

	// Undo doesn't put the old contents back into the same slot: transition_data was child 0 and
	// returns as child 1, behind veil_graphic. That is why the record is fetched again here and
	// old is no longer used.
	fSetter.Undo(event(), kUndoableSetterMark, true);
	ASSERT_EQ(event()->ChildCount(), 2);
	const zRecord* restored = event()->Child(1);
	EXPECT_STREQ(restored->AsCString(kVarXMLTag, ""), "transition_data") << "restored as the last child";
	EXPECT_EQ(restored->AsInt32(kRoFieldValue, 0), 1);
	// The bookkeeping field must not remain on a record that is back in the tree.
	EXPECT_FALSE(restored->ExistsID(kRoUndoRecordID));
	EXPECT_EQ(fTheater.Table()->Validate(), 0);
}

TEST_F(roUndoableSetterTest, EachAppliedEntryCountsOnTheTargetAndItsCountingAncestors)
{
	zRecord* scene = fTheater.GetRecord(fTheater.GetMainSceneID());
	// Only records that already have the field are counted, so the scene needs a starting 0.
	scene->SetInt32(kRoFieldTimestamp, 0);
	event()->SetInt32(kRoFieldTimestamp, 5);
	fSetter.SetInt32(event(), kRoFieldChannelID, 2);
	fSetter.Undo(event(), 0, false);
	// 5 becomes 6, not 7: the undo counts once and the original SetInt32 doesn't count.
	EXPECT_EQ(event()->AsInt32(kRoFieldTimestamp, 0), 6);
	EXPECT_EQ(scene->AsInt32(kRoFieldTimestamp, 0), 1);
	EXPECT_FALSE(fTheater.Table()->Root()->ExistsID(kRoFieldTimestamp)) << "a record without a counter is passed over";
}

TEST(roUndoableSetter, WithoutUndoChangesAreMadeUnrecorded)
{
	zRecord record;
	// Init is not called, so there is nowhere to record; changes still go through, Undo does
	// nothing and a null record is refused with false.
	roUndoableSetter setter;
	EXPECT_TRUE(setter.SetCString(&record, kRoFieldUniqueID, "a"));
	setter.Remove(&record, kRoFieldUniqueID);
	EXPECT_FALSE(record.ExistsID(kRoFieldUniqueID));
	setter.Undo(&record, 0, false);
	EXPECT_FALSE(setter.SetInt32(nullptr, kRoFieldChannelID, 1));
}

// A standalone tree: records are found below the search root.
TEST(roUndoableSetter, FindsRecordsBelowTheRootWithoutATheater)
{
	zTable table("standalone", 0);
	table.LockWrite();
	zRecord* root = table.Root();
	auto* child = new zRecord;
	root->AddChild(new zRecord);
	// Two levels below the root, so a search of the direct children alone would miss it.
	root->Child(0)->AddChild(child);
	zUndo undo;
	roUndoableSetter setter;
	setter.Init(nullptr, &undo);
	setter.SetRect(child, kRoFieldValue, zRect(1, 2, 3, 4));
	setter.Undo(root, 0, false);
	EXPECT_FALSE(child->ExistsID(kRoFieldValue));
	table.UnlockWrite();
}

}  // namespace
