#include "ffExportGUI.h"

#include <memory>
#include <mutex>

#include "jigManager.h"
#include "jigPlugin.h"
#include "mgQTUtils.h"
#include "moMovie.h"
#include "zErrors.h"
#include "zString.h"

namespace {

std::once_flag gLoaded;
std::mutex gLock;
std::unique_ptr<jigManager> gPlugins;  // guarded by gLock; null before the load and after Unload

void load()
{
	zString path;
	mgQTUtils::GUIPluginPath(path);
	auto plugins = std::make_unique<jigManager>();
	auto plugin = std::make_unique<jigPlugin>();
	if (plugin->Open(path) == 0)
		plugins->Add(plugin.release());
	std::lock_guard<std::mutex> hold(gLock);
	gPlugins = std::move(plugins);
}

}  // namespace

int32_t ffExportGUI::Get(void** out)
{
	*out = nullptr;
	std::call_once(gLoaded, load);
	std::lock_guard<std::mutex> hold(gLock);
	if (gPlugins == nullptr)
		return zerr_failed;
	// The manager holds at most the one plug-in, and never changes once
	// loaded: asking it under the lock calls nothing that comes back here.
	jigIterator each(*gPlugins, kmoXIExportGUI);
	each.Init();
	return each.Done() ? zerr_failed : each.GetInterface(out);
}

void ffExportGUI::Unload()
{
	std::unique_ptr<jigManager> plugins;
	{
		std::lock_guard<std::mutex> hold(gLock);
		plugins = std::move(gPlugins);
	}
}
