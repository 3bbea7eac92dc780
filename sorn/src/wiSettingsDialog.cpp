#include "wiSettingsDialog.h"

#include <mutex>

namespace {

std::mutex gLock;
wiSettingsDialog::Show gShow = nullptr;  // guarded by gLock
void* gContext = nullptr;                // guarded by gLock

}  // namespace

void wiSettingsDialog::Register(Show show, void* context)
{
	std::lock_guard<std::mutex> lock(gLock);
	gShow = show;
	gContext = context;
}

bool wiSettingsDialog::IsRegistered()
{
	std::lock_guard<std::mutex> lock(gLock);
	return gShow != nullptr;
}

bool wiSettingsDialog::Run(const char* deviceName, std::vector<wiSettingsControl>* controls)
{
	Show show = nullptr;
	void* context = nullptr;
	{
		// Not held across the dialog, which may run for minutes.
		std::lock_guard<std::mutex> lock(gLock);
		show = gShow;
		context = gContext;
	}
	return show != nullptr && controls != nullptr && show(context, deviceName ? deviceName : "", controls);
}
