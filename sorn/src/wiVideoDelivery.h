#pragma once
#include <cstdint>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "platform/wiVideoNegotiation.h"
#include "wiDecompressor.h"
#include "wiVideoBGRA.h"

class wiSinkHolder;

// Hands a video stream's pictures to its sink as negotiated: pictures in
// the delivered layout go to Tick as they are, with the deinterlace flag
// where it applies; YUYV and MJPEG are decoded into the sink's buffer as
// '2vuy', other raw layouts converted into it as 'BGRA'.
// One thread at a time (the main thread, from the idler).
class wiVideoDelivery {
public:
	// Takes a negotiation and the time scale of the picture times; builds
	// the stream's format. 0, or -1 for a layout no decoder here makes.
	int32_t Configure(const wiVideoNegotiated& negotiated, int32_t timescale);
	// The stream format: 'vido' with width, height, row bytes, colour
	// space, 'wiQU' and 'wiDE'.
	const moMediaRecord& Format() const { return fFormat; }
	const wiVideoNegotiated& Negotiated() const { return fNegotiated; }

	// One picture of `size` bytes as the device gave it. 0; -22 before
	// Configure or without data; -1 for a picture shorter than its rows
	// or one the sink refuses.
	int32_t Deliver(const void* data, int32_t size, int64_t time, int32_t position,
		wiSinkHolder& sink);

private:
	int32_t deliver_converted(const void* data, int32_t size, int64_t time, int32_t position,
		wiSinkHolder& sink);

	bool fConfigured = false;
	wiVideoNegotiated fNegotiated;
	moMediaRecord fFormat{kMoTypeVideo};
	int32_t fTimescale = 0;
	uint32_t fCodecType = 0;
	wiDecompressor fDecompressor;
	wiVideoBGRA fConverter;
	bool fConverts = false;  // pictures go through fConverter
};

// The decoder quality for a capture quality: 0 256, 1 512, 2 768, else 0.
int32_t wiCodecQualityForCapture(int32_t quality);
