#pragma once
#include <cstdint>
#include <memory>

#include "x11Rect.h"

class x11Connection;
struct _XImage;

// The pixels of one grab.
struct x11Pixels {
	// rect.height rows of rect.width pixels, top row first, rowBytes apart;
	// each pixel is 4 bytes in memory order B, G, R, A, with A always 255.
	// Null for an empty grab.
	const uint8_t* data = nullptr;
	int32_t rowBytes = 0;
	// What was read, in root-window coordinates: the wanted rectangle clamped
	// to the root window; all zero when nothing of it was on the screen.
	x11Rect rect;
};

// Reads rectangles of the screen of an X server with a 24- or 32-bit
// true-colour root window. Reads through one shared-memory segment (MIT-SHM)
// that grows to the largest grab so far and is reused, or, where the server
// cannot share memory with us, through plain image requests.
//
// Owns its own connection. One grabber per thread: every call on one object
// must come from one thread at a time, and the pixels of a grab are valid
// only until that grabber's next Grab or its destruction.
class x11Grabber {
public:
	// displayName: as for XOpenDisplay; nullptr means $DISPLAY.
	// zerr_unavailable without a server, zerr_unsupported_format for a root
	// window of another pixel layout.
	static int32_t Create(const char* displayName, std::unique_ptr<x11Grabber>* outGrabber);
	~x11Grabber();

	x11Grabber(const x11Grabber&) = delete;
	x11Grabber& operator=(const x11Grabber&) = delete;

	// Reads wanted, clamped to the root window as it is now: a rectangle that
	// lies partly off the screen gives its visible part, one wholly off the
	// screen an empty grab (result 0). A negative width or height gives
	// zerr_bad_argument. When the root window shrinks during the grab the
	// server refuses it (zerr_failed); the next grab clamps to the new size.
	// outPixels is cleared first and filled only on success.
	int32_t Grab(const x11Rect& wanted, x11Pixels* outPixels);

	// Whether grabs go through shared memory (false after the server refused it).
	bool UsesSharedMemory() const { return fUseSharedMemory; }

private:
	explicit x11Grabber(std::unique_ptr<x11Connection> connection);
	int32_t check_format();
	int32_t read_root_size(x11Rect* outRoot);
	int32_t grab_shared(const x11Rect& rect);
	int32_t grab_plain(const x11Rect& rect);
	int32_t attach_segment(size_t bytes);
	void detach_segment();
	void drop_image();

	std::unique_ptr<x11Connection> fConnection;
	bool fUseSharedMemory = false;
	struct Segment;
	std::unique_ptr<Segment> fSegment;  // the attached segment, when there is one
	_XImage* fImage = nullptr;          // the last grab's image: a header over the segment, or a plain image
	bool fImageIsShared = false;
};
