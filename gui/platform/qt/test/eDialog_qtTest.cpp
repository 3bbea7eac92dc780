/*
 * Runs alerts, text requests and custom dialogs inside a real application and checks the answer
 * that comes back to the glass that asked. Each test hands a body to Run, which writes the
 * descriptions to a file and starts DialogApp; the body is executed from Startup and drives events
 * by itself. An AskingGlass turns its answers into lines of a shared, locked log, and tests wait
 * on the number of lines. Clicks are queued on timers, because an application-modal alert does not
 * return until it is answered and the others answer while events run.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "eApp.h"
#include "eDialog.h"
#include "eDialogGlass.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eWindow_qt.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

using Strings = std::vector<std::string>;

// The answers of every asking glass, in arrival order, from any thread.
class Answers {
public:
	void Add(const std::string& line)
	{
		// Glasses on different handler threads write here while the test's thread polls the count.
		std::lock_guard<std::mutex> hold(fLock);
		fLines.push_back(line);
	}
	Strings Lines()
	{
		std::lock_guard<std::mutex> hold(fLock);
		// Returns a copy made under the lock, so the caller can compare it while others go on
		// adding.
		return fLines;
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fLines.size();
	}

private:
	std::mutex fLock;
	Strings fLines;
};

// A document window's glass that asks and logs the answers.
class AskingGlass : public eGlass {
public:
	AskingGlass(ePurse& purse, Answers& answers, const char* name) : eGlass(purse), fAnswers(answers), fName(name) {}
	void InstallHandlers() override {}
	void WindowModalAlert_Response(int32_t which, int32_t button, bool checked) override
	{
		// A line reads as glass name, kind, dialog number and button: "A alert 7 2" is the second
		// button of dialog 7 asked for by glass A.
		fAnswers.Add(fName + " alert " + std::to_string(which) + " " + std::to_string(button)
			+ (checked ? " checked" : ""));
	}
	void WindowModalRequest_Response(int32_t which, int32_t button, const char* text) override
	{
		fAnswers.Add(fName + " request " + std::to_string(which) + " " + std::to_string(button) + " " + text);
	}
	void WindowModalCustom_Response(int32_t which, const zRecord& result) override
	{
		// A record without a button would give -1, which sets it apart from one that says 0. A
		// missing choice leaves the line ending in a space.
		fAnswers.Add(fName + " custom " + std::to_string(which) + " " + std::to_string(result.AsInt32('bttn', -1))
			+ " " + result.AsCString("choice", ""));
	}

private:
	Answers& fAnswers;
	std::string fName;
};

class PlainDialogGlass : public eDialogGlass {
public:
	using eDialogGlass::eDialogGlass;
	void InstallHandlers() override {}
};

// A custom dialog's glass: "cmd_done" closes its window, and its answer
// carries button 1 and a variable of its own.
class DoneDialogGlass : public eDialogGlass {
public:
	using eDialogGlass::eDialogGlass;
	void InstallHandlers() override {}
	bool HandleCommand(const char* command) override
	{
		// Commands other than its own are reported as not handled.
		if (std::string(command) != "cmd_done")
			return false;
		// Set before the close is triggered, since the answer's button is read from this flag when
		// the result is built.
		fDone = true;
		TriggerCloseWindow();
		return true;
	}
	zRecord* BuildResultRecord() override
	{
		// Adds to the base class's record instead of making a new one, so what the base puts in is
		// kept.
		zRecord* record = eDialogGlass::BuildResultRecord();
		record->SetInt32('bttn', fDone ? 1 : 0);
		record->SetCString("choice", "blue");
		return record;
	}

private:
	std::atomic<bool> fDone{false};
};

// An application whose start-up runs the test, with the widget plug-in
// loaded and the test's descriptions; it logs the commands it is given.
class DialogApp : public eApp {
public:
	int32_t Startup() override
	{
		// If the plug-ins or the descriptions fail to load, the body is not run, and Run reports
		// that through its flag.
		if (LoadRukPlugins(zTestPath("Z_PLUGINS_DIR")) != 0 || Phoenix()->Load(zString(fDescriptions.c_str()), nullptr) != 0)
			return -5;
		fBody();
		return 0;
	}
	int32_t Startup_CommandLine(zRecord*) override { return 1; }  // no loop: the test drives events
	const char* GUIVariantName() override { return nullptr; }
	bool HandleCommand(const char* command) override
	{
		fCommands.push_back(command);
		return true;
	}

	std::string fDescriptions;
	std::function<void()> fBody;
	Strings fCommands;
};

// "doc" and "doc_worker" differ in the handler thread named for them. The three dialog windows are
// described here in each run, even when their views are left out.
constexpr const char* kWindows = R"(
  <windows>
    <window name="doc" sash="plain" observer_handler="main"/>
    <window name="doc_worker" sash="plain" observer_handler="worker"/>
    <window name="dialog_alert" sash="plain" observer_handler="main" modal_to_window="true"/>
    <window name="dialog_request" sash="plain" observer_handler="main" modal_to_window="true"/>
    <window name="dialog_custom" sash="plain" observer_handler="main" modal_to_window="true"/>
  </windows>
  <sash><eSash name="plain"/></sash>
  <threads><thread name="main"/><thread name="worker"/></threads>)";

// Only the help and "Done" buttons carry a title here. The others must get theirs when the dialog
// is filled in, which is why DialogButton waits for a title to appear.
constexpr const char* kGUIs = R"(
  <gui>
    <eView name="doc_gui"><eView name="x"/></eView>
    <eView name="gui_alert">
      <eStaticText name="dialog_msg"/>
      <eStaticText name="dialog_msg2"/>
      <eCheckBox name="cb_show_again" command="cmd_dialog_checkbox"/>
      <eButton name="dialog_help_button" title="Help" command="cmd_dialog_help"/>
      <eButton name="btn_other" command="cmd_dialog_other"/>
      <eButton name="btn_cancel" command="cmd_dialog_cancel"/>
      <eButton name="btn_ok" command="cmd_dialog_ok"/>
    </eView>
    <eView name="gui_request">
      <eStaticText name="dialog_msg"/>
      <eTextField name="dialog_text"/>
      <eTextField name="dialog_text_pwd"/>
      <eButton name="btn_cancel" command="cmd_dialog_cancel"/>
      <eButton name="btn_ok" command="cmd_dialog_ok"/>
    </eView>
    <eView name="gui_custom"><eButton name="done" title="Done" command="cmd_done"/></eView>
  </gui>)";

class eDialog_qtFixture : public ::testing::Test {
protected:
	eDialog_qtFixture()
	{
		// The language files hold no entries, so a title that is a key shows up as the key itself.
		// The files must be in place before Run starts the application.
		fFolder.Write("patois.xml", "<patois><language id=\"en\"/></patois>");
		fFolder.Write("patois_common_en.xml", "<patois><language id=\"en\"/></patois>");
		fFolder.Write("fonts.xml", "<fonts/>");
		fApp.Resources()->SetBasePaths(zString(fFolder.Path().c_str()), zString(""));
	}
	// The body of a destructor runs before the members go, so objects waiting for deletion are
	// destroyed while the application and the folder still exist.
	~eDialog_qtFixture() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

	// Runs the body inside the application's start-up, with or without the
	// dialog descriptions.
	void Run(bool withDialogs, std::function<void()> body)
	{
		fFolder.Write("gui.xml", std::string("<app>") + kWindows + (withDialogs ? kGUIs : "<gui><eView name=\"doc_gui\"/></gui>")
				+ "</app>");
		fApp.fDescriptions = fFolder / "gui.xml";
		// Shows that Startup got as far as the body. A failed ASSERT in the body returns from that
		// lambda alone, so the flag is set in that case too.
		bool ran = false;
		fApp.fBody = [&] {
			body();
			ran = true;
		};
		fApp.Run(false, nullptr);
		EXPECT_TRUE(ran);
	}
	eWindow_qt* OpenDocument(const char* name, const char* glassName, AskingGlass** glass)
	{
		auto* window = dynamic_cast<eWindow_qt*>(
			fApp.NewWindow(zString(name), zString("doc_gui"), nullptr, 0, false, nullptr));
		if (window == nullptr)
			return nullptr;
		*glass = new AskingGlass(fApp.Purse(), fAnswers, glassName);
		// The glass is put in before the window is shown, and from here on the test keeps just a
		// plain pointer to it.
		window->EmbedGlass(*glass);
		window->Show(true);
		return window;
	}
	// The button of that title in the dialog window over the document, once
	// its title has reached it.
	QPushButton* DialogButton(eWindow_qt* document, const char* title)
	{
		QPushButton* found = nullptr;
		// The whole search is repeated on each round, because the window and its titles can arrive
		// late. Matching on the parent keeps apart the dialogs of two documents that have the same
		// button titles. On a timeout the result is null.
		eProcessEventsUntil([&] {
			for (QWidget* top : QApplication::topLevelWidgets()) {
				if (top->parentWidget() != document->Widget() || !top->isVisible())
					continue;
				for (QPushButton* button : top->findChildren<QPushButton*>()) {
					if (button->text() == title)
						found = button;
				}
			}
			return found != nullptr;
		});
		return found;
	}
	bool WaitForAnswers(size_t count)
	{
		return eProcessEventsUntil([&] { return fAnswers.Count() >= count; });
	}
	bool WaitForWindowCount(int32_t count)
	{
		return eProcessEventsUntil([&] {
			// Closed windows are swept out before counting on each round; otherwise they might
			// still be included in the count.
			fApp.WindowManager()->remove_deleted_windows();
			return fApp.WindowManager()->WindowCount() == count;
		});
	}

	eTestFolder fFolder;
	DialogApp fApp;
	Answers fAnswers;
};

// Clicks the message box's button of that role once the box shows.
void ClickAlertButton(QMessageBox::ButtonRole role, int tries = 500)
{
	// The click has to be queued before the alert opens, because the caller is then held in the
	// alert until it is answered. Without a box the function queues itself again, up to 500 times
	// at 10 ms, which is about 5 seconds.
	QTimer::singleShot(10, [role, tries] {
		auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
		if (box == nullptr) {
			if (tries > 0)
				ClickAlertButton(role, tries - 1);
			return;
		}
		for (QAbstractButton* button : box->buttons()) {
			if (box->buttonRole(button) == role) {
				button->click();
				return;
			}
		}
	});
}

TEST_F(eDialog_qtFixture, AWindowModalAlertAnswersThroughItsButtons)
{
	Run(true, [this] {
		AskingGlass* glass = nullptr;
		eWindow_qt* document = OpenDocument("doc", "A", &glass);
		ASSERT_NE(document, nullptr);
		eDialogOptions options(7, "Really?", "Because.");
		// A button's answer is a power of two by its place: index 0 answers 1, index 1 answers 2
		// and index 2 answers 4.
		options.buttons[1] = "Cancel";
		options.HelpButton_Set("hardware", "dv_camera");
		ASSERT_EQ(glass->WindowModalAlert(options), 0);

		QPushButton* help = DialogButton(document, "Help");
		ASSERT_NE(help, nullptr);
		EXPECT_EQ(help->window()->windowModality(), Qt::WindowModal);
		// Queued so that the click happens while eProcessEventsUntil is running events, as a
		// user's click would.
		QTimer::singleShot(0, help, &QPushButton::click);
		ASSERT_TRUE(eProcessEventsUntil([this] { return !fApp.fCommands.empty(); }));
		EXPECT_EQ(fApp.fCommands, Strings({"cmd_dialog_help_html:  hardware dv_camera"}));
		// Help runs its command but does not answer: the dialog stays open and still counts as
		// active until Cancel is clicked.
		EXPECT_TRUE(help->window()->isVisible());
		EXPECT_TRUE(glass->AnyWindowDialogsActive());

		QPushButton* cancel = DialogButton(document, "Cancel");
		ASSERT_NE(cancel, nullptr);
		QTimer::singleShot(0, cancel, &QPushButton::click);
		ASSERT_TRUE(WaitForAnswers(1));
		EXPECT_EQ(fAnswers.Lines(), Strings({"A alert 7 2"}));
		EXPECT_FALSE(glass->AnyWindowDialogsActive());
		// One window is left, the document itself.
		EXPECT_TRUE(WaitForWindowCount(1));
	});
}

TEST_F(eDialog_qtFixture, TheApplicationModalAlertAnswersPerButton)
{
	Run(true, [this] {
		// Without a third button, help moves into the third place and also answers 4. What tells
		// the two cases apart is the command that help runs.
		const struct {
			const char* name;
			bool thirdButton;
			QMessageBox::ButtonRole role;
			int32_t button;
			bool runsHelp;
		} kCases[] = {
			{"first", true, QMessageBox::AcceptRole, 1, false},
			{"second", true, QMessageBox::RejectRole, 2, false},
			{"third", true, QMessageBox::DestructiveRole, 4, false},
			{"help in third place", false, QMessageBox::HelpRole, 4, true},
		};
		for (const auto& c : kCases) {
			SCOPED_TRACE(c.name);
			// The application keeps its commands from case to case, so they are cleared to let the
			// count below refer to this one.
			fApp.fCommands.clear();
			eDialogOptions options(1, "Message", "Explanation");
			options.buttons[1] = "Cancel";
			if (c.thirdButton)
				options.buttons[2] = "Other";
			options.HelpButton_Set("hardware", "dv_camera");
			ClickAlertButton(c.role);
			EXPECT_EQ(eDialog::AppModalAlert(fApp.Purse(), options, 0), c.button);
			EXPECT_EQ(fApp.fCommands.size(), c.runsHelp ? 1u : 0u);
		}
	});
}

// A service's refusal may come back as a web page: in either alert it
// shows as the text it is, its markup, link and picture not rendered.
TEST_F(eDialog_qtFixture, AlertsShowAPageAsItsLiteralText)
{
	fFolder.Write("seen.png", "not looked at");
	// The picture's address is a file that exists, so a missing file cannot be the reason why no
	// picture shows.
	const QString page = QString("<html><body><h1>Refused</h1><a href=\"http://127.0.0.1/\">here</a><img src=\"%1\">"
								 "</body></html>").arg(QString::fromStdString(fFolder / "seen.png"));
	const std::string text = page.toStdString();
	// Each label's text and whether it is shown as plain text.
	const auto labels = [](QWidget* top) {
		Strings seen;
		for (QLabel* label : top->findChildren<QLabel*>()) {
			// The format must be set to plain text explicitly. QLabel's default guesses from the
			// content and would render this page as rich text.
			if (!label->text().isEmpty())
				seen.push_back(label->text().toStdString() + (label->textFormat() == Qt::PlainText ? " (plain)" : ""));
		}
		// Sorting makes the result independent of the order of the labels. The message comes
		// first, since the space before "(plain)" sorts ahead of the explanation's "2".
		std::sort(seen.begin(), seen.end());
		return seen;
	};
	Run(true, [&] {
		Strings appModal;
		QTimer::singleShot(10, [&] {
			auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
			ASSERT_NE(box, nullptr);
			// Read while the box is still open; the click after it ends the alert and lets
			// AppModalAlert return.
			appModal = labels(box);
			box->buttons().front()->click();
		});
		eDialogOptions options(1, zString(text.c_str()), zString((text + "2").c_str()));
		eDialog::AppModalAlert(fApp.Purse(), options, 0);
		EXPECT_EQ(appModal, Strings({text + " (plain)", text + "2 (plain)"}));

		AskingGlass* glass = nullptr;
		eWindow_qt* document = OpenDocument("doc", "A", &glass);
		ASSERT_NE(document, nullptr);
		eDialogOptions sheet(7, zString(text.c_str()), zString((text + "2").c_str()));
		sheet.buttons[1] = "Cancel";
		ASSERT_EQ(glass->WindowModalAlert(sheet), 0);
		QPushButton* cancel = DialogButton(document, "Cancel");
		ASSERT_NE(cancel, nullptr);
		EXPECT_EQ(labels(cancel->window()), Strings({text + " (plain)", text + "2 (plain)"}));
		QTimer::singleShot(0, cancel, &QPushButton::click);
		ASSERT_TRUE(WaitForAnswers(1));
	});
}

TEST_F(eDialog_qtFixture, APasswordRequestAnswersWithWhatWasTyped)
{
	Run(true, [this] {
		AskingGlass* glass = nullptr;
		eWindow_qt* document = OpenDocument("doc", "A", &glass);
		ASSERT_NE(document, nullptr);
		eDialogOptions options(5, "Password?", nullptr);
		options.password = true;
		options.requestText = "old";
		ASSERT_EQ(glass->WindowModalRequest(options), 0);
		// The options give no button titles here, so the button shows its default key, for which
		// the language files have no text.
		QPushButton* ok = DialogButton(document, "dialog_ok");
		ASSERT_NE(ok, nullptr);
		QLineEdit* field = nullptr;
		eProcessEventsUntil([&] {
			// The request has two text fields, an ordinary one and one for passwords. The one in
			// use is found by the text it was given, so the test does not depend on its name.
			for (QLineEdit* edit : ok->window()->findChildren<QLineEdit*>()) {
				if (edit->text() == "old")
					field = edit;
			}
			return field != nullptr;
		});
		ASSERT_NE(field, nullptr);
		field->setText("typed");
		QTimer::singleShot(0, ok, &QPushButton::click);
		ASSERT_TRUE(WaitForAnswers(1));
		// The answer carries the field's content at the time of the click, not the "old" it
		// started with.
		EXPECT_EQ(fAnswers.Lines(), Strings({"A request 5 1 typed"}));
	});
}

TEST_F(eDialog_qtFixture, ACustomDialogAnswersWithItsGlasssRecord)
{
	Run(true, [this] {
		AskingGlass* glass = nullptr;
		eWindow_qt* document = OpenDocument("doc", "A", &glass);
		ASSERT_NE(document, nullptr);
		ASSERT_EQ(glass->WindowModalCustom_Request(8, "dialog_custom", "gui_custom",
			new DoneDialogGlass(fApp.Purse(), glass->SashObserverID()), nullptr), 0);
		QPushButton* done = DialogButton(document, "Done");
		ASSERT_NE(done, nullptr);
		QTimer::singleShot(0, done, &QPushButton::click);
		ASSERT_TRUE(WaitForAnswers(1));
		// The 8 is the number given to the request, while button 1 and "blue" come from the record
		// the dialog's glass built.
		EXPECT_EQ(fAnswers.Lines(), Strings({"A custom 8 1 blue"}));
		EXPECT_TRUE(WaitForWindowCount(1));
	});
}

// A custom dialog that names the alert's window with a description of its
// own (as the export plug-in's dialogs do) builds its window from that
// description alone, not from the application's alert.
TEST_F(eDialog_qtFixture, ACustomDialogNamingTheAlertWindowBuildsItsOwnDescription)
{
	Run(true, [this] {
		AskingGlass* glass = nullptr;
		eWindow_qt* document = OpenDocument("doc", "A", &glass);
		ASSERT_NE(document, nullptr);
		// The window bears the same name as the application's alert but has a sash and views of
		// its own, so a mix-up by name would become visible.
		constexpr const char* kOwn = R"(<app>
		  <windows><window name="dialog_alert" sash="own" observer_handler="main" modal_to_window="true"/></windows>
		  <sash><eSash name="own"/></sash>
		  <threads><thread name="main"/></threads>
		  <gui><eView name="own_gui"><eButton name="done" title="Own Done" command="cmd_done"/></eView></gui>
		</app>)";
		zRecord description;
		ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &description, kOwn, -1), 0);
		ASSERT_EQ(glass->WindowModalCustom_Request(9, "dialog_alert", "own_gui",
			new DoneDialogGlass(fApp.Purse(), glass->SashObserverID()), &description), 0);
		QPushButton* done = DialogButton(document, "Own Done");
		ASSERT_NE(done, nullptr);
		// The dialog's own view holds a single button and no text, so a label could come only from
		// the application's alert views.
		EXPECT_TRUE(done->window()->findChildren<QLabel*>().isEmpty()) << "the alert's views joined the dialog";
		QTimer::singleShot(0, done, &QPushButton::click);
		ASSERT_TRUE(WaitForAnswers(1));
		EXPECT_EQ(fAnswers.Lines(), Strings({"A custom 9 1 blue"}));
	});
}

// Without the dialog descriptions the alert falls back to the
// application-modal one and the custom dialog answers button 0: each
// entry ends once, and the window can close.
TEST_F(eDialog_qtFixture, DialogsWithoutDescriptionsStillEnd)
{
	Run(false, [this] {
		AskingGlass* glass = nullptr;
		eWindow_qt* document = OpenDocument("doc", "A", &glass);
		ASSERT_NE(document, nullptr);
		eDialogOptions options(7, "Really?", nullptr);
		// Queued first, because the alert falls back to the application-modal box and the next
		// call may not return before that is answered.
		ClickAlertButton(QMessageBox::AcceptRole);
		ASSERT_EQ(glass->WindowModalAlert(options), 0);
		ASSERT_EQ(glass->WindowModalCustom_Request(8, "dialog_custom", "gui_custom",
			new PlainDialogGlass(fApp.Purse(), 0), nullptr), 0);
		ASSERT_TRUE(WaitForAnswers(2));
		// The custom line ends in a space because the plain glass adds no choice, and its button
		// is a real 0, not the -1 of a missing value.
		EXPECT_EQ(fAnswers.Lines(), Strings({"A alert 7 1", "A custom 8 0 "}));
		EXPECT_FALSE(glass->AnyWindowDialogsActive());
		// Closing is tried after both dialogs have ended; an entry left active could hold the
		// document open.
		fApp.WindowManager()->AttemptCloseWindow(document->WindowID());
		EXPECT_TRUE(WaitForWindowCount(0));
	});
}

// Two windows, one on a handler thread of its own, each with an alert;
// answered in the opposite order, each gets its own button.
TEST_F(eDialog_qtFixture, TwoWindowsDialogsKeepTheirOwnAnswers)
{
	Run(true, [this] {
		AskingGlass* first = nullptr;
		AskingGlass* second = nullptr;
		eWindow_qt* one = OpenDocument("doc", "A", &first);
		// This window's handler is the "worker" thread, so its glass may log from there while the
		// test's thread reads.
		eWindow_qt* two = OpenDocument("doc_worker", "B", &second);
		ASSERT_NE(one, nullptr);
		ASSERT_NE(two, nullptr);
		eDialogOptions options(3, "Which?", nullptr);
		options.buttons[1] = "Cancel";
		options.buttons[2] = "Other";
		// Both alerts have the same number, text and titles, so nothing but the window they belong
		// to can tell their answers apart.
		ASSERT_EQ(first->WindowModalAlert(options), 0);
		ASSERT_EQ(second->WindowModalAlert(options), 0);
		QPushButton* other = DialogButton(two, "Other");
		QPushButton* cancel = DialogButton(one, "Cancel");
		ASSERT_NE(other, nullptr);
		ASSERT_NE(cancel, nullptr);
		QTimer::singleShot(0, other, &QPushButton::click);
		// Waiting for B's answer before A's button is clicked fixes the order of the log: B with
		// its third button, 4, then A with its second, 2.
		ASSERT_TRUE(WaitForAnswers(1));
		QTimer::singleShot(0, cancel, &QPushButton::click);
		ASSERT_TRUE(WaitForAnswers(2));
		EXPECT_EQ(fAnswers.Lines(), Strings({"B alert 3 4", "A alert 3 2"}));
	});
}

}  // namespace
