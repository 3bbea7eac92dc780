#pragma once
#include <cstdint>

// The export settings of the format: the plug-in moviegui.plugin in this
// plug-in's own PlugIns folder, loaded through a plug-in manager of this
// plug-in's own the first time a movie is asked for them, so that programs
// that never show settings never load the GUI. Its code stays loaded.
class ffExportGUI {
public:
	// The settings plug-in's "moXIExportGUI" with a reference for the
	// caller: 0, or -1 with *out null when the plug-in is missing, does not
	// load, or was shut down. Any thread; the first call loads.
	static int32_t Get(void** out);
	// Shuts the settings plug-in down (its object goes with the last
	// reference handed out). At this plug-in's own shutdown.
	static void Unload();
};
