/*
 * Checks the dialogs from their options to their answers. The simple dialog glass sets up its
 * views from the options, turns commands into button numbers in a shared eDialogAnswer, and posts
 * an answer record when it leaves the window. Other tests cover help command parsing, the
 * application icon name, and dialogs that have no window to show in. A fixture builds the views
 * under one sash, and observers collect what the sash and the glass post.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>

#include "eDialog.h"
#include "eDialogGlass.h"
#include "eSashTestKit.h"

namespace {

using Strings = std::vector<std::string>;

TEST(eDialogOptions, HelpCommandsRoundTripAndLongOnesAreRefused)
{
	eDialogOptions options(7, "msg", "");
	EXPECT_EQ(options.secondMessage.Length(), 0);
	EXPECT_STREQ(options.buttons[0].String(), "dialog_ok");
	options.HelpButton_Set("hardware", "dv_camera");
	EXPECT_STREQ(options.helpCommand.String(), "cmd_dialog_help_html:  hardware dv_camera");
	EXPECT_TRUE(eDialogOptions::HelpButton_IsCommand(options.helpCommand.String()));

	// The prefix is 23 characters long. With "a " and 38 times 'b' the command has 63 characters
	// and still parses; with 39 it has 64 and is refused.
	const std::string prefix = "cmd_dialog_help_html:  ";
	const struct {
		std::string command;
		bool parsed;
	} kCases[] = {
		{options.helpCommand.String(), true},
		{prefix + "a " + std::string(63 - prefix.size() - 2, 'b'), true},  // 63 characters
		{prefix + "a " + std::string(64 - prefix.size() - 2, 'b'), false},  // 64 characters
		{prefix + std::string(400, 'x') + " y", false},
		{prefix + "lonely", false},
		{"cmd_other:  a b", false},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.command);
		// Both start filled, so a successful parse has to replace the old text.
		zString first("old");
		zString second("old");
		EXPECT_EQ(eDialogOptions::HelpButton_ParseCommand(c.command.c_str(), first, second), c.parsed);
		if (c.command == options.helpCommand.String()) {
			EXPECT_STREQ(first.String(), "hardware");
			EXPECT_STREQ(second.String(), "dv_camera");
		}
	}
}

TEST(eDialog, IconNameIsCutAtSixtyThreeCharacters)
{
	eDialog::SetApplicationIconName(std::string(200, 'i').c_str());
	EXPECT_EQ(eDialog::ApplicationIconName().Length(), 63);
	eDialog::SetApplicationIconName("app");
	EXPECT_STREQ(eDialog::ApplicationIconName().String(), "app");
	// Null clears the name, which also keeps this static setting from reaching later tests.
	eDialog::SetApplicationIconName(nullptr);
	EXPECT_EQ(eDialog::ApplicationIconName().Length(), 0);
}

// The views of "gui_alert" and "gui_request" under one sash, the simple
// dialog glass embedded, its answers posted to a test observer.
class eSimpleDialogFixture : public ::testing::Test {
protected:
	// The views of both dialog kinds together, so that one tree serves alerts and requests.
	// Shown() looks through this same list, so a view missing here would go unchecked.
	static constexpr const char* kViews[] = {"application_icon", "dialog_help_button", "dialog_msg",
		"dialog_msg2", "dialog_text", "dialog_text_pwd", "btn_ok", "btn_cancel", "btn_other", "cb_show_again",
		"message_flow", "button_flow"};

	eSimpleDialogFixture()
	{
		fSash = eSash::Factory(fPurse, &fSashData, fSashData.AddSash(), zRecord());
		auto* box = new eView(fPurse);
		box->SetName("box");
		for (const char* name : kViews) {
			auto* view = new eView(fPurse);
			view->SetName(name);
			box->AddChildView(view);
		}
		fSash->CreateHierarchy(box);
		fWindow.fSash = fSash;
		fSash->AttachToWindow(&fWindow);
		fSashData.Observe(fSashNotes.ID(0));
		// Button 2, cancel, is the answer that stands if the window closes before any command.
		fAnswer->button = 2;
		fGlass = new eSimpleDialogGlass(fPurse, fAnswers.ID(0), fAnswer);
		fSash->EmbedGlass(fGlass);
		// These two values come back in the answer record as its kRukDialogWhat and kRukDialogId.
		fGlass->SetDialogInfo('qust', 55);
	}
	// Runs before the members are destroyed, so the window, the purse and the observers still
	// exist while the sash goes. It also takes the glass along, unless CloseAndTakeAnswer removed
	// it first.
	~eSimpleDialogFixture() override { delete fSash; }

	eView* View(const char* name) { return fSash->ViewFindByName(name); }
	std::set<std::string> Shown()
	{
		std::set<std::string> shown;
		for (const char* name : kViews) {
			if (View(name)->IsVisible(false))
				shown.insert(name);
		}
		return shown;
	}
	// The window closes: the glass builds its answer and posts it as it goes.
	std::unique_ptr<zRecord> CloseAndTakeAnswer()
	{
		fSash->DetachFromWindow();
		// RemoveGlass gives the glass back to the caller, who has to delete it. After this the
		// fixture can't run further commands, as fGlass is null.
		delete fSash->RemoveGlass(fGlass);
		fGlass = nullptr;
		const std::vector<zTestNote> notes = fAnswers.Take();
		// A missing answer and a second one both give null, so the tests also notice a dialog that
		// answers twice.
		if (notes.size() != 1)
			return nullptr;
		return std::make_unique<zRecord>(*notes[0].message);
	}
	// Empties the sash's notes as it looks, so a second call only sees what was posted since.
	bool CloseWasAsked()
	{
		for (const zTestNote& note : fSashNotes.Take()) {
			if (note.NewValues()->AsBool(kRukTriggerClose, false))
				return true;
		}
		return false;
	}

	ePurse fPurse;
	eSashData fSashData;
	eFakeOSWindow fWindow;
	zTestObservers fSashNotes{1};
	zTestObservers fAnswers{1};
	// Shared with the glass, so the test can still read the button and the done flag after the
	// glass is deleted.
	std::shared_ptr<eDialogAnswer> fAnswer = std::make_shared<eDialogAnswer>();
	eSash* fSash = nullptr;
	eSimpleDialogGlass* fGlass = nullptr;
};

TEST_F(eSimpleDialogFixture, SetupShowsAndHidesViewsByOption)
{
	// The views that each case expects whatever its options; "extra" holds those that the case's
	// options or dialog type add.
	const std::set<std::string> kAlways = {"application_icon", "message_flow", "button_flow", "btn_ok"};
	const struct {
		const char* name;
		std::function<void(eDialogOptions&)> change;
		uint32_t type;
		std::set<std::string> extra;
	} kCases[] = {
		{"plain alert", [](eDialogOptions&) {}, eWindowDialog::kAlert, {"dialog_msg"}},
		{"two buttons and help", [](eDialogOptions& o) {
			 o.buttons[1] = "Cancel";
			 o.HelpButton_Set("a", "b");
		 }, eWindowDialog::kAlert, {"dialog_msg", "btn_cancel", "dialog_help_button"}},
		{"explanation, third button, box", [](eDialogOptions& o) {
			 o.secondMessage = "why";
			 o.buttons[2] = "Other";
			 o.showAgainTitle = "Again";
		 }, eWindowDialog::kAlert, {"dialog_msg", "dialog_msg2", "btn_other", "cb_show_again"}},
		{"request", [](eDialogOptions&) {}, eWindowDialog::kRequest, {"dialog_msg", "dialog_text"}},
		{"password request", [](eDialogOptions& o) { o.password = true; }, eWindowDialog::kRequest,
			{"dialog_msg", "dialog_text_pwd"}},
		{"alert with preset text", [](eDialogOptions& o) { o.requestText = "x"; }, eWindowDialog::kAlert,
			{"dialog_msg", "dialog_text"}},
		{"no message", [](eDialogOptions& o) { o.message = ""; }, eWindowDialog::kAlert, {}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		fSash->LockWrite();
		// The cases share one glass, so both text fields are hidden first: a case that expects one
		// must see SetupGUI show it.
		for (const char* name : {"dialog_text", "dialog_text_pwd"})
			View(name)->SetVisibility(false);
		fSash->UnlockWrite();
		eDialogOptions options(1, "Message", nullptr);
		c.change(options);
		fGlass->SetupGUI(options, "app_icon", c.type);
		std::set<std::string> wanted = kAlways;
		wanted.insert(c.extra.begin(), c.extra.end());
		// Comparing whole sets also catches a view left visible from the case before, such as the
		// help button.
		EXPECT_EQ(Shown(), wanted);
	}
	EXPECT_STREQ(View("application_icon")->AsCString(kRukIcon, ""), "app_icon");
	// The last case had an empty message, so this is the text of an earlier one: the hidden view
	// keeps its old title.
	EXPECT_STREQ(View("dialog_msg")->AsCString('titl', ""), "Message");
}

TEST_F(eSimpleDialogFixture, CommandsGiveTheirButtons)
{
	// Buttons are numbered 1 for the first, 2 for cancel and 4 for the third; the escape, default
	// and enter commands lead to the same numbers.
	const struct {
		const char* command;
		int32_t button;
	} kCases[] = {
		{"cmd_dialog_ok", 1},
		{"cmd_dialog_cancel", 2},
		{"cmd_cancel", 2},
		{"cmd_dialog_other", 4},
		{"cmd_dialog_escape", 2},  // the cancel button, with no second title
		{"cmd_dialog_default", 1},
		{"cmd_dialog_enter_key", 1},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.command);
		eDialogOptions options(1, "Message", nullptr);
		fGlass->SetupGUI(options, "", eWindowDialog::kAlert);
		// Undoes the previous command's effects and drops its notes, so that the flag and the
		// close request checked below come from this command.
		fAnswer->done = false;
		fSashData.CanClose(fSash->SashID(), false);
		fSashNotes.Take();
		EXPECT_TRUE(fGlass->HandleCommand(c.command));
		EXPECT_EQ(fAnswer->button.load(), c.button);
		EXPECT_TRUE(fAnswer->done.load());
		EXPECT_TRUE(CloseWasAsked());
	}
	fAnswer->done = false;
	// An unknown command returns true just as a button does, so only the done flag tells whether
	// the dialog has ended.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_unknown"));
	EXPECT_FALSE(fAnswer->done.load());
}

TEST_F(eSimpleDialogFixture, HelpRunsTheHelpCommandAndStaysOpen)
{
	eDialogOptions options(1, "Message", nullptr);
	options.HelpButton_Set("hardware", "dv_camera");
	fGlass->SetupGUI(options, "", eWindowDialog::kAlert);
	// The help button doesn't end the dialog. It puts the stored help command on the sash, where
	// the observer finds it.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_dialog_help"));
	// Given the help command itself, the glass returns false and posts nothing more, as the count
	// of one below shows.
	EXPECT_FALSE(fGlass->HandleCommand(options.helpCommand.String()));
	EXPECT_FALSE(fAnswer->done.load());
	int32_t commands = 0;
	for (const zTestNote& note : fSashNotes.Take()) {
		EXPECT_FALSE(note.NewValues()->AsBool(kRukTriggerClose, false));
		if (note.NewValues()->ExistsID(kRukCommand)) {
			EXPECT_STREQ(note.NewValues()->AsCString(kRukCommand, ""), options.helpCommand.String());
			commands++;
		}
	}
	EXPECT_EQ(commands, 1);
}

TEST_F(eSimpleDialogFixture, PasswordRequestAnswersWithItsHiddenText)
{
	eDialogOptions options(1, "Message", nullptr);
	options.password = true;
	options.showAgainTitle = "Again";
	fGlass->SetupGUI(options, "", eWindowDialog::kRequest);
	fSash->LockWrite();
	// Both fields are filled with different texts, so the answer shows which of them was read.
	View("dialog_text")->SetCString(kRukText, "plain");
	View("dialog_text_pwd")->SetCString(kRukText, "secret");
	View("cb_show_again")->SetBool(kRukValue, true);
	fSash->UnlockWrite();
	fGlass->HandleCommand("cmd_dialog_checkbox");
	fGlass->HandleCommand("cmd_dialog_ok");
	// The texts and the button reach the observer only now, when the glass leaves the window.
	std::unique_ptr<zRecord> answer = CloseAndTakeAnswer();
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(answer->AsUInt32(kVarWhat, 0), uint32_t('DlgW'));
	EXPECT_EQ(answer->AsInt32(kRukDialogId, 0), 55);
	EXPECT_EQ(answer->AsInt32(kRukDialogWhat, 0), int32_t('qust'));
	EXPECT_EQ(answer->AsInt32(kRukButton, 0), 1);
	EXPECT_TRUE(answer->AsBool(kRukChecked, false));
	EXPECT_STREQ(answer->AsCString(kRukText, ""), "secret");
}

TEST_F(eSimpleDialogFixture, AWindowClosedWithoutAButtonAnswersTheCancelButton)
{
	// No command was run, so the button is the 2 that the fixture put into fAnswer; closing still
	// sets the done flag.
	std::unique_ptr<zRecord> answer = CloseAndTakeAnswer();
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(answer->AsInt32(kRukButton, 0), 2);
	EXPECT_TRUE(fAnswer->done.load());
}

// Two dialogs finished at once on two threads: each keeps its own button.
TEST(eSimpleDialogGlass, EachDialogKeepsItsOwnButton)
{
	ePurse purse;
	auto first = std::make_shared<eDialogAnswer>();
	auto second = std::make_shared<eDialogAnswer>();
	{
		// The glasses live only in this block. The answers outlive them through the shared
		// pointers, and joining both threads first keeps the glasses alive while they run.
		eSimpleDialogGlass a(purse, 0, first);
		eSimpleDialogGlass b(purse, 0, second);
		std::thread one([&] { a.HandleCommand("cmd_dialog_other"); });
		std::thread two([&] { b.HandleCommand("cmd_dialog_ok"); });
		one.join();
		two.join();
	}
	EXPECT_EQ(first->button.load(), 4);
	EXPECT_EQ(second->button.load(), 1);
	EXPECT_TRUE(first->done.load() && second->done.load());
}

// A dialog whose platform alert answers a fixed button and counts its calls.
class eCountingDialog : public eDialog {
public:
	using eDialog::eDialog;
	int32_t AppModalAlert(eDialogOptions&) override
	{
		gAlerts++;
		return 4;
	}
	// Static because the dialog is created inside the platform maker, so the test has no pointer
	// to ask for the count.
	static inline int gAlerts = 0;
};

// A custom dialog's glass that records nothing of its own.
class ePlainDialogGlass : public eDialogGlass {
public:
	using eDialogGlass::eDialogGlass;
	void InstallHandlers() override {}
};

// Without dialog windows the queue still moves: the alert falls back to
// the application-modal one and answers once with its button; a custom
// dialog answers button 0. Then the window may close.
TEST_F(eSashFixture, DialogsThatCannotShowStillEndTheirEntry)
{
	eDialog::SetPlatformMaker([](ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID) -> eDialog* {
		return new eCountingDialog(purse, windowID, data, observerID);
	});
	// Takes away the means to open dialog windows, so both requests below have to end without one.
	eSash::SetDialogFactory(nullptr);
	eCountingDialog::gAlerts = 0;
	eLogGlass* a = Embed("A");
	// Drops the lines logged while embedding, so that the comparison below sees only the dialogs'
	// lines.
	TakeLog();

	eDialogOptions options(9, "Message", nullptr);
	ASSERT_EQ(a->WindowModalAlert(options), 0);
	ASSERT_EQ(a->WindowModalCustom_Request(12, "missing_window", "missing_gui", new ePlainDialogGlass(fPurse, 0),
		nullptr), 0);
	Pump();
	// In the alert line, 9 is the ID from the options and 4 the button that eCountingDialog
	// answers.
	EXPECT_EQ(TakeLog(), Strings({"A default", "A alert 9 4", "A default"}));
	// One call for two dialogs: only the alert has an application-modal form to fall back on.
	EXPECT_EQ(eCountingDialog::gAlerts, 1);
	EXPECT_FALSE(a->AnyWindowDialogsActive());

	fTableNotes.Take();
	fSash->State_CloseRequest();
	const std::vector<zTestNote> notes = fTableNotes.Take();
	ASSERT_FALSE(notes.empty());
	EXPECT_TRUE(notes.back().NewValues()->AsBool(kRukCanClose, false));
	// The maker is static; without this reset the next test's eDialog::Factory calls would still
	// use it.
	eDialog::SetPlatformMaker(nullptr);
}

TEST(eDialog, StartAnswersTheTypeWhenItHasNothingToShow)
{
	ePurse purse;
	eDialog* dialog = eDialog::Factory(purse, 0, eOSData(), 0);
	EXPECT_EQ(dialog->DialogType(), 0u);
	// Nothing is configured, so the type is 0 and so is the result. After Configure the same call
	// gives 'zzzz'.
	EXPECT_EQ(dialog->start_now(), 0);
	eDialog* other = eDialog::Factory(purse, 0, eOSData(), 0);
	EXPECT_NE(other->DialogID(), dialog->DialogID());
	dialog->Configure('zzzz', "", eDialogOptions());
	EXPECT_EQ(dialog->start_now(), int32_t('zzzz'));
	other->Release();
	dialog->Release();
}

}  // namespace
