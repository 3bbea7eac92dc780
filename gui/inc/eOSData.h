#pragma once
#include <cstdint>

// Platform data handed down a view tree: word 0 the window's top-level
// native object, word 1 the native parent that child controls embed in,
// word 2 spare. All zero means the view is not in a window. The window
// layer fills the words; the framework only passes them on.
struct eOSData {
	uintptr_t words[3] = {0, 0, 0};

	bool IsInWindow() const { return words[0] != 0; }
};

// What a window offers the root of its view tree: its platform data and
// its GUI lock, which every thread but the main thread takes around
// reading or writing view attributes.
class eOSData_Provider {
public:
	virtual ~eOSData_Provider() = default;

	virtual void OSData(eOSData* out) = 0;
	virtual void GUI_LockWrite() = 0;
	virtual void GUI_UnlockWrite() = 0;
	virtual void GUI_LockRead() = 0;
	virtual void GUI_UnlockRead() = 0;
};
