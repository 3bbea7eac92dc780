#pragma once

// Shared by the movie-format test plug-ins and the test program.

// Defined and exported by the test program: a plug-in reports what was
// asked of it ("begin", "end" for the thread-usage hook, "create").
extern "C" void moTestProbe_Note(const char* plugin, const char* event);

// Defined by a test program that holds a writing fake's outputs at a gate:
// called before such an output starts, it returns when the test lets it.
extern "C" void moTestProbe_Gate(const char* plugin, const char* event) __attribute__((weak));

// Defined by a test program that scripts the publishing module's notices:
// for an event of the module ("start", "call record start" ...), the
// notices to post, one a line ("recordStarted", "moduleInfo viewers 5");
// null or "" for none. The text stays valid for the program's life.
extern "C" const char* moTestProbe_Notices(const char* plugin, const char* event) __attribute__((weak));
