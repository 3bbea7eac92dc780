// The window-modal alert and text request as the application builds them
// from its own descriptions, over its studio window, on the X server of
// the program's tests (no window manager: xdotool as the user's hand gives
// the keyboard). With VANTREL_GRAB_DIR set, a screenshot of the auto-live
// notice goes there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "eDialogOptions.h"
#include "eGlass.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eWindow_qt.h"
#include "qoAppTestKit.h"
#include "qoAppXKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "x11TestServer.h"

namespace {

using qoAppXKit::ProcessUntil;
using Strings = std::vector<std::string>;

// A glass of the studio window that asks, and logs the answers it hears.
class AskingGlass : public eGlass {
public:
	explicit AskingGlass(ePurse& purse) : eGlass(purse) {}
	void InstallHandlers() override {}
	void WindowModalAlert_Response(int32_t which, int32_t button, bool) override
	{
		add("alert " + std::to_string(which) + " " + std::to_string(button));
	}
	void WindowModalRequest_Response(int32_t which, int32_t button, const char* text) override
	{
		add("request " + std::to_string(which) + " " + std::to_string(button) + " " + text);
	}
	Strings Answers()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fAnswers;
	}

private:
	void add(const std::string& answer)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fAnswers.push_back(answer);
	}

	std::mutex fLock;
	Strings fAnswers;  // guarded by fLock
};

// xdotool on the tests' server; true when it succeeds. It only talks to
// the server, so the program's events wait for the next turn of the loop.
bool hand(const std::string& arguments)
{
	return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

QWidget* widget_of(eWindow* window)
{
	auto* own = dynamic_cast<eWindow_qt*>(window);
	return own != nullptr ? own->Widget() : nullptr;
}

// The application over its studio window: the test's body runs once the
// loop turns, and the application then quits without saving.
class AppAlertsX : public ::testing::Test {
protected:
	void Run(const std::function<void()>& body)
	{
		bool ran = false;
		fApp.fScenario = [&](qoAppTestKit::TestApp&) {
			body();
			qoAppTestKit::SetAlertAnswer(eDialogOptions::kButtonThird);
			fApp.AnswerDialogWindows();
			ran = true;
		};
		ASSERT_EQ(fApp.RunToLoop(), 0);
		qoAppTestKit::SetAlertAnswer(eDialogOptions::kButtonFirst);
		EXPECT_TRUE(ran);
	}
	eWindow* StudioWindow(int32_t index)
	{
		qoDocumentSession* session = nullptr;
		return fApp.SessionAt(index, &session) == 0 ? fApp.WindowManager()->WindowByID(session->MainWindowID())
													: nullptr;
	}
	qoDocument* Document(int32_t index)
	{
		qoDocumentSession* session = nullptr;
		return fApp.SessionAt(index, &session) == 0 ? session->Document() : nullptr;
	}
	// The dialog window over the parent, once it shows on the server.
	QWidget* DialogOver(QWidget* parent)
	{
		QWidget* found = nullptr;
		ProcessUntil([&] {
			eWindowManager* manager = fApp.WindowManager();
			for (int32_t i = 0; i < manager->WindowCount() && found == nullptr; i++) {
				QWidget* widget = widget_of(manager->WindowByIdx(i));
				if (widget != nullptr && widget->parentWidget() == parent && widget->isVisible()
					&& widget->windowHandle() != nullptr && widget->windowHandle()->isExposed())
					found = widget;
			}
			return found != nullptr;
		});
		return found;
	}
	bool DialogGone(QWidget* parent)
	{
		eWindowManager* manager = fApp.WindowManager();
		for (int32_t i = 0; i < manager->WindowCount(); i++) {
			QWidget* widget = widget_of(manager->WindowByIdx(i));
			if (widget != nullptr && widget->parentWidget() == parent && widget->isVisible())
				return false;
		}
		return true;
	}
	// The hand gives the window the keyboard and presses the key once the
	// window has it.
	void Press(QWidget* window, const char* key)
	{
		ASSERT_TRUE(hand("windowfocus --sync " + std::to_string(window->winId())));
		ASSERT_TRUE(ProcessUntil([&] { return window->isActiveWindow(); })) << "the dialog took no keyboard";
		ASSERT_TRUE(hand(std::string("key --clearmodifiers ") + key));
	}
	// The hand clicks the middle of the view of the window, the window
	// raised first so that the click reaches it.
	void Click(eWindow* window, const char* view)
	{
		qoAppXKit::Frame frame;
		ASSERT_TRUE(ProcessUntil([&] { return qoAppXKit::FrameOf(window->WindowID(), view, &frame); }))
			<< "no frame for " << view;
		ASSERT_TRUE(hand("windowraise " + std::to_string(widget_of(window)->winId()) + " "
			+ x11PointerMoveCommand(frame.left + frame.width / 2, frame.top + frame.height / 2) + "click 1"));
	}
	// Every studio window asks for the login as it opens: the user logs in
	// later, by the login's own button.
	void LogInLater(eWindow* studio)
	{
		QWidget* login = DialogOver(widget_of(studio));
		ASSERT_NE(login, nullptr) << "no login over the studio window";
		EXPECT_EQ(login->windowModality(), Qt::WindowModal) << "the login leaves its window open to clicks";
		eWindow_qt* window = eWindow_qt::ForWidget(login);
		ASSERT_NE(window, nullptr);
		Click(window, "glimova_later");
		ASSERT_TRUE(ProcessUntil([&] { return DialogGone(widget_of(studio)); })) << "the login stayed";
	}
	// What a window-modal dialog is: a window of its own that blocks its
	// parent, as tall as its views need, drawn, and centred over it.
	void ExpectAnAlertOver(QWidget* dialog, QWidget* parent)
	{
		eWindow_qt* window = eWindow_qt::ForWidget(dialog);
		ASSERT_NE(window, nullptr);
		window->Sash()->LockRead();
		const zRect needs = window->Sash()->RootView()->MinMax();
		window->Sash()->UnlockRead();
		EXPECT_EQ(window->Content()->height(), needs.top);
		EXPECT_GE(window->Content()->width(), needs.left);
		// Nothing it shows is cut: every control lies inside, every text
		// has the lines it needs.
		QWidget* content = window->Content();
		for (QWidget* child : content->findChildren<QWidget*>()) {
			if (!child->isVisibleTo(content) || child->parentWidget() != content)
				continue;
			EXPECT_TRUE(content->rect().contains(child->geometry())) << child->metaObject()->className();
			if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && label->wordWrap()) {
				EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
			}
		}
		EXPECT_TRUE(dialog->isWindow());
		EXPECT_NE(dialog->winId(), parent->winId());
		EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
		EXPECT_TRUE(parent->frameGeometry().contains(dialog->frameGeometry().center()))
			<< "the dialog is not over its window";
		EXPECT_TRUE(ProcessUntil([&] { return qoAppXKit::ColourCount(dialog) >= 8; })) << "the dialog is not drawn";
	}

	qoAppTestKit::FolderTree fTree;
	qoAppTestKit::TestApp fApp{fTree};
};

struct AskCase {
	const char* name;
	bool request;
	bool password;
	const char* secondButton;  // null: none
	const char* typed;         // typed into the request's field first; null: nothing
	const char* key;
	const char* answer;        // what the asking glass hears
};

const AskCase kAsks[] = {
	{"Return gives the default button", false, false, "dialog_cancel", nullptr, "Return", "alert 1 1"},
	{"Escape gives the cancel button", false, false, "dialog_cancel", nullptr, "Escape", "alert 2 2"},
	{"Escape without a second button still gives 2", false, false, nullptr, nullptr, "Escape", "alert 3 2"},
	{"a request answers with its typed text", true, false, "dialog_cancel", "Studio test", "Return",
		"request 4 1 Studio test"},
	{"a password request answers with what was typed", true, true, "dialog_cancel", "s3cret", "Return",
		"request 5 1 s3cret"},
	{"Escape in a request gives the cancel button", true, false, "dialog_cancel", "dropped", "Escape",
		"request 6 2 dropped"},
};

TEST_F(AppAlertsX, AnAlertOrRequestOverTheStudioWindowAnswersItsKeys)
{
	Run([this] {
		eWindow* studio = StudioWindow(0);
		ASSERT_NE(studio, nullptr);
		ASSERT_NO_FATAL_FAILURE(LogInLater(studio));
		auto* glass = new AskingGlass(fApp.Purse());
		studio->EmbedGlass(glass);
		Strings expected;
		int32_t which = 0;
		for (const AskCase& c : kAsks) {
			SCOPED_TRACE(c.name);
			eDialogOptions options(uint32_t(++which), "Replace the clip on channel A?",
				"The shot keeps its place in the show; only its picture changes.");
			if (c.secondButton != nullptr)
				options.buttons[1] = c.secondButton;
			options.password = c.password;
			ASSERT_EQ(c.request ? glass->WindowModalRequest(options) : glass->WindowModalAlert(options), 0);
			QWidget* dialog = DialogOver(widget_of(studio));
			ASSERT_NE(dialog, nullptr) << "no dialog window over the studio window";
			ExpectAnAlertOver(dialog, widget_of(studio));
			if (c.typed != nullptr) {
				Press(dialog, "ctrl+a");
				ASSERT_TRUE(hand(std::string("type --delay 20 '") + c.typed + "'"));
				ASSERT_TRUE(ProcessUntil([&] {
					auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
					return field != nullptr && field->isVisible() && field->text() == c.typed;
				})) << "the field did not take the text";
			}
			Press(dialog, c.key);
			expected.push_back(c.answer);
			ASSERT_TRUE(ProcessUntil([&] { return glass->Answers().size() == expected.size(); }));
			EXPECT_EQ(glass->Answers(), expected);
			EXPECT_TRUE(ProcessUntil([&] { return DialogGone(widget_of(studio)); }));
		}
	});
}

// Clearing Auto Live tells once, over the studio window alone: that
// window takes no click while its notice shows, another studio window
// does, and Return closes the notice.
TEST_F(AppAlertsX, TheAutoLiveNoticeBlocksItsOwnWindowAlone)
{
	Run([this] {
		ASSERT_TRUE(fApp.HandleCommand("cmd_new"));
		ASSERT_TRUE(ProcessUntil([&] { return StudioWindow(1) != nullptr; }));
		eWindow* first = StudioWindow(0);
		eWindow* second = StudioWindow(1);
		ASSERT_NE(first, nullptr);
		ASSERT_NO_FATAL_FAILURE(LogInLater(first));
		ASSERT_NO_FATAL_FAILURE(LogInLater(second));
		ASSERT_TRUE(Document(0)->IsAutoLive() && Document(1)->IsAutoLive());

		Click(first, "qom_autolive");
		ASSERT_TRUE(ProcessUntil([&] { return !Document(0)->IsAutoLive(); })) << "the first window took no click";
		QWidget* notice = DialogOver(widget_of(first));
		ASSERT_NE(notice, nullptr) << "no notice over the first window";
		ExpectAnAlertOver(notice, widget_of(first));
		qoAppXKit::Grab(notice, "autolive_notice");

		// The hand's clicks reach the program in order: by the time the
		// second window has taken its click, the first has had its own.
		Click(first, "qom_autolive");
		Click(second, "qom_autolive");
		ASSERT_TRUE(ProcessUntil([&] { return !Document(1)->IsAutoLive(); })) << "the second window took no click";
		EXPECT_FALSE(Document(0)->IsAutoLive()) << "the first window took a click under its notice";
		QWidget* secondNotice = DialogOver(widget_of(second));
		ASSERT_NE(secondNotice, nullptr) << "no notice over the second window";

		Press(notice, "Return");
		EXPECT_TRUE(ProcessUntil([&] { return DialogGone(widget_of(first)); })) << "Return left the notice";
		EXPECT_TRUE(secondNotice->isVisible());
		Press(secondNotice, "Escape");
		EXPECT_TRUE(ProcessUntil([&] { return DialogGone(widget_of(second)); })) << "Escape left the notice";
		EXPECT_FALSE(Document(0)->IsAutoLive());
	});
}

}  // namespace
