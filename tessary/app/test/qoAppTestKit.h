#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eTestFolder.h"
#include "qoApp.h"

// What the application tests share: the alerts shown, recorded instead of
// waiting for an answer; a copy of the program's folder tree to break; and
// the application with its own user folder, no update check, a count of
// its shutdowns and a scenario run once the event loop turns.
namespace qoAppTestKit {

struct Alert {
	std::string header;
	std::string body;
};

// Application-modal alerts answer at once and are recorded.
void InstallRecordingAlerts();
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

	int32_t Shutdown() override;
	int32_t modifiers_now() override { return fModifiers; }

	// The run as the program's: the scenario (may be empty) runs once the
	// event loop turns, and the application then quits.
	int32_t RunToLoop();

	int fShutdowns = 0;
	int32_t fModifiers = 0;
	bool fReachedLoop = false;
	std::function<void(TestApp&)> fScenario;
};

}  // namespace qoAppTestKit
