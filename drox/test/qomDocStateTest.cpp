/*
 * Checks qomDocState, the window state a document keeps as one record of a zTable, and the
 * transition and layer views handed out from it. The common path is a round trip: popups are
 * filled and choices made, ExportForSave turns the choices into named keys, a new state starts
 * from those keys, and ImportTransitionKeys maps the unique ids back to item indices. Popups must
 * be built before that import, since the ids are looked up among their items. The last fixture
 * takes the same path through a qoDocument and an XML file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bDocumentFixture.h"
#include "qoDocument.h"
#include "qomDocState.h"
#include "zRecord.h"
#include "zString.h"
#include "zTable.h"

namespace {

// Items of a transition popup as the main window builds them: two
// transitions, a separator and the edit item (neither has a unique id).
zRecord PopupItems()
{
	zRecord list;
	list.SetCString("name", "transitions");
	const struct {
		const char* title;
		const char* id;
	} kItems[] = {{"Cut", "-- CUT --"}, {"Smooth", "-- SMOOTH --"}, {"Wipe", "wipe-1"}, {"---", nullptr},
		{"Edit…", nullptr}};
	// Child order gives the indices that the tests select by: 0 Cut, 1 Smooth, 2 Wipe, 3
	// separator, 4 edit item.
	for (const auto& item : kItems) {
		auto* record = new zRecord;
		record->SetCString('titl', item.title);
		// The variable stays absent rather than empty. Selecting such an item is what makes a save
		// fall back to the smooth transition.
		if (item.id != nullptr)
			record->SetCString('runi', item.id);
		list.AddChild(record);
	}
	return list;
}

// A state record in a table of its own, as the document keeps it.
class qomDocStateTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fStateID = Add(zRecord());
		fState.Attach(&fTable, fStateID);
	}

	// Puts a heap copy of the variables into the table under the write lock and returns the record
	// ID that a state can attach to.
	int32_t Add(const zRecord& variables)
	{
		auto* record = new zRecord;
		record->Copy(variables, false, false);
		fTable.LockWrite();
		const int32_t id = fTable.InsertRecord(record);
		fTable.UnlockWrite();
		return id;
	}
	// The window opens: three popups over the same items.
	static qomTransitionState OpenWindow(qomDocState& state)
	{
		qomTransitionState transitions;
		// This works on a state without a transition container as well as on one that has it.
		// EXPECT is used because ASSERT cannot return from a function that has a result.
		EXPECT_EQ(state.GetTransitionState(&transitions), 0);
		for (int32_t n = 0; n < 3; n++)
			transitions.SetPopupItems(n, PopupItems());
		return transitions;
	}

	// Declared before fState, so it is built first and destroyed last; fState is attached to its
	// address.
	zTable fTable{"document", 0};
	int32_t fStateID = 0;
	qomDocState fState;
};

TEST_F(qomDocStateTest, FlagsReadTheirDefaultsUntilSet)
{
	// The argument is the value to return while the flag is unset, so each caller chooses its own
	// default.
	EXPECT_TRUE(fState.GetShowLayerPanel(true));
	EXPECT_FALSE(fState.GetShotListHidden(false));
	EXPECT_TRUE(fState.GetLayerHelpersShown(true));
	EXPECT_FALSE(fState.GetPreviewShown(false));
	EXPECT_TRUE(fState.GetStatsShown(true));
	EXPECT_TRUE(fState.GetMasterAudioShown(true));
	fState.SetShotListHidden(true);
	fState.SetMasterAudioShown(false);
	fState.SetPreviewShown(true);
	// Each default is now the opposite of the stored value, so a getter that ignored the record
	// would fail here.
	EXPECT_TRUE(fState.GetShotListHidden(false));
	EXPECT_FALSE(fState.GetMasterAudioShown(true));
	EXPECT_TRUE(fState.GetPreviewShown(false));

	// A state that was never attached drops what is set, and its getters go on returning the
	// caller's default.
	qomDocState nowhere;
	nowhere.SetStatsShown(true);
	EXPECT_FALSE(nowhere.GetStatsShown(false));
	qomDocState gone;
	// An ID without a record behaves the same way, except that asking for its transition state
	// reports -1.
	gone.Attach(&fTable, 999);
	gone.SetStatsShown(true);
	EXPECT_FALSE(gone.GetStatsShown(false));
	qomTransitionState transitions;
	EXPECT_EQ(gone.GetTransitionState(&transitions), -1);
	EXPECT_FALSE(gone.HasTransitionState());
	zString id;
	// The call fails, yet still fills in the fallback ID, so the caller has something usable
	// either way.
	EXPECT_EQ(transitions.GetTransitionID(0, &id, "none"), -1);
	EXPECT_STREQ(id.String(), "none");
}

// What a window leaves is saved as keys and comes back when the next
// window of the document has built its popups.
TEST_F(qomDocStateTest, TransitionChoicesSurviveSavingAndLoading)
{
	// Popup 1 is the default, so its key is left out and the reader's default restores it. In the
	// second case popup 0 holds index 2, is saved as "wipe-1" and comes back as index 2. Indices 3
	// and 4 have no id, are saved as "-- SMOOTH --" and therefore come back as 1.
	const struct {
		const char* name;
		int32_t active;
		std::vector<int32_t> selections;  // per popup; -1 leaves it new
		const char* savedActive;          // "" when left out
		std::vector<const char*> savedIDs;  // null when left out
		int32_t loadedActive;
		std::vector<int32_t> loadedSelections;
	} kCases[] = {
		{"popup 1 active", 1, {0, 1, 2}, "", {"-- CUT --", "-- SMOOTH --", "wipe-1"}, 1, {0, 1, 2}},
		{"popup 2 active", 2, {2, 0, 1}, "2", {"wipe-1", "-- CUT --", "-- SMOOTH --"}, 2, {2, 0, 1}},
		{"popup 0 active", 0, {1, 1, 1}, "0", {"-- SMOOTH --", "-- SMOOTH --", "-- SMOOTH --"}, 0, {1, 1, 1}},
		{"the separator and the edit item", 1, {3, 4, 0}, "", {"-- SMOOTH --", "-- SMOOTH --", "-- CUT --"}, 1,
			{1, 1, 0}},
		{"new popups", 1, {-1, 2, -1}, "", {nullptr, "wipe-1", nullptr}, 1, {-1, 2, -1}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		qomDocState state;
		// Each case gets its own state record, so no choice leaks from one case into the next.
		state.Attach(&fTable, Add(zRecord()));
		qomTransitionState transitions = OpenWindow(state);
		transitions.SetSelected(c.active);
		for (int32_t n = 0; n < 3; n++)
			if (c.selections[size_t(n)] >= 0)
				transitions.SetPopupSelection(n, c.selections[size_t(n)]);

		zRecord saved;
		ASSERT_EQ(state.ExportForSave(&saved), 0);
		EXPECT_STREQ(saved.AsCString("transition_selected", ""), c.savedActive);
		for (int32_t n = 0; n < 3; n++) {
			const std::string key = "transition_" + std::to_string(n) + "_unique_id";
			const char* expected = c.savedIDs[size_t(n)];
			// AsCString with a default cannot tell a missing key from an empty one, hence the
			// separate check for existence.
			EXPECT_EQ(saved.ExistsName(key.c_str()), expected != nullptr) << key;
			if (expected != nullptr) {
				EXPECT_STREQ(saved.AsCString(key.c_str(), ""), expected) << key;
			}
		}

		qomDocState loaded;
		// The exported record becomes the variables of a second state, which stands in for a load
		// from disk.
		loaded.Attach(&fTable, Add(saved));
		qomTransitionState reopened = OpenWindow(loaded);
		// The view was taken before the import and still shows its result, because it reads the
		// shared record and holds no copy of the choices.
		loaded.ImportTransitionKeys();
		EXPECT_EQ(reopened.GetSelected(1), c.loadedActive);
		for (int32_t n = 0; n < 3; n++)
			EXPECT_EQ(reopened.GetPopupSelection(n), c.loadedSelections[size_t(n)]) << n;
	}
}

TEST_F(qomDocStateTest, AnUnknownUniqueIDKeepsTheSelection)
{
	zRecord saved;
	saved.SetCString("transition_2_unique_id", "gone-9");
	saved.SetCString("transition_0_unique_id", "wipe-1");
	qomDocState state;
	state.Attach(&fTable, Add(saved));
	// Without popups the import does nothing and creates no container. The keys stay in the
	// record, so the same call can succeed once the popups exist.
	state.ImportTransitionKeys();
	EXPECT_FALSE(state.HasTransitionState()) << "nothing to import into";
	qomTransitionState transitions = OpenWindow(state);
	transitions.SetPopupSelection(2, 1);
	state.ImportTransitionKeys();
	// No item has the id "gone-9", so index 1 survives, while popup 0 moves to index 2 for
	// "wipe-1".
	EXPECT_EQ(transitions.GetPopupSelection(2), 1);
	EXPECT_EQ(transitions.GetPopupSelection(0), 2);
	// A popup number out of range and a null id are both refused with -1.
	EXPECT_EQ(transitions.SelectPopupItemByUniqueId(5, "wipe-1"), -1);
	EXPECT_EQ(transitions.SelectPopupItemByUniqueId(0, nullptr), -1);
	zRecord item;
	ASSERT_EQ(transitions.GetTransition(0, &item), 0);
	EXPECT_STREQ(item.AsCString('titl', ""), "Wipe");
	zRecord again;
	ASSERT_EQ(state.ExportForSave(&again), 0);
	// The export writes the current choice, so the stale "gone-9" is replaced.
	EXPECT_STREQ(again.AsCString("transition_2_unique_id", ""), "-- SMOOTH --");
}

// Popups, layer containers and criteria stay in the document table; the
// saved record holds variables only.
TEST_F(qomDocStateTest, TheSavedRecordHoldsVariablesOnly)
{
	fState.SetStatsShown(true);
	OpenWindow(fState).SetSelected(2);
	// 'text' comes twice on purpose: the second request must reuse the layer's container, and its
	// criteria must replace the first ones instead of adding a second child.
	for (uint32_t code : {'text', 'norm', 'text'}) {
		qomLayerState layer;
		ASSERT_EQ(fState.GetLayerState(code, &layer), 0);
		zRecord criteria;
		criteria.SetCString('curr', code == 'text' ? "titles" : "shots");
		criteria.AddChild(new zRecord);
		layer.WriteCriteria(criteria);
	}
	qomLayerState text;
	ASSERT_EQ(fState.GetLayerState('text', &text), 0);
	ASSERT_TRUE(text.HasCriteria());
	zRecord criteria;
	text.ReadCriteria(&criteria);
	EXPECT_STREQ(criteria.AsCString('curr', ""), "titles");
	EXPECT_EQ(criteria.ChildCount(), 1);
	qomLayerState audio;
	// Asking for a layer is enough to create its container, even when no criteria follow.
	ASSERT_EQ(fState.GetLayerState('audi', &audio), 0);
	EXPECT_FALSE(audio.HasCriteria());

	fTable.LockRead();
	// One container for the popups plus 'text', 'norm' and 'audi' makes four; the repeated 'text'
	// adds none.
	EXPECT_EQ(fTable.GetRecord(fStateID)->ChildCount(), 4) << "the popups' container and three layers";
	fTable.UnlockRead();
	zRecord saved;
	ASSERT_EQ(fState.ExportForSave(&saved), 0);
	EXPECT_EQ(saved.ChildCount(), 0);
	EXPECT_TRUE(saved.AsBool("stats_shown", false));
	EXPECT_EQ(saved.AsInt32("transition_selected", 0), 2);
}

// The main window reads and writes the state while the document's other
// threads read it.
TEST_F(qomDocStateTest, ReadersAndTheWindowShareTheRecord)
{
	qomTransitionState transitions = OpenWindow(fState);
	std::atomic<bool> done{false};
	std::atomic<int32_t> reads{0};
	std::thread reader([&] {
		// The thread works through its own copy of the state object, so what the two threads share
		// is the record in the table.
		qomDocState state = fState;
		while (!done) {
			zRecord saved;
			state.ExportForSave(&saved);
			qomTransitionState view;
			// Looking first keeps the reader from creating the container itself.
			if (state.HasTransitionState() && state.GetTransitionState(&view) == 0) {
				zString id;
				view.GetTransitionID(reads % 3, &id, qomDocState::kSmoothID);
			}
			state.GetPreviewShown(false);
			++reads;
		}
	});
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// At least 300 rounds, and more until the reader has finished ten passes, so that reads and
	// writes really overlap.
	for (int32_t i = 0; i < 300 || reads < 10; i++) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the reader never ran";
		transitions.SetSelected(i % 3);
		// The remainder by 5 passes through all items, including the two without a unique id.
		transitions.SetPopupSelection(i % 3, i % 5);
		transitions.SetPopupItems(i % 3, PopupItems());
		fState.SetPreviewShown(i % 2 == 0);
		qomLayerState layer;
		fState.GetLayerState('norm', &layer);
		layer.WriteCriteria(PopupItems());
	}
	done = true;
	reader.join();
}

class qomDocStateFileTest : public bFolderFixture<bDocumentFixture> {
protected:
	qomDocStateFileTest() : bFolderFixture("qomdocstate") {}
};

// A document saved with a window's state is well-formed XML whose state
// element holds no containers, and opens with the same choices.
TEST_F(qomDocStateFileTest, ASavedDocumentReopensWithItsState)
{
	const std::string path = Path("state.kbrt");
	{
		auto document = NewDocument<qoDocument>();
		qomDocState state;
		// Attaches the state to the document's own record, which is why the document sees the
		// choice made through it below.
		document->GetMainWindowState(state);
		state.SetShotListHidden(true);
		state.SetLayerHelpersShown(true);
		qomTransitionState transitions;
		ASSERT_EQ(state.GetTransitionState(&transitions), 0);
		for (int32_t n = 0; n < 3; n++)
			transitions.SetPopupItems(n, PopupItems());
		transitions.SetSelected(0);
		transitions.SetPopupSelection(0, 2);
		transitions.SetPopupSelection(1, 3);
		qomLayerState layer;
		ASSERT_EQ(state.GetLayerState('norm', &layer), 0);
		layer.WriteCriteria(PopupItems());
		EXPECT_EQ(document->SelectedTransitionSlot(), 0);
		ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	}
	// xmllint prints nothing for a well-formed file, so the exit status is the whole output; error
	// text is merged in and would break the match.
	EXPECT_EQ(output_of("xmllint --noout '" + path + "' 2>&1; echo $?"), "0\n");
	EXPECT_EQ(output_of("xmllint --xpath 'count(//qom_state)' '" + path + "'"), "1\n");
	// Before saving, the state had a popup container and a 'norm' layer, so zero child elements
	// shows that both were left out.
	EXPECT_EQ(output_of("xmllint --xpath 'count(//qom_state/*)' '" + path + "'"), "0\n") << "no containers saved";

	auto loaded = NewDocument<qoDocument>();
	ASSERT_EQ(loaded->Load(path.c_str(), 0, nullptr), 0);
	qomDocState state;
	loaded->GetMainWindowState(state);
	EXPECT_TRUE(state.GetShotListHidden(false));
	EXPECT_TRUE(state.GetLayerHelpersShown(false));
	EXPECT_FALSE(state.GetStatsShown(false));
	EXPECT_FALSE(state.HasTransitionState());
	// The file already holds slot 0, but without popups the document reports the default slot 1
	// until the import below.
	EXPECT_EQ(loaded->SelectedTransitionSlot(), 1) << "no popups until a window builds them";
	qomTransitionState transitions;
	ASSERT_EQ(state.GetTransitionState(&transitions), 0);
	for (int32_t n = 0; n < 3; n++)
		transitions.SetPopupItems(n, PopupItems());
	state.ImportTransitionKeys();
	EXPECT_EQ(transitions.GetSelected(1), 0);
	EXPECT_EQ(transitions.GetPopupSelection(0), 2);
	EXPECT_EQ(transitions.GetPopupSelection(1), 1) << "the separator came back as the smooth transition";
	// Popup 2 was never chosen, so no key was saved and it is still new.
	EXPECT_EQ(transitions.GetPopupSelection(2), -1);
	EXPECT_EQ(loaded->SelectedTransitionSlot(), 0);
}

}  // namespace
