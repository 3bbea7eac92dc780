#pragma once
#include <X11/Xlib.h>
#include <string>
#include <vector>

// Window property readers. Each answers false when the property is missing,
// has another type or format, or the request failed (the caller's
// x11ErrorTrap holds the X error). The limits cap what a hostile or broken
// client can make us read.

// A property of format 32 of the given type (CARDINAL, WINDOW ...), at most
// maxItems items.
bool x11ReadLongs(Display* display, Window window, Atom property, Atom type, long maxItems,
	std::vector<unsigned long>* outItems);

// A property of format 8 of any type, at most maxBytes bytes (a longer value
// is cut); outType gets its type.
bool x11ReadBytes(Display* display, Window window, Atom property, long maxBytes, std::string* outBytes,
	Atom* outType);
