/*
 * Tests x11DamageWatcher by drawing over a separate connection and waiting for the damage to be
 * reported. The watcher's callback adds rectangles to a DamageLog, and the test thread blocks in
 * WaitUntilCovered until they cover the drawn area or the time runs out. Tests ask for coverage,
 * not for exact rectangles, so damage may arrive split, merged or larger than what was drawn.
 */
#include "x11TestServer.h"

#include <X11/Xlib.h>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "x11DamageWatcher.h"
#include "zErrors.h"

namespace {

// Keeps what a watcher reports, for a test thread to wait on.
class DamageLog {
public:
	// The callback keeps a pointer to this log, so the log must outlive the watcher. The tests
	// declare the log first, which destroys it last.
	x11DamageWatcher::Callback Callback()
	{
		return [this](std::span<const x11Rect> rects) {
			std::lock_guard<std::mutex> lock(fLock);
			fRects.insert(fRects.end(), rects.begin(), rects.end());
			fChanged.notify_all();
		};
	}

	// Waits, at most a few seconds, until the reports cover every pixel of area.
	bool WaitUntilCovered(const x11Rect& area)
	{
		std::unique_lock<std::mutex> lock(fLock);
		// The condition is tested before the first wait, so damage reported before this call
		// counts too. False means the time ran out.
		return fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return covers_locked(area); });
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fRects.clear();
	}

private:
	// Call with fLock held. Marks each reported pixel in a map relative to area: for {30, 40, 25,
	// 35}, pixel (31, 42) is entry 2 * 25 + 1 = 51. Clipping to area first keeps the index in
	// range.
	bool covers_locked(const x11Rect& area) const
	{
		std::vector<bool> covered(size_t(area.width) * area.height);
		for (const x11Rect& rect : fRects) {
			x11Rect common = x11Intersect(rect, area);
			for (int32_t y = common.y; y < common.y + common.height; y++) {
				for (int32_t x = common.x; x < common.x + common.width; x++)
					covered[size_t(y - area.y) * area.width + (x - area.x)] = true;
			}
		}
		for (bool pixel : covered) {
			if (!pixel)
				return false;
		}
		return true;
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<x11Rect> fRects;  // guarded by fLock
};

TEST(x11DamageWatcher, ReportsDrawingOnTheRootAndInWindowsInRootCoordinates)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(640, 480));
	x11TestDisplay painter = x11OpenTestDisplay(server);
	ASSERT_TRUE(painter);
	Display* display = painter.get();
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 200, 150, 120, 90, 0, 0, 0);
	XMapWindow(display, window);
	XSync(display, False);

	DamageLog log;
	x11DamageWatcher watcher;
	EXPECT_FALSE(watcher.IsWatching());
	ASSERT_EQ(watcher.Start(server.Name(), log.Callback()), 0);
	EXPECT_TRUE(watcher.IsWatching());
	EXPECT_EQ(watcher.Start(server.Name(), log.Callback()), zerr_bad_state);

	x11FillRoot(display, x11Rect{30, 40, 25, 35}, 0xFF8000);
	EXPECT_TRUE(log.WaitUntilCovered(x11Rect{30, 40, 25, 35}));

	GC gc = XCreateGC(display, window, 0, nullptr);
	XSetForeground(display, gc, 0x00FF00);
	XFillRectangle(display, window, gc, 10, 20, 30, 15);
	XFreeGC(display, gc);
	XSync(display, False);
	// The window lies at (200, 150) without a border, so its pixel (10, 20) is (210, 170) on the
	// root.
	EXPECT_TRUE(log.WaitUntilCovered(x11Rect{210, 170, 30, 15}));

	// Stopped and started again, it reports again.
	watcher.Stop();
	EXPECT_FALSE(watcher.IsWatching());
	// A second Stop must do no harm.
	watcher.Stop();
	// Without this, a wide rectangle from the first run could already cover the area awaited
	// below.
	log.Clear();
	ASSERT_EQ(watcher.Start(server.Name(), log.Callback()), 0);
	x11FillRoot(display, x11Rect{500, 400, 10, 10}, 0x0000FF);
	EXPECT_TRUE(log.WaitUntilCovered(x11Rect{500, 400, 10, 10}));
}

TEST(x11DamageWatcher, StartFailsWithoutTheExtensionOrAServer)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(320, 240, {"-extension", "DAMAGE"}));
	DamageLog log;
	x11DamageWatcher watcher;
	EXPECT_EQ(watcher.Start(server.Name(), log.Callback()), zerr_unavailable);
	EXPECT_EQ(watcher.Start(":65000", log.Callback()), zerr_unavailable);
	// This server also lacks DAMAGE, so zerr_bad_argument shows that the callback is checked
	// before the extension.
	EXPECT_EQ(watcher.Start(server.Name(), nullptr), zerr_bad_argument);
	EXPECT_FALSE(watcher.IsWatching());
}

}  // namespace
