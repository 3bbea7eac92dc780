#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "zString.h"

class moMediaRecord;
class wiCaptureSourceMixer;

// One capture device as the platform lists it. The guid is the ALSA PCM
// name that opens it: "hw:CARD=<id>,DEV=<n>" for a card's capture device
// (the same across runs), or the name of a configured PCM.
struct wiDeviceEntry {
	zString name;    // UTF-8, invalid bytes replaced
	zString input;   // empty on ALSA
	int32_t type = 1;  // wiDevIterator::wi_device_type
	zString guid;
};

// The platform helpers of the capture library, on ALSA. A device's ID is
// its PCM name. Safe from any thread (ALSA's configuration is read under
// its own lock).
class wiUtils {
public:
	// Appends every capture device of every card, then every configured
	// PCM that declares a hint for input (as `arecord -L` lists them) and is
	// not listed yet. A source that cannot be read adds nothing.
	static void FillDeviceListFromALSA(std::vector<wiDeviceEntry>* list);
	// The device whose guid equals uid (when uid is not empty), else the
	// last whose name equals name: its PCM name, 0. -1 when none.
	static int32_t GetDeviceIDForName(const char* name, const char* uid, zString* outDevice);
	// 'type' 'audo', 'mcha', 'mbps' and 'msmr' of the device (a listed PCM
	// name) as a capture stream opens it. -1 with the record unchanged
	// when it does not open, wierr_no_such_device when it is not listed.
	static int32_t FillFormatForStream(const char* device, moMediaRecord* format);
	// Makes the index-th capture source of the device's card the current
	// one. -1 without device, with a negative index or when the card's
	// control fails; an index at or past the number of sources sets
	// nothing and answers 0.
	static int32_t SetDataSourceForDeviceIDByIdx(const char* device, int32_t index);
	// ALSA's library messages (its "ALSA lib" lines, which it prints to
	// the standard error by default) go to the trace log instead, from any
	// thread that calls ALSA. Once, before the program's threads use ALSA:
	// ALSA keeps one handler for the whole process.
	static void RouteALSAMessagesToTrace();
	// Text from ALSA as valid UTF-8: each invalid byte becomes U+FFFD.
	static zString ValidUTF8(const char* text);
	// Calls back with the context and 'devA' when a sound card arrives,
	// 'devR' when one leaves (wiSoundCardWatch), on the run loop of the
	// calling thread, which must also remove it. One per process: a second
	// replaces the first. 0 when installed or removed; -1 without a
	// callback, when udev cannot be watched, or with nothing to remove.
	static int32_t AddSoundCardNotifications(void (*callback)(void* context, uint32_t what), void* context);
	static int32_t RemoveSoundCardNotifications();
};
