/*
 * Checks how the main window's transition popups are filled, selected and used. The first two
 * tests call the rules for merging, fallback and duration directly on plain records and numbers;
 * the others open a window over a document, send it commands and read the outcome from the views,
 * the document's current transition and the stored window state. Transitions are added or removed
 * while no window is open, so that the next opening finds the change. The last test counts takes
 * under a lock while the session's worker thread runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bShotModel.h"
#include "qoShotFactory.h"
#include "qoWorkerThread.h"
#include "qomDocState.h"
#include "qomwTestKit.h"

namespace {

constexpr zVarID kTitle = 'titl';

// A popup of items with these unique ids ("" for one without) selected
// at the index.
zRecord popup_of(const std::vector<std::string>& ids, int32_t selected)
{
	zRecord popup;
	for (const std::string& id : ids) {
		auto* item = new zRecord;
		// The title "---" makes an item without an id visible in the expected lists, which compare
		// titles and not ids.
		item->SetCString(kTitle, id.empty() ? "---" : id.c_str());
		if (!id.empty())
			item->SetCString(kKeyUniqueID, id.c_str());
		popup.AddChild(item);
	}
	popup.SetInt32(kRukSelected, selected);
	return popup;
}

std::vector<std::string> titles(const zRecord& popup)
{
	std::vector<std::string> out;
	for (const zRecord* item : popup.Children())
		out.push_back(item->AsCString(kTitle, ""));
	return out;
}

TEST(qomTransitions, AMergeDropsRemovedIdsAppendsNewOnesAndKeepsTheSelection)
{
	struct Case {
		const char* name;
		std::vector<std::string> popup;
		int32_t selected;
		std::vector<std::string> offered;
		std::vector<std::string> merged;
		int32_t selection;
	};
	// The selection follows the item, not the index: with "C" selected at 2, losing "A" moves it
	// to 1. New items land behind the old ones, so "N", offered second, ends up after "E". Losing
	// the selected item gives -1.
	const Case cases[] = {
		{"nothing changed", {"A", "B", "", "E"}, 1, {"A", "B", "", "E"}, {"A", "B", "---", "E"}, 1},
		{"an earlier item removed", {"A", "B", "C", "", "E"}, 2, {"B", "C", "", "E"}, {"B", "C", "---", "E"}, 1},
		{"a new one at the end", {"A", "B", "", "E"}, 0, {"A", "N", "B", "", "E"},
			{"A", "B", "---", "E", "N"}, 0},
		{"the selected one removed", {"A", "B", ""}, 1, {"A", ""}, {"A", "---"}, -1},
		{"unset selection", {"A", ""}, -1, {"A", "N", ""}, {"A", "---", "N"}, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		zRecord popup = popup_of(c.popup, c.selected);
		// The offered popup is built with selection 0, yet cases expect 1 or -1, so a merge that
		// took over the offered selection would fail.
		qomTransitions::MergeItems(popup, popup_of(c.offered, 0));
		EXPECT_EQ(titles(popup), c.merged);
		// No case expects -9, so a selection that is missing altogether cannot pass for an unset
		// one, which is -1.
		EXPECT_EQ(popup.AsInt32(kRukSelected, -9), c.selection);
	}
}

TEST(qomTransitions, TheFallbackAndTheDurationEntries)
{
	// Six is the smallest count that has an entry 5, as entries count from 0; a count of five
	// still falls back to entry 0.
	for (const auto& [count, entry] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {5, 0}, {6, 5}, {9, 5}})
		EXPECT_EQ(qomTransitions::FallbackSelection(count), entry) << count << " items";
	// Longer durations have lower entries. The pairs sit on both sides of each limit: 3000000 and
	// 1500000 still belong to the shorter entry, 1 and 2, and one microsecond more moves up to 0
	// and 1. At the lowest limit it is the other way round: 250000 is entry 3 and 249999 is entry
	// 4. Zero and negative values also end at 4.
	const std::vector<std::pair<int64_t, int32_t>> durations = {{1000000, 2}, {3000000, 1}, {3000001, 0},
		{100000, 4}, {4000000, 0}, {1500000, 2}, {1500001, 1}, {249999, 4}, {250000, 3}, {0, 4}, {-1, 4}};
	for (const auto& [micros, entry] : durations)
		EXPECT_EQ(qomTransitions::DurationEntry(micros), entry) << micros;
}

class qomWindowTransitionsTest : public qomwFixture {
protected:
	std::string PopupTitle(int32_t n)
	{
		eView* view = View(("trans_pop_" + std::to_string(n)).c_str());
		return view != nullptr ? view->AsCString(kTitle, "") : "<none>";
	}
	bool Marked(int32_t n) { return View(("trans_pop_" + std::to_string(n)).c_str())->AsBool(kRukValue, false); }
	void FirstUse(bool pageCurl, const std::vector<std::string>& expected);
	std::string Current()
	{
		zString id;
		Document()->CurrentTransition(id, "<none>");
		return id.String();
	}
};

// A document without transition state: popups on items 0, 1 and 2,
// popup 1 active, popup 2 on the page curl when there is one.
void qomWindowTransitionsTest::FirstUse(bool pageCurl, const std::vector<std::string>& expected)
{
	AddTransition("Dissolve", "CIDissolveTransition");
	AddTransition("Slide", "CISlideTransition");
	if (pageCurl)
		AddTransition("Page Curl", qomTransitions::kPageCurlID);
	Open();
	qomDocState state;
	Document()->GetMainWindowState(state);
	qomTransitionState transitions;
	// A failed ASSERT leaves just this helper, which is possible because it returns void; the
	// state is not read after a failed call.
	ASSERT_EQ(state.GetTransitionState(&transitions), 0);
	EXPECT_EQ(transitions.GetSelected(-1), 1);
	EXPECT_EQ((std::vector<std::string>{PopupTitle(0), PopupTitle(1), PopupTitle(2)}), expected);
	EXPECT_EQ((std::vector<bool>{Marked(0), Marked(1), Marked(2)}), (std::vector<bool>{false, true, false}));
	EXPECT_EQ(Current(), "-- SMOOTH --") << "popup 1's item is the next take's transition";
	zRecord items;
	ASSERT_EQ(transitions.GetPopupItems(0, &items), 0);
	// With the page curl this makes 2 + 3 + 2 = 7 items, without it 2 + 2 + 2 = 6.
	EXPECT_EQ(items.ChildCount(), 2 + (pageCurl ? 3 : 2) + 2)
		<< "the two built-in transitions, the added ones, a separator and the edit item";
	EXPECT_STREQ(items.Child(uint32_t(items.ChildCount() - 1))->AsCString(kRukCommand, ""),
		"cmd_transition_menu_edit");
}

TEST_F(qomWindowTransitionsTest, FirstUseSelectsTheFirstThree)
{
	FirstUse(false, {"transition_Cut", "transition_Smooth", "Dissolve"});
}

TEST_F(qomWindowTransitionsTest, FirstUsePutsThePageCurlInTheThirdPopup)
{
	FirstUse(true, {"transition_Cut", "transition_Smooth", "Page Curl"});
}

// Transitions removed between sessions leave the popups; a popup whose
// item went falls back to item 0, and the active one's fallback is the
// next take's transition.
TEST_F(qomWindowTransitionsTest, ARemovedTransitionLeavesThePopupsOnTheNextOpening)
{
	const int32_t dissolve = AddTransition("Dissolve", "CIDissolveTransition");
	const int32_t slide = AddTransition("Slide", "CISlideTransition");
	Open();
	Command("cmd_switch_3");
	EXPECT_EQ(Current(), "CIDissolveTransition");
	// The window goes first, so the removal happens with no popups open. The document and its
	// session stay, and the second Open starts from the state they hold.
	fWindow.reset();
	Document()->AssetManager()->RemoveAsset(dissolve);
	Document()->AssetManager()->RemoveAsset(slide);
	Open();
	EXPECT_EQ((std::vector<std::string>{PopupTitle(0), PopupTitle(1), PopupTitle(2)}),
		(std::vector<std::string>{"transition_Cut", "transition_Smooth", "transition_Cut"}));
	EXPECT_EQ(Current(), "-- CUT --");
	qomDocState state;
	Document()->GetMainWindowState(state);
	qomTransitionState transitions;
	ASSERT_EQ(state.GetTransitionState(&transitions), 0);
	zRecord items;
	ASSERT_EQ(transitions.GetPopupItems(2, &items), 0);
	// What remains is the two built-in transitions, the separator and the edit item: 2 + 0 + 2.
	EXPECT_EQ(items.ChildCount(), 4);
}

TEST_F(qomWindowTransitionsTest, SlotsSpeedsAndTheTooltip)
{
	AddTransition("Dissolve", "CIDissolveTransition");
	Open();

	// Commands number the popups from 1 and the views from 0, so "cmd_switch_3" marks
	// "trans_pop_2".
	Command("cmd_switch_3");
	EXPECT_EQ((std::vector<bool>{Marked(0), Marked(1), Marked(2)}), (std::vector<bool>{false, false, true}));
	EXPECT_EQ(Current(), "CIDissolveTransition");
	Command("cmd_switch_1");
	EXPECT_EQ((std::vector<bool>{Marked(0), Marked(1), Marked(2)}), (std::vector<bool>{true, false, false}));
	EXPECT_EQ(Current(), "-- CUT --");

	Command("cmd_main_go_fastest");
	EXPECT_EQ(Document()->TransitionDuration(0), 166666);
	// 166666 microseconds is below the 250000 limit, which gives entry 4, as in the duration table
	// above.
	EXPECT_EQ(View("qom_duration")->AsInt32(kRukSelected, -1), 4);
	Command("cmd_main_go_slowest");
	EXPECT_EQ(View("qom_duration")->AsInt32(kRukSelected, -1), 0);

	// Both texts carry format directives beyond the one %s that is filled. The expected tip has
	// the title put in place of that %s and all other directives left as they were typed.
	fHooks.fTexts.push_back({"tip_trans_popup_s", "Take with %s %d%n"});
	fHooks.fTexts.push_back({"transition_Smooth", "Weich%n%s"});
	zString tip;
	EXPECT_TRUE(fGlass->TransitionPopupTooltip(*View("trans_pop_1"), tip));
	EXPECT_STREQ(tip.String(), "Take with Weich%n%s %d%n")
		<< "a translation used as a format takes only the title, as text";
	EXPECT_FALSE(fGlass->TransitionPopupTooltip(*View("qom_duration"), tip));
}

TEST_F(qomWindowTransitionsTest, ChoosingEditOpensTheEditorAndKeepsTheSelection)
{
	AddTransition("Dissolve", "CIDissolveTransition");
	Open();
	// The first two values are set without notice and the command with one, so the handler finds
	// the selection and the value already in place when it runs.
	fWindow->UserSets("trans_pop_1", [](eView& view) {
		// With one added transition there are 2 + 1 + 2 = 5 items, so the edit item is at index 4.
		view.SetInt32(kRukSelected, 4, kNotifyNever);
		view.SetBool(kRukValue, true, kNotifyNever);
		view.SetCString(kRukCommand, "cmd_transition_menu_edit", kNotifyAlways);
	});
	Pump();
	// The editor gets the transition that was selected before the edit item was chosen, and the
	// stored selection below stays on its index, 1.
	EXPECT_EQ(fApp.fTransitionWindows, (std::vector<std::string>{"-- SMOOTH --"}));
	qomDocState state;
	Document()->GetMainWindowState(state);
	qomTransitionState transitions;
	ASSERT_EQ(state.GetTransitionState(&transitions), 0);
	EXPECT_EQ(transitions.GetPopupSelection(1), 1);
	EXPECT_FALSE(View("trans_pop_1")->ExistsID(kRukCommand));
}

// Go queues one take of the shots panel's layer, whatever the window's
// glasses do with the command after.
TEST_F(qomWindowTransitionsTest, GoMakesExactlyOneSwitch)
{
	int32_t shot = 0;
	int32_t asset = 0;
	ASSERT_EQ(qoShotFactory::NewShot(Document()->AssetManager(), Document()->LiveModel(), &shot, &asset,
				  kLayerNormal, false, false),
		0);
	Open();
	qomCueFirstShot(*fGlass);
	Pump();
	Command("cmd_switch_go");
	// Both waiting loops share this one deadline, so the test gives up after about ten seconds in
	// total instead of hanging.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	for (;;) {
		{
			// The inner scope releases the lock before Pump runs. The take watcher needs the same
			// lock to count, so holding it while waiting would keep the count from rising.
			std::lock_guard<std::mutex> hold(fTakeLock);
			if (fTakes > 0 || std::chrono::steady_clock::now() > deadline)
				break;
		}
		Pump();
		std::this_thread::yield();
	}
	// A job queued behind the take runs after it: then every take queued
	// has run.
	std::atomic<bool> drained{false};
	// The lambda has no captures, so the flag travels as the job's argument. It is atomic because
	// this thread polls it while the worker stores to it.
	fSession->WorkerThread()->Post([](void* flag, const void*) { static_cast<std::atomic<bool>*>(flag)->store(true); },
		&drained, nullptr, false);
	while (!drained.load() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_TRUE(drained.load());
	std::lock_guard<std::mutex> hold(fTakeLock);
	EXPECT_EQ(fTakes, 1);
}

}  // namespace
