#pragma once
#include <cstdint>

// Codes of the faults the presenter's methods answer with; a caller reads
// them as the fault's "faultCode" beside "Error executing method".
//
// The protocol fixes -1 for the failures callers already know: an unknown
// method, no frame grabbed, no remote control to ask for menus, no cursor
// shape under the number asked for. The others are this program's own.
constexpr int32_t kFaultMethodFailed = -1;
// The reply's image part could not be added (out of memory).
constexpr int32_t kFaultReplyPart = -17101;
// The frame could not be compressed into a JPEG.
constexpr int32_t kFaultEncodeFailed = -17102;
// Paused before any picture was taken: there is nothing that may be shown.
constexpr int32_t kFaultPausedNoPicture = -17103;
