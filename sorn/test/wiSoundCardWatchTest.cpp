#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wiSoundCardWatch.h"
#include "wiUdevMonitor.h"

namespace {

// Sound cards counted after each change: more is an arrival, fewer a
// departure, the same nothing; the cards present at the start are not
// announced.
TEST(wiSoundCardWatch, ACountThatChangesPostsArrivalsAndDepartures)
{
	int32_t cards = 2;
	std::vector<uint32_t> posted;
	wiSoundCardWatch watch([&](uint32_t what) { posted.push_back(what); }, [&] { return cards; });
	if (watch.Start() != 0)
		GTEST_SKIP() << "udev cannot be watched here";
	for (int32_t count : {2, 3, 3, 1, 1, 2}) {
		cards = count;
		watch.Changed();
	}
	watch.Stop();
	EXPECT_EQ(posted, (std::vector<uint32_t>{'devA', 'devR', 'devA'}));
}

// Starting again lets go of the first monitor, stopping twice is safe,
// and a stopped monitor neither calls back nor hands out devices.
TEST(wiUdevMonitor, RestartsAndStopsCleanly)
{
	wiUdevMonitor monitor;
	int32_t calls = 0;
	if (monitor.Start("sound", [&] { ++calls; }) != 0)
		GTEST_SKIP() << "udev cannot be watched here";
	ASSERT_EQ(monitor.Start("firewire", [&] { ++calls; }), 0);
	EXPECT_NE(monitor.Context(), nullptr);
	monitor.Stop();
	monitor.Stop();
	EXPECT_EQ(monitor.Context(), nullptr);
	EXPECT_EQ(monitor.ReceiveAll([&](udev_device*) { ++calls; }), 0);
	EXPECT_EQ(calls, 0);
}

}  // namespace
