/*
 * Takes a negotiated format and brings each device picture to the sink by one of three ways:
 * decompressed for YUYV and MJPEG, converted to BGRA for other raw layouts, or passed on untouched
 * when no decoding was negotiated. Configure picks the way through fCodecType and fConverts, and
 * Deliver follows that choice for each picture. Deliver refuses pictures until a Configure has
 * succeeded.
 */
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
	// Cleared first and set again only at the end, so a Configure that fails on the way leaves
	// Deliver returning -22.
	fConfigured = false;
	fDecompressor.Close();
	fCodecType = 0;
	fConverts = false;
	// Without decode both fCodecType and fConverts stay unset, which is what sends Deliver down
	// the untouched way.
	if (negotiated.decode) {
		if (negotiated.deviceFormat == V4L2_PIX_FMT_YUYV)
			fCodecType = 'yuvs';
		else if (negotiated.deviceFormat == V4L2_PIX_FMT_MJPEG)
			fCodecType = 'jpeg';
		else if (negotiated.pixelFormat == 'BGRA' && wiVideoBGRA::Converts(negotiated.deviceFormat))
			fConverts = true;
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
	if (fConverts
		&& fConverter.Configure(negotiated.deviceFormat, negotiated.deviceWidth,
			   negotiated.deviceHeight, negotiated.deviceBytesPerRow, negotiated.width,
			   negotiated.height)
			!= 0)
		return -1;
	// A codec is chosen only when decode is set, so rowBytes here is the output row and the
	// product is the size of one decoded picture.
	if (fCodecType != 0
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
	if (fConverts)
		return deliver_converted(data, size, time, position, sink);
	if (fCodecType != 0) {
		return fDecompressor.DecompressToAction(data, size, fCodecType,
			fNegotiated.deviceWidth, fNegotiated.deviceHeight, time, position, fFormat, sink);
	}
	// The sink reads whole rows: a short picture would have it read past
	// the device's buffer.
	if (int64_t(size) < int64_t(fNegotiated.deviceBytesPerRow) * fNegotiated.height)
		return -1;
	// An untouched picture is not deinterlaced here; the flag passes that work on to the sink.
	const int32_t flags =
		wiVideoDeinterlaces(fNegotiated.deinterlace, fNegotiated.width, fNegotiated.height)
		? wiTickAction::kFlagDeinterlace : 0;
	return sink.Tick(wiTickAction::kActionVideo, time, data, size, 1, fTimescale,
		double(position), flags, fFormat);
}

int32_t wiVideoDelivery::deliver_converted(const void* data, int32_t size, int64_t time,
	int32_t position, wiSinkHolder& sink)
{
	// Checked before a buffer is asked for: the sink would hold a buffer
	// that is never reported.
	if (int64_t(size) < fConverter.SourceBytes())
		return -1;
	// One delivery from the request to the report: the sink cannot go
	// while its buffer is written.
	wiSinkHolder::Delivery delivery(sink);
	// With no sink set the picture is dropped, and that counts as success.
	wiTickAction* target = delivery.Sink();
	if (target == nullptr)
		return 0;
	const int32_t bufferSize = fNegotiated.bytesPerRow * fNegotiated.height;
	void* buffer = nullptr;
	if (target->PrepareToRecieveTick(wiTickAction::kActionVideo, time, bufferSize, 1, fTimescale,
			position, 0, fFormat, &buffer) != 0)
		return -1;
	// The sink accepted the call but gave no buffer, so there is nothing to fill or report.
	if (buffer == nullptr)
		return 0;
	if (fConverter.Convert(data, size, static_cast<uint8_t*>(buffer), fNegotiated.bytesPerRow) != 0)
		return -1;
	// Reports the filled buffer with the same time, size and position it was requested with.
	return target->TickReceivedToBuffer(wiTickAction::kActionVideo, time, bufferSize, 1,
			   fTimescale, position) != 0
		? -1 : 0;
}
