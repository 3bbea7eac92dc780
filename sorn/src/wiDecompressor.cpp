#include "wiDecompressor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "zScale.h"
#include "wiSinkHolder.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

bool is_dv(uint32_t type)
{
	switch (type) {
	case 'dvc ':
	case 'dvcp':
	case 'dvpp':
	case 'dv5n':
	case 'dv5p':
	case 'dv1n':
	case 'dv1p':
		return true;
	default:
		return false;
	}
}

// DV at 480 lines and DVCPRO at 576 carry 4:1:1 chroma, which
// libavcodec's half-size decoding does not keep (a quarter of the chroma
// samples a row are left): it decodes at full size, and the picture is
// halved by averaging (scale_halved_411).
bool four_one_one(uint32_t type, int32_t codedHeight)
{
	return (type == 'dvc ' && codedHeight == 480) || type == 'dvpp';
}

bool is_jpeg(uint32_t type)
{
	return type == 'jpeg' || type == 'mjpa' || type == 'dmb1' || type == 'MJPG';
}

// The uncompressed 4:2:2 layouts: '2vuy' is Cb Y0 Cr Y1, 'yuvs' Y0 Cb Y1 Cr.
AVPixelFormat raw_format(uint32_t type)
{
	if (type == '2vuy')
		return AV_PIX_FMT_UYVY422;
	if (type == 'yuvs')
		return AV_PIX_FMT_YUYV422;
	return AV_PIX_FMT_NONE;
}

bool full_range(int format)
{
	return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
		format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P;
}

// The same layout in the video range, which libswscale is told about.
AVPixelFormat video_range_format(int format)
{
	switch (format) {
	case AV_PIX_FMT_YUVJ420P:
		return AV_PIX_FMT_YUV420P;
	case AV_PIX_FMT_YUVJ422P:
		return AV_PIX_FMT_YUV422P;
	case AV_PIX_FMT_YUVJ444P:
		return AV_PIX_FMT_YUV444P;
	case AV_PIX_FMT_YUVJ440P:
		return AV_PIX_FMT_YUV440P;
	default:
		return AVPixelFormat(format);
	}
}

// A picture already at the bounds size is only converted: the fast
// scaler would lose the range and chroma precision there, for no speed.
int scaler_flags(int32_t codecQuality, bool scaling)
{
	switch (codecQuality) {
	case 256:
		return scaling ? SWS_FAST_BILINEAR : SWS_BILINEAR | SWS_ACCURATE_RND;
	case 512:
		return SWS_BILINEAR;
	default:
		return SWS_BICUBIC;
	}
}

}  // namespace

wiDecompressor::wiDecompressor() : fScratch(std::make_unique<zScaleScratch>()) {}

wiDecompressor::~wiDecompressor()
{
	Close();
}

int32_t wiDecompressor::Initalize(int32_t width, int32_t height, uint32_t pixelFormat,
	int32_t bufferSize, int32_t timescale, int32_t codecQuality, bool deinterlace)
{
	if (width <= 0 || height <= 0 || (width & 1) != 0 || width > 8192 || height > 8192 || pixelFormat != '2vuy' ||
		int64_t(bufferSize) < int64_t(width) * 2 * height)
		return zerr_bad_argument;
	fWidth = width;
	fHeight = height;
	fBufferSize = bufferSize;
	fTimescale = timescale;
	fCodecQuality = codecQuality;
	fDeinterlace = deinterlace;
	fInitialised = true;
	return 0;
}

void wiDecompressor::Close()
{
	avcodec_free_context(&fContext);
	av_frame_free(&fFrame);
	av_packet_free(&fPacket);
	sws_freeContext(fScaler);
	fScaler = nullptr;
	fContextType = 0;
	fInitialised = false;
}

int32_t wiDecompressor::DecompressToAction(const void* data, int32_t length, uint32_t codecType,
	int32_t codedWidth, int32_t codedHeight, int64_t time, int32_t position,
	const moMediaRecord& format, wiSinkHolder& sink)
{
	if (data == nullptr || length <= 0 || !fInitialised)
		return zerr_bad_argument;
	const int32_t rowBytes = format.AsInt32(kMoBytesPerRow, fWidth * 2);
	if (rowBytes < fWidth * 2 || int64_t(rowBytes) * fHeight > fBufferSize)
		return zerr_failed;

	// One delivery from the request to the report: the sink cannot go
	// while its buffer is written.
	wiSinkHolder::Delivery delivery(sink);
	wiTickAction* target = delivery.Sink();
	if (target == nullptr)
		return 0;
	void* buffer = nullptr;
	if (target->PrepareToRecieveTick(wiTickAction::kActionVideo, time, fBufferSize, 1, fTimescale,
			position, 0, format, &buffer) != 0)
		return zerr_failed;
	if (buffer == nullptr)
		return 0;
	auto* out = static_cast<uint8_t*>(buffer);
	if (decode(data, length, codecType, codedWidth, codedHeight, out, rowBytes) < 0) {
		if (fFailures++ == 0)
			zTrace::Default()->TraceNote("wiDecompressor - decoding '%.4s' (%d bytes) failed\n",
				reinterpret_cast<const char*>(&codecType), length);
		fill_black(out, rowBytes);
	} else if (fDeinterlace) {
		blend_rows(out, rowBytes);
	}
	if (target->TickReceivedToBuffer(wiTickAction::kActionVideo, time, fBufferSize, 1, fTimescale,
			position) != 0)
		return zerr_failed;
	return 0;
}

int32_t wiDecompressor::open_decoder(uint32_t codecType, int32_t codedWidth, int32_t codedHeight)
{
	const AVCodec* codec = avcodec_find_decoder(is_dv(codecType) ? AV_CODEC_ID_DVVIDEO : AV_CODEC_ID_MJPEG);
	if (codec == nullptr)
		return zerr_failed;
	// Half the coded size is decoded at half size where the decoder can.
	const int32_t lowres = (!four_one_one(codecType, codedHeight) && codec->max_lowres >= 1 && fWidth * 2 == codedWidth &&
							   fHeight * 2 == codedHeight)
		? 1
		: 0;
	if (fContext != nullptr && fContextType == codecType && fContextLowres == lowres)
		return 0;
	avcodec_free_context(&fContext);
	fContext = avcodec_alloc_context3(codec);
	if (fContext == nullptr)
		return zerr_no_memory;
	fContext->lowres = lowres;
	fContext->thread_count = 1;
	if (avcodec_open2(fContext, codec, nullptr) < 0) {
		avcodec_free_context(&fContext);
		return zerr_failed;
	}
	fContextType = codecType;
	fContextLowres = lowres;
	if (fFrame == nullptr)
		fFrame = av_frame_alloc();
	if (fPacket == nullptr)
		fPacket = av_packet_alloc();
	return fFrame != nullptr && fPacket != nullptr ? 0 : zerr_no_memory;
}

int32_t wiDecompressor::decode(const void* data, int32_t length, uint32_t codecType,
	int32_t codedWidth, int32_t codedHeight, uint8_t* buffer, int32_t rowBytes)
{
	const AVPixelFormat raw = raw_format(codecType);
	if (raw != AV_PIX_FMT_NONE) {
		if (codedWidth <= 0 || codedHeight <= 0 || int64_t(codedWidth) * 2 * codedHeight > length)
			return zerr_failed;
		const uint8_t* const planes[1] = {static_cast<const uint8_t*>(data)};
		const int strides[1] = {codedWidth * 2};
		return scale(planes, strides, codedWidth, codedHeight, raw, buffer, rowBytes);
	}
	if (!is_dv(codecType) && !is_jpeg(codecType))
		return zerr_failed;
	if (int32_t err = open_decoder(codecType, codedWidth, codedHeight); err < 0)
		return err;
	// The decoder reads in whole steps past the end; the data goes into a
	// padded packet of its own.
	if (av_new_packet(fPacket, length) < 0)
		return zerr_no_memory;
	std::memcpy(fPacket->data, data, size_t(length));
	int err = avcodec_send_packet(fContext, fPacket);
	av_packet_unref(fPacket);
	if (err >= 0)
		err = avcodec_receive_frame(fContext, fFrame);
	if (err < 0 || fFrame->width <= 0 || fFrame->height <= 0 ||
		(fFrame->decode_error_flags != 0))
		return zerr_failed;
	const bool halve = fFrame->format == AV_PIX_FMT_YUV411P && fFrame->width == fWidth * 2 &&
		fFrame->height == fHeight * 2;
	const int32_t result = halve ? scale_halved_411(buffer, rowBytes)
								 : scale(fFrame->data, fFrame->linesize, fFrame->width, fFrame->height,
									   fFrame->format, buffer, rowBytes);
	av_frame_unref(fFrame);
	return result;
}

// The decoded 4:1:1 picture at half size in 4:2:2, each sample the
// average of the ones it covers: 2x2 of luma, and 1x2 of chroma (a full
// 4:1:1 row has as many chroma samples as a half 4:2:2 row). Any scaler
// at 2:1 either drops every other sample, which aliases fine detail, or
// costs more than these sums; what is left is a conversion to '2vuy'.
int32_t wiDecompressor::scale_halved_411(uint8_t* buffer, int32_t rowBytes)
{
	const int32_t chromaWidth = fWidth / 2;
	const size_t lumaBytes = size_t(fWidth) * fHeight;
	const size_t chromaBytes = size_t(chromaWidth) * fHeight;
	fHalf.resize(lumaBytes + 2 * chromaBytes);
	uint8_t* const planes[3] = {fHalf.data(), fHalf.data() + lumaBytes, fHalf.data() + lumaBytes + chromaBytes};
	const int strides[3] = {fWidth, chromaWidth, chromaWidth};
	for (int32_t y = 0; y < fHeight; y++) {
		const uint8_t* top = fFrame->data[0] + size_t(2 * y) * fFrame->linesize[0];
		const uint8_t* bottom = top + fFrame->linesize[0];
		uint8_t* out = planes[0] + size_t(y) * fWidth;
		for (int32_t x = 0; x < fWidth; x++)
			out[x] = uint8_t((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
		for (int plane = 1; plane < 3; plane++) {
			const uint8_t* upper = fFrame->data[plane] + size_t(2 * y) * fFrame->linesize[plane];
			const uint8_t* lower = upper + fFrame->linesize[plane];
			uint8_t* chroma = planes[plane] + size_t(y) * chromaWidth;
			for (int32_t x = 0; x < chromaWidth; x++)
				chroma[x] = uint8_t((upper[x] + lower[x] + 1) >> 1);
		}
	}
	const uint8_t* const sources[3] = {planes[0], planes[1], planes[2]};
	return scale(sources, strides, fWidth, fHeight, AV_PIX_FMT_YUV422P, buffer, rowBytes);
}

int32_t wiDecompressor::scale(const uint8_t* const planes[], const int strides[], int32_t width,
	int32_t height, int pixelFormat, uint8_t* buffer, int32_t rowBytes)
{
	// JPEG pictures use the full range of values; '2vuy' the video range.
	const bool fullRange = full_range(pixelFormat);
	const AVPixelFormat source = video_range_format(pixelFormat);
	fScaler = sws_getCachedContext(fScaler, width, height, source, fWidth, fHeight,
		AV_PIX_FMT_UYVY422, scaler_flags(fCodecQuality, width != fWidth || height != fHeight), nullptr,
		nullptr, nullptr);
	if (fScaler == nullptr)
		return zerr_failed;
	const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
	sws_setColorspaceDetails(fScaler, coefficients, fullRange ? 1 : 0, coefficients, 0, 0,
		1 << 16, 1 << 16);
	zScalePicture picture;
	picture.format = source;
	picture.width = width;
	picture.height = height;
	const int count = av_pix_fmt_count_planes(source);
	for (int p = 0; p < count && p < 4; ++p) {
		picture.planes[p] = planes[p];
		picture.strides[p] = strides[p];
	}
	zScaleTarget target;
	target.format = AV_PIX_FMT_UYVY422;
	target.width = fWidth;
	target.height = fHeight;
	target.planes[0] = buffer;
	target.strides[0] = rowBytes;
	target.capacity = fBufferSize;
	return zScale(fScaler, picture, target, fScratch.get()) == 0 ? 0 : zerr_failed;
}

// Each row becomes the average, rounded up, of itself and the row above
// as it was; the first row is averaged with a zero line.
void wiDecompressor::blend_rows(uint8_t* buffer, int32_t rowBytes) const
{
	const int32_t bytes = fWidth * 2;
	for (int32_t row = fHeight - 1; row >= 0; row--) {
		uint8_t* current = buffer + size_t(row) * size_t(rowBytes);
		const uint8_t* above = row > 0 ? current - rowBytes : nullptr;
		for (int32_t i = 0; i < bytes; i++)
			current[i] = uint8_t((current[i] + (above != nullptr ? above[i] : 0) + 1) >> 1);
	}
}

void wiDecompressor::fill_black(uint8_t* buffer, int32_t rowBytes) const
{
	static constexpr uint8_t kBlack[4] = {0x80, 0x10, 0x80, 0x10};
	for (int32_t row = 0; row < fHeight; row++) {
		uint8_t* line = buffer + size_t(row) * size_t(rowBytes);
		for (int32_t x = 0; x < fWidth * 2; x += 4)
			std::memcpy(line + x, kBlack, 4);
	}
}
