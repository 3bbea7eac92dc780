#pragma once
#include <cstdint>
#include <functional>

// The file is no media a studio asset can be, or may be run.
constexpr int32_t kErrOpenRefused = -50501;

// The alert shown when a file asset is not opened (localisation keys),
// and the second message when no copy of it could be made.
constexpr char kOpenRefusedAlert[] = "open_file_refused";
constexpr char kOpenRefusedAlertSub[] = "open_file_refused_sub";
constexpr char kOpenNotCopiedAlertSub[] = "open_file_not_copied_sub";

// Whether a file named by a document may be handed to the desktop to
// open. A document comes from anywhere, so its path may name a program, a
// desktop entry, a script, an installer, a web page or a drawing with
// scripts, which opening would run or follow; and the desktop may judge a
// file by its name or by its contents. Only a regular file that nobody
// may execute passes, whose type is one a media asset can be (a picture
// other than SVG, sound, film, PDF; or the studio's own document, whose
// contents are XML), and none of whose types by name or by contents
// (eFileType) is a program's, a script's or a web page's: 0. Its type is
// judged as the desktop judges it: the meaning of its name that its
// contents agree with (one type under two names, or one a kind of the
// other: "video/x-matroska" is an "application/x-matroska"), by the
// contents alone when a name of several meanings agrees with none of
// them, else its types by name and by contents must both be media.
// The file is opened once and its contents judged through that
// descriptor. zerr_not_found for a missing file, kErrOpenRefused for one
// that is not a plain document, zerr_unavailable when its type cannot be
// judged. Any thread.
int32_t qoCheckFileToOpen(const char* path);

// Runs on the main thread with the result of an opening that was begun.
using qoOpenDone = std::function<void(int32_t result)>;

// Opens the file with the desktop's program for it (xdg-open) once
// qoCheckFileToOpen would allow it, and hands over exactly what was
// checked: the file is checked, read once (on a thread of its own) into
// a private copy under its own name in a new folder of the user's cache
// that only this user may enter, the copy is checked again there, and
// the copy is opened from the main thread (bGuiHooks::PostToMainThread),
// so a file put in the path's place meanwhile is never what runs. The
// copy is read-only, so that no program saves work into it; its folder
// is the user's to delete, and stays while this process runs (a viewer
// may still show it): qoRemoveEndedCopies removes it at the next start.
// A copy that fails or is refused goes at once. Answers
// qoCheckFileToOpen's codes, or zerr_failed when no folder or thread
// can be had, at once; else 0, and done runs on the main thread once
// it is over with 0, kErrOpenRefused, or the code of a copy that
// cannot be made (zerr_disk_full, zerr_failed). Main thread.
int32_t qoOpenCheckedFile(const char* path, qoOpenDone done);

// Removes the copies made by studios that no longer run. Any thread.
void qoRemoveEndedCopies();
