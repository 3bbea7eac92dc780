#pragma once
#include <cstdint>

class wiVideoDevice;

// What a video stream captures after negotiation: the layout asked of the
// device, the pixel format delivered to the sink, and whether pictures go
// through a decoder on their way (they reach Tick as they are otherwise).
struct wiVideoNegotiated {
	uint32_t deviceFormat = 0;  // V4L2 four-character code
	uint32_t pixelFormat = 0;   // '2vuy' or 'BGRA' (bytes B, G, R, A)
	uint32_t colourSpace = 0;   // '2vuy' or 'rgb '
	bool decode = false;
	int32_t width = 0;  // the delivered picture
	int32_t height = 0;
	int32_t deviceWidth = 0;  // the pictures the device hands out; a decoder
	int32_t deviceHeight = 0; // scales them, direct delivery takes them as they are
	int32_t deviceBytesPerRow = 0;
	int32_t bytesPerRow = 0;        // rows of the delivered picture: 32-byte multiple, 64 for 'BGRA'
	int32_t quality = 1;
	int32_t deinterlace = 1;  // 'wiDE' of the settings
};

// The capture size for a picture of width x height at a capture quality:
// at 0 and 1 large pictures shrink (over 752 x 576 to 320 x 240, then over
// 352 x 288 halved); at 2 a device named "IIDC FireWire Video" captures
// 320 x 240. A zero side becomes 320 or 240.
void wiVideoCaptureSize(int32_t width, int32_t height, int32_t quality, const char* deviceName,
	int32_t* outWidth, int32_t* outHeight);

// Whether a delivered picture carries the deinterlace flag: 'wiDE' above
// 0 and the picture at least 480 lines, more than 640 pixels wide and of
// even height.
bool wiVideoDeinterlaces(int32_t deinterlace, int32_t width, int32_t height);

// Negotiates layout, size and quality with the device. UYVY is taken as
// '2vuy' as it stands; YUYV and MJPEG are decoded into '2vuy'; any other
// layout a converter takes (wiVideoBGRA) is decoded into 'BGRA'. quality and deinterlace are the settings'
// 'wiQU' and 'wiDE'. 0, -22 without device or out, -1 when the device
// offers nothing it can take, refuses the format, or reports 4:2:2 rows
// shorter than two bytes a pixel.
int32_t wiNegotiateVideo(wiVideoDevice* device, const char* deviceName, int32_t quality,
	int32_t deinterlace, wiVideoNegotiated* out);
