/*
 * Checks how the window table hands out IDs, finds windows by ID or position, and orders them for
 * closing. The table works on plain window pointers, so a window with an empty platform half is
 * enough. Add gives each window its ID, and the parent passed at construction shapes the tree that
 * CloseOrder walks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "eWindow.h"
#include "eWindowTable.h"
#include "zRecord.h"

namespace {

// Only what the table reads: the ID and the parent.
class BareWindow : public eWindow {
public:
	BareWindow(eWindow* parent, zRect frame = zRect(0, 0, 99, 99))
		: eWindow(nullptr, zRecord(), frame, zString(), 0x103, parent)
	{
	}
	void OSData(eOSData*) override {}
	void Show(bool) override {}
	zRect ContentRect() override { return fFrame; }
	zRect WindowRect() override { return fFrame; }
	void ResizeWindow(const zRect&) override {}
	void MakeWindowForemost() override {}
	bool IsWindowForemost() override { return false; }
	void RequestResizeBy(const zRect&) override {}
	void ContentFrameToWindowFrame(zRect* out, const zRect& content) override { *out = content; }
	void WindowFrameToContentFrame(zRect* out, const zRect& window) override { *out = window; }
	const char* platform_id() override { return "linux"; }
};

}  // namespace

TEST(eWindowTable, IdsAreNeverGivenTwice)
{
	eWindowTable table;
	BareWindow first(nullptr);
	BareWindow second(nullptr);
	EXPECT_EQ(table.Add(&first), 1);
	EXPECT_EQ(table.Remove(1), 0);
	// A second removal of the same ID is refused.
	EXPECT_EQ(table.Remove(1), -1);
	EXPECT_EQ(table.Add(&second), 2);
	EXPECT_EQ(table.Find(1), nullptr);
	EXPECT_EQ(table.Find(2), &second);
	// Positions close up after a removal while IDs do not: the window with ID 2 now stands at
	// index 0.
	EXPECT_EQ(table.IndexOf(&second), 0);
	EXPECT_EQ(table.IndexOf(&first), -1);
	EXPECT_EQ(table.At(1), nullptr);
}

TEST(eWindowTable, CloseOrderIsTheReversedDepthFirstOrder)
{
	eWindowTable table;
	BareWindow w(nullptr);
	BareWindow c1(&w);
	BareWindow d(&c1);
	BareWindow c2(&w);
	BareWindow other(nullptr);
	// D is made after C2, yet asked before C1: W{C1{D}, C2} is asked
	// C2, D, C1, W whatever the order of making.
	for (eWindow* window : std::vector<eWindow*>{&w, &c1, &c2, &d, &other})
		table.Add(window);
	// Adding in this order gives w 1, c1 2, c2 3, d 4 and other 5, so C2, D, C1, W reads 3, 4, 2,
	// 1.
	EXPECT_EQ(table.CloseOrder(w.WindowID()), std::vector<int32_t>({3, 4, 2, 1}));
	EXPECT_EQ(table.CloseOrder(c1.WindowID()), std::vector<int32_t>({4, 2}));
	// 0 asks for the whole table. The root added last comes first, so 5 stands before W's tree.
	EXPECT_EQ(table.CloseOrder(0), std::vector<int32_t>({5, 3, 4, 2, 1}));
	EXPECT_TRUE(table.CloseOrder(99).empty());
}
