#pragma once
#include <cstdint>

#include "zStringID.h"

// The capture library's module 'SORN'. A static registration in the
// library makes zBoot::Startup run boot_Startup after the foundation
// ('quon'); other modules name it with zBoot::Depends('SORN', wiSorn::boot_Module).
class wiSorn {
public:
	static void boot_Startup();   // the foundation first, the field names, the error range
	static void boot_Shutdown();
	static void boot_Module();    // binds the library; does nothing
};

// Field names of device records, registered at start-up.
constexpr zVarID kWiQuality = 'wiQU';      // "wi:quality": capture quality 0, 1 or 2
constexpr zVarID kWiDeinterlace = 'wiDE';  // "wi:deinterlace": deinterlace when above 0 (or true)
// A video device's control values as its settings dialog confirmed them
// (text), kept in the device's asset and applied when it opens.
constexpr const char* kWiDeviceSettings = "device_settings";

// Result codes of the library ("sorn errors", -2000 to -1000).
constexpr int32_t wierr_channel_in_use = -2001;     // the device's FireWire channel serves a running session
constexpr int32_t wierr_no_stream_resources = -2002;  // the FireWire stream could not start for lack of resources
constexpr int32_t wierr_no_such_device = -2003;     // no listed device has that address; nothing was opened
constexpr int32_t wierr_stream_disabled = -2004;    // the stream is disabled; the tick was not delivered
