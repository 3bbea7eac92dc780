#pragma once
#include <cstdint>

#include "xIUnknown.h"

class zLibrary;

// What every plug-in object tells about itself.
class jigXIPluginInfo : public xIUnknown {
public:
	virtual int32_t Info(const char** name, const char** maker, const char** notice) = 0;
	virtual int32_t Version(const char** text, uint32_t* major, uint32_t* minor,
		uint32_t* patch) = 0;
};

constexpr const char* kjigXIPluginInfo = "jigXIPluginInfo";

// The three C functions every plug-in exports. Startup makes the plug-in
// object (an xIUnknown, given out as an opaque handle) and answers 0, or
// a failure code with nothing left to undo; QueryInterface forwards to the
// object's; Shutdown releases the object, undoes what Startup registered
// and answers 0.
extern "C" {
int32_t jigPlugin_Startup(void** object);
int32_t jigPlugin_QueryInterface(void* object, const char* name, void** out);
int32_t jigPlugin_Shutdown(void* object);
}

// One loaded plug-in: its library, its object and the object's
// information interface. Open it once; the destructor shuts it down. The
// code stays loaded after that, so interfaces it handed out must be
// released before. Main thread.
class jigPlugin {
public:
	jigPlugin() = default;
	jigPlugin(const jigPlugin&) = delete;
	jigPlugin& operator=(const jigPlugin&) = delete;
	virtual ~jigPlugin();

	// Loads the file, starts the plug-in and asks it for kjigXIPluginInfo.
	// 0, -1 (not loadable, an entry point missing, already open), the
	// start-up's own code, or the query's code (after a shutdown).
	int32_t Open(const char* path);
	bool IsOpen() const { return fInfo != nullptr; }
	int32_t Info(const char** name, const char** maker, const char** notice);  // -1 when closed
	// The plug-in object's answer; -1 with *out null when closed.
	virtual int32_t QueryInterface(const char* name, void** out);

private:
	using StartupProc = int32_t (*)(void**);
	using QueryProc = int32_t (*)(void*, const char*, void**);
	using ShutdownProc = int32_t (*)(void*);

	int32_t give_up(int32_t result);

	zLibrary* fLibrary = nullptr;         // owned; null when not open
	jigXIPluginInfo* fInfo = nullptr;     // one reference held
	QueryProc fQuery = nullptr;
	StartupProc fStartup = nullptr;
	ShutdownProc fShutdown = nullptr;
	void* fObject = nullptr;              // the plug-in's handle, from Startup to Shutdown
};
