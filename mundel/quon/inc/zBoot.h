#pragma once
#include <cstdint>

// Module boot. Each library brings a module: a four-character key with a
// start-up and a shutdown function, registered by a static zBoot object
// when the library is loaded:
//
//     static zBoot gBoot(tovar_startup, tovar_shutdown, 'Tovr');
//
// main runs zBoot::Startup once, before anything else of the system, and
// zBoot::Shutdown once at the end; modules stop in the reverse of the order
// in which they started. A start-up function first calls zBoot::Depends
// for the modules it needs ('quon' with zQuon::boot_Module), which starts
// them first. A module registered after Startup ran (a plug-in loaded
// later) starts at once. The first registration of a key wins.
//
// No lock: registrations run in static initialisers, one at a time, and
// the static calls belong to the main thread. A library must not be loaded
// on another thread while the main thread boots or shuts down.
using zBootProc = void (*)();

class zBoot {
public:
	// Registers a module; either function may be null.
	zBoot(zBootProc startup, zBootProc shutdown, uint32_t key);
	zBoot(const zBoot&) = delete;
	zBoot& operator=(const zBoot&) = delete;

	// Starts every registered module not started yet, in registration order.
	static void Startup();
	// Calls module (which binds the module's library), then starts the
	// module with that key unless it runs already; an unknown key does
	// nothing. A module that asks, through others, for itself while it
	// starts is not started twice.
	static void Depends(uint32_t key, zBootProc module);
	// Stops the started modules in reverse start order and empties the
	// registry; a later registration begins a fresh one.
	static void Shutdown();
};

// A static object that calls a module's anchor function, so that the
// module's library is bound and its registration runs.
class zBootIncludeModule {
public:
	explicit zBootIncludeModule(zBootProc module)
	{
		if (module != nullptr)
			module();
	}
};

// Named error-code ranges, declared by modules at start-up for the record.
// Keeps nothing.
class zErrCodeManager {
public:
	static int32_t RegisterCodeRange(int32_t from, int32_t to, const char* name);  // 0
	static void FreeMemory();
};
