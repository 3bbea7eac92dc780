/*
 * Tests x11Displays on private Xvfb servers: with two monitors laid side by side, without the
 * RANDR extension, and with no server at all. The first test feeds the list it gets from List into
 * IndexForRect, so the expected indexes depend on the primary monitor coming first.
 */
#include "x11TestServer.h"

#include <X11/Xlib.h>

#include "x11Displays.h"
#include "zErrors.h"

namespace {

TEST(x11Displays, ListsMonitorsPrimaryFirstAndPicksOneByOverlap)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(1600, 600));
	x11TestDisplay control = x11OpenTestDisplay(server);
	ASSERT_TRUE(control);
	// The left monitor takes the screen's only output, so the server's own
	// monitor for that output goes; the right one, made second, is primary.
	x11SetTestMonitor(control.get(), "LEFT", x11Rect{0, 0, 800, 600}, false, true);
	x11SetTestMonitor(control.get(), "RIGHT", x11Rect{800, 0, 800, 600}, true, false);

	std::unique_ptr<x11Displays> displays;
	ASSERT_EQ(x11Displays::Create(server.Name(), &displays), 0);
	std::vector<x11Display> list;
	ASSERT_EQ(displays->List(&list), 0);
	ASSERT_EQ(list.size(), 2u);
	// RIGHT was made second and lies further right, so only its being primary can put it first.
	EXPECT_EQ(list[0].name, "RIGHT");
	EXPECT_EQ(list[0].bounds, (x11Rect{800, 0, 800, 600}));
	EXPECT_TRUE(list[0].isPrimary);
	EXPECT_EQ(list[1].name, "LEFT");
	EXPECT_EQ(list[1].bounds, (x11Rect{0, 0, 800, 600}));
	EXPECT_FALSE(list[1].isPrimary);
	// The fallback display without RANDR has id 0, so real monitors must have other ids.
	EXPECT_NE(list[0].id, 0u);
	EXPECT_NE(list[1].id, 0u);
	EXPECT_NE(list[0].id, list[1].id);
	// Asked again, each monitor keeps its id.
	std::vector<x11Display> again;
	ASSERT_EQ(displays->List(&again), 0);
	ASSERT_EQ(again.size(), 2u);
	EXPECT_EQ(again[0].id, list[0].id);
	EXPECT_EQ(again[1].id, list[1].id);

	struct OverlapCase {
		const char* name;
		x11Rect rect;
		int32_t index;
	};
	// The index is a position in list: 0 is RIGHT, 1 is LEFT, -1 is none. The rectangle {700, 0,
	// 300, 100} has 100 columns on LEFT and 200 on RIGHT, giving 0; {400, 0, 500, 900} has 400 and
	// 100, giving 1; {700, 0, 200, 10} has 100 on each, and the tie goes to 0.
	const OverlapCase kCases[] = {
		{"inside the left monitor", {10, 10, 100, 100}, 1},
		{"mostly on the right monitor", {700, 0, 300, 100}, 0},
		{"mostly on the left monitor, reaching further down", {400, 0, 500, 900}, 1},
		{"equal halves go to the earlier display", {700, 0, 200, 10}, 0},
		{"off every monitor", {1600, 0, 10, 10}, -1},
		{"empty", {100, 100, 0, 0}, -1},
	};
	for (const OverlapCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(x11Displays::IndexForRect(list, c.rect), c.index);
	}
}

TEST(x11Displays, WithoutRandROneUnnamedDisplayCoversTheScreen)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(1024, 768, {"-extension", "RANDR"}));
	std::unique_ptr<x11Displays> displays;
	ASSERT_EQ(x11Displays::Create(server.Name(), &displays), 0);
	// Starts with three entries to show that List replaces what the vector held.
	std::vector<x11Display> list(3);
	ASSERT_EQ(displays->List(&list), 0);
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0].name, "");
	EXPECT_EQ(list[0].bounds, (x11Rect{0, 0, 1024, 768}));
	EXPECT_TRUE(list[0].isPrimary);
	EXPECT_EQ(list[0].id, 0u);
}

TEST(x11Displays, CreateFailsWithoutAServer)
{
	std::unique_ptr<x11Displays> displays;
	EXPECT_EQ(x11Displays::Create(":65000", &displays), zerr_unavailable);
	EXPECT_EQ(displays, nullptr);
}

}  // namespace
