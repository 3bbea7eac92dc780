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

// The library's own codes.
constexpr int32_t moerr_no_interface = -31;             // no loaded plug-in offers the interface
constexpr int32_t moerr_no_write_stream = -1009;        // the movie has no write stream of that media type
constexpr int32_t moerr_no_output_at_index = -1010;
constexpr int32_t moerr_unknown_output_update = -1011;
constexpr int32_t moerr_clock_has_no_time = -1012;      // a clock that cannot tell the time
constexpr int32_t moerr_no_desired_tick_rate = -1013;   // the watcher states no rate
constexpr int32_t moerr_no_plugin_manager = -1014;      // the format registry has no plug-ins yet
constexpr int32_t moerr_no_format_plugin = -1015;       // no movie-format plug-in could be asked
constexpr int32_t moerr_no_format_named = -1016;
constexpr int32_t moerr_format_cannot_create = -1017;   // no format of that ID made the movie
constexpr int32_t moerr_null_format_name = -1018;
constexpr int32_t moerr_bad_size = -1019;               // a size from a record is 0 or less, or beyond the limits
constexpr int32_t moerr_unknown_format_name = -1020;
constexpr int32_t moerr_no_child_of_type = -1021;       // no child record of that media type
constexpr int32_t moerr_no_tracks = -1022;
constexpr int32_t moerr_no_output_of_type = -1023;
constexpr int32_t moerr_buffer_alloc_failed = -1024;    // a stream buffer could not be allocated
constexpr int32_t moerr_no_free_buffer = -1025;
constexpr int32_t moerr_clock_not_ticking = -1026;
constexpr int32_t moerr_no_enabled_track = -1027;       // an encoder preset without enabled video or audio
// What a movie-format plug-in answers when a file is not of its format.
constexpr int32_t moerr_not_this_format = -1254;
