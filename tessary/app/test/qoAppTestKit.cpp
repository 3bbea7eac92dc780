#include "qoAppTestKit.h"

#include <stdlib.h>

#include <QTimer>

#include <filesystem>
#include <mutex>

#include "bPrefs.h"
#include "eDialog.h"
#include "eDialogOptions.h"
#include "eResources.h"

namespace qoAppTestKit {
namespace {

std::mutex gAlertsLock;
std::vector<Alert> gAlerts;  // guarded by gAlertsLock

class RecordingDialog : public eDialog {
public:
	using eDialog::eDialog;
	int32_t AppModalAlert(eDialogOptions& options) override
	{
		std::lock_guard<std::mutex> hold(gAlertsLock);
		gAlerts.push_back({options.message.String(), options.secondMessage.String()});
		return eDialogOptions::kButtonFirst;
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

std::vector<Alert> TakeAlerts()
{
	std::lock_guard<std::mutex> hold(gAlertsLock);
	return std::exchange(gAlerts, {});
}

FolderTree::FolderTree(const std::string& skipPlugins)
{
	namespace fs = std::filesystem;
	fs::copy(Z_VANTREL_ROOT "/Resources", Resources(), fs::copy_options::recursive);
	fs::create_directories(PlugIns());
	for (const fs::directory_entry& entry : fs::directory_iterator(Z_VANTREL_ROOT "/PlugIns")) {
		const std::string name = entry.path().filename().string();
		if (skipPlugins.empty() || name.find(skipPlugins) == std::string::npos)
			fs::copy(entry.path(), fs::path(PlugIns()) / name, fs::copy_options::recursive);
	}
	fs::create_directories(Config());
}

void FolderTree::Remove(const std::string& resource) const
{
	std::filesystem::remove(Resources() + "/" + resource);
}

void FolderTree::Write(const std::string& resource, const std::string& text) const
{
	fFolder.Write("Resources/" + resource, text);
}

TestApp::TestApp(const FolderTree& tree)
{
	setenv("XDG_CONFIG_HOME", tree.Config().c_str(), 1);
	Resources()->SetBasePaths(zString(tree.Resources().c_str()), zString(tree.PlugIns().c_str()));
	bPrefsSection update;
	PrefsUpdate(update);
	update.SetUpdateAutomatic(false);
}

int32_t TestApp::Shutdown()
{
	++fShutdowns;
	return qoApp::Shutdown();
}

int32_t TestApp::RunToLoop()
{
	SetDoorClaimer([](qoApp& app, zRecord*) -> int32_t {
		QTimer::singleShot(0, [&app] {
			auto& self = static_cast<TestApp&>(app);
			self.fReachedLoop = true;
			if (self.fScenario)
				self.fScenario(self);
			self.Quit_Request();
		});
		return 0;
	});
	return Run(false, nullptr);
}

}  // namespace qoAppTestKit
