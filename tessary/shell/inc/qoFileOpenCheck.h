#pragma once
#include <cstdint>

// The file is no media a studio asset can be, or may be run.
constexpr int32_t kErrOpenRefused = -50501;

// The alert shown when a file asset is not opened (localisation keys).
constexpr char kOpenRefusedAlert[] = "open_file_refused";
constexpr char kOpenRefusedAlertSub[] = "open_file_refused_sub";

// Whether a file named by a document may be handed to the desktop to
// open. A document comes from anywhere, so its path may name a program, a
// desktop entry, a script, an installer, a web page or a drawing with
// scripts, which opening would run or follow; and the desktop may judge a
// file by its name or by its contents. Only a regular file that nobody
// may execute passes, whose type by name and type by contents (eFileType)
// are both one a media asset can be (a picture other than SVG, sound,
// film, PDF; or the studio's own document, whose contents are XML), and
// none of whose types is a program's, a script's or a web page's: 0.
// The file is opened once and its contents judged through that
// descriptor. zerr_not_found for a missing file, kErrOpenRefused for one
// that is not a plain document, zerr_unavailable when its type cannot be
// judged. Any thread.
int32_t qoCheckFileToOpen(const char* path);

// Opens the file with the desktop's program for it (xdg-open) once
// qoCheckFileToOpen would allow it, and hands over exactly what was
// checked: the file is read once into a private copy (under its own name,
// in a folder of the user's cache that only this user may enter), the
// copy is checked, and the copy is opened, so a file put in the path's
// place meanwhile is never what runs. The copy and its folder are
// read-only, so that no program saves work into them; the folder keeps
// only the copy of the latest call. 0, qoCheckFileToOpen's codes, or
// the code of a copy that cannot be made (zerr_disk_full, zerr_failed).
// Main thread.
int32_t qoOpenCheckedFile(const char* path);
