#pragma once
#include <cstdint>

class zString;

// Facts about the system that decide which code paths run. The port
// answers as Mac OS X 10.6.8 (release 0x1068), so every "10.x or later"
// test passes and no path meant for older releases runs. Safe from any
// thread.
class zOS {
public:
	// Release names for IsVersion and IsVersionOrLater.
	static constexpr uint32_t kJaguar = 'jagr';     // 10.2
	static constexpr uint32_t kPanther = 'pnth';    // 10.3
	static constexpr uint32_t kTiger = 'tigr';      // 10.4
	static constexpr uint32_t kTiger7 = 'tig7';     // 10.4.7
	static constexpr uint32_t kLeopard = 'leop';    // 10.5
	static constexpr uint32_t kSnowLeopard = 'snow';  // 10.6
	static constexpr uint32_t kRelease = 0x1068;

	// Vector-unit bits of GetVectorUnitCaps.
	static constexpr uint32_t kVectorMMX = 2;
	static constexpr uint32_t kVectorSSE = 4;
	static constexpr uint32_t kVectorSSE2 = 8;
	static constexpr uint32_t kVectorAltiVec = 16;  // never on these processors

	static int32_t GetFamily();  // 12
	// Write "mac" and "macosx" (with their NUL) into the buffer and return it.
	static char* GetFamilyName(char* buffer);
	static char* GetShortName(char* buffer);

	// Whether the release is at least, or within, the named one; false
	// for a name not listed above. 'tig7' is exactly 10.4.7 for IsVersion.
	static bool IsVersionOrLater(uint32_t release);
	static bool IsVersion(uint32_t release);

	static int32_t GetCPUCount();  // processors this process may run on
	static uint32_t GetVectorUnitCaps();
	// One line on the release, processors, QuickTime (0: none) and vector
	// units, for the trace log. Returns the text.
	static const char* GetDetailedOSVersion(zString& outText);
	// The code is not translated: returns the text the string holds.
	static const char* ErrorAsString(int32_t code, zString& text);
};
