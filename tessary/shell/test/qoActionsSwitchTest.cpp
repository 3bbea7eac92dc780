/*
 * Runs the switching actions of a document session and checks what goes on air. Shots are put into
 * preview slots, Switch gathers the filled slots into one take, and a watcher records that take
 * for the test to compare. Synchronous switches are done when the call returns; asynchronous ones
 * run on the worker thread, so those tests hold the worker with BlockWorker, post, open the gate
 * and Drain before they look. The other tests cover what surrounds a switch: placement, retakes,
 * the switch menu, criteria lookup and duplicated shots.
 */
#include "qoSessionFixture.h"

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "eMenuRecord.h"
#include "eWindow.h"
#include "ePurse.h"
#include "eResources.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qomDocState.h"
#include "qoDocument.h"
#include "qoPreviewModel.h"
#include "qoShotFactory.h"
#include "qoTickerSet.h"
#include "qoWorkerThread.h"
#include "roMediaBuffer.h"
#include "roTheater.h"
#include "xRef.h"
#include "zQuonStrings.h"
#include "zTable.h"
#include "zTestPaths.h"

namespace {

using namespace std::chrono_literals;

constexpr zVarID kVarValue = 'valu';
// Indexed by kind minus one, as are the arrays of SeenTake after a Switch: 'norm' is kind 2 and
// sits at index 1.
constexpr uint32_t kCodes[5] = { 'over', 'norm', 'undr', 'audi', 'text' };  // kinds 1 to 5

// One take as the actions gave it, copied on the switching thread.
struct SeenTake {
	int64_t duration = 0;
	int32_t kinds[5] = {};
	// Record ids of the shots, 0 where the take's entry has no shot.
	int32_t shots[5] = {};
	int32_t transitions[5] = {};
	bool invisible[5] = {};
	int32_t programTransition = 0;
	bool hasData = false;
	std::string dataUniqueID;
};

// Builds a session around a fresh document for each test and records the takes its actions make.
// The helpers create shots and transitions, steer the worker thread and read back the switch
// count.
class qoActionsSwitchTest : public bFolderFixture<qoSessionFixture> {
protected:
	qoActionsSwitchTest() : bFolderFixture("switch") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		// The document is initialised before the session takes ownership of it; from then on it is
		// reached through Document().
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		// The watcher runs on whichever thread performs the switch, so it copies plain values out
		// of the arguments, keeps none of their pointers, and stores the result under the lock.
		Actions()->SetTakeWatcher([this](const qoActions::TakeArgs& args) {
			SeenTake seen;
			seen.duration = args.duration;
			for (int32_t i = 0; i < kTakeEntryCount; i++) {
				seen.kinds[i] = args.table[i].kind;
				seen.shots[i] = args.table[i].shot != nullptr ? args.table[i].shot->GetRecordID() : 0;
				seen.transitions[i] = args.table[i].transition;
				seen.invisible[i] = args.table[i].invisible;
			}
			seen.programTransition = args.programTransition;
			seen.hasData = args.transitionData != nullptr;
			if (seen.hasData)
				seen.dataUniqueID = args.transitionData->AsCString(kKeyUniqueID, "");
			std::lock_guard<std::mutex> hold(fSeenLock);
			fSeen.push_back(seen);
		});
	}

	qoActions* Actions() { return fSession->Actions(); }
	qoDocument* Document() { return fSession->Document(); }
	// Returns a copy, so a test can walk the takes without holding the lock.
	std::vector<SeenTake> Seen()
	{
		std::lock_guard<std::mutex> hold(fSeenLock);
		return fSeen;
	}
	int32_t SwitchCount()
	{
		// The worker may be changing the table, so the read is bracketed by the read lock. A
		// missing record gives -1, which cannot be mistaken for a count of 0.
		zTable* table = Document()->Table();
		table->LockRead();
		const zRecord* record = table->GetRecord(Document()->RecordId(qoDocument::kSwitchCount));
		const int32_t count = record != nullptr ? record->AsInt32(kVarValue, 0) : -1;
		table->UnlockRead();
		return count;
	}
	// A new shot asset of the layer kind; its shot event id in shotID.
	int32_t NewShot(int32_t kind, int32_t* shotID = nullptr)
	{
		int32_t shot = 0;
		int32_t asset = 0;
		EXPECT_EQ(qoShotFactory::NewShot(Document()->AssetManager(), Document()->LiveModel(), &shot, &asset, kind,
			false, false), 0);
		if (shotID != nullptr)
			*shotID = shot;
		return asset;
	}
	// A transition asset of the media type with the unique id.
	int32_t NewTransition(int32_t mediaType, const char* uniqueID)
	{
		zRecord description = Description("transition", "none");
		description.SetInt32(kKeyMediaType, mediaType);
		// The unique id is what SetCurrentTransition and the transition data use to name this
		// asset.
		description.SetCString(kKeyUniqueID, uniqueID);
		int32_t id = 0;
		EXPECT_EQ(Document()->AssetManager()->AddAsset(description, &id, nullptr, true), 0);
		return id;
	}
	// Holds the worker in a job until the returned promise is set. Returns
	// once the worker is inside that job, so nothing posted later, even to
	// the front of the queue, can run before the gate opens.
	std::shared_ptr<std::promise<void>> BlockWorker()
	{
		auto gate = std::make_shared<std::promise<void>>();
		// A promise can be set only once, so each call starts with new ones; the tests close the
		// gate once per case.
		fGate.open = gate->get_future().share();
		fGate.entered = std::promise<void>();
		std::future<void> entered = fGate.entered.get_future();
		fSession->WorkerThread()->Post(
			[](void* object, const void*) {
				auto* held = static_cast<Gate*>(object);
				// Signals first and waits afterwards; the other way round, BlockWorker would never
				// learn that the worker has arrived.
				held->entered.set_value();
				held->open.wait();
			},
			&fGate, nullptr, false);
		EXPECT_EQ(entered.wait_for(10s), std::future_status::ready) << "the worker never took the gate";
		return gate;
	}
	// Every job posted so far has run.
	bool Drain()
	{
		// The job that sets the promise is posted last, behind the switches that go to the front
		// of the queue, so its running means the earlier jobs are done. Ten seconds without it
		// count as failure.
		std::promise<void> done;
		fSession->WorkerThread()->Post(
			[](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); }, &done, nullptr,
			false);
		return done.get_future().wait_for(10s) == std::future_status::ready;
	}
	// The session reads the resource files from the folder.
	void UseResources(const std::string& folder)
	{
		// The purse holds a pointer to the resources and the session is handed a pointer to the
		// purse, so both are members rather than locals.
		fResources.SetBasePaths(zString(folder.c_str()), zString(""));
		fPurse.resources = &fResources;
		fSession->AttachApplication(&fPurse, nullptr, nullptr, nullptr);
	}

	std::mutex fSeenLock;
	std::vector<SeenTake> fSeen;  // guarded by fSeenLock
	// The two signals of BlockWorker: the worker sets entered, the test sets the promise behind
	// open.
	struct Gate {
		std::promise<void> entered;
		std::shared_future<void> open;
	};
	Gate fGate;
	eResources fResources;
	ePurse fPurse;
};

// Which slots hold a shot, what is asked and what every take line gets.
struct SwitchCase {
	const char* name;
	bool filled[5];  // by kind 1 to 5
	uint32_t code;
	bool applyToAll;
	// For 0 the test asks for id 7777, which no asset has. The id must still reach the take.
	int32_t transitionType;  // 0: an id without an asset
	bool withData;           // the transition data names the preset
	int32_t lineTransition[5];  // 1: the transition asset, 0: none
	bool programTransition;
};

// The transition goes to the line of the code asked for, or to all filled lines when applied to
// all; the remaining filled slots are taken without one. With over, norm and undr filled and
// 'norm' asked, the lines get 0, 1, 0. An effect transition goes to the program as a whole
// instead, and then no line carries it.
const SwitchCase kSwitchCases[] = {
	{ "all slots empty", { false, false, false, false, false }, 'norm', false, 0, false, { 0, 0, 0, 0, 0 }, false },
	{ "normal alone", { true, true, true, false, false }, 'norm', false, 0, false, { 0, 1, 0, 0, 0 }, false },
	{ "an unknown code is normal", { false, true, false, false, true }, 'xxxx', false, 0, false, { 0, 1, 0, 0, 0 },
		false },
	{ "applied to all", { true, true, false, false, true }, 'over', true, kMediaMatteTransition, false,
		{ 1, 1, 0, 0, 1 }, false },
	{ "a preset without its data", { true, true, false, false, false }, 'norm', true, kMediaEffectTransition, false,
		{ 0, 0, 0, 0, 0 }, true },
	{ "a preset with its data", { false, true, false, false, false }, 'norm', false, kMediaEffectTransition, true,
		{ 0, 0, 0, 0, 0 }, true },
};

TEST_F(qoActionsSwitchTest, ASwitchTakesEveryFilledSlotInOneTake)
{
	int32_t shotIDs[5] = {};
	int32_t assets[5] = {};
	for (int32_t kind = 1; kind <= 5; kind++)
		assets[kind - 1] = NewShot(kind, &shotIDs[kind - 1]);
	for (const SwitchCase& c : kSwitchCases) {
		SCOPED_TRACE(c.name);
		for (int32_t i = 0; i < 5; i++) {
			// An empty accessor clears the slot, so nothing from the previous case is taken along.
			bShotAccessor none;
			Document()->PreviewModel()->SetSlotShot(&none, i + 1);
			if (c.filled[i])
				Actions()->PreviewAsset(assets[i], kCodes[i]);
		}
		// Each case names its own transition, so the data can be matched to the right asset.
		const std::string uniqueID = std::string("transition_") + c.name;
		const int32_t transition = c.transitionType == 0 ? 7777 : NewTransition(c.transitionType, uniqueID.c_str());
		Document()->TransitionData().MakeEmpty();
		if (c.withData) {
			// The data sits two levels down, a group holding the transition record, and the take
			// must hand over the inner one: the watcher reads the unique id straight from it.
			auto* wrapper = new zRecord("group");
			auto* data = new zRecord("transition");
			data->SetCString(kKeyUniqueID, uniqueID.c_str());
			wrapper->AddChild(data);
			Document()->TransitionData().AddChild(wrapper);
		}
		fSeen.clear();
		const int32_t before = SwitchCount();

		// In synchronous mode the take has happened when the call returns, so the checks need no
		// waiting.
		Actions()->Switch(c.code, c.applyToAll, transition, qoActions::kModeSync, 2000);

		// All filled slots share a single take; one take per slot would show up here as a larger
		// count.
		ASSERT_EQ(Seen().size(), 1u);
		const SeenTake take = Seen()[0];
		EXPECT_EQ(SwitchCount(), before + 1);
		EXPECT_EQ(take.duration, 2000);
		for (int32_t i = 0; i < 5; i++) {
			SCOPED_TRACE(i);
			// An empty slot leaves kind, shot and transition at 0 in its own place, and the later
			// lines do not move up.
			EXPECT_EQ(take.kinds[i], c.filled[i] ? i + 1 : 0);
			EXPECT_EQ(take.shots[i], c.filled[i] ? shotIDs[i] : 0);
			EXPECT_EQ(take.transitions[i], c.filled[i] && c.lineTransition[i] != 0 ? transition : 0);
		}
		EXPECT_EQ(take.programTransition, c.programTransition ? transition : 0);
		EXPECT_EQ(take.hasData, c.withData);
		EXPECT_EQ(take.dataUniqueID, c.withData ? uniqueID : "");
	}
}

// Without a transition asset the document's current transition and
// duration are taken; the slot's hidden mark goes with its line.
TEST_F(qoActionsSwitchTest, DefaultsComeFromTheDocument)
{
	const int32_t asset = NewShot(kLayerNormal);
	const int32_t transition = NewTransition(kMediaMatteTransition, "the_wipe");
	Document()->SetCurrentTransition("the_wipe");
	Document()->SetTransitionDuration(1500000);
	Actions()->PreviewAsset(asset, 'norm');
	Actions()->SetLayerVisible('norm', false, qoActions::kPlacePreview);
	EXPECT_FALSE(Actions()->IsLayerVisible('norm', qoActions::kPlacePreview));

	// Transition 0 and duration -1 ask for the document's own settings, made above.
	Actions()->Switch('norm', false, 0, qoActions::kModeSync, -1);

	ASSERT_FALSE(Seen().empty());
	const SeenTake take = Seen().back();
	EXPECT_EQ(take.transitions[1], transition);
	EXPECT_EQ(take.duration, 1500000);
	EXPECT_TRUE(take.invisible[1]);
}

// Switches posted while the worker is busy: the same non-zero key waits
// once, a later key runs first, key 0 is never a duplicate.
TEST_F(qoActionsSwitchTest, AsynchronousSwitchesRunFromTheFrontOfTheQueue)
{
	Actions()->PreviewAsset(NewShot(kLayerNormal), 'norm');
	struct OrderCase {
		const char* name;
		std::vector<int32_t> posted;
		std::vector<int32_t> run;
	};
	// The transition id doubles as the key. With 901 and then 902 posted, 902 is put ahead of the
	// waiting 901, so they run as 902, 901. A second 901 finds the first still waiting and is
	// dropped.
	const OrderCase cases[] = {
		{ "same key twice", { 901, 901 }, { 901 } },
		{ "later key first", { 901, 902 }, { 902, 901 } },
		{ "key 0 never dropped", { 0, 0 }, { 0, 0 } },
	};
	for (const OrderCase& c : cases) {
		SCOPED_TRACE(c.name);
		fSeen.clear();
		// The worker must be held until everything is posted; otherwise the first switch could be
		// finished before the second arrives, and neither order nor duplicates would be tested.
		auto gate = BlockWorker();
		for (const int32_t id : c.posted)
			Actions()->Switch('norm', false, id, qoActions::kModeAsync, 1000);
		EXPECT_TRUE(Seen().empty()) << "nothing runs on the caller's thread";
		gate->set_value();
		ASSERT_TRUE(Drain());
		std::vector<int32_t> run;
		for (const SeenTake& take : Seen())
			run.push_back(take.transitions[1]);
		EXPECT_EQ(run, c.run);
	}
}

// A preview slot hidden with auto-live on goes live by itself, once, with
// the default transition and duration; with auto-live off it waits.
TEST_F(qoActionsSwitchTest, HidingAPreviewSlotWithAutoLiveSwitchesOnce)
{
	Actions()->PreviewAsset(NewShot(kLayerNormal), 'norm');
	// One flag drives both settings: the first round asks for a visible slot with auto-live on,
	// the second hides it with auto-live off and must produce no take.
	for (const bool autoLive : { true, false }) {
		SCOPED_TRACE(autoLive);
		Document()->SetAutoLive(autoLive);
		fSeen.clear();
		// With the worker held, the slot's visibility is checked before any switch can run.
		auto gate = BlockWorker();
		Actions()->SetLayerVisible('norm', autoLive, qoActions::kPlacePreview);
		EXPECT_EQ(Actions()->IsLayerVisible('norm', qoActions::kPlacePreview), autoLive);
		gate->set_value();
		ASSERT_TRUE(Drain());
		ASSERT_EQ(Seen().size(), autoLive ? 1u : 0u);
		if (autoLive) {
			EXPECT_EQ(Seen()[0].duration, qoDocument::kDefaultTransitionDuration);
			EXPECT_FALSE(Seen()[0].invisible[1]);
		}
	}
}

// A shot coming on air is rendered once before its take, through copies
// of the live programs while the live ticker runs; a shot already on its
// layer is not. What the staging event holds at each take tells which
// shot was rendered: the incoming shot has three layers, the empty one
// staged by hand none.
TEST_F(qoActionsSwitchTest, AShotComingOnAirIsRenderedOnceBeforeItsTake)
{
	bShotModel* live = Document()->LiveModel();
	xRef<roMediaBuffer> output(new roMediaBuffer);
	qoTickerSet* tickers = fSession->TickerSet();
	ASSERT_EQ(tickers->Create(fGroup.Get(), output.Get(), nullptr, nullptr, live, fClocks->MasterClock(), nullptr, 0,
				  0),
		0);
	// The ticker has to run during both switches, because rendering beside it is the situation
	// under test.
	tickers->Start(5, "video ticker", qoCueThread::kNone);
	int32_t incoming = 0;
	const int32_t asset = NewShot(kLayerNormal, &incoming);
	bShotAccessor shot(incoming, Document()->Theater(), roEventAccessor::kLockPerCall, nullptr);
	// The layers are created here because the last argument is true; three of them make this shot
	// recognisable in the staging event.
	for (int32_t kind : { kLayerText, kLayerOverlay, kLayerNormal }) {
		bLayerAccessor layer;
		ASSERT_EQ(shot.find_layer(&layer, kind, true), 0);
	}
	ASSERT_EQ(shot.LayerCount(), 3);
	int32_t otherID = 0;
	NewShot(kLayerNormal, &otherID);
	bShotAccessor other(otherID, Document()->Theater(), roEventAccessor::kLockPerCall, nullptr);
	ASSERT_EQ(other.LayerCount(), 0);

	// Needs no lock, since both switches below are synchronous and the vector is compared after
	// them.
	std::vector<int32_t> staged;  // the staging event's layers at each take
	Actions()->SetTakeWatcher([&](const qoActions::TakeArgs&) {
		Document()->Theater()->LockRead();
		// Read under the theater's read lock; -1 marks a missing record, so that it differs from
		// an event with no layers.
		const zRecord* record = Document()->Theater()->GetRecord(live->StagingEventId());
		staged.push_back(record != nullptr ? record->ChildCount() : -1);
		Document()->Theater()->UnlockRead();
	});
	Actions()->PreviewAsset(asset, 'norm');
	Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
	ASSERT_EQ(live->ShotOnLayer(kLayerNormal), incoming);
	roEventAccessor slot;
	// Puts the empty shot into the staging event by hand. The next switch finds its shot already
	// on air, so the event must still hold 0 layers at that take; another rendering would bring
	// back 3.
	live->StageShot(0, &other, &slot);
	Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
	tickers->Stop();
	EXPECT_EQ(staged, (std::vector<int32_t>{ 3, 0 }));
}

// Hiding a live layer puts a hidden copy of what is on air there on air.
TEST_F(qoActionsSwitchTest, HidingALiveLayerTakesAHiddenCopy)
{
	int32_t shotID = 0;
	Actions()->PreviewAsset(NewShot(kLayerOverlay, &shotID), 'over');
	Actions()->Switch('over', false, 0, qoActions::kModeSync, 0);
	EXPECT_TRUE(Actions()->IsLayerVisible('over', qoActions::kPlaceLive));
	// Forgets the take that brought the shot on air, so only the one caused by hiding is counted.
	fSeen.clear();

	Actions()->SetLayerVisible('over', false, qoActions::kPlaceLive);

	ASSERT_EQ(Seen().size(), 1u);
	EXPECT_EQ(Seen()[0].kinds[0], kLayerOverlay);
	// The shot on air is replaced by another record, so the original is not the one that gets
	// hidden.
	EXPECT_NE(Seen()[0].shots[0], shotID);
	EXPECT_TRUE(Seen()[0].invisible[0]);
	EXPECT_FALSE(Actions()->IsLayerVisible('over', qoActions::kPlaceLive));
}

TEST_F(qoActionsSwitchTest, ShotsAreFoundLiveInPreviewOrNowhereAndRetaken)
{
	int32_t liveShot = 0;
	const int32_t live = NewShot(kLayerNormal, &liveShot);
	const int32_t previewed = NewShot(kLayerText);
	const int32_t idle = NewShot(kLayerText);
	Actions()->PreviewAsset(live, 'norm');
	Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
	bShotAccessor none;
	// The shot stays in its preview slot after going live, so the slot is emptied to leave the
	// asset on air only.
	Document()->PreviewModel()->SetSlotShot(&none, kLayerNormal);
	Actions()->PreviewAsset(previewed, 'text');
	EXPECT_EQ(Actions()->ShotPlacement(live), qoActions::kPlacementLive);
	EXPECT_EQ(Actions()->ShotPlacement(previewed), qoActions::kPlacementPreview);
	EXPECT_EQ(Actions()->ShotPlacement(idle), 0u);
	EXPECT_EQ(Actions()->ShotPlacement(0), 0u);
	EXPECT_EQ(Actions()->ShotPlacement(99999), 0u);

	fSeen.clear();
	const int32_t before = SwitchCount();
	// Of these three calls only the last one concerns a shot on air, so together they make one
	// take and raise the count by one.
	Actions()->RetakeAsset(idle);  // not on air: nothing
	Actions()->RetakeShot(0);
	Actions()->RetakeAsset(live);
	ASSERT_EQ(Seen().size(), 1u);
	// A retake orders its entries differently from Switch: the normal layer is at index 2 here, at
	// index 1 there.
	EXPECT_EQ(Seen()[0].kinds[2], kLayerNormal) << "a retake puts the normal layer third";
	EXPECT_EQ(Seen()[0].shots[2], liveShot);
	// A retake is a plain cut, with no duration and no transition.
	EXPECT_EQ(Seen()[0].duration, 0);
	EXPECT_EQ(Seen()[0].transitions[2], 0);
	EXPECT_EQ(SwitchCount(), before + 1);
}

TEST_F(qoActionsSwitchTest, RestoringThePreviewFillsEverySelectedLayer)
{
	const int32_t text = NewShot(kLayerText);
	const int32_t under = NewShot(kLayerUnderlay);
	// A selection is an asset id stored under the layer's code, and it can outlive its asset, as
	// the third one here does.
	Document()->SetLayerSelection('text', text);
	Document()->SetLayerSelection('undr', under);
	Document()->SetLayerSelection('over', 424242);  // gone: left out
	const int32_t before = SwitchCount();
	Actions()->RestorePreviewSlots();
	EXPECT_EQ(Actions()->ShotPlacement(text), qoActions::kPlacementPreview);
	EXPECT_EQ(Actions()->ShotPlacement(under), qoActions::kPlacementPreview);
	bShotAccessor slot;
	// A non-zero result means the slot is empty: the lost overlay selection is skipped without
	// stopping the others.
	EXPECT_NE(Document()->PreviewModel()->GetSlotShot(&slot, kLayerOverlay), 0);
	// Restoring raises the switch count once for the whole call, not once for each of the two
	// slots filled.
	EXPECT_EQ(SwitchCount(), before + 1);
}

// The switch menu keeps its first two items and offers the transitions
// the main window's three popups hold.
TEST_F(qoActionsSwitchTest, SwitchMenuListsTheMainWindowsTransitions)
{
	struct MenuCase {
		const char* name;
		int32_t items;         // in the menu before
		bool popups[3];        // which popups hold a transition
		std::vector<std::string> commands;  // of the items after the first two
	};
	// Items after the first two are thrown away and built anew, so five items with three
	// transitions stay five, and with two transitions become four.
	const MenuCase cases[] = {
		{ "two items and no transitions", 2, { false, false, false }, {} },
		{ "all three", 5, { true, true, true }, { "cmd_switch_1", "cmd_switch_2", "cmd_switch_3" } },
		{ "the second missing", 5, { true, false, true }, { "cmd_switch_1", "cmd_switch_3" } },
	};
	for (const MenuCase& c : cases) {
		SCOPED_TRACE(c.name);
		qomDocState state;
		Document()->GetMainWindowState(state);
		qomTransitionState transitions;
		ASSERT_EQ(state.GetTransitionState(&transitions), 0);
		// A popup without a transition has no item selected.
		for (int32_t n = 0; n < 3; n++) {
			zRecord list;
			if (c.popups[n]) {
				auto* item = new zRecord;
				item->SetCString(kKeyMenuTitle, ("Wipe " + std::to_string(n + 1)).c_str());
				list.AddChild(item);
			}
			transitions.SetPopupItems(n, list);
			transitions.SetPopupSelection(n, c.popups[n] ? 0 : -1);
		}

		zRecord menu;
		// Works on the menu record itself, so the same object reads the items after
		// BuildSwitchMenu has changed them.
		eMenuRecord items(menu);
		for (int32_t i = 0; i < c.items; i++)
			items.Item_Add(("item " + std::to_string(i)).c_str(), false, "cmd_other", nullptr, 0x7fffffff);

		Actions()->BuildSwitchMenu(menu);

		ASSERT_EQ(menu.ChildCount(), 2 + int32_t(c.commands.size()));
		EXPECT_STREQ(items.Item_Title(1, ""), "item 1");
		for (size_t i = 0; i < c.commands.size(); i++) {
			EXPECT_EQ(items.Item_Command(int32_t(i) + 2, ""), c.commands[i]);
			// "cmd_switch_" is 11 characters long, so substr(11) leaves the popup's number. It
			// follows the popup and not the place in the menu: with the second missing, the item
			// at index 3 is cmd_switch_3 and reads "Wipe 3".
			EXPECT_EQ(std::string(items.Item_Title(int32_t(i) + 2, "")), "Wipe " + c.commands[i].substr(11));
		}
	}
}

// The names the windows ask the shipped files for are there, and the
// lookups go by exact name, depth first, the root included.
TEST_F(qoActionsSwitchTest, FiltersAndCriteriaAreFoundByName)
{
	UseResources(zTestPath("TESSARY_RESOURCES_DIR"));
	for (const char* name : { "media", "shot_text", "shot_overlay", "shot_normal", "shot_underlay", "shot_audio" }) {
		SCOPED_TRACE(name);
		zRecord filter;
		ASSERT_EQ(Actions()->FilterByName(name, filter), 0);
		EXPECT_STREQ(filter.AsCString(kKeyName, ""), name);
		// More than one child shows that the filter's contents were copied along with its name.
		EXPECT_GT(filter.ChildCount(), 1);
	}
	for (const char* name : { "qose_normal_base_criteria", "border_media_base_criteria",
			 "asset_manager_glass_criteria", "glimova_available_for_pip" }) {
		SCOPED_TRACE(name);
		zRecord criteria;
		ASSERT_EQ(Actions()->CriteriaByName(name, criteria), 0);
		EXPECT_FALSE(criteria.IsEmpty());
	}

	// The temporary stream closes at the end of the statement, so the file is complete before the
	// resources are pointed at its folder.
	std::ofstream(Path("criteria.xml")) << "<criteria name=\"root\"><first/>"
										   "<set name=\"nested\"><inner name=\"deep\"><x medt=\"5\"/></inner></set>"
										   "<set name=\"deep\"><y medt=\"6\"/></set>"
										   "<set name=\"childless\"/><set name=\"Near\"><z/></set></criteria>";
	UseResources(fFolder.string());
	struct LookupCase {
		const char* name;
		int32_t result;
		int32_t mediaType;  // of the criteria found
	};
	// The search enters "nested" before it goes on to the next set, so "deep" gives media type 5
	// and not 6. "near" misses "Near" because case counts, and a criteria without children is
	// reported as not found.
	const LookupCase cases[] = {
		{ "deep", 0, 5 },  // the first of two in depth-first order
		{ "root", 0, 0 },
		{ "childless", -1, 0 },
		{ "near", -1, 0 },
		{ "missing", -1, 0 },
	};
	for (const LookupCase& c : cases) {
		SCOPED_TRACE(c.name);
		zRecord criteria;
		// A leftover value is planted so that the check can show the record is emptied on failure
		// as well as on success.
		criteria.SetInt32('left', 1);
		EXPECT_EQ(Actions()->CriteriaByName(c.name, criteria), c.result);
		EXPECT_EQ(criteria.AsInt32('left', 0), 0) << "the caller's record is emptied";
		EXPECT_EQ(criteria.AsInt32("medt", 0), c.mediaType);
	}
	zRecord filter;
	filter.SetInt32('left', 1);
	EXPECT_EQ(Actions()->FilterByName("media", filter), -1) << "no filters.xml in this folder";
	EXPECT_TRUE(filter.IsEmpty());
}

TEST_F(qoActionsSwitchTest, DefaultCriteriaByContext)
{
	UseResources(zTestPath("TESSARY_RESOURCES_DIR"));
	zRecord set;
	ASSERT_EQ(Actions()->GetDefaultCriteria(qoActions::kContextFilter, &set), 0);
	bCriteriaAccessor criteria(&set);
	ASSERT_NE(criteria.BaseCriteria(), nullptr);
	EXPECT_EQ(criteria.BaseCriteria()->AsInt32(kKeyMediaType, 0), kMediaShot);
	ASSERT_NE(criteria.PresetData(), nullptr);
	EXPECT_GT(criteria.PresetData()->ChildCount(), 1);
	// These two contexts are known but have no default criteria: the call succeeds and adds
	// nothing, while an unknown context returns -1.
	for (const uint32_t context : { qoActions::kContextEditor, qoActions::kContextDocument }) {
		zRecord untouched;
		EXPECT_EQ(Actions()->GetDefaultCriteria(context, &untouched), 0);
		EXPECT_TRUE(untouched.IsEmpty());
	}
	EXPECT_EQ(Actions()->GetDefaultCriteria('what', &set), -1);
}

// A duplicated shot shows titles of its own: editing one shot's title
// leaves the other's, and a saved document keeps both.
TEST_F(qoActionsSwitchTest, ADuplicateGetsItsOwnShotAndTitles)
{
	bAssetManager* assets = Document()->AssetManager();
	int32_t shotID = 0;
	const int32_t original = NewShot(kLayerText, &shotID);
	ASSERT_EQ(assets->SetAssetName(original, "Opening"), 0);
	int32_t title = 0;
	ASSERT_EQ(assets->AddTitleGraphic("Lower third", nullptr, &title), 0);
	{
		// Builds the text layer and its channel and points the channel at the title, so the shot
		// has something a copy must not share.
		bShotAccessor shot(shotID, Document()->Theater(), roEventAccessor::kLockPerCall, nullptr);
		bLayerAccessor layer;
		bChannelAccessor channel;
		ASSERT_EQ(shot.FindTextLayer(&layer, true), 0);
		ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
		ASSERT_EQ(Document()->LiveModel()->SetChannelSource(title, &channel, 6), 0);
	}
	const int32_t before = assets->AssetCount(0);

	Actions()->DuplicateShot(original);
	// Neither call may add an asset; the count further down would show it.
	Actions()->DuplicateShot(0);       // nothing
	Actions()->DuplicateShot(123456);  // nothing

	int32_t copy = 0;
	ASSERT_EQ(Document()->FindShotByName(&copy, "copy_ofOpening", 0), 0);
	zRecord first;
	zRecord second;
	ASSERT_EQ(assets->GetAsset(original, &first), 0);
	ASSERT_EQ(assets->GetAsset(copy, &second), 0);
	EXPECT_NE(second.AsInt32(kKeyShotID, 0), first.AsInt32(kKeyShotID, 0));
	EXPECT_STRNE(second.AsCString(kKeyUniqueID, ""), first.AsCString(kKeyUniqueID, ""));
	// Passes false, so a missing layer or channel gives 0 instead of being created by the lookup.
	auto channel_source = [&](int32_t id) {
		bShotAccessor shot(id, Document()->Theater(), roEventAccessor::kLockPerCall, nullptr);
		bLayerAccessor layer;
		bChannelAccessor channel;
		if (shot.FindTextLayer(&layer, false) != 0 || layer.FindChannelA(&channel, false) != 0)
			return 0;
		return channel.SourceAsset();
	};
	EXPECT_EQ(channel_source(first.AsInt32(kKeyShotID, 0)), title);
	const int32_t ownTitle = channel_source(second.AsInt32(kKeyShotID, 0));
	EXPECT_NE(ownTitle, title);
	int32_t type = 0;
	// Asking for the type also rules out a copy without a title, for which the source would be 0.
	ASSERT_EQ(assets->GetMediaType(ownTitle, &type), 0);
	EXPECT_EQ(type, kMediaTitle);
	// One new shot asset and one new title; the source shot and its title are left in place.
	EXPECT_EQ(assets->AssetCount(0), before + 2) << "the copy and its title";

	const std::string path = Path("duplicate.kbrt");
	ASSERT_EQ(Document()->SaveAs(path.c_str()), 0);
	// A second document reads the file back, so the check rests on what was saved and not on what
	// is still in memory.
	auto reread = NewDocument<qoDocument>();
	ASSERT_EQ(reread->Load(path.c_str(), 0, nullptr), 0);
	int32_t a = 0;
	int32_t b = 0;
	ASSERT_EQ(reread->FindShotByName(&a, "Opening", 0), 0);
	ASSERT_EQ(reread->FindShotByName(&b, "copy_ofOpening", 0), 0);
	EXPECT_NE(a, b);
}

}  // namespace

// The transition editor replaces the document's transition data under the
// table's write lock while switches read it on the worker.
TEST_F(qoActionsSwitchTest, ASwitchReadsTheTransitionDataWhileTheEditorReplacesIt)
{
	Actions()->PreviewAsset(NewShot(kLayerNormal), 'norm');
	const int32_t transition = NewTransition(kMediaEffectTransition, "edited");
	fSeen.clear();
	constexpr int32_t kRounds = 20;
	// Each round posts one switch and replaces the data 20 times while the worker may be reading
	// it. The transition id is the same in each round, so a switch posted while the last one still
	// waited would be dropped as a duplicate. The Drain at the end of the round prevents that, and
	// 20 rounds give 20 takes.
	for (int32_t round = 0; round < kRounds; round++) {
		Actions()->Switch('norm', false, transition, qoActions::kModeAsync, 1000);
		for (int32_t n = 0; n < 20; n++) {
			// The new records are built before the lock is taken, which keeps the time the worker
			// has to wait short.
			auto* wrapper = new zRecord("group");
			auto* data = new zRecord("transition");
			data->SetCString(kKeyUniqueID, "edited");
			data->SetInt32('rnd ', round);
			wrapper->AddChild(data);
			Document()->Table()->LockWrite();
			// Emptying and refilling belong under one lock: a switch between them would find no
			// data, and one reading without the lock could have the records removed under it.
			Document()->TransitionData().MakeEmpty();
			Document()->TransitionData().AddChild(wrapper);
			Document()->Table()->UnlockWrite();
		}
		ASSERT_TRUE(Drain());
	}
	EXPECT_EQ(Seen().size(), size_t(kRounds));
}
