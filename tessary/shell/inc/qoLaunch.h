#pragma once
#include <cstdint>

// Opening addresses, files and programs, showing a file in the file
// manager, and quitting a program this one started. No shell runs
// anywhere: programs get their arguments as a vector. Every call answers
// 0 or -1 and shows nothing; the callers choose their own alerts. Main
// thread. xdg-open is started in a session of its own and never waited
// for (a thread reaps it): its own failure is not the caller's result.

// Opens the address with the desktop's program for it (xdg-open, one
// argument). Only http, https and mailto addresses are opened: any other
// scheme (file:, a desktop entry, a program's own) could start a program,
// and is refused with -1, as is a text that is not such a URL. -1 also when
// xdg-open cannot start.
int32_t open_url(const char* text);
// As open_url, for addresses that must be web pages (text a script or a
// peer hands in): only http and https, -1 for anything else.
int32_t open_web_url(const char* text);
// Opens an existing file (not a folder) with its program (xdg-open, one
// argument, the absolute path): 0 or -1.
int32_t open_file_path(const char* path);
// Starts the program at the path, with no argument and no shell; its
// process id is kept for quit_application. The flags (keep the caller in
// front 1, start hidden 2) are accepted and ignored. 0 or -1.
int32_t open_file_path_with_flags(const char* path, uint32_t flags);
// Asks the file manager to show the file (org.freedesktop.FileManager1
// ShowItems on the session bus); without one, opens the file's folder.
// -1 for a path that does not exist, or when both fail.
int32_t reveal_in_finder(const char* path);
// Asks each program that open_file_path_with_flags started and that still
// runs, whose file name is the name (with or without its extension), to
// quit (SIGTERM). Nothing else is ever signalled.
void quit_application(const char* name);
