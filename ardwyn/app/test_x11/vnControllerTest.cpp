#include "x11TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include "vnAppTestWorld.h"
#include "vnController.h"
#include "vnMainWindow.h"
#include "vnPresenterModel.h"
#include "vnRemoteControl_qt.h"
#include "vnSnapshotBuffer.h"
#include "xRef.h"
#include "zErrors.h"

namespace {

// A loopback socket bound to a free port; listening when asked.
struct PortHolder {
	int fd = -1;
	int port = 0;
	explicit PortHolder(bool listening)
	{
		fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_ANY);
		::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
		socklen_t size = sizeof address;
		::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
		port = ntohs(address.sin_port);
		if (listening)
			::listen(fd, 1);
	}
	~PortHolder() { Close(); }
	void Close()
	{
		if (fd >= 0)
			::close(fd);
		fd = -1;
	}
};

// One XML-RPC call without parameters; the status line of the reply, or ""
// when the connection was refused.
std::string post_status_line(int port, const char* method)
{
	int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// A loopback connect to a port nobody listens on may pick that very
	// port as its own and connect to itself; that counts as refused.
	sockaddr_in local{};
	socklen_t size = sizeof local;
	if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
		|| ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_port == address.sin_port) {
		::close(fd);
		return "";
	}
	const std::string body = std::string("<?xml version=\"1.0\"?><methodCall><methodName>") + method
		+ "</methodName><params/></methodCall>";
	const std::string request = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: "
		+ std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
	::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
	std::string reply;
	char buffer[4096];
	ssize_t got;
	while (reply.find("\r\n") == std::string::npos && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
		reply.append(buffer, size_t(got));
	::close(fd);
	return reply.substr(0, reply.find("\r\n"));
}

struct Alert {
	QString title;
	QString text;
};

class vnControllerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		VN_REQUIRE_WORLD();
	}
	std::unique_ptr<vnController> make_controller(int port)
	{
		vnControllerOptions options;
		options.xDisplayName = vnAppTestWorld::DisplayName();
		options.port = port;
		options.alert = [this](const QString& title, const QString& text) { fAlerts.push_back({ title, text }); };
		return std::make_unique<vnController>(options);
	}
	// Runs a remote call on a thread of its own, as the server thread
	// would, while this thread serves the main loop.
	int32_t remote_call(vnController& controller, std::function<int32_t(vnRemoteControl_qt&)> call)
	{
		std::atomic<bool> done{false};
		int32_t result = 0;
		vnRemoteControl_qt* remote = controller.RemoteControl();
		std::thread caller([&] {
			result = call(*remote);
			done = true;
		});
		const bool finished = vnPumpUntil([&] { return done.load(); });
		if (!finished)
			remote->Cancel();
		caller.join();
		EXPECT_TRUE(finished);
		return result;
	}

	std::vector<Alert> fAlerts;
};

TEST_F(vnControllerTest, AnEarlyClientIsServedNeverAnsweredNotFound)
{
	PortHolder free(false);
	const int port = free.port;
	free.Close();
	std::atomic<bool> stop{false};
	std::atomic<bool> answered{false};
	std::string status;  // the client's until it has joined
	std::thread client([&] {
		while (!stop && status.empty())
			status = post_status_line(port, "CheckConnection");
		answered = !status.empty();
	});
	auto controller = make_controller(port);
	EXPECT_EQ(controller->Start(), 0);
	EXPECT_TRUE(vnPumpUntil([&] { return answered.load(); }));
	stop = true;
	client.join();
	EXPECT_EQ(status, "HTTP/1.1 200 OK");
	EXPECT_TRUE(fAlerts.empty());
}

TEST_F(vnControllerTest, ATakenPortIsReportedAndNothingIsAnnounced)
{
	PortHolder taken(true);
	auto controller = make_controller(taken.port);
	EXPECT_EQ(controller->Start(), zerr_socket_address_in_use);
	ASSERT_EQ(fAlerts.size(), 1u);
	EXPECT_EQ(fAlerts[0].title, "Loxeran cannot accept connections.");
	EXPECT_TRUE(fAlerts[0].text.contains(QString("TCP port %1").arg(taken.port))) << fAlerts[0].text.toStdString();
	EXPECT_FALSE(controller->IsAnnounced());
	EXPECT_EQ(controller->Port(), 0);
	EXPECT_TRUE(controller->MainWindow()->isVisible());
}

// This world has no tray: a presenter started in the background keeps its
// window, which holds the status menu, minimized rather than out of reach,
// and the status menu's first item opens it.
TEST_F(vnControllerTest, StartedInTheBackgroundWithoutATrayTheWindowWaitsMinimized)
{
	PortHolder free(false);
	free.Close();
	vnControllerOptions options;
	options.xDisplayName = vnAppTestWorld::DisplayName();
	options.port = free.port;
	options.background = true;
	vnController controller(options);
	ASSERT_EQ(controller.Start(), 0);
	EXPECT_TRUE(controller.MainWindow()->isMinimized());
	EXPECT_FALSE(controller.IsAnnounced());
	controller.StatusMenu()->actions()[0]->trigger();  // "Show Loxeran"
	EXPECT_TRUE(controller.MainWindow()->isVisible());
	EXPECT_FALSE(controller.MainWindow()->isMinimized());
}

// LEFT and RIGHT both have entries, the last display first; the screen
// numbers differ, so only the current display is checked.
TEST_F(vnControllerTest, RemoteMenusListTheDisplaysAndApplicationsAndSwitchTheCapture)
{
	PortHolder free(false);
	free.Close();
	auto controller = make_controller(free.port);
	ASSERT_EQ(controller->Start(), 0);

	zRecord menus;
	ASSERT_EQ(remote_call(*controller, [&](vnRemoteControl_qt& r) { return r.GetMenus(menus); }), 0);
	ASSERT_EQ(menus.ChildCount(), 3);
	struct Row { const char* title; bool checked; int32_t children; };
	const Row kRows[] = { { "Screen 'LEFT'", false, 2 }, { "Screen 'RIGHT'", true, 2 }, { "Viewer", false, 2 } };
	for (int32_t i = 0; i < 3; ++i) {
		const zRecord& entry = *menus.Child(uint32_t(i));
		SCOPED_TRACE(kRows[i].title);
		EXPECT_STREQ(entry.AsCString("title", ""), kRows[i].title);
		EXPECT_EQ(entry.AsBool("checked", !kRows[i].checked), kRows[i].checked);
		EXPECT_EQ(entry.ChildCount(), kRows[i].children);
	}
	const zRecord& right = *menus.Child(1);
	EXPECT_STREQ(right.AsCString("id", ""), vnRemoteControl_qt::kScreenDeviceID);
	EXPECT_EQ(right.AsInt32("device_index", -1), 0);
	EXPECT_STREQ(right.Child(0)->AsCString("title", ""), "Full Screen");
	EXPECT_TRUE(right.Child(0)->AsBool("checked", false));
	EXPECT_TRUE(right.Child(0)->AsBool("fullScreen", false));
	EXPECT_STREQ(right.Child(1)->AsCString("title", ""), "Select Screen Region");
	EXPECT_FALSE(right.Child(1)->AsBool("checked", true));
	EXPECT_EQ(right.Child(1)->AsInt32("options", 0), 4);
	const zRecord& viewer = *menus.Child(2);
	EXPECT_EQ(viewer.AsInt32("pid_low", 0), vnAppTestWorld::kViewerPid);
	EXPECT_STREQ(viewer.Child(1)->AsCString("title", ""), "Chart");

	// The studio sends the application entry with the chosen window.
	zRecord choice;
	choice.Copy(viewer, false, true);
	choice.AddChild(new zRecord(*viewer.Child(1)));
	EXPECT_EQ(remote_call(*controller, [&](vnRemoteControl_qt& r) { return r.SetSourceFromMenuItem(choice); }), 1);
	vnPresenterModel& model = *controller->Model();
	EXPECT_EQ(model.Focus().Focused(), vnFocusManager::kModeWindow);
	xRef<vnSnapshotBuffer> frame;
	zRect read;
	{
		zCriticalLocker hold(model.Lock());
		ASSERT_EQ(model.Snapshot().Grab(frame.Out(), zRect(0, 0, 0, 0), &read), 0);
	}
	EXPECT_EQ(read, zRect(1100, 200, 1499, 499));
	EXPECT_EQ(controller->MainWindow()->WindowPopup()->currentText(), "Chart");

	ASSERT_EQ(remote_call(*controller, [&](vnRemoteControl_qt& r) { return r.GetMenus(menus); }), 0);
	EXPECT_FALSE(menus.Child(0)->AsBool("checked", true));
	EXPECT_FALSE(menus.Child(1)->AsBool("checked", true));
	EXPECT_FALSE(menus.Child(1)->Child(0)->AsBool("checked", true));
	EXPECT_TRUE(menus.Child(2)->AsBool("checked", false));
	EXPECT_FALSE(menus.Child(2)->Child(0)->AsBool("checked", true));
	EXPECT_TRUE(menus.Child(2)->Child(1)->AsBool("checked", false));

	// "Select Screen Region" of LEFT makes it current and opens the selector there.
	zRecord region;
	region.Copy(*menus.Child(0), false, true);
	region.AddChild(new zRecord(*menus.Child(0)->Child(1)));
	EXPECT_EQ(remote_call(*controller, [&](vnRemoteControl_qt& r) { return r.SetSourceFromMenuItem(region); }), 1);
	EXPECT_EQ(model.Focus().Focused(), vnFocusManager::kModeRect);
	EXPECT_EQ(model.Snapshot().CurrentDeviceIndex(), 1);
	EXPECT_TRUE(model.Focus().FocusRect()->Current().IsRegionSelection());
	EXPECT_EQ(model.Focus().FocusRect()->Current().rect, vnAppTestWorld::kLeft);
	ASSERT_NE(controller->MainWindow()->RegionSelector(), nullptr);
	EXPECT_EQ(controller->MainWindow()->RegionSelector()->Screen()->geometry(), QRect(0, 0, 1024, 768));
}

// The studio may choose a source that the popups do not list: an
// application gone from the list since the menus were built, or a window
// renamed since. The popups show what is captured all the same.
TEST_F(vnControllerTest, ARemoteChoiceThePopupsDidNotListIsShownInThem)
{
	PortHolder free(false);
	free.Close();
	auto controller = make_controller(free.port);
	ASSERT_EQ(controller->Start(), 0);
	struct Case { const char* application; const char* window; };
	const Case kCases[] = { { "Ghost", "Phantom" }, { "Viewer", "Chart, renamed" } };
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.application);
		zRecord choice;
		choice.SetCString("title", c.application);
		choice.SetCString("id", "viewer");
		choice.SetInt32("pid_high", 0);
		choice.SetInt32("pid_low", vnAppTestWorld::kViewerPid);
		auto* window = new zRecord();
		window->SetCString("title", c.window);
		window->SetInt32("window_id", int32_t(vnAppTestWorld::ChartWindow()));
		choice.AddChild(window);
		EXPECT_EQ(remote_call(*controller, [&](vnRemoteControl_qt& r) { return r.SetSourceFromMenuItem(choice); }), 1);
		const vnMainWindow& main = *controller->MainWindow();
		EXPECT_EQ(main.DevicePopup()->currentText(), "Window");
		EXPECT_EQ(main.SelectPopup()->currentText(), c.application);
		EXPECT_EQ(main.WindowPopup()->currentText(), c.window);
		EXPECT_FALSE(main.WindowPopup()->isHidden());
	}
}

// The call waits for the main thread, which is busy quitting; the teardown
// must neither wait for it nor leave it waiting.
TEST_F(vnControllerTest, QuittingWithARemoteMenuCallPendingEnds)
{
	PortHolder free(false);
	free.Close();
	auto controller = make_controller(free.port);
	ASSERT_EQ(controller->Start(), 0);
	// Kept past the teardown, which drops the controller's reference.
	const xRef<vnRemoteControl_qt> remote = xRef<vnRemoteControl_qt>::Retain(controller->RemoteControl());
	std::atomic<bool> calling{false};
	int32_t result = 0;
	std::thread caller([&] {
		zRecord menus;
		calling = true;
		result = remote->GetMenus(menus);
	});
	while (!calling)
		std::this_thread::yield();

	std::mutex lock;
	std::condition_variable finished;
	bool done = false;
	std::thread watchdog([&] {
		std::unique_lock<std::mutex> hold(lock);
		if (!finished.wait_for(hold, std::chrono::seconds(10), [&] { return done; })) {
			std::fprintf(stderr, "the teardown waits for the pending remote call\n");
			std::_Exit(1);
		}
	});
	controller->Teardown();
	caller.join();
	{
		std::lock_guard<std::mutex> hold(lock);
		done = true;
	}
	finished.notify_all();
	watchdog.join();
	EXPECT_EQ(result, zerr_unavailable);
	zRecord later;
	EXPECT_EQ(remote->GetMenus(later), zerr_unavailable);
}

TEST_F(vnControllerTest, TheStatusMenuListsWindowsAndLivesInTheWindowWithoutATray)
{
	PortHolder free(false);
	free.Close();
	auto controller = make_controller(free.port);
	ASSERT_EQ(controller->Start(), 0);
	QMenu* menu = controller->StatusMenu();
	controller->BuildStatusMenu();
	QStringList titles;
	for (QAction* action : menu->actions())
		titles << (action->isSeparator() ? "-" : action->text());
	EXPECT_EQ(titles, QStringList({ "Show Loxeran", "-", "Viewer", "-", "Present Viewer Window:", "Notes", "Chart", "-",
						  "Quit Loxeran" }));
	EXPECT_FALSE(menu->actions()[4]->isEnabled());
	ASSERT_NE(menu->actions()[2]->menu(), nullptr);
	EXPECT_EQ(menu->actions()[2]->menu()->actions().size(), 2);

	vnPresenterModel& model = *controller->Model();
	menu->actions()[6]->trigger();  // "Chart" of the frontmost application
	EXPECT_EQ(model.Focus().Focused(), vnFocusManager::kModeWindow);
	EXPECT_EQ(model.Snapshot().CurrentDeviceIndex(), 0);
	menu->actions()[2]->menu()->actions()[0]->trigger();  // "Notes" of "Viewer"
	EXPECT_EQ(model.Snapshot().CurrentDeviceIndex(), -1);
	zRect rect;
	ASSERT_EQ(model.Focus().Rect(rect), 0);
	EXPECT_EQ(rect, zRect(100, 100, 399, 299));

	QMenuBar* bar = controller->MainWindow()->findChild<QMenuBar*>();
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(bar->actions().size(), 1);
}

}  // namespace
