#pragma once

#include "roBufferGroup.h"

// The video buffer group of memory displays: frames in main memory, the
// base group's pool; nothing to open.
class roMemoryDisplayGroup : public roBufferGroup {
public:
	int32_t Open() override { return 0; }

protected:
	~roMemoryDisplayGroup() override = default;
};
