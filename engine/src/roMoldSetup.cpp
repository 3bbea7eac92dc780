/*
 * Fills a registry with plug-in and built-in molds. The registry asks them in the order they are
 * added, so the sequence of calls here is the order of precedence.
 */
#include <cstdlib>

#include "jigManager.h"
#include "roMold.h"
#include "roMoldMakers.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "zOS.h"

namespace {

// Plug-in molds come before every built-in one. A plug-in that does not
// answer "roXIPlugin" is passed over; its errors are not reported.
void add_plugin_molds(jigManager* plugins, roMoldRegistry* registry)
{
	if (plugins == nullptr)
		return;
	jigIterator it(*plugins, kroXIPlugin);
	for (it.Init(); !it.Done(); it.Next()) {
		void* iface = nullptr;
		if (it.GetInterface(&iface) != 0 || iface == nullptr)
			continue;
		auto* plugin = static_cast<roXIPlugin*>(iface);
		plugin->AddMolds(registry);
		plugin->Release();
	}
}

}  // namespace

void roMoldRegistry_Setup(jigManager* plugins, roMoldRegistry* registry, bool captureAllowed)
{
	if (registry == nullptr)
		return;
	add_plugin_molds(plugins, registry);
	// Setting the variable is enough, whatever its value. Either condition swaps in the software
	// chroma key and also leaves out the roOGLSLFactoryMaker mold.
	if (roPlatform::CheckShaderSupport() != 0 || std::getenv("TambNoGPUKey") != nullptr) {
		registry->AddMold(roSoftChromaKeyFactoryMaker::New());
	} else {
		registry->AddMold(roOGLChromaKeyFactoryMaker::New());
		registry->AddMold(roOGLSLFactoryMaker::New());
	}
	registry->AddMold(roQuartzPDFFactoryMaker::New());
	registry->AddMold(roOGLSquashFactoryMaker::New());
	if (zOS::IsVersionOrLater(zOS::kTiger)) {
		registry->AddMold(roOGLQuartzComposerFactoryMaker::New());
		registry->AddMold(roCoreImageFilterFactoryMaker::New());
	}
	// Has to stay behind the PDF and Quartz Composer molds: it claims every "file" record that has
	// a url, and the search stops at the first claim.
	registry->AddMold(roMovieFileFactoryMaker::New());
	registry->AddMold(roRPCFactoryMaker::Get());
	if (captureAllowed)
		registry->AddMold(roCaptureFactoryMaker::New());
}
