#pragma once
#include <cstdint>

#include "xIUnknown.h"

class zRecord;
class zString;

constexpr const char* kroXICoreImageAccess = "roXICoreImageAccess";

// The filters of a filter or transition renderer and their parameters, for
// the shot editor's parameter panels. A bad index answers -1.
class roXICoreImageAccess : public xIUnknown {
public:
	virtual int32_t FilterCount() = 0;
	virtual int32_t FilterName(int32_t index, zString& name) = 0;
	virtual int32_t FilterDisplayName(int32_t index, zString& name) = 0;
	// Writes the GUI description of the filter's parameters (sliders,
	// positions, image popups) into the record.
	virtual int32_t FilterParameters(int32_t index, zRecord& record) = 0;
};
