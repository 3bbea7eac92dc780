/*
 * Runs a window manager inside a small application and checks it from the outside. Each test hands
 * its body to Scenario, opens windows from named descriptions with Open, then compares return
 * codes and two logs: fLog, where glasses and the application note what reaches them, and the fake
 * manager's own fLog, which lists platform calls. Closing and sash requests finish only when the
 * message loop turns, so such tests pump it with DrainUntil before looking. Logs are cleared right
 * before the step under test, because the expected lists are compared whole.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "eAppTestKit.h"
#include "eSash.h"
#include "eWindowManager.h"
#include "zObserverHandler.h"

namespace {

using Strings = std::vector<std::string>;

// A glass that gives its window a class and unique ID and keeps what
// information it is handed back.
class InfoGlass : public eGlass {
public:
	InfoGlass(ePurse& purse, int32_t windowClass, const char* uniqueID)
		: eGlass(purse), fClass(windowClass), fUniqueID(uniqueID)
	{
	}
	void InstallHandlers() override {}
	void GetWindowInformation(zRecord& info) override
	{
		// Class and unique ID together are the key under which the manager files a closed window's
		// information, so two glasses of class 7 share an entry only if their IDs match too.
		info.SetInt32(kRukWindowClass, fClass);
		info.SetCString(kRukWindowInfoUniqueId, fUniqueID.c_str());
	}
	// Only the frame is kept. A record without one leaves the default rectangle, which a test can
	// tell from a stored frame by its left edge.
	void SetWindowInformation(const zRecord& info) override { fGiven = info.AsRect(kRukFrame, zRect()); }

	zRect fGiven;

private:
	int32_t fClass;
	std::string fUniqueID;
};

}  // namespace

TEST_F(eAppFixture, IdsAreNotReusedAndCommandsRouteUpToTheApplicationOnce)
{
	Scenario([&] {
		eLogGlass* parentGlass = nullptr;
		eLogGlass* childGlass = nullptr;
		eWindow* parent = Open("plain", 0, &parentGlass, "P");
		ASSERT_EQ(parent->WindowID(), 1);
		eWindow* child = Open("child", 1, &childGlass, "C");
		ASSERT_EQ(child->WindowID(), 2);
		// Closing the child gives up ID 2 for good: the same description opened again gets 3, so
		// from here the open windows are 1 and 3.
		EXPECT_EQ(Manager().CloseWindow(child), 0);
		EXPECT_EQ(Open("child", 1, &childGlass, "C")->WindowID(), 3);

		fLog.clear();
		// Nobody takes cmd_none, so it climbs from the child to its parent and on to the
		// application. Each may log it once only, and the answer is false.
		EXPECT_FALSE(Manager().Cmd_Execute(3, "cmd_none"));
		EXPECT_EQ(fLog, Strings({"C command cmd_none", "P command cmd_none", "app cmd_none"}));

		fLog.clear();
		// Once the parent takes the command the climb stops there: the application logs nothing
		// and the answer turns true.
		parentGlass->fTakes = "cmd_p";
		EXPECT_TRUE(Manager().Cmd_Execute(3, "cmd_p"));
		EXPECT_EQ(fLog, Strings({"C command cmd_p", "P command cmd_p"}));

		int32_t count = 0;
		int32_t index = -1;
		eWindow* found = nullptr;
		EXPECT_EQ(Manager().Hiero_WindowCount(count), 0);
		EXPECT_EQ(count, 2);
		// An index is a position among the open windows, not an ID: index 1 is the second of two,
		// whose ID is 3.
		EXPECT_EQ(Manager().Hiero_WindowByIndex(&found, 1), 0);
		EXPECT_EQ(found->WindowID(), 3);
		EXPECT_EQ(Manager().Hiero_IndexForWindow(*found, index), 0);
		EXPECT_EQ(index, 1);
		// Index 2 is one past the end. The out pointer must be nulled as well, or the caller would
		// go on with the window found before.
		EXPECT_EQ(Manager().Hiero_WindowByIndex(&found, 2), -1);
		EXPECT_EQ(found, nullptr);

		fLog.clear();
		// An empty or null command counts as done and reaches nobody. A command for the unknown
		// window 99 has no glass to ask but still goes to the application, hence the single entry.
		EXPECT_TRUE(Manager().Cmd_Execute(3, ""));
		EXPECT_TRUE(Manager().Cmd_Execute(3, nullptr));
		EXPECT_FALSE(Manager().Cmd_Execute(99, "cmd_x"));
		EXPECT_EQ(fLog, Strings({"app cmd_x"}));
	});
}

TEST_F(eAppFixture, MenuBarAndKeymapChoice)
{
	// The rows come in contrasting groups. A dialog under the doc borrows its 2 menus but keeps
	// its own cmd_quit keymap, while a child borrows both. The foremost window takes both from its
	// parent only when that parent was made foremost, and otherwise shows 1 menu and cmd_quit.
	const struct {
		const char* window;
		bool withParent;
		bool parentForemost;
		int32_t menus;        // menus of the menu bar chosen
		const char* command;  // the keymap's first command; null: none
	} kCases[] = {
		{"doc", false, false, 2, "cmd_other"},
		{"dialog", false, false, 0, "cmd_quit"},
		{"dialog", true, false, 2, "cmd_quit"},
		{"child", true, false, 2, "cmd_other"},
		{"child", false, false, 0, "cmd_quit"},
		{"foremost", false, false, 1, "cmd_quit"},
		{"foremost", true, false, 1, "cmd_quit"},
		{"foremost", true, true, 2, "cmd_other"},
		{"nothing", false, false, 0, "cmd_quit"},
	};
	Scenario([&] {
		int index = 0;
		for (const auto& c : kCases) {
			// Names the row in a failure message, since the expectations below are the same for
			// each case.
			SCOPED_TRACE(index++);
			eWindow* parent = Open("doc");
			ASSERT_NE(parent, nullptr);
			if (c.parentForemost)
				parent->MakeWindowForemost();
			// A parent ID of 0 opens the window without a parent, although the doc is still open
			// beside it.
			eWindow* window = Open(c.window, c.withParent ? parent->WindowID() : 0);
			ASSERT_NE(window, nullptr);
			zRecord menuBar;
			ASSERT_EQ(Manager().Menu_CopyForWindowID(window->WindowID(), menuBar), 0);
			EXPECT_EQ(menuBar.ChildCount(), c.menus);
			zRecord keymap;
			ASSERT_EQ(Manager().Keymap_GetForWindowID(window->WindowID(), keymap), 0);
			ASSERT_GT(keymap.ChildCount(), 0);
			EXPECT_STREQ(keymap.Child(0)->AsCString(kRukCommand, ""), c.command);
			// Both windows go before the next row, so that no leftover window can affect its
			// choice.
			Manager().CloseWindow(window);
			Manager().CloseWindow(parent);
		}
	});
}

TEST_F(eAppFixture, WindowsFromDescriptions)
{
	Scenario([&] {
		eWindow* doc = Open("doc");
		ASSERT_NE(doc, nullptr);
		EXPECT_EQ(doc->Frame(), zRect(10, 20, 309, 219));
		zString title;
		doc->WindowTitle(&title);
		EXPECT_STREQ(title.String(), "Quarterly");
		EXPECT_EQ(doc->Style(), 0x103);
		EXPECT_EQ(Open("plain")->Frame(), zRect(0, 0, 100, 100));

		// A dialog over a parent is centred on the parent's screen.
		eWindow* dialog = Open("dialog", doc->WindowID());
		// The left and top of the min-max rectangle hold the least width and height. On a screen
		// of 1920 by 1080, a least size of 400 by 300 would be moved to 760, 390.
		const zRect least = dialog->Sash()->GetMinMax();
		// Reads the last entry of the fake's log, so the move has to be the final platform call
		// made while opening the dialog.
		EXPECT_EQ(static_cast<eWindowManager_fake&>(Manager()).fLog.back(),
			"w" + std::to_string(dialog->WindowID()) + " move " + std::to_string((1920 - least.left) / 2) + " " + std::to_string((1080 - least.top) / 2));

		// Two windows naming one thread share its handler.
		eWindow* first = Open("worker");
		eWindow* second = Open("worker");
		ASSERT_NE(first->Sash()->Owner(), nullptr);
		EXPECT_EQ(first->Sash()->Owner(), second->Sash()->Owner());
		EXPECT_STREQ(first->Sash()->Owner()->Name(), "worker");
		EXPECT_NE(first->Sash()->Owner(), Manager().MainEventLoop_ObserverHandler());
		// Left open: the application closes them before their handler goes.
	});
}

TEST_F(eAppFixture, AFailedWindowDeletesTheSashItWasGiven)
{
	Scenario([&] {
		const int32_t entry = Manager().SashData()->AddSash();
		// NewWindow takes the sash over even when it fails. The test therefore does not delete it,
		// and builds a second one over the same entry for the next attempt.
		eSash* sash = eSash::Factory(fApp.Purse(), Manager().SashData(), entry, zRecord());
		EXPECT_EQ(fApp.NewWindow(zString("absent"), zString("box"), sash, 0, false, nullptr), nullptr);
		sash = eSash::Factory(fApp.Purse(), Manager().SashData(), entry, zRecord());
		EXPECT_EQ(fApp.NewWindow(zString("plain"), zString("absent"), sash, 0, false, nullptr), nullptr);
		// Here there is no sash to hand over, and the failure must still be a plain null. After
		// the three attempts no half-made window may remain in the count.
		EXPECT_EQ(fApp.NewWindow(zString("lost"), zString("box"), nullptr, 0, false, nullptr), nullptr);
		EXPECT_EQ(Manager().WindowCount(), 0);
	});
}

TEST_F(eAppFixture, WindowInformationIsKeptPerClassAndUniqueID)
{
	Scenario([&] {
		// Opens a window whose left edge serves as its mark: the stored frame later tells which of
		// the closed windows it came from.
		auto open_with = [&](int32_t left, const char* uniqueID) {
			eWindow* window = Open("plain");
			window->EmbedGlass(new InfoGlass(fApp.Purse(), 7, uniqueID));
			window->ResizeWindow(zRect(left, 0, left + 99, 99));
			return window;
		};
		// Three closes under two unique IDs leave two entries. The third close replaces what the
		// first stored for "a", so the left edge found there is 3, not 1.
		Manager().CloseWindow(open_with(1, "a"));
		Manager().CloseWindow(open_with(2, "b"));
		Manager().CloseWindow(open_with(3, "a"));
		const eWindowInfoStore& store = Manager().WindowClassInfo();
		ASSERT_EQ(store.Count(), 2);
		EXPECT_EQ(store.Find(7, "a")->AsRect(kRukFrame, zRect()).left, 3);
		EXPECT_STREQ(store.Find(7, "a")->AsCString(kVarXMLTag, ""), "window");

		eWindow* again = Open("plain");
		auto* glass = new InfoGlass(fApp.Purse(), 7, "b");
		again->EmbedGlass(glass);
		// This window was not resized by the test, so a left edge of 2 can only come from what the
		// closed window "b" left in the store.
		Manager().SetWindowInfoForClass(again, 7);
		EXPECT_EQ(glass->fGiven.left, 2);

		zRecord wanted;
		// The wanted record names just the unique ID, without a class, and that is enough to find
		// the open window.
		wanted.SetCString(kRukWindowInfoUniqueId, "b");
		EXPECT_EQ(Manager().FindWindowByMatchingInformation(wanted), again->WindowID());
		zRecord classes;
		Manager().GetWindowClassInfo(classes, {7});
		EXPECT_EQ(classes.ChildCount(), 2);
		// The same record is passed again on purpose: a count of 0 shows that the old two children
		// are cleared before the answer is filled in.
		Manager().GetWindowClassInfo(classes, {8});
		EXPECT_EQ(classes.ChildCount(), 0);
		Manager().CloseWindow(again);
	});
}

TEST_F(eAppFixture, AQuitRefusedBySecondWindowCancelsTheFirstAndSkipsTheThird)
{
	Scenario([&] {
		// The loop below opens 3, then 2, then 1, so window 1 is the newest and the labels follow
		// the order of asking.
		eLogGlass* glasses[3] = {};
		eWindow* windows[3] = {};
		// Asked newest first: the window opened last is asked first.
		for (int i = 2; i >= 0; i--)
			windows[i] = Open("plain", 0, &glasses[i], std::to_string(i + 1).c_str());
		glasses[1]->fAgrees = false;
		fLog.clear();
		// The second request arrives while the first is still being worked on. It must join that
		// session instead of starting another, so the count stays 1 and no window is asked twice.
		fApp.Quit_Request();
		fApp.Quit_Request();
		EXPECT_EQ(Manager().SessionCount(), 1);
		ASSERT_TRUE(DrainUntil([&] { return Manager().SessionCount() == 0; }));
		EXPECT_EQ(Taken("1 close?").size(), 1u);
		EXPECT_EQ(Taken("2 close?").size(), 1u);
		EXPECT_TRUE(Taken("3 close?").empty());
		// Window 1 had agreed before window 2 refused. Agreement alone closes nothing: windows go
		// only after the last one asked has agreed, so all three are still there.
		EXPECT_EQ(windows[0]->State(), eWindow::kRunning);
		EXPECT_EQ(Manager().WindowCount(), 3);
		EXPECT_EQ(Count("eaQr"), 0);

		// The refusal ended the quit: a new request asks again.
		glasses[1]->fAgrees = true;
		fLog.clear();
		fApp.Quit_Request();
		EXPECT_EQ(Manager().SessionCount(), 1);
		ASSERT_TRUE(DrainUntil([&] { return Count("eaQr") == 1; }));
		EXPECT_EQ(Taken("wClo").size(), 3u);
		EXPECT_EQ(Manager().WindowCount(), 0);
	});
}

TEST_F(eAppFixture, ATreeIsAskedDepthFirstInReverseAndTheQuitWaitsForABusyWindow)
{
	Scenario([&] {
		eLogGlass* w = nullptr;
		eLogGlass* d = nullptr;
		// Builds W{C1{D}, C2}. D's glass is kept because its lock is what later holds up the quit.
		eWindow* top = Open("plain", 0, &w, "W");
		eWindow* c1 = Open("child", top->WindowID(), nullptr, "C1");
		Open("child", top->WindowID(), nullptr, "C2");
		eWindow* below = Open("child", c1->WindowID(), &d, "D");
		ASSERT_NE(below, nullptr);

		// Another thread holds D's views, so D's Close cannot finish yet.
		std::promise<void> locked;
		std::promise<void> release;
		std::thread holder([&] {
			// The lock has to be taken on another thread and held there, so that the close on this
			// one finds the views in use.
			d->LockRead();
			locked.set_value();
			// The time limit lets the holder go on by itself if the release does not come.
			release.get_future().wait_for(std::chrono::seconds(10));
			d->UnlockRead();
		});
		// Waits until the lock is really held. Otherwise D might close before the holder gets to
		// it, and the test would show nothing.
		ASSERT_EQ(locked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
		fLog.clear();
		fApp.Quit_Request();
		ASSERT_TRUE(DrainUntil([&] { return Manager().SessionCount() == 0; }));
		EXPECT_EQ(Asked(), Strings({"C2 close?", "D close?", "C1 close?", "W close?"}));
		// The session is over once the last window has agreed, but D is still waiting to be
		// closed. Asking and closing are counted separately, and the quit needs both to reach 0.
		EXPECT_GE(Manager().ClosingCount(), 1);
		// A few more turns of the loop must not let the quit through while the lock is held.
		for (int i = 0; i < 5; i++)
			Manager().spin_observe(false);
		EXPECT_EQ(Count("eaQr"), 0);

		release.set_value();
		// After the join the read lock is surely released, so the next drain can finish D.
		holder.join();
		ASSERT_TRUE(DrainUntil([&] { return Count("eaQr") == 1; }));
		EXPECT_EQ(Manager().ClosingCount(), 0);
		EXPECT_EQ(Taken("wClo").size(), 4u);
	});
}

TEST_F(eAppFixture, SessionsSkipWindowsClosedMeanwhileAndRefuseUnknownOnes)
{
	Scenario([&] {
		eLogGlass* deferring = nullptr;
		eWindow* a = Open("plain", 0, nullptr, "A");
		eWindow* b = Open("plain", 0, &deferring, "B");
		// A deferring glass logs the question but does not answer it, which keeps the session open
		// until the test answers in its place.
		deferring->fDefers = true;
		EXPECT_EQ(Manager().WinClose_StartSession(99, false), -1);
		EXPECT_EQ(Manager().SessionCount(), 0);

		fLog.clear();
		Manager().WinClose_StartSession(0, false);  // asks B; A waits its turn
		EXPECT_EQ(fLog, Strings({"B close?"}));
		// A is still in the session's list when it goes. The answer for B makes the session move
		// on, find A gone and end without asking it.
		Manager().CloseWindow(a);
		Manager().WinClose_WindowReponse(b->WindowID(), true);
		EXPECT_EQ(Manager().SessionCount(), 0);
		EXPECT_EQ(Count("A close?"), 0);
		EXPECT_EQ(Manager().WindowCount(), 0);

		// A window closed while others are left: no NoWindowsLeft.
		eWindow* c = Open("plain", 0, nullptr, "C");
		Open("plain", 0, nullptr, "D");
		fLog.clear();
		Manager().AttemptCloseWindow(c->WindowID());
		ASSERT_TRUE(DrainUntil([&] { return !Taken("wClo").empty(); }));
		EXPECT_EQ(Count("NoWindowsLeft"), 0);
	});
}

namespace {

// Writes every window request but "closed" into the sash record in one
// notification, as a sash does over time.
void write_requests(eSashData& sashData, int32_t sashID)
{
	// The record is reached only between LockWrite and UnlockWrite, so no other thread sees it
	// half filled.
	zTable& table = sashData.Table();
	table.LockWrite();
	zRecord* r = table.GetRecord(sashID);
	r->SuspendNotifications();
	r->SetBool(kRukCanClose, true, kNotifyAlways);
	r->SetBool(kRukTriggerClose, true, kNotifyAlways);
	r->SetCString(kSashTitle, "T", kNotifyAlways);
	r->SetRect(kRukMinMax, zRect(1, 2, 3, 4), kNotifyAlways);
	r->SetRect(kRukResizeBy, zRect(0, 0, 9, 9), kNotifyAlways);
	r->SetInt32(kRukTimeMilliseconds, 30, kNotifyAlways);
	r->SetInt32(kSashOneShot, 50, kNotifyAlways);
	r->SetCString(kRukCommand, "cmd_go", kNotifyAlways);
	// The file name and is_window are no requests of their own: they belong to the snapshot below,
	// whose log entry ends in "shot.png window".
	r->SetCString("filename", "shot.png", kNotifyAlways);
	r->SetBool("is_window", true, kNotifyAlways);
	r->SetRect(kRukSnapshot, zRect(0, 0, 9, 9), kNotifyAlways);
	r->SetBool(kRukNoResize, true, kNotifyAlways);
	r->ResumeNotifications();
	table.UnlockWrite();
}

}  // namespace

TEST_F(eAppFixture, TheObserverCarriesOutSashRequestsInOrder)
{
	Scenario([&] {
		eLogGlass* glass = nullptr;
		eWindow* window = Open("plain", 0, &glass, "G");
		// The close question stays unanswered, so the window survives to receive the requests that
		// come with it.
		glass->fDefers = true;
		auto& fake = static_cast<eWindowManager_fake&>(Manager());
		// A condition that is never true makes this pump until it gives up. That clears out
		// messages left from opening the window before the logs are emptied.
		DrainUntil([] { return false; });
		fake.fLog.clear();
		fLog.clear();

		write_requests(*Manager().SashData(), window->Sash()->SashID());
		DrainUntil([&] { return Count("G command cmd_go") == 1; });
		EXPECT_EQ(fake.fLog, Strings({"w1 title T", "w1 min max 1 2 3 4", "w1 resize by 0 0 9 9", "ticker 1 30",
								 "one-shot 1 50", "w1 snapshot 0 0 9 9 shot.png window", "w1 no resize"}));
		// Two close fields were written, yet the glass may be asked only once.
		EXPECT_EQ(Asked(), Strings({"G close?"}));
		EXPECT_LT(std::find(fLog.begin(), fLog.end(), "G close?"), std::find(fLog.begin(), fLog.end(), "G command cmd_go"));

		// A record whose sash has no window is ignored whole.
		fake.fLog.clear();
		fLog.clear();
		// AddSash makes an entry that no window has taken.
		write_requests(*Manager().SashData(), Manager().SashData()->AddSash());
		DrainUntil([] { return false; });
		EXPECT_TRUE(fake.fLog.empty());
		EXPECT_TRUE(fLog.empty());

		// This is the request write_requests leaves out. The glass still defers, so the window
		// must go without waiting for its answer.
		Manager().SashData()->Close(window->Sash()->SashID());
		ASSERT_TRUE(DrainUntil([&] { return Manager().WindowCount() == 0; }));
	});
}
