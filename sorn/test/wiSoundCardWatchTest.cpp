#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "wiSoundCardWatch.h"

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

}  // namespace
