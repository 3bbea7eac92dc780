#include "x11TestServer.h"

#include <chrono>
#include <thread>

#include "x11Cursor.h"
#include "x11DamageWatcher.h"
#include "x11Displays.h"
#include "x11Grabber.h"
#include "x11Windows.h"
#include "zErrors.h"

namespace {

// Xlib's own handlers end the process when the server goes away; this layer
// must only report it.
TEST(x11ServerLoss, EveryObjectReportsTheLostConnectionAndTheProcessGoesOn)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	ASSERT_TRUE(server.Start(320, 240));
	std::unique_ptr<x11Displays> displays;
	std::unique_ptr<x11Grabber> grabber;
	std::unique_ptr<x11Cursor> cursor;
	std::unique_ptr<x11Windows> windows;
	ASSERT_EQ(x11Displays::Create(server.Name(), &displays), 0);
	ASSERT_EQ(x11Grabber::Create(server.Name(), &grabber), 0);
	ASSERT_EQ(x11Cursor::Create(server.Name(), &cursor), 0);
	ASSERT_EQ(x11Windows::Create(server.Name(), &windows), 0);
	x11DamageWatcher watcher;
	ASSERT_EQ(watcher.Start(server.Name(), [](std::span<const x11Rect>) {}), 0);
	x11Pixels pixels;
	ASSERT_EQ(grabber->Grab(x11Rect{0, 0, 320, 240}, &pixels), 0);

	server.Stop();

	std::vector<x11Display> displayList;
	EXPECT_EQ(displays->List(&displayList), zerr_connection_lost);
	EXPECT_EQ(displays->List(&displayList), zerr_connection_lost);
	EXPECT_EQ(grabber->Grab(x11Rect{0, 0, 320, 240}, &pixels), zerr_connection_lost);
	EXPECT_EQ(pixels.data, nullptr);
	x11CursorImage image;
	EXPECT_EQ(cursor->Read(&image), zerr_connection_lost);
	std::vector<x11WindowInfo> windowList;
	EXPECT_EQ(windows->List(&windowList), zerr_connection_lost);
	x11Rect rect;
	EXPECT_EQ(windows->Rect(1, &rect), zerr_connection_lost);
	EXPECT_FALSE(windows->IsAvailable());

	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (watcher.IsWatching() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_FALSE(watcher.IsWatching());
	watcher.Stop();

	// The layer still reports a missing server plainly, and still works with
	// a live one. The stopped server's number may already serve another
	// test's server, so the missing one is a number that -displayfd never
	// picks.
	std::unique_ptr<x11Grabber> another;
	EXPECT_EQ(x11Grabber::Create(":65000", &another), zerr_unavailable);
	x11TestServer second;
	ASSERT_TRUE(second.Start(320, 240));
	ASSERT_EQ(x11Grabber::Create(second.Name(), &another), 0);
	EXPECT_EQ(another->Grab(x11Rect{0, 0, 320, 240}, &pixels), 0);
	EXPECT_EQ(pixels.rect, (x11Rect{0, 0, 320, 240}));
}

}  // namespace
