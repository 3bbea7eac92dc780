#pragma once
#include <cstdint>

// Decodes JPEG pictures straight into a rectangle of the caller's pixels.
// A decoder belongs to the one thread that calls BeginThread, Decode and
// EndThread; it keeps its working memory between calls of the same size.
class roJPEGDecoder {
public:
	virtual ~roJPEGDecoder() = default;
	virtual void BeginThread() {}
	virtual void EndThread() {}
	// Decodes a picture of exactly width x height pixels: its top row at
	// destination, each further row bytesPerRow on. 'rgb ' and 'RGBA' give
	// B, G, R, A bytes (A 255); '2vuy' gives U, Y, V, Y in video range.
	// -1 for any other format, a picture of another size, or data that does
	// not decode cleanly. Nothing outside the rectangle is ever written; a
	// failed decode may leave part of the rectangle written.
	virtual int32_t Decode(void* destination, int32_t width, int32_t height, int32_t bytesPerRow,
		uint32_t pixelFormat, const void* data, int32_t size) = 0;
};

// The decoder of this platform; the caller deletes it. Null when the
// library cannot start.
roJPEGDecoder* roJPEGDecoder_Create();
