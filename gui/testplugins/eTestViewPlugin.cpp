// A view plug-in for the tests. RUK_TEST_SINGLE answers "eXIPlugin" for
// the kind "eGlobe"; RUK_TEST_LIST answers "eXIPluginList" with "eFlow"
// and "eTorus". Every view it makes is named "plugin <kind>".
#include <string>

#include "eView.h"
#include "eXIPlugin.h"
#include "jigPlugin.h"
#include "xCUnknown.h"

namespace {

// The kind must not be null, since std::string is built from it.
eView* make_view(ePurse& purse, const char* kind)
{
	auto* view = new eView(purse);
	view->SetName(("plugin " + std::string(kind)).c_str());
	return view;
}

// One entry of the list. The factory names the view after the kind passed in, not after fName, so
// asking the "eFlow" entry for "eTorus" gives "plugin eTorus".
class Kind : public xCObject<eXIPlugin> {
public:
	explicit Kind(const char* name) : fName(name) {}

	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, "eXIPlugin"))
			return GetInterface(static_cast<eXIPlugin*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	// The pointer leads into fName, so it is good only while this object lives.
	const char* EViewName() override { return fName.c_str(); }
	eView* EViewFactory(ePurse& purse, const char* kind, const zRecord&) override { return make_view(purse, kind); }

private:
	~Kind() override = default;
	std::string fName;
};

// Both builds inherit all three interfaces; only the answers of Concrete_QueryInterface decide
// whether a host sees a single plug-in or a list.
class Plugin : public xCObject<jigXIPluginInfo, eXIPlugin, eXIPluginList> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
#ifdef RUK_TEST_SINGLE
		if (CompareInterfaceName(name, "eXIPlugin"))
			return GetInterface(static_cast<eXIPlugin*>(this), out);
#else
		if (CompareInterfaceName(name, "eXIPluginList"))
			return GetInterface(static_cast<eXIPluginList*>(this), out);
#endif
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t Info(const char** name, const char** maker, const char** notice) override
	{
		*name = "test views";
		*maker = "Test maker";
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

	const char* EViewName() override { return "eGlobe"; }
	eView* EViewFactory(ePurse& purse, const char* kind, const zRecord&) override { return make_view(purse, kind); }

	int32_t Count() override { return 2; }
	eXIPlugin* Item(int32_t index) override
	{
		// The bounds must agree with Count: 0 gives "eFlow", 1 gives "eTorus", and -1 or 2 gives
		// null.
		if (index < 0 || index > 1)
			return nullptr;
		// A new object on every call, kept nowhere here, so asking twice for one index gives two
		// separate objects.
		return new Kind(index == 0 ? "eFlow" : "eTorus");
	}

private:
	~Plugin() override = default;
};

// The cast from void* adjusts nothing, so the handle must hold exactly an xIUnknown pointer.
xIUnknown* as_handle(void* object)
{
	return static_cast<xIUnknown*>(object);
}

}  // namespace

// Going through jigXIPluginInfo picks one xIUnknown among the several bases, and converting before
// the store to void* gives as_handle the pointer type it casts back to.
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
	// Gives up the reference held through the handle, which must not be used afterwards.
	as_handle(object)->Release();
	return 0;
}
