#pragma once
#include <cstdint>

class wiDevIterator;
class wiSession;

// The capture library's entry points for the application.
class wiDevices {
public:
	// A new device iterator with one reference and an empty list: call
	// Init, then Next; Release when done.
	static wiDevIterator* CreateDeviceIterator();
	// A new session (one reference) for the device named by url, doing
	// nothing until InitializeSession. Always 0; -22 without out.
	static int32_t CreateSession(wiSession** out, const char* url);
};
