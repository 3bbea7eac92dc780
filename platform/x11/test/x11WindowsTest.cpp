/*
 * Tests x11Windows against a private Xvfb on which the test itself acts as window manager. One
 * connection owns the manager's properties, another the application windows, and x11Windows is
 * created with the server's name. Each test makes its windows, publishes them through
 * start_manager and compares what x11Windows reports. Requests wait in Xlib's buffer, so a
 * connection is synced before the other side is expected to see its changes.
 */
#include "x11TestServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <chrono>
#include <cstring>

#include "x11Windows.h"
#include "zErrors.h"

namespace {

// Elements are long because Xlib expects that for format 32, whatever the size of long. Nothing is
// flushed here; callers sync.
void set_longs(Display* display, Window window, const char* property, Atom type, std::vector<long> values)
{
	XChangeProperty(display, window, XInternAtom(display, property, False), type, 32, PropModeReplace,
		reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
}

void set_bytes(Display* display, Window window, Atom property, Atom type, const std::string& bytes)
{
	XChangeProperty(display, window, property, type, 8, PropModeReplace,
		reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
}

// Plays the part of an EWMH window manager: the check window and the root's
// client list. Other clients' windows come from a connection of their own.
class x11WindowsTest : public ::testing::Test {
protected:
	// A failed assertion leaves SetUp early, and GoogleTest then does not run the test body.
	void SetUp() override
	{
		X11_REQUIRE_XVFB();
		ASSERT_TRUE(fServer.Start(800, 600));
		fManager = x11OpenTestDisplay(fServer);
		fApps = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(fManager && fApps);
		fRoot = DefaultRootWindow(fManager.get());
	}

	// Uses the applications' connection and does not sync, so the window may not exist on the
	// server yet when this returns.
	Window make_window(int x, int y, int width, int height, int border, bool map)
	{
		Window window = XCreateSimpleWindow(fApps.get(), fRoot, x, y, unsigned(width), unsigned(height),
			unsigned(border), 0, 0);
		if (map)
			XMapWindow(fApps.get(), window);
		return window;
	}

	void start_manager(const std::vector<long>& clients)
	{
		Display* display = fManager.get();
		// EWMH asks for the check window to be named both on the root and on itself, which lets a
		// client tell a live manager from a leftover property.
		fCheck = XCreateSimpleWindow(display, fRoot, 0, 0, 1, 1, 0, 0, 0);
		set_longs(display, fCheck, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {long(fCheck)});
		set_longs(display, fRoot, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {long(fCheck)});
		set_longs(display, fRoot, "_NET_CLIENT_LIST", XA_WINDOW, clients);
		XSync(display, False);
	}

	// Declared before the connections and therefore destroyed after them: both displays close
	// while the server still runs.
	x11TestServer fServer;
	x11TestDisplay fManager;
	x11TestDisplay fApps;
	Window fRoot = None;
	Window fCheck = None;
};

TEST_F(x11WindowsTest, ListsViewableClientsWithCleanNamesAndFramedRects)
{
	Display* apps = fApps.get();
	Atom utf8 = XInternAtom(apps, "UTF8_STRING", False);
	Window editor = make_window(50, 40, 200, 100, 0, true);
	set_bytes(apps, editor, XInternAtom(apps, "_NET_WM_NAME", False), utf8, "Edit\xC3\xA9 \xFF\x01\x1B" "doc");
	// A different title in the older property shows that _NET_WM_NAME is preferred.
	set_bytes(apps, editor, XA_WM_NAME, XA_STRING, "wrong title");
	// The class property holds two NUL-terminated strings of 7 bytes each. The explicit 14 keeps
	// the NULs, at which a plain literal would be cut. The owner name expected below is the second
	// string.
	set_bytes(apps, editor, XA_WM_CLASS, XA_STRING, std::string("editor\0Editor\0", 14));
	set_longs(apps, editor, "_NET_WM_PID", XA_CARDINAL, {4242});
	// EWMH order is left, right, top, bottom.
	set_longs(apps, editor, "_NET_FRAME_EXTENTS", XA_CARDINAL, {4, 6, 20, 2});
	Window terminal = make_window(300, 200, 100, 50, 3, true);
	set_bytes(apps, terminal, XA_WM_NAME, XA_STRING, "Caf\xE9\x07");
	set_bytes(apps, terminal, XA_WM_CLASS, XA_STRING, std::string("term\0", 5));
	set_longs(apps, terminal, "_NET_FRAME_EXTENTS", XA_CARDINAL, {1, 1, 70000, 1});  // nonsense: ignored
	Window hidden = make_window(10, 10, 30, 30, 0, false);
	set_bytes(apps, hidden, XA_WM_NAME, XA_STRING, "hidden");
	// Its ID stays in the client list although the window is destroyed, as can happen when a list
	// is read late.
	Window gone = make_window(10, 10, 30, 30, 0, true);
	XDestroyWindow(apps, gone);
	XSync(apps, False);

	std::unique_ptr<x11Windows> windows;
	ASSERT_EQ(x11Windows::Create(fServer.Name(), &windows), 0);
	std::vector<x11WindowInfo> list;
	EXPECT_FALSE(windows->IsAvailable());
	EXPECT_EQ(windows->List(&list), zerr_unavailable);

	start_manager({long(editor), long(hidden), long(gone), long(terminal)});
	ASSERT_TRUE(windows->IsAvailable());
	ASSERT_EQ(windows->List(&list), 0);
	// The unmapped and the destroyed window are left out, and the other two keep the order of the
	// client list.
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].window, uint32_t(editor));
	EXPECT_EQ(list[0].title, "Edit\xC3\xA9 \xEF\xBF\xBD" "doc");
	EXPECT_EQ(list[0].ownerName, "Editor");
	EXPECT_EQ(list[0].pid, 4242);
	EXPECT_EQ(list[1].window, uint32_t(terminal));
	EXPECT_EQ(list[1].title, "Caf\xC3\xA9");
	EXPECT_EQ(list[1].ownerName, "term");
	EXPECT_EQ(list[1].pid, 0);

	struct RectCase {
		const char* name;
		Window window;
		int32_t result;
		x11Rect rect;
	};
	// The editor's frame gives 46, 20, 210, 122. The terminal's border of 3 on each side gives 100
	// + 6 and 50 + 6, while its origin stays, since X places a window by the outer corner of its
	// border.
	const RectCase kCases[] = {
		{"frame extents around the window", editor, 0, {50 - 4, 40 - 20, 200 + 4 + 6, 100 + 20 + 2}},
		{"X border, bad extents ignored", terminal, 0, {300, 200, 106, 56}},
		{"not mapped", hidden, zerr_not_found, {}},
		{"destroyed", gone, zerr_not_found, {}},
	};
	for (const RectCase& c : kCases) {
		SCOPED_TRACE(c.name);
		// Starts with other values so that the failing cases show the rectangle being reset.
		x11Rect rect{1, 2, 3, 4};
		EXPECT_EQ(windows->Rect(uint32_t(c.window), &rect), c.result);
		EXPECT_EQ(rect, c.rect);
	}

	x11WindowInfo info;
	// Unlike List and Rect, Info also answers for a window that is not mapped.
	EXPECT_EQ(windows->Info(uint32_t(hidden), &info), 0);
	EXPECT_EQ(info.title, "hidden");
	EXPECT_EQ(windows->Info(uint32_t(gone), &info), zerr_not_found);

	// A window manager that has gone leaves its properties behind.
	XDestroyWindow(fManager.get(), fCheck);
	XSync(fManager.get(), False);
	EXPECT_FALSE(windows->IsAvailable());
	EXPECT_EQ(windows->List(&list), zerr_unavailable);
	// The list still held two windows from the earlier call, so this shows that a failure empties
	// it.
	EXPECT_TRUE(list.empty());
}

TEST_F(x11WindowsTest, ActiveWindowAndActivationRequest)
{
	Window first = make_window(0, 0, 50, 50, 0, true);
	Window second = make_window(60, 0, 50, 50, 0, true);
	XSync(fApps.get(), False);
	start_manager({long(first), long(second)});

	std::unique_ptr<x11Windows> windows;
	ASSERT_EQ(x11Windows::Create(fServer.Name(), &windows), 0);
	// Starts at 1 to show that the failing call sets it to 0.
	uint32_t active = 1;
	EXPECT_EQ(windows->ActiveWindow(&active), zerr_not_found);
	EXPECT_EQ(active, 0u);
	set_longs(fManager.get(), fRoot, "_NET_ACTIVE_WINDOW", XA_WINDOW, {long(second)});
	XSync(fManager.get(), False);
	EXPECT_EQ(windows->ActiveWindow(&active), 0);
	EXPECT_EQ(active, uint32_t(second));

	// Only the window manager redirects the root's children; it gets the request.
	Display* manager = fManager.get();
	// Must reach the server before Activate runs, or the request would find no client selecting
	// it.
	XSelectInput(manager, fRoot, SubstructureRedirectMask);
	XSync(manager, False);
	ASSERT_EQ(windows->Activate(uint32_t(first)), 0);

	Atom activeAtom = XInternAtom(manager, "_NET_ACTIVE_WINDOW", False);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	bool received = false;
	while (!received && std::chrono::steady_clock::now() < deadline) {
		// The socket is polled only when Xlib's own queue is empty, since events already read from
		// it would not wake poll.
		if (XPending(manager) == 0) {
			pollfd fd{ConnectionNumber(manager), POLLIN, 0};
			poll(&fd, 1, 100);
			continue;
		}
		XEvent event;
		XNextEvent(manager, &event);
		// Other events leave received false and the loop goes on. In EWMH a first value of 2 marks
		// a request that stands for a direct user action.
		received = event.type == ClientMessage && event.xclient.message_type == activeAtom
			&& event.xclient.window == first && event.xclient.format == 32 && event.xclient.data.l[0] == 2;
	}
	EXPECT_TRUE(received);
}

}  // namespace
