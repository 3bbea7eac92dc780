#pragma once
#include <cstdint>
#include <memory>

#include "vnSnapshot.h"
#include "zString.h"

class x11Cursor;
class x11Grabber;

// The source of one display (monitor) of an X server. Its grab crop mixes
// two meanings: left and top are the global coordinates of the wanted
// top-left corner, right and bottom the distances of the wanted right and
// bottom edges from the display's right and bottom edges. Whatever the crop,
// the grab stays on the display and within 2048 × 2048 pixels.
class vnSnapshot_x11 : public vnSnapshot {
public:
	// xDisplayName: as for XOpenDisplay (nullptr: $DISPLAY). displayIndex:
	// in the X11 layer's display order, the primary display first.
	vnSnapshot_x11(const char* xDisplayName, int32_t displayIndex);
	~vnSnapshot_x11() override;

	// When open, closes and reopens on the new display (its result);
	// otherwise only stores it and answers 0.
	int32_t SetDisplay(int32_t displayIndex);

	vnSnapshotBuffer* NewBuffer() override;
	bool IsScreenSaverActive() override { return false; }
	int32_t MouseInfo(zRect& outRect, zBuffer& outPixels, int32_t& outRowBytes, uint32_t& outColorSpace) override;
	int32_t Grab(vnSnapshotBuffer** buffer, const zRect& crop, zRect* outRect) override;
	// The display's bounds in global coordinates, read at open.
	zRect MaximumRect() override { return fDisplayRect; }

protected:
	int32_t do_open() override;
	void do_close() override;

private:
	zString fXDisplayName;  // empty: $DISPLAY
	int32_t fDisplayIndex;
	std::unique_ptr<x11Grabber> fGrabber;  // while open
	std::unique_ptr<x11Cursor> fCursor;    // made on the first MouseInfo
	zRect fDisplayRect;
};
