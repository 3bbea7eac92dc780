#include "bCPUMonitor.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "zErrors.h"
#include "zFileStream.h"
#include "zOS.h"

namespace {

constexpr int32_t kFastMHz = 1000;
constexpr int32_t kSlowMHz = 667;

struct Ticks {
	uint32_t user = 0;
	uint32_t system = 0;
	uint32_t idle = 0;
};

// The first line of /proc/stat, "cpu  user nice system idle iowait ...",
// already sums every processor. Its counts are 64-bit; the monitor keeps
// them modulo 2^32 and measures the differences in that arithmetic, so a
// count that wraps between two samples still gives the right difference.
int32_t read_ticks(const char* path, Ticks* out)
{
	FILE* file = zFileStream::os_fopen(path, "r");
	if (file == nullptr)
		return zerr_not_found;
	uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0;
	const int got = std::fscanf(file, "cpu %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64, &user, &nice,
		&system, &idle, &iowait);
	std::fclose(file);
	if (got < 4)
		return zerr_unsupported_format;
	out->user = uint32_t(user);
	out->system = uint32_t(system + nice);
	out->idle = uint32_t(idle + (got == 5 ? iowait : 0));
	return 0;
}

// The first number of a file, or -1.
int64_t read_number(const char* path)
{
	FILE* file = zFileStream::os_fopen(path, "r");
	if (file == nullptr)
		return -1;
	long long value = -1;
	if (std::fscanf(file, "%lld", &value) != 1)
		value = -1;
	std::fclose(file);
	return value;
}

// The first "cpu MHz : 2400.000" line, in whole MHz, or -1.
int64_t read_cpuinfo_mhz(const char* path)
{
	FILE* file = zFileStream::os_fopen(path, "r");
	if (file == nullptr)
		return -1;
	char line[256];
	double mhz = -1;
	while (std::fgets(line, sizeof(line), file) != nullptr) {
		if (std::strncmp(line, "cpu MHz", 7) != 0)
			continue;
		const char* colon = std::strchr(line, ':');
		if (colon == nullptr || std::sscanf(colon + 1, "%lf", &mhz) != 1)
			mhz = -1;
		break;
	}
	std::fclose(file);
	return mhz >= 0 && mhz < double(INT32_MAX) ? int64_t(mhz) : -1;
}

}  // namespace

bCPUMonitor_linux::bCPUMonitor_linux(const char* statPath) : fStatPath(statPath != nullptr ? statPath : "")
{
}

int32_t bCPUMonitor_linux::GetCPUUsage(float* percent)
{
	if (percent == nullptr)
		return zerr_bad_argument;
	Ticks now;
	if (const int32_t err = read_ticks(fStatPath.c_str(), &now); err != 0)
		return err;
	const uint32_t busy = (now.user - fUserTicks) + (now.system - fSystemTicks);
	const uint32_t idle = now.idle - fIdleTicks;
	if (uint64_t(busy) + idle == 0) {
		*percent = 0;
		return 0;
	}
	fUserTicks = now.user;
	fSystemTicks = now.system;
	fIdleTicks = now.idle;
	*percent = float(busy) / (float(busy) + float(idle)) * 100.0f;
	return 0;
}

bCPUMonitor* new_cpu_monitor()
{
	return new bCPUMonitor_linux();
}

int32_t cpu_performance_class_for(int32_t mhz, int32_t processors, bool vectorUnit)
{
	if (!vectorUnit)
		return 1;
	if (mhz > kFastMHz)
		return processors > 1 ? 4 : 3;
	return mhz >= kSlowMHz ? 3 : 2;
}

int32_t cpu_performance_class()
{
	int32_t mhz = 0;
	cpu_speed_mhz(&mhz);
	// Every processor this system runs on has SSE2.
	return cpu_performance_class_for(mhz, zOS::GetCPUCount(), zOS::GetVectorUnitCaps() != 0);
}

int32_t cpu_speed_mhz_from(const char* cpuFolder, const char* cpuinfoPath, int32_t* mhz)
{
	if (mhz == nullptr)
		return zerr_bad_argument;
	*mhz = 0;
	const std::string maxFreq = std::string(cpuFolder) + "/cpu0/cpufreq/cpuinfo_max_freq";
	const int64_t kHz = read_number(maxFreq.c_str());
	if (kHz > 0 && kHz / 1000 <= INT32_MAX) {
		*mhz = int32_t(kHz / 1000);
		return 0;
	}
	const int64_t fromInfo = read_cpuinfo_mhz(cpuinfoPath);
	if (fromInfo <= 0)
		return zerr_not_implemented;
	*mhz = int32_t(fromInfo);
	return 0;
}

int32_t cpu_speed_mhz(int32_t* mhz)
{
	return cpu_speed_mhz_from("/sys/devices/system/cpu", "/proc/cpuinfo", mhz);
}
