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

// Devices, servers and system services.
constexpr int32_t zerr_not_found = -50;            // the thing asked for does not exist (any more)
constexpr int32_t zerr_bad_state = -51;            // the call does not fit the object's state (started twice ...)
constexpr int32_t zerr_unavailable = -52;          // a server, device or extension is missing or refused us
constexpr int32_t zerr_connection_lost = -53;      // the connection died; make a new object to go on
constexpr int32_t zerr_unsupported_format = -54;   // the peer's data comes in a layout we do not handle
