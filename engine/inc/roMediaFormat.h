#pragma once
#include <cstdint>

class zRecord;

// Bytes that count units of a format take: for a 'vido' record count ×
// bytes per row × height, the row bytes from 'mbpr' or, when that is 0,
// from the width 'mwid' and colour space 'mcol'; for an 'audo' record
// count × (bits per sample 'mbps' / 8) × channels 'mcha'. Computed in 64
// bits. 0 for any other type, and for a format that gives no size: a
// count, dimension or sample layout of 0 or less, an unknown colour space,
// or a product beyond 64 bits. Frames and buffer groups size their data
// with it.
int64_t roMediaFormat_ByteSize(const zRecord& format, int32_t count);
