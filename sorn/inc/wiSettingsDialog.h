#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The settings dialog of a video capture device. The capture library
// links no user interface, so the application registers the dialog here;
// a session hands it the device's controls and keeps the values chosen as
// its "device_settings".
struct wiSettingsControl {
	uint32_t id = 0;  // the device's control id
	std::string name;
	int32_t minimum = 0;
	int32_t maximum = 0;
	int32_t defaultValue = 0;
	int32_t value = 0;  // current on the way in, chosen on the way out
};

class wiSettingsDialog {
public:
	// Shows the controls of the named device and lets the user change
	// their values in place; true when the user confirmed. Runs on the
	// main thread, modally: the device's capture is stopped meanwhile.
	using Show = bool (*)(void* context, const char* deviceName,
		std::vector<wiSettingsControl>* controls);

	// Installs the dialog (null removes it). Safe from any thread.
	static void Register(Show show, void* context);
	// Whether a dialog is installed.
	static bool IsRegistered();
	// Runs the installed dialog: false when there is none or the user
	// cancelled.
	static bool Run(const char* deviceName, std::vector<wiSettingsControl>* controls);
};
