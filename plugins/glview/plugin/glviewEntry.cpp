// The video view plug-in's entry points, looked up by name by the plug-in
// manager.
#include "VideoRenderMain.h"
#include "gvKeys.h"
#include "jigPlugin.h"
#include "zErrors.h"

namespace {

xIUnknown* as_handle(void* object)
{
	return static_cast<xIUnknown*>(object);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Startup(void** object)
{
	if (object == nullptr)
		return zerr_bad_argument;
	// Descriptions name the shadow attribute "shadow".
	zStringID::Default()->Add(kGvShadow, kGvShadowName);
	*object = static_cast<xIUnknown*>(static_cast<eXIPlugin*>(new VideoRenderMain));
	return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_QueryInterface(void* object, const char* name,
	void** out)
{
	return as_handle(object)->QueryInterface(name, out);
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Shutdown(void* object)
{
	as_handle(object)->Release();
	return 0;
}
