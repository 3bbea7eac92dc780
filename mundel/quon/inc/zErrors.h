#pragma once
#include <cstdint>

// Result codes of the foundation. Every operation answers 0 for success or
// a negative code, which callers pass up unchanged. Modules of their own
// declare further ranges at boot.
constexpr int32_t zerr_failed = -1;
constexpr int32_t zerr_end_of_stream = -12;
constexpr int32_t zerr_disk_full = -13;
constexpr int32_t zerr_bad_argument = -22;
constexpr int32_t zerr_not_implemented = -28;

// Audio output device (platform/audio).
constexpr int32_t zerr_audio_no_device = -3001;           // the output cannot be opened
constexpr int32_t zerr_audio_unsupported_format = -3002;  // no sample format or rate it can be fed at 44,100 Hz
constexpr int32_t zerr_audio_device_failed = -3003;       // the device stopped taking samples
constexpr int32_t zerr_audio_no_thread = -3004;           // the playback thread cannot start
constexpr int32_t zerr_audio_bad_state = -3005;           // Open twice, Start before Open
