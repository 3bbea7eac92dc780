/*
 * Gives tests a folder tree of their own, runs the application on it up to the event loop and
 * records the alerts raised. Alerts reach one shared list by two ways: from the dialog class
 * installed as the platform's, and from a timer that clicks the buttons of dialog windows. A run
 * goes from RunToLoop through the door claimer to the scenario and then asks to quit. The
 * functions at the end save, close and name an application's sessions.
 */
#include "qoAppTestKit.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <mutex>

#include "bPrefs.h"
#include "clTovar.h"
#include "eCommon_qt.h"
#include "eDialog.h"
#include "eDialogOptions.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "zTestPaths.h"

namespace qoAppTestKit {
namespace {

std::mutex gAlertsLock;
std::vector<Alert> gAlerts;  // guarded by gAlertsLock
// Lasts from test to test until SetAlertAnswer changes it; TakeAlerts empties the list but leaves
// the answer.
int32_t gAnswer = eDialogOptions::kButtonFirst;  // guarded by gAlertsLock

class RecordingDialog : public eDialog {
public:
	using eDialog::eDialog;
	// Returns at once, with no window and no wait: the caller gets gAnswer as the button pressed.
	int32_t AppModalAlert(eDialogOptions& options) override
	{
		std::lock_guard<std::mutex> hold(gAlertsLock);
		gAlerts.push_back({options.message.String(), options.secondMessage.String()});
		return gAnswer;
	}
};

eDialog* make_dialog(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID)
{
	return new RecordingDialog(purse, windowID, data, observerID);
}

}  // namespace

void InstallRecordingAlerts()
{
	eDialog::SetPlatformMaker(make_dialog);
}

void SetAlertAnswer(int32_t button)
{
	std::lock_guard<std::mutex> hold(gAlertsLock);
	gAnswer = button;
}

std::vector<Alert> TakeAlerts()
{
	std::lock_guard<std::mutex> hold(gAlertsLock);
	// Taking and emptying happen under one hold of the lock, so an alert added meanwhile is kept
	// for the next call.
	return std::exchange(gAlerts, {});
}

namespace {

int32_t alert_answer()
{
	std::lock_guard<std::mutex> hold(gAlertsLock);
	return gAnswer;
}

const char* button_view(int32_t button)
{
	switch (button) {
	case eDialogOptions::kButtonSecond:
		return "btn_cancel";
	case eDialogOptions::kButtonThird:
		return "btn_other";
	default:
		return "btn_ok";
	}
}

// The shown title of a view of the sash; empty when it is missing or hidden.
std::string shown_title(eSash& sash, const char* name)
{
	eView* view = sash.ViewFindByName(name);
	return view != nullptr && view->IsVisible(false) ? view->AsCString(kTovarTitle, "") : "";
}

}  // namespace

FolderTree::FolderTree(const std::string& skipPlugins)
{
	namespace fs = std::filesystem;
	fs::copy(zTestPath("Z_VANTREL_ROOT", "Resources"), Resources(), fs::copy_options::recursive);
	fs::create_directories(PlugIns());
	for (const fs::directory_entry& entry : fs::directory_iterator(zTestPath("Z_VANTREL_ROOT", "PlugIns"))) {
		const std::string name = entry.path().filename().string();
		// The text may match anywhere in the name: "ffmovie" leaves out each entry containing it.
		// Empty text is checked first because find would match it at 0 in every name and nothing
		// would be copied.
		if (skipPlugins.empty() || name.find(skipPlugins) == std::string::npos)
			fs::copy(entry.path(), fs::path(PlugIns()) / name, fs::copy_options::recursive);
	}
	fs::create_directories(Config());
}

void FolderTree::Remove(const std::string& resource) const
{
	// A resource that does not exist is no error here, while a folder that is not empty throws.
	std::filesystem::remove(Resources() + "/" + resource);
}

void FolderTree::Write(const std::string& resource, const std::string& text) const
{
	fFolder.Write("Resources/" + resource, text);
}

TestApp::TestApp(const FolderTree& tree)
{
	// This changes the whole process's environment, so the TestApp built last decides the folder.
	setenv("XDG_CONFIG_HOME", tree.Config().c_str(), 1);
	Resources()->SetBasePaths(zString(tree.Resources().c_str()), zString(tree.PlugIns().c_str()));
	bPrefsSection update;
	PrefsUpdate(update);
	update.SetUpdateAutomatic(false);
}

TestApp::~TestApp() = default;

int32_t TestApp::Shutdown()
{
	++fShutdowns;
	return qoApp::Shutdown();
}

int32_t TestApp::RunToLoop(zRecord* commandLine, bool waitForOS)
{
	// The loop's first turn brings the first launch when the run waits for
	// the system; the scenario comes on the turn after, once: a command
	// line the scenario hands in claims the door again.
	SetDoorClaimer([](qoApp& app, zRecord*) -> int32_t {
		auto& test = static_cast<TestApp&>(app);
		if (test.fScenarioQueued)
			return 0;
		// Set when the turns are queued, not when the scenario runs, so a second claim in between
		// queues nothing.
		test.fScenarioQueued = true;
		QTimer::singleShot(0, [&app] {
			QTimer::singleShot(0, [&app] {
				auto& self = static_cast<TestApp&>(app);
				self.fReachedLoop = true;
				if (self.fScenario)
					self.fScenario(self);
				// Comes without a scenario too; otherwise the loop would have nothing here to end
				// it.
				self.Quit_Request();
			});
		});
		return 0;
	});
	return Run(waitForOS, commandLine);
}

void TestApp::AnswerDialogWindows()
{
	// A second call keeps the timer already running.
	if (fHand != nullptr)
		return;
	fHand = std::make_unique<QTimer>();
	QObject::connect(fHand.get(), &QTimer::timeout, [this] { answer_dialog_windows(); });
	fHand->start(20);
}

// An alert or request window is one with the views the dialog glass fills;
// its button is clicked once it has its widget.
void TestApp::answer_dialog_windows()
{
	eWindowManager* manager = WindowManager();
	for (int32_t i = 0; manager != nullptr && i < manager->WindowCount(); i++) {
		eWindow* window = manager->WindowByIdx(i);
		eSash* sash = window != nullptr ? window->Sash() : nullptr;
		// The timer may find an answered window again before it has closed; its id keeps it from
		// being recorded and clicked twice.
		if (sash == nullptr || fAnswered.count(window->WindowID()) != 0)
			continue;
		sash->LockRead();
		const Alert alert{shown_title(*sash, "dialog_msg"), shown_title(*sash, "dialog_msg2")};
		auto* control = dynamic_cast<eCommon_qt*>(sash->ViewFindByName(button_view(alert_answer())));
		QPointer<QPushButton> button(
			control != nullptr ? qobject_cast<QPushButton*>(control->Control().GetMacControl()) : nullptr);
		sash->UnlockRead();
		// Not marked as answered, so the next tick looks at this window again.
		if (alert.header.empty() || button == nullptr)
			continue;
		// Marked before the click, which may run an event loop of its own and bring this timer
		// back in.
		fAnswered.insert(window->WindowID());
		{
			// The lock is given back before the click, since a handler that raises another alert
			// takes the same lock, which is not recursive.
			std::lock_guard<std::mutex> hold(gAlertsLock);
			gAlerts.push_back(alert);
		}
		button->click();
	}
}

int32_t RecordingApp::OpenMainWindow(qoDocumentSession* session)
{
	fMainWindows.push_back(session);
	// No window is opened for this id, so CloseAll has to look the window up before closing it.
	session->SetMainWindowID(fNextWindowID++);
	return 0;
}

void RecordingApp::OpenStartupMedia()
{
	++fStartupMedia;
	TestApp::OpenStartupMedia();
}

void SaveDocuments(qoApp& app, const std::vector<std::string>& paths)
{
	for (const std::string& path : paths) {
		qoDocumentSession* session = app.NewSession();
		// A failure leaves only this function; the caller goes on, with the remaining paths
		// unsaved.
		ASSERT_NE(session, nullptr);
		EXPECT_EQ(session->Document()->SaveAs(path.c_str()), 0) << path;
		app.RemoveSession(session).reset();
	}
}

void SaveDocumentsOutsideRun(const std::vector<std::string>& paths)
{
	FolderTree tree;
	TestApp app(tree);
	app.fScenario = [&](TestApp& self) {
		SaveDocuments(self, paths);
		// Closed inside the scenario, so that Shutdown finds no session left.
		CloseAll(self);
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// A session's main window goes before the session its glasses work on.
void CloseAll(qoApp& app)
{
	while (app.SessionCount() > 0) {
		qoDocumentSession* session = nullptr;
		// Index 0 each time, as each removal shortens the list.
		app.SessionAt(0, &session);
		if (app.WindowManager()->WindowByID(session->MainWindowID()) != nullptr)
			app.WindowManager()->CloseWindow(session->MainWindowID());
		app.RemoveSession(session).reset();
	}
}

std::vector<std::string> LeafNames(qoApp& app)
{
	std::vector<std::string> names;
	for (size_t i = 0; i < app.SessionCount(); ++i) {
		qoDocumentSession* session = nullptr;
		app.SessionAt(int32_t(i), &session);
		zString path;
		// A document without a path gives an empty name, so that names and sessions keep the same
		// index.
		names.push_back(session->Document()->GetPath(path) == 0
				? std::filesystem::path(path.String()).filename().string()
				: std::string());
	}
	return names;
}

}  // namespace qoAppTestKit
