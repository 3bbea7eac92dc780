/*
 * Checks the fixed answers zOS gives about release, family and vector units, then the crash
 * handlers that zDebug_posix_signal installs. The release table treats 'snow' as the current one,
 * and the CPU count has to match this process's affinity mask. The crash cases run in a child
 * process, since each ends in a fatal signal or an exit, and are judged by how the child ends and
 * what it writes to standard error.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "zDebug.h"
#include "zOS.h"
#include "zString.h"

namespace {

struct ReleaseCase {
	uint32_t code;
	bool orLater;
	bool exactly;
};

TEST(zOS, AnswersAsSnowLeopardOnSSE2)
{
	const ReleaseCase kCases[] = {
		{'jagr', true, false},
		{'pnth', true, false},
		{'tigr', true, false},
		{'tig7', true, false},
		{'leop', true, false},
		{'snow', true, true},
		{'lion', false, false},
		{0, false, false},
	};
	for (const ReleaseCase& c : kCases) {
		char name[5] = {};
		zString::Set4CCCC(name, c.code);
		SCOPED_TRACE(name);
		EXPECT_EQ(zOS::IsVersionOrLater(c.code), c.orLater);
		EXPECT_EQ(zOS::IsVersion(c.code), c.exactly);
	}

	EXPECT_EQ(zOS::GetFamily(), 12);
	char buffer[16];
	EXPECT_STREQ(zOS::GetFamilyName(buffer), "mac");
	EXPECT_STREQ(zOS::GetShortName(buffer), "macosx");

	cpu_set_t allowed;
	ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
	EXPECT_EQ(zOS::GetCPUCount(), CPU_COUNT(&allowed));

	EXPECT_EQ(zOS::GetVectorUnitCaps(), zOS::kVectorMMX | zOS::kVectorSSE | zOS::kVectorSSE2);
	zString text("old");
	zOS::GetDetailedOSVersion(text);
	const std::string expected = "MacOS 0x1068 with " + std::to_string(CPU_COUNT(&allowed))
		+ " CPUs (QuickTime 0x0).  Vector Caps: MMX SSE SSE2\n";
	EXPECT_STREQ(text, expected.c_str());

	zString message("kept");
	EXPECT_STREQ(zOS::ErrorAsString(-43, message), "kept");
}

// Runs inside a signal handler, so it uses write rather than buffered output. A non-null second
// argument swaps the message, which makes the expected pattern fail.
void write_hook(const char* message, char* unused)
{
	const char* shown = unused == nullptr ? message : "second argument not null\n";
	[[maybe_unused]] ssize_t written = write(STDERR_FILENO, shown, std::strlen(shown));
}

void set_default(int signal)
{
	struct sigaction fallback = {};
	fallback.sa_handler = SIG_DFL;
	sigaction(signal, &fallback, nullptr);
}

// Starts from a signal left at its default (sanitizers claim some), sets
// the hook, and raises the signal.
void crash(int signal, bool clearHookFirst)
{
	set_default(signal);
	auto handlers = std::make_unique<zDebug_posix_signal>(write_hook);
	// Destroying the object clears the hook before the signal, so the child must still die by that
	// signal but print nothing.
	if (clearHookFirst)
		handlers.reset();
	raise(signal);
}

struct CrashCase {
	int signal;
	bool clearHookFirst;
	const char* output;
};

TEST(zDebugDeathTest, CrashHookRunsThenSignalEndsProcess)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	const CrashCase kCases[] = {
		{SIGILL, false, "^Illegal Instruction detected\\.\n$"},
		{SIGFPE, false, "^Floating Point Exception detected\\.\n$"},
		{SIGBUS, false, "^Bus Error detected\\.\n$"},
		{SIGSEGV, false, "^Segment Fault detected\\.\n$"},
		{SIGBUS, true, "^$"},  // the handler stays, the hook is gone
	};
	for (const CrashCase& c : kCases) {
		SCOPED_TRACE(strsignal(c.signal));
		EXPECT_EXIT(crash(c.signal, c.clearHookFirst), ::testing::KilledBySignal(c.signal),
			c.output);
	}
}

void exit_42(int)
{
	_exit(42);
}

// Installing the handlers must not replace one already set: the child leaves through exit_42 with
// code 42, and the hook prints nothing.
TEST(zDebugDeathTest, HandlerInstalledEarlierStays)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	EXPECT_EXIT(
		{
			struct sigaction own = {};
			own.sa_handler = exit_42;
			sigaction(SIGFPE, &own, nullptr);
			zDebug_posix_signal handlers(write_hook);
			raise(SIGFPE);
		},
		::testing::ExitedWithCode(42), "^$");
}

}  // namespace
