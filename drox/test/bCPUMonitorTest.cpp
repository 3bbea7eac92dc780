#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bCPUMonitor.h"
#include "zErrors.h"

namespace {

// A folder of the test's own for fixture files, removed afterwards.
class CPUFiles : public ::testing::Test {
protected:
	CPUFiles()
	{
		std::string pattern = "/tmp/drox_cpu.XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			std::abort();
		fFolder = pattern;
	}
	~CPUFiles() override { std::filesystem::remove_all(fFolder); }

	std::string Write(const std::string& name, const std::string& text)
	{
		const std::filesystem::path path = fFolder + "/" + name;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream(path) << text;
		return path.string();
	}

	std::string fFolder;
};

// "cpu" line of /proc/stat: user nice system idle iowait irq softirq.
std::string stat_text(uint64_t user, uint64_t nice, uint64_t system, uint64_t idle, uint64_t iowait)
{
	return "cpu  " + std::to_string(user) + " " + std::to_string(nice) + " " + std::to_string(system) + " " +
		std::to_string(idle) + " " + std::to_string(iowait) + " 7 9 0 0 0\ncpu0 1 2 3 4 5 6 7 0 0 0\n";
}

}  // namespace

TEST(bCPUMonitor, PerformanceClass)
{
	const struct {
		int32_t mhz;
		int32_t processors;
		bool vector;
		int32_t expected;
	} kCases[] = {
		{ 2000, 2, false, 1 },  // no vector unit, whatever the speed
		{ 2000, 2, true, 4 }, { 1001, 1, true, 3 }, { 1001, 2, true, 4 }, { 1000, 8, true, 3 },
		{ 667, 1, true, 3 }, { 666, 4, true, 2 }, { 0, 1, true, 2 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(std::to_string(c.mhz) + " MHz, " + std::to_string(c.processors));
		EXPECT_EQ(cpu_performance_class_for(c.mhz, c.processors, c.vector), c.expected);
	}
	const int32_t here = cpu_performance_class();
	EXPECT_GE(here, 2);
	EXPECT_LE(here, 4);
}

TEST_F(CPUFiles, SpeedFromCpufreqElseCpuinfo)
{
	const std::string info = Write("cpuinfo", "processor\t: 0\nmodel name\t: Test\ncpu MHz\t\t: 2394.560\n");
	int32_t mhz = -1;
	EXPECT_EQ(cpu_speed_mhz_from((fFolder + "/none").c_str(), info.c_str(), &mhz), 0);
	EXPECT_EQ(mhz, 2394);
	Write("cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
	EXPECT_EQ(cpu_speed_mhz_from((fFolder + "/cpu").c_str(), info.c_str(), &mhz), 0);
	EXPECT_EQ(mhz, 3600);
	const std::string bare = Write("bare", "processor\t: 0\n");
	EXPECT_EQ(cpu_speed_mhz_from((fFolder + "/none").c_str(), bare.c_str(), &mhz), zerr_not_implemented);
	EXPECT_EQ(mhz, 0);
}

// Two samples of the counters: the busy share between them, with the
// 32-bit counts wrapping in between, and no tick at all.
TEST_F(CPUFiles, UsageBetweenTwoSamples)
{
	const std::string path = fFolder + "/stat";
	bCPUMonitor_linux monitor(path.c_str());
	float percent = -1;
	EXPECT_EQ(monitor.GetCPUUsage(&percent), zerr_not_found) << "no file yet";
	EXPECT_EQ(monitor.GetCPUUsage(nullptr), zerr_bad_argument);

	const uint64_t near = 0xFFFFFF00ull;  // just below 2^32
	Write("stat", stat_text(near, 10, 20, near, 0));
	ASSERT_EQ(monitor.GetCPUUsage(&percent), 0);
	// From the system's start: busy = near + 30, idle = near.
	EXPECT_NEAR(percent, 50.0f, 0.1f);

	// 300 user ticks (wrapping past 2^32), 100 nice, 200 system; 400 idle
	// (wrapping too) and 200 iowait: 600 busy of 1,200.
	Write("stat", stat_text(near + 300, 110, 220, near + 400, 200));
	ASSERT_EQ(monitor.GetCPUUsage(&percent), 0);
	EXPECT_FLOAT_EQ(percent, 50.0f);

	ASSERT_EQ(monitor.GetCPUUsage(&percent), 0);
	EXPECT_EQ(percent, 0.0f) << "no tick since the last call";
	Write("stat", stat_text(near + 600, 110, 220, near + 500, 200));
	ASSERT_EQ(monitor.GetCPUUsage(&percent), 0);
	EXPECT_FLOAT_EQ(percent, 75.0f) << "measured from the last sample that moved";

	Write("stat", "intr 1 2 3\n");
	EXPECT_EQ(monitor.GetCPUUsage(&percent), zerr_unsupported_format);
}

// The live reading over one second, while a thread keeps a processor
// busy, beside what mpstat (sysstat) measures over the same second.
TEST(bCPUMonitor, LiveUsageAgreesWithMpstat)
{
	std::atomic<bool> stop{false};
	std::thread busy([&stop] {
		volatile uint64_t spin = 0;
		while (!stop.load(std::memory_order_relaxed))
			spin = spin + 1;
	});
	std::unique_ptr<bCPUMonitor> monitor(new_cpu_monitor());
	float percent = 0;
	FILE* mpstat = popen("LC_ALL=C mpstat 1 1 2>&1", "r");
	ASSERT_NE(mpstat, nullptr);
	ASSERT_EQ(monitor->GetCPUUsage(&percent), 0);
	std::string output;
	char line[512];
	while (std::fgets(line, sizeof(line), mpstat) != nullptr)
		output += line;
	const int status = pclose(mpstat);
	ASSERT_EQ(monitor->GetCPUUsage(&percent), 0);
	stop = true;
	busy.join();
	ASSERT_EQ(status, 0) << output;

	// Average:  all  %usr %nice %sys %iowait %irq %soft %steal %guest %gnice %idle
	std::istringstream lines(output);
	std::string text;
	std::vector<double> columns;
	while (std::getline(lines, text)) {
		std::istringstream words(text);
		std::string first, cpu;
		words >> first >> cpu;
		if (first != "Average:" || cpu != "all")
			continue;
		for (double value; words >> value;)
			columns.push_back(value);
	}
	ASSERT_EQ(columns.size(), 10u) << output;
	const double busyShare = columns[0] + columns[1] + columns[2];
	const double counted = busyShare + columns[3] + columns[9];
	ASSERT_GT(counted, 0);
	EXPECT_NEAR(percent, 100.0 * busyShare / counted, 8.0) << output;
	EXPECT_GT(percent, 0.0f) << "a processor was kept busy";
}
