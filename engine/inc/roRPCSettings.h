#pragma once

#include "xIUnknown.h"

class zRecord;

constexpr const char* kroXIRPC_Settings = "roXIRPC_Settings";

// The interface by which the application's presenter settings reach each
// presenter source: "quality" (0 low, 1 normal, 2 high; 1 when absent) and
// "fps" (polls a second; 30 when absent or 0).
class roXIRPC_Settings : public xIUnknown {
public:
	virtual void SetSettings(const zRecord& settings) = 0;
};
