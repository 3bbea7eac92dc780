#pragma once
#include <cstdint>

#include "zRefCount.h"

class zRecord;

// What the snapshot executor asks of the presenter's menus. Both calls come
// from the HTTP server's thread and return once the main thread has done
// the work. Reference counted.
class vnRemoteControlInterface : public zRefCount {
public:
	// Fills reply with the menus of sources the caller may choose from.
	virtual int32_t GetMenus(zRecord& reply) = 0;
	// Makes the chosen menu item's source current.
	virtual int32_t SetSourceFromMenuItem(zRecord& item) = 0;
};
