#pragma once
#include <cstdint>

#include "xIUnknown.h"

constexpr const char* kroXIDisplay = "roXIDisplay";

// The display of a host video view (the video view plug-in answers it), as
// the engine's displays use it. The headless calls show pictures without
// OpenGL: a memory display asks for a buffer, fills it and commits it, and
// the view shows the newest committed picture from its own timer on the
// main thread.
//
// Headless pictures are 32 bits a pixel, alpha first and not premultiplied:
// the bytes in memory are A, R, G, B for every pixel, whatever the host's
// byte order. That is not the engine's own 32-bit layout (B, G, R, A on
// x86); whoever reads a committed buffer reads it in this order.
class roXIDisplay : public xIUnknown {
public:
	// With a backing pbuffer, makes it again at the new size.
	virtual int32_t ResizeInternalBacking(int32_t width, int32_t height) = 0;
	virtual void Display() = 0;
	// flags := set | (flags & ~clear); flag 2 asks for swap interval 1.
	virtual void ChangeDisplayFlags(uint32_t set, uint32_t clear) = 0;
	// Starts the view's timer that shows committed pictures; once, when
	// the display is made.
	virtual void InitalizeHeadlessDisplay() = 0;
	// A new page-aligned buffer of height x rowBytes for the next picture,
	// owned by the caller until it is committed; -1 when none can be had.
	// Any thread.
	virtual int32_t GetHeadlessRGBADisplayBuffer(int32_t width, int32_t height, int32_t rowBytes,
		void** outBuffer) = 0;
	// Takes the buffer over (also when the view has gone) and shows it at
	// the next tick of the view's timer. Any thread.
	virtual void CommitHeadlessRGBADisplayBuffer(void* buffer) = 0;
};
