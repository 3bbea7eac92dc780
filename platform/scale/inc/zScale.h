#pragma once
#include <cstdint>
#include <vector>

struct SwsContext;

// The one way our libraries run libswscale. Its vector paths read and
// write whole blocks past the pixels of a row: planar YUV into 'BGRA'
// writes 16 pixels at a time (32 bytes past a row 8 pixels short of a
// block), and the input loops read up to 30 bytes past the last row.
// Bytes past a row land in the next row, which is written or read later;
// only the end of a picture needs room, and zScale gives it:
// - the source's last rows are read from a padded copy, as a second
//   slice, so nothing past the caller's last row is read;
// - a destination without room after its last row for a whole block is
//   converted into a padded picture of the scratch and its rows copied.
// One thread at a time per scratch.

struct zScalePicture {
	int format = -1;  // AVPixelFormat
	int32_t width = 0;
	int32_t height = 0;
	const uint8_t* planes[4] = {};
	int strides[4] = {};
};

struct zScaleScratch {
	std::vector<uint8_t> source;
	std::vector<uint8_t> destination;
};

// A destination of one plane with `capacity` bytes from its first row,
// or -1 for a picture whose allocator pads it (av_frame_get_buffer).
struct zScaleTarget {
	int format = -1;  // AVPixelFormat
	int32_t width = 0;
	int32_t height = 0;
	uint8_t* planes[4] = {};
	int strides[4] = {};
	int64_t capacity = -1;
};

// Converts the whole source with context (made for these sizes and
// layouts). 0; zerr_bad_argument for a one-plane destination whose rows
// cannot hold its width; zerr_failed when libswscale gives fewer rows.
int32_t zScale(SwsContext* context, const zScalePicture& source, const zScaleTarget& target,
	zScaleScratch* scratch);
