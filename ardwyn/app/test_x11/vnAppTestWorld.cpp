/*
 * Builds a small desktop on an X server of its own and starts Qt on it. SetUp puts monitors,
 * windows and window manager properties in place before the QApplication exists, so Qt finds them
 * from the start. The results go into static members, which the vnAppTestWorld functions read
 * without needing the World object.
 */
#include "x11TestServer.h"

#include <QApplication>

#include "vnAppTestWorld.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class World : public ::testing::Environment {
public:
	void SetUp() override
	{
		// Not a failure here: gReady stays false, and each test reports it through
		// VN_REQUIRE_WORLD.
		if (!x11TestServer::IsInstalled())
			return;
		ASSERT_TRUE(fServer.Start(2048, 768));
		fControl = x11OpenTestDisplay(fServer);
		fApps = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(fControl && fApps);
		x11SetTestMonitor(fControl.get(), "LEFT", x11Rect{ 0, 0, 1024, 768 }, false, true);
		x11SetTestMonitor(fControl.get(), "RIGHT", x11Rect{ 1024, 0, 1024, 768 }, true, false);
		x11PaintPattern(fControl.get());
		play_window_manager();
		// Qt reads these when the QApplication is constructed, so they must be set before it.
		setenv("DISPLAY", fServer.Name(), 1);
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		// No DNS-SD daemon here: announcing fails at once instead of
		// reaching the machine's own bus.
		setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
		setenv("AVAHI_COMPAT_NOWARN", "1", 1);
		// Static because QApplication keeps references to argc and argv.
		static int argc = 1;
		static char name[] = "ardwyn_app_x11_tests";
		static char* argv[] = { name, nullptr };
		fApplication = std::make_unique<QApplication>(argc, argv);
		gWorld = this;
		gReady = true;
	}
	void TearDown() override
	{
		gReady = false;
		gWorld = nullptr;
		// Every client goes before the server: Xlib ends the process when a connection breaks
		// under it.
		fApplication.reset();
		fApps.reset();
		fControl.reset();
		fServer.Stop();
	}

	static void RepaintPattern()
	{
		if (gWorld != nullptr)
			x11PaintPattern(gWorld->fControl.get());
	}

	static inline World* gWorld = nullptr;
	static inline bool gReady = false;
	static inline uint32_t gChart = 0;
	static inline std::string gName;

private:
	void play_window_manager()
	{
		Display* apps = fApps.get();
		Window root = DefaultRootWindow(apps);
		std::vector<long> clients;
		// The order counts: clients[1] is taken below as Chart, the active window.
		for (const auto& [title, rect] : { std::pair{ "Notes", vnAppTestWorld::kNotes },
				 std::pair{ "Chart", vnAppTestWorld::kChart } }) {
			Window window = XCreateSimpleWindow(apps, root, rect.x, rect.y, unsigned(rect.width),
				unsigned(rect.height), 0, 0, 0);
			x11SetTestText(apps, window, XA_WM_NAME, title);
			// The explicit length, 7 + 7 = 14, keeps both NULs; a plain C string would end after
			// "viewer".
			x11SetTestText(apps, window, XA_WM_CLASS, std::string("viewer\0Viewer\0", 14));
			x11SetTestProperty(apps, window, "_NET_WM_PID", XA_CARDINAL, { vnAppTestWorld::kViewerPid });
			XMapWindow(apps, window);
			clients.push_back(long(window));
		}
		// The other connection names these windows next, so the server must have created them by
		// then.
		XSync(apps, False);
		gChart = uint32_t(clients[1]);
		Display* manager = fControl.get();
		Window check = XCreateSimpleWindow(manager, root, 0, 0, 1, 1, 0, 0, 0);
		x11SetTestProperty(manager, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, { long(check) });
		x11SetTestProperty(manager, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, { long(check) });
		x11SetTestProperty(manager, root, "_NET_CLIENT_LIST", XA_WINDOW, clients);
		x11SetTestProperty(manager, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, { clients[1] });
		XSync(manager, False);
		gName = fServer.Name();
	}

	x11TestServer fServer;
	x11TestDisplay fControl;
	x11TestDisplay fApps;
	std::unique_ptr<QApplication> fApplication;
};

// gtest owns and deletes the World; World::gWorld is a separate pointer, set only while the world
// is up.
[[maybe_unused]] ::testing::Environment* const gWorld = ::testing::AddGlobalTestEnvironment(new World);

}  // namespace

bool vnAppTestWorld::Ready()
{
	return World::gReady;
}

const char* vnAppTestWorld::DisplayName()
{
	return World::gName.c_str();
}

uint32_t vnAppTestWorld::ChartWindow()
{
	return World::gChart;
}

void vnAppTestWorld::RepaintPattern()
{
	World::RepaintPattern();
}
