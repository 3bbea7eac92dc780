// One test plug-in, named by JIG_TEST_NAME. Switches:
// JIG_TEST_ECHO          also answers jigTestXIEcho
// JIG_TEST_NO_INFO       does not answer jigXIPluginInfo
// JIG_TEST_NO_SHUTDOWN   exports no jigPlugin_Shutdown
// JIG_TEST_STARTUP_FAILS start-up answers 5 and makes no object
#include "jigPlugin.h"
#include "jigTestProbe.h"
#include "xCUnknown.h"

namespace {

// Both interfaces are bases in every build; the switches change only which names
// Concrete_QueryInterface answers.
class TestPlugin : public xCObject<jigXIPluginInfo, jigTestXIEcho> {
public:
	TestPlugin() { jigTestProbe_Note(JIG_TEST_NAME, "object+"); }

	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
#ifndef JIG_TEST_NO_INFO
		if (CompareInterfaceName(name, kjigXIPluginInfo))
			return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
#endif
#ifdef JIG_TEST_ECHO
		// The cast picks the base subobject that belongs to the name, since a void pointer carries
		// no type to adjust by later.
		if (CompareInterfaceName(name, kjigTestXIEcho))
			return GetInterface(static_cast<jigTestXIEcho*>(this), out);
#endif
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	int32_t Info(const char** name, const char** maker, const char** notice) override
	{
		*name = JIG_TEST_NAME;
		*maker = "Test maker";
		*notice = "Test notice";
		return 0;
	}

	int32_t Version(const char** text, uint32_t* major, uint32_t* minor, uint32_t* patch) override
	{
		*text = "1.2.3";
		*major = 1;
		*minor = 2;
		*patch = 3;
		return 0;
	}

	const char* Name() override { return JIG_TEST_NAME; }

private:
	// Private, so outside code cannot delete the object directly and must go through Release.
	~TestPlugin() override { jigTestProbe_Note(JIG_TEST_NAME, "object-"); }
};

xIUnknown* as_handle(void* object)
{
	// Valid only because jigPlugin_Startup stores an xIUnknown pointer: a cast from void* adjusts
	// nothing.
	return static_cast<xIUnknown*>(object);
}

}  // namespace

extern "C" int32_t jigPlugin_Startup(void** object)
{
	// Noted before the object is made, so a good start reports "startup", then "object+"; a
	// failing one reports "startup" alone and leaves *object unwritten.
	jigTestProbe_Note(JIG_TEST_NAME, "startup");
#ifdef JIG_TEST_STARTUP_FAILS
	(void)object;
	return 5;
#else
	*object = static_cast<xIUnknown*>(static_cast<jigXIPluginInfo*>(new TestPlugin));
	return 0;
#endif
}

extern "C" int32_t jigPlugin_QueryInterface(void* object, const char* name, void** out)
{
	return as_handle(object)->QueryInterface(name, out);
}

#ifndef JIG_TEST_NO_SHUTDOWN
extern "C" int32_t jigPlugin_Shutdown(void* object)
{
	// Noted before Release, so "shutdown" precedes "object-" if this drops the last reference.
	jigTestProbe_Note(JIG_TEST_NAME, "shutdown");
	as_handle(object)->Release();
	return 0;
}
#endif
