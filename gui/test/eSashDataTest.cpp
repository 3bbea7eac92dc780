/*
 * Counts the notifications eSashData sends for writes to a sash record. The fixture observes the
 * data, adds one sash and throws away the notes from that, so a test starts with none waiting.
 * Changes turns the waiting notes into lists of variable ids and empties the queue, so each call
 * covers what happened since the previous one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "eRukVocabulary.h"
#include "eSashData.h"
#include "zTableTestKit.h"

class eSashDataFixture : public ::testing::Test {
protected:
	eSashDataFixture()
	{
		fData.Observe(fNotes.ID(0));
		fSashID = fData.AddSash();
		fNotes.Take();
	}
	// The variables each notification of the sash record carries.
	std::vector<std::vector<zVarID>> Changes()
	{
		std::vector<std::vector<zVarID>> changes;
		for (const zTestNote& note : fNotes.Take()) {
			// Notes of another kind are dropped, so the counts cover changes to a record alone.
			if (note.what != kRecordModified)
				continue;
			std::vector<zVarID> ids;
			for (int32_t i = 0; i < note.NewValues()->VariableCount(); i++)
				ids.push_back(note.NewValues()->VariableID(i));
			// Sorted so that comparisons do not depend on the order in which a record holds its
			// variables.
			std::sort(ids.begin(), ids.end());
			changes.push_back(ids);
		}
		return changes;
	}

	zTestObservers fNotes{1};
	eSashData fData;
	int32_t fSashID = 0;
};

TEST_F(eSashDataFixture, NotifyRules)
{
	// write calls one setter twice with equal values. One notification means the second write was
	// swallowed as no change; two means each call counts as an event.
	struct Case {
		const char* what;
		std::function<void()> write;
		size_t notifications;
	};
	// All cases share one sash, so a case that writes a value already set by an earlier one would
	// count one less.
	const Case cases[] = {
		{"title twice", [&] { fData.SetTitle(fSashID, "a"); fData.SetTitle(fSashID, "a"); }, 1},
		{"window id twice", [&] { fData.SetWindowID(fSashID, 3); fData.SetWindowID(fSashID, 3); }, 1},
		{"min max twice", [&] { fData.SetMinMax(fSashID, zRect(1, 2, 3, 4)); fData.SetMinMax(fSashID, zRect(1, 2, 3, 4)); }, 1},
		{"no resize twice", [&] { fData.SetDisableResize(fSashID, true); fData.SetDisableResize(fSashID, true); }, 1},
		{"trigger close twice", [&] { fData.TriggerClose(fSashID); fData.TriggerClose(fSashID); }, 1},
		{"ticker twice", [&] { fData.SetTicker(fSashID, 16); fData.SetTicker(fSashID, 16); }, 2},
		{"one-shot twice", [&] { fData.SetOneShotTimer(fSashID, 5); fData.SetOneShotTimer(fSashID, 5); }, 2},
		{"resize by twice", [&] { fData.SetResizeByRequest(fSashID, zRect(0, 0, 9, 9)); fData.SetResizeByRequest(fSashID, zRect(0, 0, 9, 9)); }, 2},
		{"command twice", [&] { fData.TriggerCommand(fSashID, "c"); fData.TriggerCommand(fSashID, "c"); }, 2},
		{"closed twice", [&] { fData.Close(fSashID); fData.Close(fSashID); }, 2},
	};
	for (const Case& c : cases) {
		c.write();
		EXPECT_EQ(Changes().size(), c.notifications) << c.what;
	}
}

TEST_F(eSashDataFixture, SnapshotIsOneNotificationAndCanCloseClearsTheTrigger)
{
	fData.TriggerSnapshot(fSashID, zRect(0, 0, 9, 9), "/tmp/x.png", true);
	const auto snapshot = Changes();
	ASSERT_EQ(snapshot.size(), 1u);
	EXPECT_EQ(snapshot[0].size(), 3u);

	fData.TriggerClose(fSashID);
	Changes();
	fData.CanClose(fSashID, true);
	const auto closing = Changes();
	// The trigger is cleared before the answer is written. Since a repeated TriggerClose is
	// silent, a trigger left set would hide the next close request.
	ASSERT_EQ(closing.size(), 2u);
	EXPECT_EQ(closing[0], std::vector<zVarID>({kRukTriggerClose}));
	EXPECT_EQ(closing[1], std::vector<zVarID>({kRukCanClose}));
}

TEST_F(eSashDataFixture, MissingRecords)
{
	zString title("kept");
	EXPECT_EQ(fData.SetTitle(9999, "x"), -1);
	EXPECT_EQ(fData.GetTitle(9999, &title), -1);
	EXPECT_STREQ(title.String(), "kept");
	EXPECT_EQ(fData.SetWindowID(fSashID, 4), 0);
	EXPECT_EQ(fData.RemoveSashByWindowID(5), -1);
	EXPECT_EQ(fData.RemoveSashByWindowID(4), 0);
	EXPECT_EQ(fData.RemoveSash(fSashID), -1);
	// The sash is already gone, so the call has to fail before it writes through the null pointer.
	EXPECT_EQ(fData.GetTicker(fSashID, nullptr), -1);
}
