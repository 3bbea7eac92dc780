#pragma once
#include <cstdint>

// The file is no media a studio asset can be, or may be run.
constexpr int32_t kErrOpenRefused = -50501;

// The alert shown when a file asset is not opened (localisation keys).
constexpr char kOpenRefusedAlert[] = "open_file_refused";
constexpr char kOpenRefusedAlertSub[] = "open_file_refused_sub";

// Whether a file named by a document may be handed to the desktop to
// open. A document comes from anywhere, so its path may name a program, a
// desktop entry, a script, an installer or a web page, which opening
// would run or follow. Only a regular file that nobody may execute, whose
// own type (eFileType) is one a media asset can be (a picture, sound,
// film, PDF, or the studio's own document), and none of whose types is a
// program's or a script's, passes: 0. zerr_not_found for a missing file,
// kErrOpenRefused for one that is not a plain document, zerr_unavailable
// when its type cannot be judged. Any thread.
int32_t qoCheckFileToOpen(const char* path);
