#pragma once
#include <cstdint>

// Result codes of the media library. Operations answer 0 or a negative
// code; the foundation's codes (zErrors.h) are passed up unchanged. The
// library's own range is -1009 to -1027.

// Answers of a real-time buffer read (moRTBuffer). They tell the reader
// whether to wait for the writer, skip ahead or give up on the range.
constexpr int32_t moerr_data_pending = -2;   // the range starts in the buffer, its end is not written yet
constexpr int32_t moerr_no_data = -3;        // nothing of the range is written yet, or the buffer is empty
constexpr int32_t moerr_data_skip = -4;      // the range spans a hole at least as long as the read
constexpr int32_t moerr_read_is_late = -5;   // the range begins before the oldest data still held
constexpr int32_t moerr_read_past_fill = -29;  // the range starts beyond the bytes written for its time
