#pragma once
#include <cstdint>

// Reports fatal signals before the process dies, and the start and end
// hooks a program's main calls around its run.

// Called on the crashing thread with a text such as "Bus Error
// detected.\n" and null. It runs inside a signal handler: it should only
// write out what it must, with async-signal-safe calls.
using zCrashHook = void (*)(const char* message, char* unused);

// Sets the process-wide crash hook and installs the crash handler for
// SIGILL, SIGFPE, SIGBUS and SIGSEGV, except where the program or a
// library installed a handler of its own first (that one stays). The
// handler calls the hook, then lets the signal end the process as it
// would have without it. Destroying the object clears the hook; the
// handlers stay. Main thread, at start-up.
class zDebug_posix_signal {
public:
	explicit zDebug_posix_signal(zCrashHook hook);
	~zDebug_posix_signal();
	zDebug_posix_signal(const zDebug_posix_signal&) = delete;
	zDebug_posix_signal& operator=(const zDebug_posix_signal&) = delete;

	void SetHook(zCrashHook hook);
};

// First and last calls of a program's main. A crash reporter runs only on
// releases before 10.5, which this system never reports, so neither
// installs anything.
void zrelease_startup(const char* applicationName);
void zrelease_shutdown();

// Allocation-check hooks, called around the module boot; they do nothing.
void zMemCheck_Mark();
void zMemCheck_CheckNow();
void zMemCheck_ReportOnExit(bool report);
void zMemCheck_ReportFromMark(bool report);
void zMemCheck_SetCallback(void (*callback)(int32_t, bool, int32_t));
