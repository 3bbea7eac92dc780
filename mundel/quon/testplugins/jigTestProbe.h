#pragma once
#include "xIUnknown.h"

// Shared by the test plug-ins and the test program that loads them.

// Defined and exported by the test program: a plug-in reports "startup",
// "shutdown", "object+" and "object-" (its object made and deleted).
extern "C" void jigTestProbe_Note(const char* plugin, const char* event);

// An interface only some test plug-ins answer.
class jigTestXIEcho : public xIUnknown {
public:
	virtual const char* Name() = 0;
};

constexpr const char* kjigTestXIEcho = "jigTestXIEcho";
