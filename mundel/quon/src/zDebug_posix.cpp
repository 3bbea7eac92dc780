#include "zDebug.h"

#include <signal.h>

#include <atomic>

namespace {

constexpr int kCrashSignals[] = {SIGILL, SIGFPE, SIGBUS, SIGSEGV};

// Read inside the signal handler: a lock-free atomic, nothing more.
std::atomic<zCrashHook> gCrashHook{nullptr};
static_assert(std::atomic<zCrashHook>::is_always_lock_free);

const char* crash_message(int signal)
{
	switch (signal) {
	case SIGILL: return "Illegal Instruction detected.\n";
	case SIGFPE: return "Floating Point Exception detected.\n";
	case SIGBUS: return "Bus Error detected.\n";
	case SIGSEGV: return "Segment Fault detected.\n";
	default: return "Crash detected.\n";
	}
}

// After the hook, the default action ends the process as the signal
// would have: a core dump where the system makes one. A raised signal
// waits until the handler returns; a fault repeats when the instruction
// runs again.
void crash_handler(int signal)
{
	if (zCrashHook hook = gCrashHook.load())
		hook(crash_message(signal), nullptr);
	struct sigaction fallback = {};
	fallback.sa_handler = SIG_DFL;
	sigemptyset(&fallback.sa_mask);
	sigaction(signal, &fallback, nullptr);
	raise(signal);
}

bool is_default(int signal)
{
	struct sigaction current = {};
	return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO)
		&& current.sa_handler == SIG_DFL;
}

void install_crash_handlers()
{
	struct sigaction crash = {};
	crash.sa_handler = crash_handler;
	crash.sa_flags = SA_ONSTACK;  // a stack overflow can report where an alternate stack exists
	sigemptyset(&crash.sa_mask);
	for (int signal : kCrashSignals) {
		if (is_default(signal))
			sigaction(signal, &crash, nullptr);
	}
}

}  // namespace

zDebug_posix_signal::zDebug_posix_signal(zCrashHook hook)
{
	gCrashHook = hook;
	install_crash_handlers();
}

zDebug_posix_signal::~zDebug_posix_signal()
{
	gCrashHook = nullptr;
}

void zDebug_posix_signal::SetHook(zCrashHook hook)
{
	gCrashHook = hook;
}

void zrelease_startup(const char*)
{
}

void zrelease_shutdown()
{
}

void zMemCheck_Mark()
{
}

void zMemCheck_CheckNow()
{
}

void zMemCheck_ReportOnExit(bool)
{
}

void zMemCheck_ReportFromMark(bool)
{
}

void zMemCheck_SetCallback(void (*)(int32_t, bool, int32_t))
{
}
