#include "x11TestServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "x11RefreshRate.h"
#include "zErrors.h"

namespace {

// The rate follows the timings of the mode the primary output shows: the
// server's own mode has none, and a display that cannot be reached gives
// no rate at all.
TEST(x11RefreshRate, ReadsTheModeOfThePrimaryOutput)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(800, 600));
	x11TestDisplay control = x11OpenTestDisplay(server);
	ASSERT_TRUE(control);

	double rate = -1.0;
	EXPECT_EQ(x11PrimaryRefreshRate(server.Name(), &rate), zerr_not_found);
	EXPECT_EQ(rate, 0.0);
	EXPECT_EQ(x11PrimaryRefreshRate(server.Name(), nullptr), zerr_bad_argument);

	struct ModeCase {
		const char* name;
		unsigned long dotClock;
		unsigned int hTotal;
		unsigned int vTotal;
		unsigned long flags;
		double rate;
	};
	const ModeCase kCases[] = {
		{"progressive at 75 Hz", 60000000, 1000, 800, 0, 75.0},
		{"interlaced: two fields per frame", 74250000, 2200, 1125, RR_Interlace, 60.0},
		{"double-scanned: each line twice", 24000000, 800, 500, RR_DoubleScan, 30.0},
		{"fractional NTSC rate", 148351648, 2200, 1125, 0, 148351648.0 / (2200.0 * 1125.0)},
	};
	for (const ModeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		x11ShowTestMode(control.get(), c.name, c.dotClock, c.hTotal, c.vTotal, c.flags);
		rate = 0.0;
		EXPECT_EQ(x11PrimaryRefreshRate(server.Name(), &rate), 0);
		EXPECT_DOUBLE_EQ(rate, c.rate);
	}

	// A stopped server's number goes to the next test's server at once, so
	// the unreachable display is one no test server is given.
	rate = -1.0;
	EXPECT_EQ(x11PrimaryRefreshRate(":65000", &rate), zerr_unavailable);
	EXPECT_EQ(rate, 0.0);
}

}  // namespace
