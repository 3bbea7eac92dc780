#pragma once
#include <cstdint>

// The media library's module 'pilt'. A static registration in the library
// makes zBoot::Startup run boot_Startup after the foundation ('quon');
// other modules name this one with zBoot::Depends('pilt', moPilt::boot_Module).
class moPilt {
public:
	static void boot_Startup();   // the foundation first, the keys, the QuickTime lock
	static void boot_Shutdown();
	static void boot_Module();    // binds the library; does nothing
	// The media and output field names with their fixed IDs.
	static void string_defines();

	// The calling thread starts or stops using media services: told to the
	// first movie-format plug-in offering "moXIThreadSafety". 0;
	// moerr_no_plugin_manager before the format registry has its plug-ins,
	// moerr_no_interface when no plug-in offers the hook.
	static int32_t BeginThreadUsage();
	static int32_t EndThreadUsage();
};

