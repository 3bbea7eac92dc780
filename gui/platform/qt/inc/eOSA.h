#pragma once
#include <cstdint>

#include "zString.h"

// Runs script text through the system's scripting component. Linux has
// none: every call answers -1 and leaves an empty result.
class eOSA {
public:
	int32_t ExecuteAppleScript(const char* script, long length, zString& result);
	int32_t ExecuteAppleScript(const zString& script, zString& result);
};
