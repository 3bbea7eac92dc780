#include "ffVideoReader.h"

#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "zScale.h"
#include "mgReaderFormats.h"
#include "moColourSpace.h"
#include "zErrors.h"

namespace {

// Reading on further than this without a key-frame index seeks instead.
constexpr int64_t kMaxDecodeAheadSeconds = 2;

// What libswscale reads past a plane's last row, with room to spare, and
// the pixels it writes at a time (as the scaling layer has them).
constexpr int64_t kReadSlack = 64;
constexpr int32_t kWriteBlockPixels = 16;

AVPixelFormat pixel_format(uint32_t colourSpace)
{
	return mgReaderPixelFormat(colourSpace);
}

}  // namespace

ffVideoReader::ffVideoReader(AVFormatContext* demuxer, const ffTrackInfo& track)
	: fDecoder(demuxer, track)
{
}

ffVideoReader::~ffVideoReader()
{
	Sleep();
	av_frame_free(&fCurrent);
}

bool ffVideoReader::CanConvertTo(uint32_t colourSpace)
{
	return pixel_format(colourSpace) != AV_PIX_FMT_NONE;
}

int64_t ffVideoReader::MinBytesPerRow(uint32_t colourSpace, int32_t width)
{
	if (pixel_format(colourSpace) == AV_PIX_FMT_NONE || width <= 0)
		return 0;
	// 4:2:2 pixels come in pairs: an odd width writes a whole last pair.
	if (colourSpace == '2vuy' || colourSpace == 'yuvs')
		return (int64_t(width) + 1) / 2 * 4;
	return int64_t(width) * 4;
}

void ffVideoReader::forget_frames()
{
	fHasCurrent = false;
	fHasNext = false;
	fSought = false;
	fAtStart = false;
}

void ffVideoReader::Sleep()
{
	// A picture keeps its one frame: some picture demuxers cannot go back
	// to read it again.
	const bool keepPicture = fDecoder.Track().still && fHasCurrent;
	forget_frames();
	fHasCurrent = keepPicture;
	if (!keepPicture)
		av_frame_free(&fCurrent);
	av_frame_free(&fNext);
	av_frame_free(&fTarget);
	sws_freeContext(fScaler);
	fScaler = nullptr;
	fDecoder.Close();
}

bool ffVideoReader::should_seek(int64_t pts) const
{
	if (!fSought || !fHasCurrent || pts < fCurrentTime)
		return true;
	const int64_t key = fDecoder.KeyFrameBefore(pts);
	if (key != INT64_MIN)
		return key > fCurrentTime;
	const ffTrackInfo& track = fDecoder.Track();
	return pts - fCurrentTime > av_rescale_q(kMaxDecodeAheadSeconds, AVRational{1, 1}, track.timeBase);
}

int32_t ffVideoReader::find_frame(int64_t pts, bool quick)
{
	// A picture is decoded once and shown at every time.
	if (fDecoder.Track().still && fHasCurrent)
		return 0;
	// A demuxer just opened stands at the start: a read there needs no seek.
	const bool seek = should_seek(pts) && !(fAtStart && (fDecoder.Track().still || pts <= fDecoder.Track().origin));
	if (seek) {
		forget_frames();
		if (int32_t err = fDecoder.Seek(pts); err < 0)
			return err;
	}
	fAtStart = false;
	fSought = true;
	for (;;) {
		if (!fHasNext) {
			const int32_t err = fDecoder.Next(fNext);
			if (err == zerr_end_of_stream)
				break;
			if (err < 0)
				return err;
			fHasNext = true;
		}
		const int64_t nextTime = fDecoder.FrameTime(fNext);
		// The first frame after a seek may lie past the time: nothing
		// earlier is there to show.
		if (nextTime > pts && fHasCurrent)
			break;
		std::swap(fCurrent, fNext);
		fCurrentTime = nextTime;
		fHasCurrent = true;
		fHasNext = false;
		if (nextTime > pts || (quick && seek))
			break;
	}
	return fHasCurrent ? 0 : zerr_end_of_stream;
}

// A converter on as many threads as the processor has, kept while the
// shapes stay.
int32_t ffVideoReader::make_scaler(const AVFrame* frame, const Layout& layout)
{
	const Shapes shapes{frame->width, frame->height, frame->format, layout.width, layout.height,
		pixel_format(layout.colourSpace)};
	if (fScaler != nullptr && shapes == fShapes)
		return 0;
	sws_freeContext(fScaler);
	fScaler = sws_alloc_context();
	if (fScaler == nullptr)
		return zerr_no_memory;
	av_opt_set_int(fScaler, "srcw", shapes.sourceWidth, 0);
	av_opt_set_int(fScaler, "srch", shapes.sourceHeight, 0);
	av_opt_set_int(fScaler, "src_format", shapes.sourceFormat, 0);
	av_opt_set_int(fScaler, "dstw", shapes.width, 0);
	av_opt_set_int(fScaler, "dsth", shapes.height, 0);
	av_opt_set_int(fScaler, "dst_format", shapes.format, 0);
	av_opt_set_int(fScaler, "sws_flags", SWS_BICUBIC, 0);
	av_opt_set_int(fScaler, "threads", 0, 0);  // one per core
	if (sws_init_context(fScaler, nullptr, nullptr) < 0) {
		sws_freeContext(fScaler);
		fScaler = nullptr;
		return zerr_unsupported_format;
	}
	fShapes = shapes;
	return 0;
}

// The frame's own matrix and range, as the ffmpeg program reads them.
void ffVideoReader::set_colour_details(const AVFrame* frame)
{
	const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
	if (description != nullptr && (description->flags & AV_PIX_FMT_FLAG_RGB) != 0)
		return;
	const int matrix = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : SWS_CS_DEFAULT;
	int* inverse = nullptr;
	int* table = nullptr;
	int sourceRange = 0;
	int destinationRange = 0;
	int brightness = 0;
	int contrast = 0;
	int saturation = 0;
	if (sws_getColorspaceDetails(fScaler, &inverse, &sourceRange, &table, &destinationRange,
			&brightness, &contrast, &saturation) >= 0) {
		if (frame->color_range == AVCOL_RANGE_JPEG)
			sourceRange = 1;
		sws_setColorspaceDetails(fScaler, sws_getCoefficients(matrix), sourceRange, table,
			destinationRange, brightness, contrast, saturation);
	}
}

// Whether the converter's threads may work in the caller's buffer: every
// row holds whole blocks, so no thread writes into a row of another, and
// each plane of the decoder's frame has room for what is read past it.
bool ffVideoReader::can_convert_in_place(const AVFrame* frame, const Layout& layout) const
{
	const auto format = AVPixelFormat(pixel_format(layout.colourSpace));
	const int blockBytes =
		av_image_get_linesize(format, (layout.width + kWriteBlockPixels - 1) / kWriteBlockPixels * kWriteBlockPixels, 0);
	if (blockBytes <= 0 || layout.bytesPerRow < blockBytes)
		return false;
	const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
	const int planes = av_pix_fmt_count_planes(AVPixelFormat(frame->format));
	if (description == nullptr || planes <= 0)
		return false;
	for (int p = 0; p < planes; ++p) {
		const AVBufferRef* buffer = av_frame_get_plane_buffer(const_cast<AVFrame*>(frame), p);
		if (buffer == nullptr || frame->linesize[p] <= 0)
			return false;
		const int shift = p == 1 || p == 2 ? description->log2_chroma_h : 0;
		const int64_t rows = (int64_t(frame->height) + (1 << shift) - 1) >> shift;
		const int64_t end = (frame->data[p] - buffer->data) + rows * frame->linesize[p] + kReadSlack;
		if (frame->data[p] < buffer->data || end > int64_t(buffer->size))
			return false;
	}
	return true;
}

namespace {

void keep_buffer(void*, uint8_t*)
{
}

}  // namespace

// The frame straight into the caller's rows, on the converter's threads.
int32_t ffVideoReader::convert_in_place(const Layout& layout, uint8_t* destination)
{
	if (fTarget == nullptr && (fTarget = av_frame_alloc()) == nullptr)
		return zerr_no_memory;
	av_frame_unref(fTarget);
	const size_t bytes = size_t(layout.bytesPerRow) * size_t(layout.height);
	fTarget->buf[0] = av_buffer_create(destination, bytes, keep_buffer, nullptr, 0);
	if (fTarget->buf[0] == nullptr)
		return zerr_no_memory;
	fTarget->data[0] = destination;
	fTarget->linesize[0] = int(layout.bytesPerRow);
	fTarget->width = layout.width;
	fTarget->height = layout.height;
	fTarget->format = pixel_format(layout.colourSpace);
	const int err = sws_scale_frame(fScaler, fTarget, fCurrent);
	av_frame_unref(fTarget);
	return err >= 0 ? 0 : zerr_unsupported_format;
}

int32_t ffVideoReader::convert(const Layout& layout, uint8_t* destination)
{
	const AVFrame* frame = fCurrent;
	const AVPixelFormat source = AVPixelFormat(frame->format);
	if (moColourSpace::FrameBytes(frame->height, moColourSpace::BytesPerRow(frame->width, 'RGBA', false)) < 0 ||
		sws_isSupportedInput(source) == 0)
		return zerr_unsupported_format;
	if (int32_t err = make_scaler(frame, layout); err < 0)
		return err;
	set_colour_details(frame);
	if (can_convert_in_place(frame, layout))
		return convert_in_place(layout, destination);
	zScalePicture picture;
	picture.format = source;
	picture.width = frame->width;
	picture.height = frame->height;
	for (int p = 0; p < 4; ++p) {
		picture.planes[p] = frame->data[p];
		picture.strides[p] = frame->linesize[p];
	}
	zScaleTarget target;
	target.format = pixel_format(layout.colourSpace);
	target.width = layout.width;
	target.height = layout.height;
	target.planes[0] = destination;
	target.strides[0] = int(layout.bytesPerRow);
	target.capacity = layout.bytesPerRow * layout.height;
	return zScale(fScaler, picture, target, &fScratch) == 0 ? 0 : zerr_unsupported_format;
}

int32_t ffVideoReader::Read(int64_t time, bool quick, const Layout& layout, uint8_t* destination)
{
	if (fCurrent == nullptr && (fCurrent = av_frame_alloc()) == nullptr)
		return zerr_no_memory;
	if (fNext == nullptr && (fNext = av_frame_alloc()) == nullptr)
		return zerr_no_memory;
	if (int32_t err = find_frame(ffToStreamTime(fDecoder.Track(), time), quick); err < 0)
		return err;
	return convert(layout, destination);
}
