#pragma once

#include "roBufferGroup.h"

// The video buffer group of memory displays: frames in main memory, the
// base group's pool; nothing to open. Its output devices are
// roMemoryDisplays.
class roMemoryDisplayGroup : public roBufferGroup {
public:
	int32_t Open() override { return 0; }
	// A memory display for the host of the format's width and height,
	// colour space '2vuy' when the format names none and the row bytes that
	// colour space takes; the display keeps the group's clock for its
	// pushes. zerr_bad_argument without out or format or for a width or
	// height below 1; zerr_failed, *outBuffer null, when the pixels cannot
	// be had. value is not used. host is null or an xIUnknown* passed as
	// void*: convert to xIUnknown* first, since an object's own pointer may
	// not be its xIUnknown's address.
	int32_t CreateOutputDevice(void* host, zRecord* format, int32_t value,
		roMediaBuffer** outBuffer) override;

protected:
	~roMemoryDisplayGroup() override = default;
};
