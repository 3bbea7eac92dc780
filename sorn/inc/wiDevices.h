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

	// Watches FireWire devices coming and going on the calling thread's
	// run loop (the main thread, once): after a device settles, a record
	// with 'what' 'devA' (arrived) or 'devR' (left) goes to the observer.
	// 0, or -1 when the watch cannot be made. A second start replaces the
	// first.
	static int32_t StartDeviceWatch(int32_t observerID);
	// Ends the watch on the thread that started it; nothing without one.
	static int32_t StopDeviceWatch();
};
