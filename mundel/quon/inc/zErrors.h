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
constexpr int32_t zerr_not_found = -43;     // no such ID, name or entry
constexpr int32_t zerr_wrong_thread = -44;  // a call that belongs to another thread
