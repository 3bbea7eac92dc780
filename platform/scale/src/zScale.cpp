#include "zScale.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "zErrors.h"

namespace {

// What libswscale was seen to reach past a picture (30 bytes read, 16
// pixels a block written), with room to spare; the width tables of the
// tests hold it to these.
constexpr int64_t kReadSlack = 64;
constexpr int32_t kWriteBlockPixels = 16;
constexpr int32_t kScratchRowAlign = 64;

int64_t align_up(int64_t value, int64_t step)
{
	return (value + step - 1) / step * step;
}

int plane_shift(const AVPixFmtDescriptor* description, int plane)
{
	return plane == 1 || plane == 2 ? description->log2_chroma_h : 0;
}

int32_t plane_rows(const AVPixFmtDescriptor* description, int plane, int32_t rows)
{
	const int shift = plane_shift(description, plane);
	return (rows + (1 << shift) - 1) >> shift;
}

// The source rows read from the padded copy: enough that what the rows
// before them overread stays inside each plane, starting on a row the
// chroma of both pictures starts on. The trap is a 4:2:2 source into
// 4:2:0: libswscale's direct converter makes a chroma row from each pair
// of rows within one slice, so a slice ending between the two rows of a
// pair leaves that chroma row unwritten (green at the bottom).
int32_t tail_rows(const AVPixFmtDescriptor* description, int destinationShift, const zScalePicture& source,
	int planes)
{
	const int32_t step = 1 << std::max<int>(description->log2_chroma_h, destinationShift);
	int32_t tail = step;
	for (; tail < source.height; tail += step) {
		bool enough = true;
		for (int p = 0; p < planes; ++p) {
			const int32_t rows = plane_rows(description, p, tail);
			enough = enough && int64_t(rows) * source.strides[p] >= kReadSlack;
		}
		if (enough)
			break;
	}
	const int32_t head = std::max(source.height - tail, 0) / step * step;
	return source.height - head;
}

// Copies the last `tail` rows of every plane into scratch, padded, and
// points slice at them.
void copy_tail(const AVPixFmtDescriptor* description, const zScalePicture& source, int planes,
	int32_t tail, std::vector<uint8_t>* scratch, const uint8_t* slice[4], int strides[4])
{
	int linesizes[4] = {};
	av_image_fill_linesizes(linesizes, AVPixelFormat(source.format), source.width);
	const int32_t head = source.height - tail;
	size_t offsets[4] = {};
	size_t total = 0;
	for (int p = 0; p < planes; ++p) {
		strides[p] = int(align_up(linesizes[p], kScratchRowAlign));
		offsets[p] = total;
		const int32_t rows = plane_rows(description, p, source.height)
			- (head >> plane_shift(description, p));
		total += size_t(strides[p]) * size_t(rows);
	}
	scratch->resize(total + kReadSlack);
	for (int p = 0; p < planes; ++p) {
		const int32_t first = head >> plane_shift(description, p);
		const int32_t rows = plane_rows(description, p, source.height) - first;
		uint8_t* to = scratch->data() + offsets[p];
		const uint8_t* from = source.planes[p] + int64_t(first) * source.strides[p];
		for (int32_t y = 0; y < rows; ++y)
			std::memcpy(to + size_t(y) * strides[p], from + int64_t(y) * source.strides[p],
				size_t(linesizes[p]));
		slice[p] = to;
	}
	// What follows the pixel planes (a palette) is passed as it is.
	for (int p = planes; p < 4; ++p) {
		slice[p] = source.planes[p];
		strides[p] = source.strides[p];
	}
}

// Feeds the source in two slices: the rows before the tail in place, the
// tail from its padded copy. The rows written, or a negative libswscale error.
int feed(SwsContext* context, const zScalePicture& source, int destinationFormat, uint8_t* const planes[4],
	const int strides[4], std::vector<uint8_t>* scratch)
{
	const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(AVPixelFormat(source.format));
	const AVPixFmtDescriptor* destination = av_pix_fmt_desc_get(AVPixelFormat(destinationFormat));
	const int count = av_pix_fmt_count_planes(AVPixelFormat(source.format));
	if (description == nullptr || destination == nullptr || count <= 0)
		return -1;
	const int32_t tail = tail_rows(description, destination->log2_chroma_h, source, count);
	const int32_t head = source.height - tail;
	int written = 0;
	if (head > 0) {
		const int rows = sws_scale(context, source.planes, source.strides, 0, head, planes, strides);
		if (rows < 0)
			return rows;
		written += rows;
	}
	const uint8_t* slice[4] = {};
	int sliceStrides[4] = {};
	copy_tail(description, source, count, tail, scratch, slice, sliceStrides);
	const int rows = sws_scale(context, slice, sliceStrides, head, tail, planes, strides);
	return rows < 0 ? rows : written + rows;
}

}  // namespace

int32_t zScale(SwsContext* context, const zScalePicture& source, const zScaleTarget& target,
	zScaleScratch* scratch)
{
	if (context == nullptr || scratch == nullptr || source.height <= 0 || target.height <= 0)
		return zerr_bad_argument;
	const auto format = AVPixelFormat(target.format);
	if (target.capacity < 0) {
		const int rows = feed(context, source, target.format, target.planes, target.strides, &scratch->source);
		return rows == target.height ? 0 : zerr_failed;
	}
	// One plane with a capacity: does the last row leave room for a block?
	const int rowBytes = av_image_get_linesize(format, target.width, 0);
	const int blockBytes =
		av_image_get_linesize(format, int(align_up(target.width, kWriteBlockPixels)), 0);
	if (rowBytes <= 0 || blockBytes <= 0 || target.strides[0] < rowBytes
		|| int64_t(target.height - 1) * target.strides[0] + rowBytes > target.capacity)
		return zerr_bad_argument;
	if (int64_t(target.height - 1) * target.strides[0] + blockBytes <= target.capacity) {
		const int rows = feed(context, source, target.format, target.planes, target.strides, &scratch->source);
		return rows == target.height ? 0 : zerr_failed;
	}
	const int stride = int(align_up(blockBytes, kScratchRowAlign));
	scratch->destination.resize(size_t(stride) * size_t(target.height));
	uint8_t* const padded[4] = {scratch->destination.data(), nullptr, nullptr, nullptr};
	const int paddedStrides[4] = {stride, 0, 0, 0};
	if (feed(context, source, target.format, padded, paddedStrides, &scratch->source) != target.height)
		return zerr_failed;
	for (int32_t y = 0; y < target.height; ++y)
		std::memcpy(target.planes[0] + int64_t(y) * target.strides[0],
			scratch->destination.data() + size_t(y) * stride, size_t(rowBytes));
	return 0;
}
