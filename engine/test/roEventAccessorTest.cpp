/*
 * Checks what lock an event accessor holds in each of its four modes, and what its getters,
 * setters, tagged-child calls and undo leave in the stored event. Each test gets a new theater
 * with one source event and an undo of its own, then builds accessors on that event's ID. Lock
 * state is asked from a second thread, because the question is what others see. Many expectations
 * read the stored record beside the accessor, to tell a stored value from a default that a getter
 * fills in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "roErrors.h"
#include "roEventAccessor.h"
#include "roFieldIDs.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "roVolumeAccessor.h"
#include "soObjectKeys.h"
#include "zBuffer.h"
#include "zErrors.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zUndo.h"
#include "zXML.h"

namespace {

using namespace std::chrono_literals;

// The value of a multi-character literal is left to the compiler; the tests need only that Mark,
// Undo and Redo are given the same one.
constexpr int32_t kMark = 'mark';
// How long a wait for another thread may last before the expectation on it fails.
constexpr auto kDeadline = 10s;

// The same fields with the same values, in any order.
bool same_fields(const zRecord& a, const zRecord& b)
{
	// With equal counts it is enough to walk the fields of a: a field found only in b means that
	// one of a's is missing from b, which the compare below has to find.
	if (a.VariableCount() != b.VariableCount())
		return false;
	for (int32_t i = 0; i < a.VariableCount(); i++)
		if (a.VariableCompare(b, a.VariableID(i)) != 0)
			return false;
	// Two records without fields count as the same. Child records are not looked at.
	return true;
}

// A source event in a theater nobody holds locked; tests take what they need.
class roEventAccessorTest : public ::testing::Test {
protected:
	roEventAccessorTest() : fTheater(0, 1000000)
	{
		// The event is added under the write lock, which is given up before the test body runs, so
		// a test can start in any mode, from no lock to a write hold.
		fTheater.LockWrite();
		fEventID = fTheater.AddEvent(roTheater::kTypeSource, fTheater.GetMainSceneID(), nullptr, 0, 0, 0);
		fTheater.UnlockWrite();
	}

	// The event as XML, to compare before and after.
	std::string snapshot()
	{
		// The lock is taken here, so the tests call this before they make a held accessor or after
		// its release_hold. It covers both the lookup and the walk through the record.
		fTheater.LockRead();
		zBuffer buffer;
		zXML::RecordToBuffer(&buffer, fTheater.GetRecord(fEventID), zXML::kOptAttributes, false, false);
		// The length is passed along, so the text does not depend on a closing zero in the buffer.
		std::string result(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
		fTheater.UnlockRead();
		return result;
	}

	// What another thread sees of the theater's lock: read held, write held.
	std::pair<bool, bool> lock_seen_elsewhere()
	{
		zTable* table = fTheater.Table();
		// std::launch::async forces a real second thread. A deferred call would run on the calling
		// thread inside get(), and wait_for would answer deferred instead of ready.
		auto seen = std::async(std::launch::async, [table] {
			return std::make_pair(table->IsReadLocked(), table->IsWriteLocked());
		});
		EXPECT_EQ(seen.wait_for(kDeadline), std::future_status::ready);
		return seen.get();
	}

	roTheater fTheater;
	zUndo fUndo;
	// The tests keep the ID rather than a record pointer: two of them remove the event and then
	// build an accessor on the same ID.
	int32_t fEventID = 0;
};

// One row for each mode: what another thread should see while the accessor exists, and the mode it
// reports after release_hold.
struct LockModeCase {
	const char* name;
	int32_t mode;
	bool readHeld;
	bool writeHeld;
	// The two holding modes fall back to kLockNone. Per call stays as it is, since it has no
	// standing hold to give up.
	int32_t modeAfterRelease;
};

// A write hold is expected to show as write alone, not as read and write together. Per call shows
// nothing, because it is looked at between calls.
const LockModeCase kLockModes[] = {
	{ "none", roEventAccessor::kLockNone, false, false, roEventAccessor::kLockNone },
	{ "read held", roEventAccessor::kLockReadHeld, true, false, roEventAccessor::kLockNone },
	{ "per call", roEventAccessor::kLockPerCall, false, false, roEventAccessor::kLockPerCall },
	{ "write held", roEventAccessor::kLockWriteHeld, false, true, roEventAccessor::kLockNone },
};

TEST_F(roEventAccessorTest, EachModeHoldsWhatItSaysUntilReleased)
{
	for (const LockModeCase& c : kLockModes) {
		SCOPED_TRACE(c.name);
		roEventAccessor accessor(fEventID, &fTheater, c.mode, &fUndo);
		EXPECT_EQ(lock_seen_elsewhere(), std::make_pair(c.readHeld, c.writeHeld));
		// The accessor outlives its hold, so its mode can still be read below. Its destructor runs
		// at the end of each round, before the next mode takes the lock.
		accessor.release_hold();
		EXPECT_EQ(accessor.GetLockMode(), c.modeAfterRelease);
		EXPECT_EQ(lock_seen_elsewhere(), std::make_pair(false, false));
	}
}

// The per-call accessor of another thread waits for the held lock: it
// writes only after the read hold ends, and reads what the write hold
// wrote before it ended.
TEST_F(roEventAccessorTest, AnotherThreadWaitsForAHeldLock)
{
	// Made with new so that delete picks the moment the hold ends, while the other thread's future
	// is still in scope.
	auto* reader = new roEventAccessor(fEventID, &fTheater, roEventAccessor::kLockReadHeld, nullptr);
	auto write = std::async(std::launch::async, [this] {
		roEventAccessor perCall(fEventID, &fTheater, roEventAccessor::kLockPerCall, nullptr);
		return perCall.SetChannelID(7, false);
	});
	// A zero wait only samples the state: it also passes when the thread has not started yet. The
	// channel still being 0 on the next line shows that nothing was written during the hold.
	EXPECT_NE(write.wait_for(0s), std::future_status::ready);
	EXPECT_EQ(reader->GetChannelID(), 0);
	delete reader;
	ASSERT_EQ(write.wait_for(kDeadline), std::future_status::ready);
	// This is the code SetChannelID answered in the other thread, not the channel.
	EXPECT_EQ(write.get(), 0);

	auto* writer = new roEventAccessor(fEventID, &fTheater, roEventAccessor::kLockWriteHeld, nullptr);
	auto read = std::async(std::launch::async, [this] {
		roEventAccessor perCall(fEventID, &fTheater, roEventAccessor::kLockPerCall, nullptr);
		return perCall.GetChannelID();
	});
	// The event holds 7 from the first half, so a read that slipped in before this write would
	// answer 7 and not 9.
	EXPECT_EQ(writer->SetChannelID(9, false), 0);
	delete writer;
	ASSERT_EQ(read.wait_for(kDeadline), std::future_status::ready);
	EXPECT_EQ(read.get(), 9);
}

// The tagged-child operations, each answering 0 or a code.
std::vector<std::pair<const char*, std::function<int32_t(roEventAccessor&)>>> child_operations()
{
	// Each Set stands before its Get, so on an empty event under a write hold the Get finds the
	// child just made. The names count too: the read-hold test takes a leading S as the mark of a
	// call that changes the event. ChildCount answers a number, so its entry turns that into 0 or
	// -1.
	return {
		{ "SetFilterList", [](roEventAccessor& a) { return a.SetFilterList(zRecord()); } },
		{ "GetFilterList", [](roEventAccessor& a) { zRecord out; return a.GetFilterList(&out); } },
		{ "SetTransitionData", [](roEventAccessor& a) { return a.SetTransitionData(zRecord()); } },
		{ "GetTransitionData", [](roEventAccessor& a) { zRecord out; return a.GetTransitionData(&out); } },
		{ "SetVeilGraphic", [](roEventAccessor& a) { return a.SetVeilGraphic(zRecord()); } },
		{ "GetVeilGraphic", [](roEventAccessor& a) { zRecord out; return a.GetVeilGraphic(&out); } },
		{ "FindVeilGraphic", [](roEventAccessor& a) { zRecord* out = nullptr; return a.FindVeilGraphic(&out, true); } },
		{ "ChildCount", [](roEventAccessor& a) { return a.ChildCount() >= 0 ? 0 : -1; } },
	};
}

TEST_F(roEventAccessorTest, AWriteHoldSurvivesTheTaggedChildOperations)
{
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockWriteHeld, &fUndo);
	int32_t channel = 0;
	for (const auto& [name, operation] : child_operations()) {
		SCOPED_TRACE(name);
		EXPECT_EQ(operation(accessor), 0);
		EXPECT_EQ(accessor.GetLockMode(), roEventAccessor::kLockWriteHeld);
		EXPECT_EQ(lock_seen_elsewhere(), std::make_pair(false, true));
		// The channel climbs from 1 to 8 over the eight operations, so a setter that no longer
		// reached the event would leave the number of the round before.
		EXPECT_EQ(accessor.SetChannelID(++channel, true), 0);
		EXPECT_EQ(accessor.GetChannelID(), channel) << "setters still reach the event";
	}
	// Filter list, transition data and veil graphic make three. FindVeilGraphic was asked to
	// create, but found the graphic already there and added no fourth.
	EXPECT_EQ(accessor.ChildCount(), 3);
}

TEST_F(roEventAccessorTest, AReadHoldSurvivesTheTaggedChildOperationsAndRefusesTheirChanges)
{
	{
		// The graphic is made in a scope of its own, so the write hold has ended when snapshot
		// asks for the read lock. It has to exist beforehand because FindVeilGraphic could not
		// create it under a read hold.
		roEventAccessor writer(fEventID, &fTheater, roEventAccessor::kLockWriteHeld, nullptr);
		zRecord* graphic = nullptr;
		ASSERT_EQ(writer.FindVeilGraphic(&graphic, true), 0);
	}
	const std::string before = snapshot();
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockReadHeld, &fUndo);
	for (const auto& [name, operation] : child_operations()) {
		SCOPED_TRACE(name);
		const int32_t result = operation(accessor);
		const bool changes = name[0] == 'S';
		// The results of the other calls are left open: this event has no filter list and no
		// transition data, so their getters have a missing code to answer.
		if (changes) {
			EXPECT_EQ(result, roerr_accessor_read_only);
		}
		EXPECT_EQ(accessor.GetLockMode(), roEventAccessor::kLockReadHeld);
		EXPECT_EQ(lock_seen_elsewhere(), std::make_pair(true, false));
	}
	zRecord* graphic = nullptr;
	// The create flag is true, yet nothing needs creating, so a read hold is enough.
	EXPECT_EQ(accessor.FindVeilGraphic(&graphic, true), 0) << "an existing graphic is found";
	EXPECT_NE(graphic, nullptr);
	accessor.release_hold();
	EXPECT_EQ(snapshot(), before);
}

TEST_F(roEventAccessorTest, SettersUnderAReadHoldFailAndWriteNothing)
{
	const std::string before = snapshot();
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockReadHeld, &fUndo);
	// The lambdas refer to the accessor above and run only in the loop below. Undo and Redo are
	// refused with the same code as the setters although nothing was marked or changed.
	const std::pair<const char*, std::function<int32_t()>> setters[] = {
		{ "SetSourceID", [&] { return accessor.SetSourceID(3); } },
		{ "RemoveSourceID", [&] { return accessor.RemoveSourceID(); } },
		{ "SetEventType", [&] { return accessor.SetEventType(2); } },
		{ "SetChannelID", [&] { return accessor.SetChannelID(3, true); } },
		{ "SetInvisible", [&] { return accessor.SetInvisible(true); } },
		{ "SetAction", [&] { return accessor.SetAction(1, 2, 3); } },
		{ "SetPlayFlags", [&] { return accessor.SetPlayFlags(3); } },
		{ "SetUniqueID", [&] { return accessor.SetUniqueID("x"); } },
		{ "Touch", [&] { return accessor.Touch(); } },
		{ "SetInt32", [&] { return accessor.SetInt32(kRoFieldMarker, 1); } },
		{ "Undo", [&] { return accessor.Undo(kMark, true); } },
		{ "Redo", [&] { return accessor.Redo(kMark, true); } },
	};
	for (const auto& [name, setter] : setters) {
		SCOPED_TRACE(name);
		EXPECT_EQ(setter(), roerr_accessor_read_only);
	}
	// Accessors handed out by a read-held accessor keep to its rule: they can be had, but their
	// setters are refused.
	roObjectAccessor object;
	ASSERT_EQ(accessor.GetObjectAccessor(&object), 0);
	EXPECT_EQ(object.SetPosition(zFloatPoint(1, 1)), roerr_accessor_read_only);
	EXPECT_EQ(object.FitToFrame(720, 480, 1.5f, nullptr), roerr_accessor_read_only);
	roVolumeAccessor volume;
	ASSERT_EQ(accessor.GetVolumeAccessor(&volume), 0);
	EXPECT_EQ(volume.SetMute(true), roerr_accessor_read_only);
	accessor.release_hold();
	EXPECT_EQ(snapshot(), before);
}

// A held accessor whose event was gone made a record of its own; ending
// the hold frees that record and still gives the lock up.
TEST_F(roEventAccessorTest, AnOwnedRecordDoesNotKeepTheHeldLock)
{
	fTheater.LockWrite();
	fTheater.RemoveEvent(fEventID);
	fTheater.UnlockWrite();
	{
		// The write hold is taken even though the ID no longer finds an event. The braces end the
		// accessor before the lock is looked at.
		roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockWriteHeld, nullptr);
		accessor.EnsureRecord()->SetInt32(kRoFieldChannelID, 1);
		EXPECT_EQ(accessor.GetChannelID(), 1);
	}
	EXPECT_EQ(lock_seen_elsewhere(), std::make_pair(false, false));
}

TEST_F(roEventAccessorTest, TextGettersAnswerCopies)
{
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockPerCall, nullptr);
	accessor.SetUniqueID("first");
	const zString id = accessor.GetUniqueID();
	// The second text is longer, so the record may have to store it elsewhere. An answer that only
	// pointed into the record would now be stale or show the new text.
	accessor.SetUniqueID("a much longer second identifier");
	EXPECT_STREQ(id.String(), "first");
	EXPECT_STREQ(accessor.GetUniqueID().String(), "a much longer second identifier");
	EXPECT_STREQ(accessor.GetTag().String(), "");
}

TEST_F(roEventAccessorTest, ARemovedEventReadsAsDefaultsAndTakesNoChange)
{
	fTheater.LockWrite();
	fTheater.RemoveEvent(fEventID);
	fTheater.UnlockWrite();
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockPerCall, &fUndo);
	// Without an event the getters fall back to their defaults: 2 for both action values, visible,
	// and for the play flags whatever default the caller passes, here 7.
	EXPECT_EQ(accessor.GetActionFlags(), 2);
	EXPECT_EQ(accessor.GetDefaultAction(), 2);
	EXPECT_FALSE(accessor.IsInvisible());
	EXPECT_EQ(accessor.GetPlayFlags(7), 7);
	const uint32_t records = fTheater.Table()->TotalRecordCount();
	// A plain setter answers 0 although there is nothing to write to, while the tagged-child
	// setters below each answer a code of their own.
	EXPECT_EQ(accessor.SetChannelID(3, true), 0);
	EXPECT_EQ(accessor.SetVeilGraphic(zRecord()), roerr_veil_event_missing);
	EXPECT_EQ(accessor.SetFilterList(zRecord()), roerr_filter_event_missing);
	EXPECT_EQ(accessor.SetTransitionData(zRecord()), roerr_transition_event_missing);
	// No setter may leave a stray record in the table, nor an undo step for a change that did not
	// happen, even when undo was asked for.
	EXPECT_EQ(fTheater.Table()->TotalRecordCount(), records);
	EXPECT_TRUE(fUndo.IsUndoEmpty(false));
}

TEST_F(roEventAccessorTest, FieldsKeepOnlyWhatDiffersFromTheirDefaults)
{
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockWriteHeld, &fUndo);
	// Read directly to see whether a field is stored at all, which a getter would hide behind its
	// default. The accessor's write hold covers these reads.
	zRecord* event = fTheater.GetRecord(fEventID);
	// Each Touch adds one, and a missing timestamp counts as 0: first 1, then 2.
	accessor.Touch();
	EXPECT_EQ(event->AsInt32(kRoFieldTimestamp, 0), 1);
	accessor.Touch();
	EXPECT_EQ(accessor.GetTimestamp(), 2);

	accessor.SetInvisible(true);
	accessor.SetDefaultAction(5);
	accessor.SetMediaIn(100);
	EXPECT_TRUE(event->ExistsID(kRoFieldInvisible));
	// Going back to the default (false, 2 and 0) takes the field out of the record instead of
	// storing the default.
	accessor.SetInvisible(false);
	accessor.SetDefaultAction(2);
	accessor.SetMediaIn(0);
	EXPECT_FALSE(event->ExistsID(kRoFieldInvisible));
	EXPECT_FALSE(event->ExistsID(kRoFieldDefaultAction));
	EXPECT_FALSE(event->ExistsID(kRoFieldMediaIn));
	// The flags read as 2 when their field is missing, so an answer of 0 shows that the zero was
	// really stored.
	accessor.SetAction(0, 0, 0);
	EXPECT_EQ(accessor.GetActionFlags(), 0) << "action fields are stored as given";
}

TEST_F(roEventAccessorTest, OnlyChangesWithUndoAreUndone)
{
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockPerCall, &fUndo);
	fUndo.Mark(kMark);
	accessor.SetChannelID(3, false);
	// The change to 3 was made without undo, so there is nothing after the mark to take back and 3
	// stays.
	accessor.Undo(kMark, true);
	EXPECT_EQ(accessor.GetChannelID(), 3);
	fUndo.Mark(kMark);
	accessor.SetChannelID(4, true);
	// Only the step from 3 to 4 was recorded, so undo returns to 3 and not to the 0 of a new
	// event.
	accessor.Undo(kMark, true);
	EXPECT_EQ(accessor.GetChannelID(), 3);
}

TEST_F(roEventAccessorTest, TaggedChildrenAreFoundMadeAndReplacedInPlace)
{
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockPerCall, &fUndo);
	zRecord out;
	// Filled beforehand, so that the check below shows a failed get empties the caller's record.
	out.SetInt32(kRoFieldValue, 1);
	EXPECT_EQ(accessor.GetFilterList(&out), roerr_filter_list_missing);
	EXPECT_TRUE(out.IsEmpty());
	EXPECT_EQ(accessor.GetVeilGraphic(&out), roerr_veil_graphic_missing);
	EXPECT_EQ(accessor.FindVeilGraphic(nullptr, true), zerr_bad_argument);
	zRecord* missing = nullptr;
	EXPECT_EQ(accessor.FindVeilGraphic(&missing, false), roerr_no_veil_graphic);

	zRecord* first = nullptr;
	zRecord* second = nullptr;
	ASSERT_EQ(accessor.FindVeilGraphic(&first, true), 0);
	ASSERT_EQ(accessor.FindVeilGraphic(&second, true), 0);
	EXPECT_EQ(first, second);
	EXPECT_EQ(accessor.ChildCount(), 1);

	// Adds a second child behind the graphic. If SetVeilGraphic removed the old graphic and
	// appended a new one, it would end up at index 1 and not at 0.
	accessor.SetFilterList(zRecord());
	zRecord graphic;
	graphic.SetCString(kRoFieldName, "lower third");
	EXPECT_EQ(accessor.SetVeilGraphic(graphic), 0);
	EXPECT_EQ(accessor.ChildCount(), 2);
	fTheater.LockRead();
	// The pointer is the same as before, so the stored record was kept and its contents replaced.
	EXPECT_EQ(fTheater.GetRecord(fEventID)->Child(0), first) << "replaced where it was";
	EXPECT_STREQ(first->AsCString(kRoFieldName, ""), "lower third");
	fTheater.UnlockRead();
	ASSERT_EQ(accessor.GetVeilGraphic(&out), 0);
	EXPECT_EQ(out.RecordID(), first->RecordID());
	// The test never put a tag on the graphic it passed in, so this one was supplied along the
	// way.
	EXPECT_STREQ(out.AsCString(kVarXMLTag, ""), "veil_graphic");
}

TEST_F(roEventAccessorTest, OtherAccessorsNeedATheaterEvent)
{
	zRecord standalone;
	// Built on a bare record, with no theater behind it. The three other accessors are refused,
	// each with its own code, but plain setters still write to the record.
	roEventAccessor accessor(&standalone);
	roObjectAccessor object;
	roObjectBuildAccessor build;
	roVolumeAccessor volume;
	EXPECT_EQ(accessor.GetObjectAccessor(&object), roerr_no_object_accessor);
	EXPECT_EQ(accessor.GetObjectBuildAccessor(&build), roerr_no_build_accessor);
	EXPECT_EQ(accessor.GetVolumeAccessor(&volume), roerr_no_volume_accessor);
	accessor.SetChannelID(2, true);
	EXPECT_EQ(standalone.AsInt32(kRoFieldChannelID, 0), 2);
}

// One user action after each mark, made through three accessors of one
// event; undo and redo walk back and forth a whole action at a time.
TEST_F(roEventAccessorTest, UndoAndRedoToMarksThroughTheAccessors)
{
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockWriteHeld, &fUndo);
	roObjectAccessor object;
	roVolumeAccessor volume;
	ASSERT_EQ(accessor.GetObjectAccessor(&object), 0);
	ASSERT_EQ(accessor.GetVolumeAccessor(&volume), 0);
	// One record pointer serves the whole test, so undo and redo have to change this record in
	// place.
	const zRecord* event = fTheater.GetRecord(fEventID);

	fUndo.Mark(kMark);
	accessor.SetChannelID(2, true);
	object.SetPosition(zFloatPoint(0.5f, 0));
	volume.SetVolume(0.5f);
	// A copy, because the record itself goes on changing below.
	const zRecord afterFirst(*event);
	fUndo.Mark(kMark);
	// The second action changes fields that the first had set, so undo has to bring back earlier
	// values (0.5 for position and volume) and not merely remove fields.
	object.SetPosition(zFloatPoint(0, 0));
	volume.SetVolume(0.25f);
	volume.SetMute(true);
	accessor.SetInvisible(true);
	const zRecord afterSecond(*event);

	ASSERT_EQ(accessor.Undo(kMark, true), 0);
	EXPECT_TRUE(same_fields(*event, afterFirst));
	EXPECT_FLOAT_EQ(object.GetPosition().x, 0.5f);
	EXPECT_FLOAT_EQ(volume.GetVolume(), 0.5f);
	// The same mark value was set twice, and each Undo stops at the nearest one. This second step
	// goes back before the first action, so the fields must be gone, not stored as defaults.
	ASSERT_EQ(accessor.Undo(kMark, true), 0);
	EXPECT_FALSE(event->ExistsID(kRoFieldChannelID));
	EXPECT_FALSE(event->ExistsID(kSoFieldPosition));
	EXPECT_FALSE(event->ExistsID(kRoFieldVolume));
	ASSERT_EQ(accessor.Redo(kMark, true), 0);
	EXPECT_TRUE(same_fields(*event, afterFirst));
	ASSERT_EQ(accessor.Redo(kMark, true), 0);
	EXPECT_TRUE(same_fields(*event, afterSecond));
	EXPECT_TRUE(volume.IsMuted());
}

// Keeps what the theater tells it about one field; the test pumps it.
class roFieldListener : public zObserver {
public:
	// The message is copied, so a note can be read after the call has returned.
	void HandleMessage(uint32_t, zRecord* message, zRecord*, zRecord*) override { notes.push_back(*message); }
	std::vector<zRecord> notes;
};

// Another window watching visibility hears a layer shown again, although
// the field is gone from the stored event; undo hides it once more.
TEST_F(roEventAccessorTest, ShowingAgainIsHeardAndUndone)
{
	roFieldListener listener;
	zObserverHandler handler{"visibility"};
	// The listener joins the handler before its ID is given to the theater below.
	ASSERT_EQ(handler.AddObserver(&listener), 0);
	fTheater.LockWrite();
	fTheater.Observe(listener.ObserverID(), zTable::kAnyRecord, kRoFieldInvisible);
	fTheater.UnlockWrite();
	// Delivers messages until ObserveOneMessage answers something other than 0, then hands over
	// the notes and leaves the list empty. Each call therefore answers only what came since the
	// last.
	auto pump = [&] {
		while (handler.ObserveOneMessage() == 0) {
		}
		std::vector<zRecord> taken;
		taken.swap(listener.notes);
		return taken;
	};
	roEventAccessor accessor(fEventID, &fTheater, roEventAccessor::kLockPerCall, &fUndo);
	accessor.SetInvisible(true);
	// Takes the note about hiding out of the way, so the next pump shows only what showing again
	// sends.
	ASSERT_EQ(pump().size(), 1u);

	fUndo.Mark(kMark);
	accessor.SetInvisible(false);
	const auto shown = pump();
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_EQ(zTable::Msg_RecordID(&shown[0]), fEventID);
	EXPECT_FALSE(accessor.IsInvisible());
	EXPECT_FALSE(fTheater.GetRecord(fEventID)->ExistsID(kRoFieldInvisible)) << "only true is stored";
	accessor.SetInvisible(false);
	EXPECT_TRUE(pump().empty()) << "showing a shown layer says nothing";

	ASSERT_EQ(accessor.Undo(kMark, true), 0);
	EXPECT_TRUE(accessor.IsInvisible());
	handler.RemoveObserver(listener.ObserverID());
}

}  // namespace
