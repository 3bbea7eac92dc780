#pragma once
#include <cstdint>
#include <string>

// The processor's load, as the output manager shows it with its
// statistics. A monitor is made and deleted by its user; one user calls it
// at a time (it holds no lock).
class bCPUMonitor {
public:
	virtual ~bCPUMonitor() = default;
	// The share of the time since the last call (since the system started,
	// on the first) that the processors were busy, 0 to 100: 0, or
	// zerr_bad_argument for a null percent, or the error of reading the
	// counters; a failure changes no state.
	virtual int32_t GetCPUUsage(float* percent) = 0;
};

// The monitor over the kernel's tick counters (/proc/stat, or the file at
// the path given): user; nice and system; idle and iowait, summed over
// the processors as 32-bit counts that may wrap. With no tick since the
// last call the usage is 0 % and the reference stays where it was.
class bCPUMonitor_linux : public bCPUMonitor {
public:
	explicit bCPUMonitor_linux(const char* statPath = "/proc/stat");
	int32_t GetCPUUsage(float* percent) override;

private:
	std::string fStatPath;
	uint32_t fUserTicks = 0;
	uint32_t fSystemTicks = 0;  // system and nice
	uint32_t fIdleTicks = 0;    // idle and iowait
};

// A new monitor on /proc/stat, the caller's to delete.
bCPUMonitor* new_cpu_monitor();

// The level of effort the main window takes, 1 to 4, from the processor's
// speed, the processors this process may run on and the vector unit.
int32_t cpu_performance_class();
// The rule itself: 1 without a vector unit; above 1,000 MHz 4 with more
// than one processor, else 3; 667 to 1,000 MHz 3; below 2.
int32_t cpu_performance_class_for(int32_t mhz, int32_t processors, bool vectorUnit);

// The processor's highest clock in MHz: cpufreq's cpuinfo_max_freq of the
// first processor, else the "cpu MHz" line of /proc/cpuinfo. 0, or
// zerr_not_implemented with 0 in mhz when neither says. The folder of the
// two sources may be set for tests ("/sys/devices/system/cpu" and
// "/proc/cpuinfo" by default).
int32_t cpu_speed_mhz(int32_t* mhz);
int32_t cpu_speed_mhz_from(const char* cpuFolder, const char* cpuinfoPath, int32_t* mhz);
