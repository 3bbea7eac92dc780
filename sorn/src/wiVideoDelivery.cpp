#include "wiVideoDelivery.h"

#include <linux/videodev2.h>

#include "moMediaKeys.h"
#include "wiSinkHolder.h"
#include "wiSorn.h"

int32_t wiCodecQualityForCapture(int32_t quality)
{
	switch (quality) {
	case 0: return 256;
	case 1: return 512;
	case 2: return 768;
	default: return 0;
	}
}

int32_t wiVideoDelivery::Configure(const wiVideoNegotiated& negotiated, int32_t timescale)
{
	fConfigured = false;
	fDecompressor.Close();
	fCodecType = 0;
	if (negotiated.decode) {
		if (negotiated.deviceFormat == V4L2_PIX_FMT_YUYV)
			fCodecType = 'yuvs';
		else if (negotiated.deviceFormat == V4L2_PIX_FMT_MJPEG)
			fCodecType = 'jpeg';
		else
			return -1;
	}
	fNegotiated = negotiated;
	fTimescale = timescale;
	// Pictures taken as they are keep the device's rows.
	const int32_t rowBytes =
		negotiated.decode ? negotiated.bytesPerRow : negotiated.deviceBytesPerRow;
	fFormat.SetInt32(kMoWidth, negotiated.width);
	fFormat.SetInt32(kMoHeight, negotiated.height);
	fFormat.SetInt32(kMoBytesPerRow, rowBytes);
	fFormat.SetUInt32(kMoColourSpace, negotiated.colourSpace);
	fFormat.SetInt32(kWiQuality, negotiated.quality);
	fFormat.SetInt32(kWiDeinterlace, negotiated.deinterlace);
	if (negotiated.decode
		&& fDecompressor.Initalize(negotiated.width, negotiated.height, negotiated.pixelFormat,
			   rowBytes * negotiated.height, timescale,
			   wiCodecQualityForCapture(negotiated.quality), negotiated.deinterlace > 0)
			!= 0)
		return -1;
	fConfigured = true;
	return 0;
}

int32_t wiVideoDelivery::Deliver(const void* data, int32_t size, int64_t time, int32_t position,
	wiSinkHolder& sink)
{
	if (!fConfigured || !data || size <= 0)
		return -22;
	if (fCodecType != 0) {
		return fDecompressor.DecompressToAction(data, size, fCodecType,
			fNegotiated.deviceWidth, fNegotiated.deviceHeight, time, position, fFormat, sink);
	}
	// The sink reads whole rows: a short picture would have it read past
	// the device's buffer.
	if (int64_t(size) < int64_t(fNegotiated.deviceBytesPerRow) * fNegotiated.height)
		return -1;
	const int32_t flags =
		wiVideoDeinterlaces(fNegotiated.deinterlace, fNegotiated.width, fNegotiated.height)
		? wiTickAction::kFlagDeinterlace : 0;
	return sink.Tick(wiTickAction::kActionVideo, time, data, size, 1, fTimescale,
		double(position), flags, fFormat);
}
