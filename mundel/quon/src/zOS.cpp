/*
 * Answers questions about the platform: a fixed family name and release, and the processors and
 * vector units found at run time. The version queries turn a code into a row of kReleaseNames and
 * compare kRelease with it; a code without a row answers false. GetDetailedOSVersion joins
 * release, CPU count and vector units into one line of text.
 */
#include "zOS.h"

#include <sched.h>
#include <unistd.h>

#include <cstring>

#include "zString.h"

namespace {

struct ReleaseName {
	uint32_t code;
	uint32_t release;  // the first release it names
	uint32_t mask;     // the release bits IsVersion compares
};

constexpr ReleaseName kReleaseNames[] = {
	{zOS::kJaguar, 0x1020, 0xFFF0},
	{zOS::kPanther, 0x1030, 0xFFF0},
	{zOS::kTiger, 0x1040, 0xFFF0},
	{zOS::kTiger7, 0x1047, 0xFFFF},
	{zOS::kLeopard, 0x1050, 0xFFF0},
	{zOS::kSnowLeopard, 0x1060, 0xFFF0},
};

const ReleaseName* find_release(uint32_t code)
{
	for (const ReleaseName& name : kReleaseNames) {
		if (name.code == code)
			return &name;
	}
	return nullptr;
}

}  // namespace

int32_t zOS::GetFamily()
{
	return 12;
}

char* zOS::GetFamilyName(char* buffer)
{
	return std::strcpy(buffer, "mac");
}

char* zOS::GetShortName(char* buffer)
{
	return std::strcpy(buffer, "macosx");
}

bool zOS::IsVersionOrLater(uint32_t release)
{
	const ReleaseName* name = find_release(release);
	return name != nullptr && kRelease >= name->release;
}

// Both sides are compared under the row's mask. Release 0x1047 masked with 0xFFF0 is 0x1040, so it
// counts as kTiger, and with 0xFFFF it stays 0x1047, so it counts as kTiger7 as well; 0x1046 would
// be kTiger alone.
bool zOS::IsVersion(uint32_t release)
{
	const ReleaseName* name = find_release(release);
	return name != nullptr && (kRelease & name->mask) == name->release;
}

int32_t zOS::GetCPUCount()
{
	cpu_set_t allowed;
	CPU_ZERO(&allowed);
	// The affinity mask comes first because the process may be limited to fewer CPUs than are
	// online. If the call fails, the online count is used, and the result is at least 1.
	if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
		return CPU_COUNT(&allowed);
	const long online = sysconf(_SC_NPROCESSORS_ONLN);
	return online > 0 ? static_cast<int32_t>(online) : 1;
}

uint32_t zOS::GetVectorUnitCaps()
{
	uint32_t caps = 0;
#if defined(__x86_64__) || defined(__i386__)
	if (__builtin_cpu_supports("mmx"))
		caps |= kVectorMMX;
	if (__builtin_cpu_supports("sse"))
		caps |= kVectorSSE;
	if (__builtin_cpu_supports("sse2"))
		caps |= kVectorSSE2;
#endif
	return caps;
}

const char* zOS::GetDetailedOSVersion(zString& outText)
{
	outText.sprintf("MacOS 0x%lx with %ld CPUs (QuickTime 0x%lx).  ",
		static_cast<unsigned long>(kRelease), static_cast<long>(GetCPUCount()), 0ul);
	const uint32_t caps = GetVectorUnitCaps();
	// Zero is also the answer on processors other than x86, where no unit is tested for.
	if (caps == 0) {
		outText += "No Vector Unit.";
	} else {
		outText += "Vector Caps:";
		const struct {
			uint32_t bit;
			const char* name;
		} kUnits[] = {{kVectorMMX, " MMX"}, {kVectorSSE, " SSE"}, {kVectorSSE2, " SSE2"},
			{kVectorAltiVec, " Altivec"}};
		for (const auto& unit : kUnits) {
			if (caps & unit.bit)
				outText += unit.name;
		}
	}
	outText += "\n";
	return outText;
}

const char* zOS::ErrorAsString(int32_t, zString& text)
{
	return text;
}
