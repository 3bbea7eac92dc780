#pragma once
#include <cstdint>

#include "xIUnknown.h"

// "eWindowBar_XI": what glasses may ask of their window's bar. Calls from
// any thread; off the main thread the work is queued to the bar and the
// answer is 0. Once the bar is gone, -1 (or nothing).
class eWindowBar_XI : public xIUnknown {
public:
	static constexpr const char* kName = "eWindowBar_XI";

	// Not offered on this platform: always -1.
	virtual int32_t EnableByCommand(const char* command, bool enabled) = 0;
	// The PNG of the bundle named image becomes the picture of the item
	// registered for command; -1 without such an item.
	virtual int32_t SetImageByCommand(const char* command, const char* image) = 0;
	// Marks the items of command as selected and every other one as not;
	// a command no item has (or null) clears them all.
	virtual void SelectByCommand(const char* command) = 0;
};
