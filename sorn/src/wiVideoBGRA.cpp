/*
 * Converts raw capture pictures to BGRA through libswscale. Configure maps the V4L2 format to
 * libav's, makes the scaler and works out how many bytes a source picture must have; Convert
 * checks both buffers against those numbers, lays plane pointers over the data and runs the
 * scaler. A non-null fScaler marks the object as configured.
 */
#include "wiVideoBGRA.h"

#include <algorithm>

#include <linux/videodev2.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "zScale.h"
#include "zErrors.h"

namespace {

struct Layout {
	uint32_t v4l2;
	AVPixelFormat av;
};

// V4L2 names its RGB layouts by the bytes of a little-endian word: "AR24"
// (ABGR32) holds B, G, R, A in memory, "BA24" (ARGB32) A, R, G, B.
constexpr Layout kLayouts[] = {
	{V4L2_PIX_FMT_RGB24, AV_PIX_FMT_RGB24},
	{V4L2_PIX_FMT_BGR24, AV_PIX_FMT_BGR24},
	{V4L2_PIX_FMT_ABGR32, AV_PIX_FMT_BGRA},
	{V4L2_PIX_FMT_XBGR32, AV_PIX_FMT_BGR0},
	{V4L2_PIX_FMT_BGR32, AV_PIX_FMT_BGR0},
	{V4L2_PIX_FMT_ARGB32, AV_PIX_FMT_ARGB},
	{V4L2_PIX_FMT_XRGB32, AV_PIX_FMT_0RGB},
	{V4L2_PIX_FMT_RGB565, AV_PIX_FMT_RGB565LE},
	{V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8},
	{V4L2_PIX_FMT_YUV420, AV_PIX_FMT_YUV420P},
	{V4L2_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P},
	{V4L2_PIX_FMT_NV12, AV_PIX_FMT_NV12},
	{V4L2_PIX_FMT_NV21, AV_PIX_FMT_NV21},
	{V4L2_PIX_FMT_YVYU, AV_PIX_FMT_YVYU422},
};

// A format missing from the table gives AV_PIX_FMT_NONE, which is how Converts and Configure tell
// that it cannot be handled.
AVPixelFormat av_layout(uint32_t v4l2Format)
{
	for (const Layout& layout : kLayouts) {
		if (layout.v4l2 == v4l2Format)
			return layout.av;
	}
	return AV_PIX_FMT_NONE;
}

}  // namespace

wiVideoBGRA::~wiVideoBGRA()
{
	close();
}

void wiVideoBGRA::close()
{
	// sws_freeContext accepts null, so closing twice or before Configure does nothing.
	sws_freeContext(fScaler);
	fScaler = nullptr;
	fSourceFormat = -1;
}

bool wiVideoBGRA::Converts(uint32_t v4l2Format)
{
	return av_layout(v4l2Format) != AV_PIX_FMT_NONE;
}

int32_t wiVideoBGRA::Configure(uint32_t v4l2Format, int32_t sourceWidth, int32_t sourceHeight,
	int32_t sourceBytesPerRow, int32_t width, int32_t height)
{
	// Dropping the old scaler first means a refused Configure leaves nothing configured, and
	// Convert then returns an error.
	close();
	const AVPixelFormat layout = av_layout(v4l2Format);
	if (layout == AV_PIX_FMT_NONE || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0
		|| height <= 0 || sourceBytesPerRow < 0
		|| av_image_check_size(uint32_t(sourceWidth), uint32_t(sourceHeight), 0, nullptr) < 0
		|| av_image_check_size(uint32_t(width), uint32_t(height), 0, nullptr) < 0)
		return zerr_bad_argument;
	fScaler = sws_getContext(sourceWidth, sourceHeight, layout, width, height, AV_PIX_FMT_BGRA,
		SWS_BILINEAR, nullptr, nullptr, nullptr);
	if (fScaler == nullptr)
		return zerr_failed;
	// These fields must be set before needed_bytes, which reads them to size the picture.
	fSourceFormat = layout;
	fSourceWidth = sourceWidth;
	fSourceHeight = sourceHeight;
	fSourceBytesPerRow = sourceBytesPerRow;
	fWidth = width;
	fHeight = height;
	fSourceBytes = needed_bytes();
	if (fSourceBytes <= 0) {
		close();
		return zerr_failed;
	}
	return 0;
}

int32_t wiVideoBGRA::Convert(const void* data, int32_t size, uint8_t* out, int32_t bytesPerRow)
{
	if (fScaler == nullptr || data == nullptr || out == nullptr || size <= 0)
		return zerr_bad_argument;
	// Widened to 64 bits so that the product cannot overflow. A width of 640 needs at least 2560
	// bytes per output row.
	if (int64_t(size) < fSourceBytes || int64_t(bytesPerRow) < int64_t(fWidth) * 4)
		return zerr_failed;
	zScalePicture source;
	source.format = fSourceFormat;
	source.width = fSourceWidth;
	source.height = fSourceHeight;
	uint8_t* planes[4] = {};
	if (source_planes(static_cast<const uint8_t*>(data), planes, source.strides) < 0)
		return zerr_failed;
	std::copy(planes, planes + 4, source.planes);
	zScaleTarget target;
	target.format = AV_PIX_FMT_BGRA;
	target.width = fWidth;
	target.height = fHeight;
	target.planes[0] = out;
	target.strides[0] = bytesPerRow;
	// Tells zScale how far it may write: the rows of this picture.
	target.capacity = int64_t(bytesPerRow) * fHeight;
	return zScale(fScaler, source, target, &fScratch) == 0 ? 0 : zerr_failed;
}

// A packed layout may carry padded rows; planar ones are read tightly
// packed, as the drivers that offer them hand them out.
bool wiVideoBGRA::padded_rows(int tightBytesPerRow) const
{
	return av_pix_fmt_count_planes(AVPixelFormat(fSourceFormat)) == 1
		&& fSourceBytesPerRow > tightBytesPerRow;
}

// Padded rows count in full: RGB24 at 638x480 has tight rows of 1914 bytes, so a reported 1920
// gives 1920 * 480 = 921600. Otherwise libav gives the tight size, such as 460800 for NV12 at
// 640x480.
int64_t wiVideoBGRA::needed_bytes() const
{
	const auto layout = AVPixelFormat(fSourceFormat);
	int strides[4] = {};
	if (av_image_fill_linesizes(strides, layout, fSourceWidth) < 0)
		return -1;
	if (padded_rows(strides[0]))
		return int64_t(fSourceBytesPerRow) * fSourceHeight;
	return av_image_get_buffer_size(layout, fSourceWidth, fSourceHeight, 1);
}

int32_t wiVideoBGRA::source_planes(const uint8_t* data, uint8_t* planes[4], int strides[4]) const
{
	if (av_image_fill_arrays(planes, strides, data, AVPixelFormat(fSourceFormat), fSourceWidth,
			fSourceHeight, 1)
		< 0)
		return -1;
	// Changing the first stride is enough, since padded_rows holds only for layouts with a single
	// plane. needed_bytes makes the same choice, so the size check in Convert matches what is read
	// here.
	if (padded_rows(strides[0]))
		strides[0] = fSourceBytesPerRow;
	return 0;
}
