#pragma once
#include <cstdint>

class moOutputAccessor;
class zRecord;
class zString;

// What the preset and output windows show of this format.

// The estimated bit rate of an encoder preset, in bits per second: the
// video limit of its last enabled video track ("qt_limitdr" kbit/s when
// "qt_ldr_enabled") plus the maximum rate of an MPEG-4 audio track's
// parameters ("qt_specific", hexadecimal text of 107 or 95 bytes, a
// big-endian 32-bit value at byte 54). 0; zerr_bad_argument without out.
int32_t ffEstimatedBitRate(const zRecord& preset, int32_t* bitsPerSecond);

// One line naming an output: a file's path, an RTSP address, a
// "unicast://" or "multicast://" address. 0; -3100 for a streaming
// transport without a summary ("Unknown transport"); -3101 for an output
// that is neither a file nor a stream.
int32_t ffDestinationSummary(const moOutputAccessor& output, zString& text);
