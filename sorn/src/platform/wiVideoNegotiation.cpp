#include "wiVideoNegotiation.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../wiVideoBGRA.h"
#include "wiVideoDevice.h"

void wiVideoCaptureSize(int32_t width, int32_t height, int32_t quality, const char* deviceName,
	int32_t* outWidth, int32_t* outHeight)
{
	if (quality == 0 || quality == 1) {
		if (width > 752)
			width = 320;
		if (height > 576)
			height = 240;
		if (width > 352)
			width /= 2;
		if (height > 288)
			height /= 2;
	} else if (quality == 2 && deviceName && std::strcmp(deviceName, "IIDC FireWire Video") == 0) {
		width = 320;
		height = 240;
	}
	*outWidth = width == 0 ? 320 : width;
	*outHeight = height == 0 ? 240 : height;
}

bool wiVideoDeinterlaces(int32_t deinterlace, int32_t width, int32_t height)
{
	return deinterlace > 0 && height >= 480 && width > 640 && height % 2 == 0;
}

namespace {

bool offers(const std::vector<uint32_t>& formats, uint32_t format)
{
	for (uint32_t each : formats) {
		if (each == format)
			return true;
	}
	return false;
}

// The layout to ask for and what becomes of it. A decoder-made '2vuy'
// prefers YUYV to MJPEG: it costs the main thread a repack, not a decode.
// Other layouts become 'BGRA', the first one a converter takes; false
// when there is none.
bool choose_format(const std::vector<uint32_t>& formats, wiVideoNegotiated* out)
{
	out->pixelFormat = '2vuy';
	out->colourSpace = '2vuy';
	out->decode = true;
	if (offers(formats, V4L2_PIX_FMT_UYVY)) {
		out->deviceFormat = V4L2_PIX_FMT_UYVY;
		out->decode = false;
	} else if (offers(formats, V4L2_PIX_FMT_YUYV)) {
		out->deviceFormat = V4L2_PIX_FMT_YUYV;
	} else if (offers(formats, V4L2_PIX_FMT_MJPEG)) {
		out->deviceFormat = V4L2_PIX_FMT_MJPEG;
	} else {
		auto raw = std::find_if(formats.begin(), formats.end(), wiVideoBGRA::Converts);
		if (raw == formats.end())
			return false;
		out->deviceFormat = *raw;
		out->pixelFormat = 'BGRA';
		out->colourSpace = 'rgb ';
	}
	return true;
}

}  // namespace

int32_t wiNegotiateVideo(wiVideoDevice* device, const char* deviceName, int32_t quality,
	int32_t deinterlace, wiVideoNegotiated* out)
{
	if (!device || !out)
		return -22;
	std::vector<uint32_t> formats;
	if (device->EnumFormats(&formats) != 0 || formats.empty())
		return -1;
	wiVideoNegotiated result;
	result.quality = quality;
	result.deinterlace = deinterlace;
	if (!choose_format(formats, &result))
		return -1;

	int32_t width = 0;
	int32_t height = 0;
	if (device->GetFrameSize(&width, &height) != 0)
		return -1;
	wiVideoCaptureSize(width, height, quality, deviceName, &result.width, &result.height);
	result.deviceWidth = result.width;
	result.deviceHeight = result.height;
	if (device->SetFormat(result.deviceFormat, &result.deviceWidth, &result.deviceHeight,
			&result.deviceBytesPerRow) != 0
		|| result.deviceWidth <= 0 || result.deviceHeight <= 0)
		return -1;
	// Packed 4:2:2 pictures are read by the rows the driver reports: rows
	// shorter than their pixels would have every reader run past them.
	const bool packed422 =
		result.deviceFormat == V4L2_PIX_FMT_UYVY || result.deviceFormat == V4L2_PIX_FMT_YUYV;
	if (packed422 && int64_t(result.deviceBytesPerRow) < int64_t(result.deviceWidth) * 2)
		return -1;
	// Drivers that do not scale grant their own size: pictures that are
	// not decoded arrive at it.
	if (!result.decode) {
		result.width = result.deviceWidth;
		result.height = result.deviceHeight;
	}
	// 'BGRA' rows are converted by libswscale, which writes whole blocks
	// of 16 pixels: rounded to 64 bytes, the last row holds its block.
	const int32_t bytesPerPixel = result.pixelFormat == 'BGRA' ? 4 : 2;
	const int32_t rowAlign = result.pixelFormat == 'BGRA' ? 64 : 32;
	result.bytesPerRow = (result.width * bytesPerPixel + rowAlign - 1) & ~(rowAlign - 1);
	*out = result;
	return 0;
}
