// The export settings plug-in's object and its three entry points. The
// movie plug-in loads this bundle from its own PlugIns folder.
#include "jigPlugin.h"
#include "xCUnknown.h"

namespace {

class SettingsPlugin : public xCObject<jigXIPluginInfo> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	int32_t Info(const char** name, const char** maker, const char** notice) override
	{
		*name = "moviegui";
		*maker = "Vantrel";
		*notice = "Export settings of QuickTime movies and streams";
		return 0;
	}
	int32_t Version(const char** text, uint32_t* major, uint32_t* minor, uint32_t* patch) override
	{
		*text = "1.0.0";
		*major = 1;
		*minor = 0;
		*patch = 0;
		return 0;
	}

private:
	~SettingsPlugin() override = default;
};

xIUnknown* as_handle(void* object)
{
	return static_cast<xIUnknown*>(object);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Startup(void** object)
{
	*object = static_cast<xIUnknown*>(static_cast<jigXIPluginInfo*>(new SettingsPlugin));
	return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_QueryInterface(void* object,
	const char* name, void** out)
{
	return as_handle(object)->QueryInterface(name, out);
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Shutdown(void* object)
{
	as_handle(object)->Release();
	return 0;
}
