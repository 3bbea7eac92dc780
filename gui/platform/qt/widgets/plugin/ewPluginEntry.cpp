// The widget plug-in's entry: it answers "eXIPluginList" with one
// "eXIPlugin" per view kind of kewKinds.
#include "eXIPlugin.h"
#include "ewPlugin.h"
#include "jigPlugin.h"
#include "xCUnknown.h"

namespace {

// Presents one entry of kewKinds as a plug-in object: the tag is its view name and the entry's
// factory makes its views. It keeps a reference to the entry, not a copy, which holds because
// kewKinds is a global constant table.
class Kind : public xCObject<eXIPlugin> {
public:
	explicit Kind(const ewKind& kind) : fKind(kind) {}

	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, "eXIPlugin"))
			return GetInterface(static_cast<eXIPlugin*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	const char* EViewName() override { return fKind.tag; }
	eView* EViewFactory(ePurse& purse, const char* kind, const zRecord& description) override
	{
		return fKind.factory(purse, kind, description);
	}

private:
	~Kind() override = default;
	const ewKind& fKind;
};

class Plugin : public xCObject<jigXIPluginInfo, eXIPluginList> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
		if (CompareInterfaceName(name, "eXIPluginList"))
			return GetInterface(static_cast<eXIPluginList*>(this), out);
		// Names not matched here fall through to the base class, which decides the answer.
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t Info(const char** name, const char** maker, const char** notice) override
	{
		*name = "Ruk widgets";
		*maker = "Vantrel";
		*notice = "";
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
	int32_t Count() override { return kewKindCount; }
	eXIPlugin* Item(int32_t index) override
	{
		// Valid indexes run from 0 to kewKindCount - 1; any other gives null.
		if (index < 0 || index >= kewKindCount)
			return nullptr;
		// Each call makes a new object, so asking twice for one index gives two.
		return new Kind(kewKinds[index]);
	}

private:
	// Private, so code outside the class can neither delete the object nor put one on the stack;
	// its life is run by the reference count.
	~Plugin() override = default;
};

xIUnknown* as_handle(void* object)
{
	// A cast from void* adjusts nothing, so the handle must be exactly the xIUnknown pointer that
	// jigPlugin_Startup stored.
	return static_cast<xIUnknown*>(object);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Startup(void** object)
{
	*object = static_cast<xIUnknown*>(static_cast<jigXIPluginInfo*>(new Plugin));
	return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_QueryInterface(void* object, const char* name,
	void** out)
{
	return as_handle(object)->QueryInterface(name, out);
}

extern "C" __attribute__((visibility("default"))) int32_t jigPlugin_Shutdown(void* object)
{
	// Gives up the reference held through the handle. A Kind handed out earlier keeps no pointer
	// to the Plugin.
	as_handle(object)->Release();
	return 0;
}
