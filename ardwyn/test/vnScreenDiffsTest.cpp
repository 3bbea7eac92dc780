/*
 * Checks how changed screen rectangles are gathered, first fed by hand and then by a real X
 * server. Rectangles enter through add_rect, at once or delayed, and leave through a paired borrow
 * and return, which gives what has gathered since the last borrow. The last test has to poll,
 * because the server's reports arrive in their own time.
 */
#include "x11TestServer.h"

#include <chrono>
#include <thread>
#include <vector>

#include "vnScreenDiffs.h"

namespace {

// The accumulator without a feed, to drive add_rect by hand.
class ManualDiffs : public vnScreenDiffs {
public:
	bool CanDoDiffs() override { return true; }
	int32_t Start() override { return 0; }
	void Stop() override {}
};

std::vector<zRect> borrow_all(vnScreenDiffs& diffs)
{
	int32_t count = -1;
	const zRect* rects = diffs.RectList_Borrow(count);
	// Copied before the return, which gives the list back to the accumulator. A null pointer with
	// count 0 makes an empty vector.
	std::vector<zRect> out(rects, rects + count);
	diffs.RectList_Return();
	return out;
}

TEST(vnScreenDiffs, MergesIntoTheFirstRectangleWithin256Pixels)
{
	struct MergeCase {
		const char* name;
		std::vector<zRect> added;
		std::vector<zRect> expected;
	};
	// The gap is the next left edge less the previous right edge: 265 - 9 = 256 merges, 266 - 9 =
	// 257 does not. In the absorbing case the grown rectangle ends at 1159, only 141 from 1300,
	// yet the two stay apart: a merge sets off no second merge. At the limits, INT32_MIN -
	// INT32_MAX would wrap to 1 in 32 bits and look near.
	const MergeCase kCases[] = {
		{ "a gap of 256 pixels merges", { zRect(0, 0, 9, 9), zRect(265, 0, 274, 9) }, { zRect(0, 0, 274, 9) } },
		{ "a gap of 257 pixels does not", { zRect(0, 0, 9, 9), zRect(266, 0, 275, 9) },
			{ zRect(0, 0, 9, 9), zRect(266, 0, 275, 9) } },
		{ "near on one axis only stays apart", { zRect(0, 0, 9, 9), zRect(100, 500, 109, 509) },
			{ zRect(0, 0, 9, 9), zRect(100, 500, 109, 509) } },
		{ "only the first near rectangle absorbs",
			{ zRect(0, 0, 9, 9), zRect(1000, 0, 1009, 9), zRect(1300, 0, 1309, 9), zRect(1150, 0, 1159, 9) },
			{ zRect(0, 0, 9, 9), zRect(1000, 0, 1159, 9), zRect(1300, 0, 1309, 9) } },
		{ "rectangles at the int32 limits do not wrap into a merge",
			{ zRect(INT32_MAX - 9, 0, INT32_MAX, 9), zRect(INT32_MIN, 0, INT32_MIN + 9, 9) },
			{ zRect(INT32_MAX - 9, 0, INT32_MAX, 9), zRect(INT32_MIN, 0, INT32_MIN + 9, 9) } },
	};
	for (const MergeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		ManualDiffs diffs;
		for (const zRect& r : c.added)
			diffs.add_rect(r, false);
		EXPECT_EQ(borrow_all(diffs), c.expected);
	}
}

TEST(vnScreenDiffs, KeepsEverySeparateRectangleInOrder)
{
	ManualDiffs diffs;
	std::vector<zRect> added;
	for (int32_t i = 0; i < 300; ++i) {
		// Steps of 600 leave gaps of 591 pixels, too wide to merge, over 20 columns and 15 rows.
		const int32_t x = (i % 20) * 600;
		const int32_t y = (i / 20) * 600;
		added.push_back(zRect(x, y, x + 9, y + 9));
		diffs.add_rect(added.back(), false);
	}
	EXPECT_EQ(borrow_all(diffs), added);
}

TEST(vnScreenDiffs, ABorrowedListStaysStableWhileReportsGoOn)
{
	ManualDiffs diffs;
	int32_t count = -1;
	EXPECT_TRUE(borrow_all(diffs).empty());
	diffs.add_rect(zRect(0, 0, 9, 9), false);
	const zRect* borrowed = diffs.RectList_Borrow(count);
	ASSERT_EQ(count, 1);
	diffs.add_rect(zRect(5, 5, 20, 20), false);  // would merge, but goes to the other list
	EXPECT_EQ(borrowed[0], zRect(0, 0, 9, 9));
	int32_t second = -1;
	EXPECT_EQ(diffs.RectList_Borrow(second), nullptr);  // one borrow at a time
	EXPECT_EQ(second, 0);
	diffs.RectList_Return();
	// Not (0, 0, 20, 20): the borrowed rectangle took no part in a merge.
	EXPECT_EQ(borrow_all(diffs), std::vector<zRect>{ zRect(5, 5, 20, 20) });
	EXPECT_TRUE(borrow_all(diffs).empty());
	diffs.RectList_Return();  // without a borrow: nothing
	EXPECT_TRUE(borrow_all(diffs).empty());
}

TEST(vnScreenDiffs, DelayedRectanglesArriveAtTheSecondPop)
{
	ManualDiffs diffs;
	diffs.add_rect(zRect(0, 0, 9, 9), true);
	diffs.pop_delayed();
	EXPECT_TRUE(borrow_all(diffs).empty());
	diffs.add_rect(zRect(100, 100, 109, 109), false);
	// The delayed rectangle comes out now and merges like a direct one, the gap being 100 - 9 = 91
	// on both axes.
	diffs.pop_delayed();
	EXPECT_EQ(borrow_all(diffs), std::vector<zRect>{ zRect(0, 0, 109, 109) });
}

TEST(vnScreenDiffs, TheXServerReportsWhatWasDrawn)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(800, 600));
	x11TestDisplay display = x11OpenTestDisplay(server);
	ASSERT_TRUE(display);
	std::unique_ptr<vnScreenDiffs> diffs = vnScreenDiffs::Factory(server.Name());
	EXPECT_FALSE(diffs->CanDoDiffs());
	ASSERT_EQ(diffs->Start(), 0);
	EXPECT_TRUE(diffs->CanDoDiffs());

	x11FillRoot(display.get(), x11Rect{600, 400, 50, 30}, 0xFF0000);
	// Edges are inclusive: 600 + 50 - 1 = 649 and 400 + 30 - 1 = 429.
	const zRect drawn(600, 400, 649, 429);
	bool covered = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!covered && std::chrono::steady_clock::now() < deadline) {
		// A borrow empties the list, so covered has to carry the finding from one poll to the
		// next.
		for (const zRect& r : borrow_all(*diffs)) {
			EXPECT_TRUE(r.Valid());
			covered = covered || (r.left <= drawn.left && r.top <= drawn.top && r.right >= drawn.right && r.bottom >= drawn.bottom);
		}
		if (!covered)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_TRUE(covered);

	// The test's own connection has Xlib's handlers, which would end the
	// process when the server goes.
	display.reset();
	server.Stop();
	deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	// The lost connection is noticed some time after the server stops, hence another wait with a
	// deadline.
	while (diffs->CanDoDiffs() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_FALSE(diffs->CanDoDiffs());
	diffs->Stop();
}

}  // namespace
