#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "x11Rect.h"

class x11Connection;

// The cursor as the X server shows it.
struct x11CursorImage {
	// rect.height rows of rect.width pixels, top row first, rowBytes apart;
	// each pixel is 4 bytes in memory order B, G, R, A, colours premultiplied
	// by alpha.
	std::vector<uint8_t> pixels;
	int32_t rowBytes = 0;
	// Where the image lies in root-window coordinates: its top-left corner is
	// the pointer position minus the hot spot.
	x11Rect rect;
	int32_t hotX = 0;   // the hot spot, from the image's top-left corner
	int32_t hotY = 0;
	// The server's number for this cursor: equal serials mean equal images.
	uint32_t serial = 0;
};

// Reads the current cursor image (XFixes). Owns its own connection; use an
// object from one thread at a time.
class x11Cursor {
public:
	// displayName: as for XOpenDisplay; nullptr means $DISPLAY.
	// zerr_unavailable without a server or without XFixes.
	static int32_t Create(const char* displayName, std::unique_ptr<x11Cursor>* outCursor);
	~x11Cursor();

	// outImage is cleared first (its pixel storage is reused) and filled only
	// on success.
	int32_t Read(x11CursorImage* outImage);

private:
	explicit x11Cursor(std::unique_ptr<x11Connection> connection);

	std::unique_ptr<x11Connection> fConnection;
};
