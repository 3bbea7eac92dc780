#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "eTestFolder.h"
#include "qoApp.h"

class QTimer;

// What the application tests share: the alerts shown, recorded instead of
// waiting for an answer; a copy of the program's folder tree to break; and
// the application with its own user folder, no update check, a count of
// its shutdowns and a scenario run once the event loop turns.
namespace qoAppTestKit {

struct Alert {
	std::string header;
	std::string body;
};

// Application-modal alerts answer at once with the button set (the first
// unless changed) and are recorded; so do the alert and request windows
// of an application that answers them (TestApp::AnswerDialogWindows).
void InstallRecordingAlerts();
void SetAlertAnswer(int32_t button);
std::vector<Alert> TakeAlerts();

// Resources/ and PlugIns/ of the build tree, copied; skip leaves out the
// entries of PlugIns/ whose name holds it.
class FolderTree {
public:
	explicit FolderTree(const std::string& skipPlugins = "");
	std::string Resources() const { return fFolder / "Resources"; }
	std::string PlugIns() const { return fFolder / "PlugIns"; }
	std::string Config() const { return fFolder / "config"; }
	void Remove(const std::string& resource) const;
	void Write(const std::string& resource, const std::string& text) const;

private:
	eTestFolder fFolder;
};

class TestApp : public qoApp {
public:
	// Over the tree, its user folder the tree's config folder.
	explicit TestApp(const FolderTree& tree);
	~TestApp() override;

	int32_t Shutdown() override;
	int32_t modifiers_now() override { return fModifiers; }

	// The run as the program's, over the command line (may be null): the
	// scenario (may be empty) runs once the event loop turns (after the
	// first launch's turn when the run waits for the system), and the
	// application then quits.
	int32_t RunToLoop(zRecord* commandLine = nullptr, bool waitForOS = false);
	// From now on each window-modal alert or request that shows is
	// recorded and answered as the user would: a click on the button set.
	void AnswerDialogWindows();

	int fShutdowns = 0;
	int32_t fModifiers = 0;
	bool fReachedLoop = false;
	bool fScenarioQueued = false;  // command lines handled later claim the door again
	std::function<void(TestApp&)> fScenario;

private:
	void answer_dialog_windows();

	std::unique_ptr<QTimer> fHand;  // looks for dialog windows while the loop turns
	std::set<int32_t> fAnswered;    // the dialog windows already answered
};

// The application with its main window recorded rather than made: each
// session opened gets a window id of its own that no window has.
class RecordingApp : public TestApp {
public:
	using TestApp::TestApp;
	int32_t OpenMainWindow(qoDocumentSession* session) override;
	void OpenStartupMedia() override;

	std::vector<qoDocumentSession*> fMainWindows;
	int fStartupMedia = 0;
	int32_t fNextWindowID = 1000;
};

// Empty documents saved at the paths through sessions of the running
// application, the sessions then closed; or through a run of its own.
void SaveDocuments(qoApp& app, const std::vector<std::string>& paths);
void SaveDocumentsOutsideRun(const std::vector<std::string>& paths);
// Removes and deletes every session.
void CloseAll(qoApp& app);
// The file names of the sessions' documents in order ("" for none).
std::vector<std::string> LeafNames(qoApp& app);

}  // namespace qoAppTestKit
