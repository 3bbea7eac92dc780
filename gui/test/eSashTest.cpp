/*
 * Drives a sash with logging glasses and reads back two things: a log of calls to the glasses and
 * the platform hooks, and the notes from the sash's table. Commands and close requests go from
 * glass to glass in embedding order until one settles them, while a tick reaches every glass. The
 * dialog tests post a window's answer to the sash and watch it become a call on the glass that
 * asked. Taking a log empties it, so tests do that before the step they check in order to drop
 * what the set-up left.
 */
#include <gtest/gtest.h>

#include <thread>

#include "eSashTestKit.h"
#include "zTestSync.h"

using Strings = std::vector<std::string>;

namespace {

// A dialog's answer as its window posts it: the dialog, the question and
// the button.
zRecord* sash_answer(int32_t dialog, int32_t question, int32_t button, bool checked = false)
{
	// dialog must be the number the log shows after start, and question the which of the options
	// that opened it; together they lead the answer back to its asker.
	auto* answer = new zRecord();
	answer->SetInt32(kRukDialogId, dialog);
	answer->SetInt32(kRukDialogWhat, question);
	answer->SetInt32(kRukButton, button);
	// Written only when true, so an unchecked answer lacks the variable altogether.
	if (checked)
		answer->SetBool(kRukChecked, true);
	return answer;
}

}  // namespace

TEST_F(eSashFixture, EmbeddingOrderDecidesWhoIsAsked)
{
	Embed("A");
	eLogGlass* b = Embed("B");
	Embed("C");
	b->fTakes = "cmd_copy";
	TakeLog();

	EXPECT_TRUE(fSash->HandleCommand("cmd_copy"));
	// B takes the command, so C is never asked.
	EXPECT_EQ(TakeLog(), Strings({"A command cmd_copy", "B command cmd_copy"}));

	fSash->Ticker_Tick();
	EXPECT_EQ(TakeLog(), Strings({"A tick", "B tick", "C tick"}));

	b->fAgrees = false;
	fSash->State_CloseRequest();
	// B's refusal settles the matter, so C is not asked here either.
	EXPECT_EQ(TakeLog(), Strings({"A close?", "B close?"}));
	const std::vector<zTestNote> notes = fTableNotes.Take();
	ASSERT_FALSE(notes.empty());
	// The default is the opposite of what is expected, so a last note without the variable fails
	// the test.
	EXPECT_FALSE(notes.back().NewValues()->AsBool(kRukCanClose, true));
}

TEST_F(eSashFixture, CloseWaitsForADeferredAnswer)
{
	eLogGlass* a = Embed("A");
	Embed("B");
	a->fDefers = true;
	TakeLog();
	fSash->State_CloseRequest();
	EXPECT_EQ(TakeLog(), Strings({"A close?"}));
	// While A's answer is open nothing is written, so the window is told neither yes nor no.
	EXPECT_TRUE(fTableNotes.Take().empty());
	// The answer resumes the walk at the next glass. B agrees at once, and the result is written
	// after that.
	a->State_CloseResponse(true);
	EXPECT_EQ(TakeLog(), Strings({"B close?"}));
	const std::vector<zTestNote> notes = fTableNotes.Take();
	ASSERT_FALSE(notes.empty());
	EXPECT_TRUE(notes.back().NewValues()->AsBool(kRukCanClose, false));
	// A late answer with nobody asked changes nothing.
	a->State_CloseResponse(false);
	EXPECT_TRUE(fTableNotes.Take().empty());
}

TEST_F(eSashFixture, CommandsNobodyTakes)
{
	Embed("A");
	TakeLog();
	EXPECT_FALSE(fSash->HandleCommand("cmd_other"));
	// No glass takes this command, so the sash handles it itself and triggers the close.
	EXPECT_TRUE(fSash->HandleCommand("cmd_close"));
	int32_t triggered = 0;
	const std::vector<zTestNote> notes = fTableNotes.Take();
	for (const zTestNote& note : notes)
		triggered += note.NewValues()->AsBool(kRukTriggerClose, false) ? 1 : 0;
	EXPECT_EQ(triggered, 1);

	// With the file panel open the command still counts as handled, but it reaches no glass and
	// triggers no close.
	fSash->FilePanel()->OpenFile(zRecord(), nullptr, nullptr, nullptr);
	TakeLog();
	EXPECT_TRUE(fSash->HandleCommand("cmd_close"));
	EXPECT_TRUE(TakeLog().empty());
	EXPECT_TRUE(fTableNotes.Take().empty());
}

TEST_F(eSashFixture, ViewCommandReachesTheGlasses)
{
	eLogGlass* a = Embed("A");
	a->fTakes = "cmd_ok";
	TakeLog();
	fSash->LockWrite();
	fSash->ViewFindByName("ok")->SetCString(kRukCommand, "cmd_ok", kNotifyAlways);
	fSash->UnlockWrite();
	Pump();
	// One change arrives twice: first as a plain message, then as a command offered to the
	// glasses.
	EXPECT_EQ(TakeLog(), Strings({"A default", "A command cmd_ok"}));
}

TEST_F(eSashFixture, ListenViewByPathAndByName)
{
	zRecord description;
	auto* byPath = new zRecord("listen_view");
	byPath->SetCString("xpath", "name");
	byPath->SetCString("variable", "text");
	auto* byName = new zRecord("listen_view");
	byName->SetCString(kRukName, "ok");
	// Names a view that does not exist; it has to be passed over without spoiling the other two.
	auto* missing = new zRecord("listen_view");
	missing->SetCString(kRukName, "nobody");
	description.AddChild(byPath);
	description.AddChild(byName);
	description.AddChild(missing);
	fSash->ListenToHierarchy(description);
	Embed("A");
	TakeLog();

	fSash->LockWrite();
	fSash->ViewFindByName("name")->SetCString(kRukText, "t");
	fSash->ViewFindByName("name")->SetBool(kRukValue, true);
	fSash->ViewFindByName("ok")->SetBool(kRukValue, true);
	fSash->UnlockWrite();
	Pump();
	// Three writes give two messages. byPath names the variable text, so the value set on that
	// view is not passed on, while byName names no variable and lets the value through.
	EXPECT_EQ(TakeLog(), Strings({"A default", "A default"}));
}

TEST_F(eSashFixture, SecondAlertStartsAfterTheFirstAnswer)
{
	eLogGlass* a = Embed("A");
	eDialogOptions first;
	first.which = 7;
	eDialogOptions second;
	second.which = 8;
	ASSERT_EQ(a->WindowModalAlert(first), 0);
	ASSERT_EQ(a->WindowModalRequest(second), 0);
	// Both calls return 0, but only the first dialog starts; the second waits in the queue.
	EXPECT_EQ(TakeLog(), Strings({"A install", "start 101"}));

	auto* stranger = new zRecord();
	stranger->SetInt32(kRukDialogId, 555);
	PostToSash('DlgW', stranger);
	// No dialog has the number 555, so the glass sees a plain message and the queue does not move.
	EXPECT_EQ(TakeLog(), Strings({"A default"}));

	PostToSash('DlgW', sash_answer(101, 7, 2, true));
	// The order matters: the glass gets its answer first, then the dialog is finished and freed,
	// and only then does the next one start.
	EXPECT_EQ(TakeLog(), Strings({"A default", "A alert 7 2 checked", "finished 101", "free 101", "start 102"}));

	zRecord* text = sash_answer(102, 8, 1);
	text->SetCString(kRukText, "typed");
	PostToSash('DlgW', text);
	EXPECT_EQ(TakeLog(), Strings({"A default", "A request 8 1 typed", "finished 102", "free 102"}));
	EXPECT_FALSE(a->AnyWindowDialogsActive());
}

// A notice shows at once and stands outside the queue: the alert asked
// after it starts at once too, the window's close is not refused for it,
// and its answer reaches the glass as an alert's without starting anything.
TEST_F(eSashFixture, ANoticeBlocksNeitherTheQueueNorTheClose)
{
	eLogGlass* a = Embed("A");
	eDialogOptions notice;
	notice.which = 5;
	eDialogOptions alert;
	alert.which = 7;
	ASSERT_EQ(a->WindowNotice(notice), 0);
	ASSERT_EQ(a->WindowModalAlert(alert), 0);
	EXPECT_EQ(TakeLog(), Strings({"A install", "start 101", "start 102"}));

	PostToSash('DlgW', sash_answer(101, 5, 1, true));
	EXPECT_EQ(TakeLog(), Strings({"A default", "A alert 5 1 checked", "finished 101", "free 101"}));
	EXPECT_TRUE(a->AnyWindowDialogsActive()) << "the alert is still up";

	// Answers the alert so that a notice alone is up for the close below; with an alert showing,
	// the close would be refused with a beep.
	PostToSash('DlgW', sash_answer(102, 7, 1));
	TakeLog();
	ASSERT_EQ(a->WindowNotice(notice), 0);
	TakeLog();
	fSash->State_CloseRequest();
	EXPECT_EQ(TakeLog(), Strings({"A close?"}));
	EXPECT_EQ(eFakePlatformHooks::gBeeps.load(), 0);
}

TEST_F(eSashFixture, CloseWhileAnAlertShowsBeepsAndAsksNoGlass)
{
	eLogGlass* a = Embed("A");
	eDialogOptions options;
	ASSERT_EQ(a->WindowModalAlert(options), 0);
	TakeLog();
	fTableNotes.Take();
	fSash->State_CloseRequest();
	EXPECT_TRUE(TakeLog().empty());
	EXPECT_EQ(eFakePlatformHooks::gBeeps.load(), 1);
	const std::vector<zTestNote> notes = fTableNotes.Take();
	ASSERT_FALSE(notes.empty());
	// The refusal is still written to the table, so the window gets its answer although no glass
	// was asked.
	EXPECT_FALSE(notes.back().NewValues()->AsBool(kRukCanClose, true));
}

// A quit goes on over the window's dialogs: they are let go, the glasses
// are asked, and an answer that comes after finds no one to answer.
TEST_F(eSashFixture, AQuitLetsTheDialogsGoAndAsksTheGlasses)
{
	eLogGlass* a = Embed("A");
	eDialogOptions first;
	first.which = 7;
	eDialogOptions second;
	second.which = 8;
	ASSERT_EQ(a->WindowModalAlert(first), 0);
	ASSERT_EQ(a->WindowModalAlert(second), 0);
	TakeLog();
	fTableNotes.Take();
	fSash->State_CloseRequest(eCloseReason::kQuit);
	// The second dialog never started, yet it is freed along with the first, so nothing stays in
	// the queue.
	EXPECT_EQ(TakeLog(), Strings({"free 101", "free 102", "A close?"}));
	EXPECT_EQ(eFakePlatformHooks::gBeeps.load(), 0);
	EXPECT_FALSE(a->AnyWindowDialogsActive());
	const std::vector<zTestNote> notes = fTableNotes.Take();
	ASSERT_FALSE(notes.empty());
	EXPECT_TRUE(notes.back().NewValues()->AsBool(kRukCanClose, false));

	// 101 has already been freed, so its answer is treated like one from an unknown dialog.
	PostToSash('DlgW', sash_answer(101, 7, 1));
	EXPECT_EQ(TakeLog(), Strings({"A default"}));
}

TEST(eSashNoWindow, DialogNeedsPlatformData)
{
	std::vector<std::string> log;
	eFakePlatformHooks hooks(log);
	ePurse purse;
	eSashData data;
	eSash sash(purse, &data, data.AddSash());
	eFakeOSWindow hidden(false);
	hidden.fSash = &sash;
	sash.AttachToWindow(&hidden);
	eLogGlass* glass = new eLogGlass(purse, "A", log);
	sash.EmbedGlass(glass);
	eDialogOptions options;
	// The fake window was made with false and offers no platform data to open a dialog on, so the
	// request fails at once.
	EXPECT_EQ(glass->WindowModalAlert(options), -1);
	// A removed glass belongs to the caller again, hence the delete below. A second removal finds
	// nothing and gives null.
	EXPECT_EQ(sash.RemoveGlass(glass), glass);
	EXPECT_EQ(sash.RemoveGlass(glass), nullptr);
	delete glass;
}

TEST_F(eSashFixture, FanOutsAndMenus)
{
	Embed("A");
	Embed("B");
	TakeLog();
	fSash->Activate(true);
	EXPECT_TRUE(fSash->IsWindowActive());
	EXPECT_EQ(TakeLog(), Strings({"A active", "B active"}));

	zRecord bar;
	auto* file = new zRecord();
	file->SetCString(kRukName, "file");
	auto* quit = new zRecord();
	quit->SetCString(kRukCommand, "cmd_quit");
	file->AddChild(quit);
	bar.AddChild(file);
	fSash->MenuBar_Set(bar);
	ASSERT_NE(fSash->Menu_FindByCommand("cmd_quit"), nullptr);
	EXPECT_EQ(fSash->Menu_FindByName("file")->ChildCount(), 1);
	// cmd is only the start of a command, and a search by name must match neither commands nor
	// parts of them.
	EXPECT_EQ(fSash->Menu_FindByName("cmd"), nullptr);

	fSash->FilePanel()->OpenFile(zRecord(), nullptr, nullptr, nullptr);
	zRecord item;
	fSash->Menu_RebuildItem(item, "x", "cmd_x");
	// The open file panel blocks the window, so an item rebuilt now comes out dimmed.
	EXPECT_TRUE(item.AsBool(kRukDimmed, false));

	// The caller owns the new message, so it is held in a unique_ptr.
	std::unique_ptr<zRecord> resize(eSash::Msg_Resize(30, 40));
	EXPECT_EQ(resize->AsUInt32(kVarWhat, 0), uint32_t('wSiz'));
	EXPECT_EQ(resize->AsInt32(kRukHeight, 0), 40);
}

TEST_F(eSashFixture, GlassesWalkedFromAHandlerThreadWhileTicking)
{
	Embed("A");
	Embed("B");
	TakeLog();
	constexpr int kCommands = 200;
	zTestCounter delivered;
	std::thread handler([&] {
		for (int i = 0; i < kCommands; i++) {
			// No glass takes this command, so each call walks the whole list while the other
			// thread ticks and embeds.
			fSash->HandleCommand("cmd_none");
			delivered.Add();
		}
	});
	for (int i = 0; i < kCommands; i++) {
		fSash->Ticker_Tick();
		// Adds a glass halfway through, so the list grows while the handler thread may be walking
		// it.
		if (i == kCommands / 2)
			Embed("C");
	}
	delivered.WaitFor(kCommands, "commands from the handler thread");
	handler.join();
	// A and B alone account for 200 ticks and 200 commands each, 800 lines in all. C is embedded
	// after tick 101 and adds at least 99 more, so this is a lower bound.
	EXPECT_GE(TakeLog().size(), size_t(4 * kCommands));
}
