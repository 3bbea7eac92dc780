/*
 * Changes variables of a record and checks which notifications its table's observers get, with
 * which old and new values. The fixture puts one record under observation; a test then takes the
 * table's write lock, changes the record and collects the recorded notes with Take, which also
 * empties them. Notes from the setup must therefore be taken and dropped before the step under
 * test. The last test runs without a lock on the observing side, against a writing thread.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTableTestKit.h"

namespace {

constexpr zVarID kVarA = 'varA';
constexpr zVarID kVarB = 'varB';
constexpr zVarID kVarC = 'varC';

// A table with one record under the root and one observer of that record.
struct ObservedRecord {
	ObservedRecord()
	{
		record = new zRecord;
		zTestWriteLock hold(table);
		id = table.InsertRecord(record);
		table.Observe(observers.ID(0), id, zTable::kAnyVariable);
	}
	// Declared before the table and so destroyed after it, since members go in reverse order: the
	// observers outlive the table that refers to them.
	zTestObservers observers{2};
	zTable table{"notify", 0};
	zRecord* record;
	int32_t id;
};

struct ModeCase {
	const char* name;
	// When false, the variable does not exist before the call, and the old values in the note must
	// lack it as well.
	bool hadValue;
	int32_t before;
	int32_t after;
	zNotifyMode mode;
	// What the setter must return. It is separate from notified: kNotifyNever changes the value
	// silently, and kNotifyAlways reports a value that stayed the same.
	bool changed;
	bool notified;
};

const ModeCase kModeCases[] = {
	{"same value, if changed", true, 5, 5, kNotifyIfChanged, false, false},
	{"same value, always", true, 5, 5, kNotifyAlways, false, true},
	{"new value, never", true, 5, 6, kNotifyNever, true, false},
	{"new value, if changed", true, 5, 6, kNotifyIfChanged, true, true},
	{"new variable, if changed", false, 0, 7, kNotifyIfChanged, true, true},
};

TEST(zRecordNotify, SetterModesDecideWhatIsReported)
{
	for (const ModeCase& c : kModeCases) {
		SCOPED_TRACE(c.name);
		ObservedRecord fixture;
		zTestWriteLock hold(fixture.table);
		if (c.hadValue)
			fixture.record->SetInt32(kVarA, c.before, kNotifyNever);
		// Drops whatever the setup caused, so that the notes counted below come from the one
		// setter call.
		fixture.observers.Take();

		EXPECT_EQ(fixture.record->SetInt32(kVarA, c.after, c.mode), c.changed);
		EXPECT_EQ(fixture.record->AsInt32(kVarA, -1), c.after);
		const auto notes = fixture.observers.Take();
		// An assertion rather than an expectation, because notes[0] is read next and must exist.
		ASSERT_EQ(notes.size(), c.notified ? 1u : 0u);
		if (!c.notified)
			continue;
		EXPECT_EQ(notes[0].what, kRecordModified);
		EXPECT_EQ(notes[0].recordID, fixture.id);
		EXPECT_EQ(uint32_t(notes[0].tableID), fixture.table.TableID());
		EXPECT_EQ(notes[0].NewValues()->AsInt32(kVarA, -1), c.after);
		EXPECT_EQ(notes[0].OldValues()->ExistsID(kVarA), c.hadValue);
		// In the new variable case the old values have no kVarA, so the read falls back to its
		// default of -1.
		EXPECT_EQ(notes[0].OldValues()->AsInt32(kVarA, -1), c.hadValue ? c.before : -1);
	}
}

TEST(zRecordNotify, AGroupBecomesOneNotificationAtTheOutermostResume)
{
	ObservedRecord fixture;
	zTestWriteLock hold(fixture.table);
	fixture.record->SetInt32(kVarA, 1, kNotifyNever);
	fixture.observers.Take();

	// Suspensions nest: after two of them the first resume only closes the inner level and must
	// report nothing.
	fixture.record->SuspendNotifications();
	fixture.record->SuspendNotifications();
	fixture.record->SetInt32(kVarA, 2);
	fixture.record->SetInt32(kVarA, 3);
	fixture.record->SetInt32(kVarB, 10);
	fixture.record->SetInt32(kVarB, 11);
	fixture.record->ResumeNotifications();
	EXPECT_TRUE(fixture.observers.Take().empty());
	fixture.record->ResumeNotifications();

	const auto notes = fixture.observers.Take();
	ASSERT_EQ(notes.size(), 1u);
	// The group reports the last new value and the value from before the group: kVarA goes 1, 2, 3
	// and is told as 1 to 3, with the 2 in between dropped.
	EXPECT_EQ(notes[0].NewValues()->AsInt32(kVarA, -1), 3);
	EXPECT_EQ(notes[0].NewValues()->AsInt32(kVarB, -1), 11);
	EXPECT_EQ(notes[0].OldValues()->AsInt32(kVarA, -1), 1);
	EXPECT_FALSE(notes[0].OldValues()->ExistsID(kVarB)) << "created in the group: no old value";

	// A group in which nothing changed stays silent.
	fixture.record->SuspendNotifications();
	// kVarA already holds 3, so this is no change; kVarB does go from 11 to 12, but kNotifyNever
	// keeps it out of the group's note.
	fixture.record->SetInt32(kVarA, 3);
	fixture.record->SetInt32(kVarB, 12, kNotifyNever);
	fixture.record->ResumeNotifications();
	EXPECT_TRUE(fixture.observers.Take().empty());
}

// Changes the observer set between the two halves of its own changes: the
// hook of the second half runs before that half looks for observers.
class ObserverJuggler : public zRecord {
public:
	void variable_changing(zVarID, bool before, bool) override
	{
		if (before || fObserve == nullptr)
			return;
		// Moved out and cleared before the call, so a change made from inside the function cannot
		// start it again. The explicit null is needed because a moved-from std::function is left
		// in an unspecified state.
		const std::function<void()> once = std::move(fObserve);
		fObserve = nullptr;
		once();
	}
	std::function<void()> fObserve;
};

TEST(zRecordNotify, UnbalancedResumesNeverSilenceTheRecord)
{
	zTestObservers observers(1);
	zTable table("juggle", 0);
	zTestWriteLock hold(table);
	auto* record = new ObserverJuggler;
	const int32_t id = table.InsertRecord(record);

	// A resume without a suspend.
	table.Observe(observers.ID(0), id, zTable::kAnyVariable);
	// The extra resume must leave no imbalance behind, or the next change would not be reported as
	// an ordinary one.
	record->ResumeNotifications();
	record->SetInt32(kVarA, 1);
	EXPECT_EQ(observers.Take().size(), 1u);

	// The observer goes away between the halves of one change, then comes
	// back: the half that opened a level closes it.
	record->fObserve = [&] { table.StopObserving(observers.ID(0), id, zTable::kAnyVariable); };
	// The value 2 loses its observer before the second half and goes unheard. If its level stayed
	// open, the 3 set below would be held back too and the count would be 0 instead of 1.
	record->SetInt32(kVarA, 2);
	table.Observe(observers.ID(0), id, zTable::kAnyVariable);
	record->SetInt32(kVarA, 3);
	EXPECT_EQ(observers.Take().size(), 1u) << "one for the change made while observed";

	// An observer appears between the halves: the change is not reported,
	// and the next one is.
	table.StopObserving(observers.ID(0), id, zTable::kAnyVariable);
	record->fObserve = [&] { table.Observe(observers.ID(0), id, zTable::kAnyVariable); };
	record->SetInt32(kVarA, 4);
	record->SetInt32(kVarA, 5);
	const auto notes = observers.Take();
	ASSERT_EQ(notes.size(), 1u);
	EXPECT_EQ(notes[0].NewValues()->AsInt32(kVarA, -1), 5);
}

TEST(zRecordNotify, TouchPutAndSendReportWithoutChanging)
{
	ObservedRecord fixture;
	zTestWriteLock hold(fixture.table);
	zRecord* record = fixture.record;

	// With false an absent variable is left absent and nothing is reported; with true it is
	// created as an int32, which counts as a change.
	EXPECT_FALSE(record->TouchVariable(kVarC, false));
	EXPECT_TRUE(fixture.observers.Take().empty());
	EXPECT_TRUE(record->TouchVariable(kVarC, true));
	EXPECT_EQ(record->VariableTypeByID(kVarC), zVariable::kTypeInt32);
	EXPECT_EQ(fixture.observers.Take().size(), 1u);

	record->SetInt32(kVarC, 9, kNotifyNever);
	record->TouchVariable(kVarC, false);
	auto notes = fixture.observers.Take();
	ASSERT_EQ(notes.size(), 1u);
	// A touch reports the present value as both old and new, here 9 and 9.
	EXPECT_EQ(notes[0].NewValues()->AsInt32(kVarC, -1), 9);
	EXPECT_EQ(notes[0].OldValues()->AsInt32(kVarC, -1), 9);

	// Every variable put is reported, changed or not.
	zRecord source;
	source.SetInt32(kVarA, 1);
	source.SetInt32(kVarC, 9);
	record->VariablePut(source);
	notes = fixture.observers.Take();
	// Outside a group each variable put gets its own note, in the order of the source: kVarA
	// first, then kVarC.
	ASSERT_EQ(notes.size(), 2u);
	EXPECT_EQ(notes[0].NewValues()->AsInt32(kVarA, -1), 1);
	EXPECT_EQ(notes[1].NewValues()->AsInt32(kVarC, -1), 9);

	// A payload goes out at once, suspension or not.
	zRecord payload;
	payload.SetCString('text', "hello");
	record->SuspendNotifications();
	EXPECT_EQ(record->SendNotification(kVarB, payload), 0);
	// Taken before the resume, which proves that the payload did not wait for it.
	notes = fixture.observers.Take();
	record->ResumeNotifications();
	ASSERT_EQ(notes.size(), 1u);
	// The payload's content is the third child of the message, which is why the text is read from
	// Child(2).
	ASSERT_EQ(notes[0].message->ChildCount(), 3);
	EXPECT_TRUE(notes[0].NewValues()->ExistsID(kVarB));
	EXPECT_STREQ(notes[0].message->Child(2)->AsCString('text', ""), "hello");
}

TEST(zRecordNotify, RecordsInNoTableOnlyHearThemselves)
{
	zRecord loose;
	loose.SuspendNotifications();
	EXPECT_TRUE(loose.SetInt32(kVarA, 1));
	// Returns 0 although a variable changed in the group: without a table there is nobody to tell.
	EXPECT_EQ(loose.ResumeNotifications(), 0);
	zRecord payload;
	EXPECT_EQ(loose.SendNotification(kVarA, payload), 0);
}

// A window starts and stops observing a table on the main thread while a
// worker writes it; the window holds no table lock to do so.
TEST(zRecordNotify, ObserversComeAndGoWhileAnotherThreadWrites)
{
	ObservedRecord fixture;
	constexpr int kWrites = 2000;
	std::thread writer([&fixture] {
		for (int i = 1; i <= kWrites; i++) {
			zTestWriteLock hold(fixture.table);
			// Each i differs from the value before it, so every one of the 2000 writes is a change
			// the first observer must hear.
			fixture.record->SetInt32(kVarA, i);
		}
	});
	for (int i = 0; i < kWrites; i++) {
		fixture.table.Observe(fixture.observers.ID(1), zTable::kAnyRecord, zTable::kAnyVariable);
		fixture.table.Observe(fixture.observers.ID(1), fixture.id, kVarB);
		fixture.table.StopObserving(fixture.observers.ID(1), fixture.id, kVarB);
		fixture.table.StopObserving(fixture.observers.ID(1), zTable::kAnyRecord, zTable::kAnyVariable);
	}
	// The notes are counted after the writer has ended, so none can arrive late.
	writer.join();

	int heardByTheFirst = 0;
	// How many notes the second observer gets depends on thread timing, so only those of the
	// first, which observes throughout, are counted.
	for (const zTestNote& note : fixture.observers.Take())
		heardByTheFirst += note.observer == fixture.observers.ID(0) ? 1 : 0;
	EXPECT_EQ(heardByTheFirst, kWrites);
}

}  // namespace
