#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cBonjour.h"
#include "qoServiceFake.h"
#include "qoServiceScreencast.h"
#include "zErrors.h"
#include "zQuonStrings.h"

extern char** environ;

namespace {

constexpr uint32_t kAnswerTag = 'tsPr';

TEST(qoServiceScreencast, VersionsFrom105AreSupported)
{
	const struct {
		const char* text;
		bool supported;
	} kCases[] = {
		{ "1.0.4", false }, { "1.0.5", true }, { "1.0.12", true }, { "1.1.0", true }, { "2.0.0", true },
		{ "1.0", false }, { "0.9.9", false }, { "-1.2.3", false }, { "", false }, { "one.two.three", false },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(presenter_version_supported(c.text), c.supported);
	}
	EXPECT_FALSE(presenter_version_supported(nullptr));
}

TEST(qoServiceScreencast, AddressesGiveTheirPort)
{
	const struct {
		const char* address;
		int32_t port;
	} kCases[] = {
		{ "http://127.0.0.1:7272", 7272 }, { "http://127.0.0.1:7272/RPC2", 7272 }, { "http://127.0.0.1", 80 },
		{ "http://127.0.0.1:0", -1 }, { "http://127.0.0.1:70000", -1 }, { "http://127.0.0.1:72x", -1 },
		{ "https://127.0.0.1:7272", -1 }, { "", -1 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.address);
		EXPECT_EQ(address_port(c.address), c.port);
	}
}

// A socket table as the kernel writes it, one listener or connection a row.
class TableFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		char folder[] = "/tmp/qo_screencast_XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fDir = folder;
	}
	void TearDown() override { std::filesystem::remove_all(fDir); }

	// An IPv4 address word as the kernel prints it.
	static std::string word(uint32_t hostOrder)
	{
		char text[9];
		std::snprintf(text, sizeof text, "%08X", htonl(hostOrder));
		return text;
	}
	std::string table(const std::string& name, const std::string& row)
	{
		const std::string path = fDir + "/" + name;
		std::ofstream(path) << "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
							   "timeout inode\n"
							<< row;
		return path;
	}
	static std::string row(const std::string& local, const char* state, unsigned uid)
	{
		std::ostringstream out;
		out << "   0: " << local << ":1C68 " << std::string(local.size(), '0') << ":0000 " << state
			<< " 00000000:00000000 00:00000000 00000000  " << uid << "        0 4711 1 0000000000000000 100 0 0 10 0\n";
		return out.str();
	}

	std::string fDir;
};

TEST_F(TableFixture, OnlyOurListenerOnLoopbackIsThePresenter)
{
	const std::string loopback = word(INADDR_LOOPBACK);
	const std::string any6(32, '0');
	const std::string mapped = "0000000000000000" + word(0xFFFF) + loopback;
	const std::string local6 = std::string(24, '0') + word(1);
	const struct {
		const char* name;
		std::string v4;
		std::string v6;
		qoListener listener;
	} kCases[] = {
		{ "ours on 127.0.0.1", row(loopback, "0A", 1000), "", qoListener::kOurs },
		{ "another user's on 127.0.0.1", row(loopback, "0A", 0), "", qoListener::kForeign },
		{ "another user's on any address", row(word(0), "0A", 33), "", qoListener::kForeign },
		{ "a connection, not a listener", row(loopback, "01", 33), "", qoListener::kAbsent },
		{ "another address", row(word(0x0A000005), "0A", 33), "", qoListener::kAbsent },
		{ "another user's on ::", "", row(any6, "0A", 33), qoListener::kForeign },
		{ "ours on ::ffff:127.0.0.1", "", row(mapped, "0A", 1000), qoListener::kOurs },
		{ "another user's on ::1", "", row(local6, "0A", 33), qoListener::kAbsent },
		{ "ours and another user's", row(loopback, "0A", 1000), row(any6, "0A", 33), qoListener::kForeign },
		{ "nobody", "", "", qoListener::kAbsent },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::vector<zString> tables = { table("tcp", c.v4).c_str(), table("tcp6", c.v6).c_str() };
		EXPECT_EQ(loopback_listener(7272, 1000, tables), c.listener);
		EXPECT_EQ(loopback_listener(7273, 1000, tables), qoListener::kAbsent);
	}
	EXPECT_EQ(loopback_listener(7272, 1000, { (fDir + "/missing").c_str() }), qoListener::kAbsent);
}

// A socket listening on a free loopback port; its port.
int listen_on_loopback(int* port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
		getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
		return -1;
	*port = ntohs(address.sin_port);
	return fd;
}

TEST(qoServiceScreencastListener, TheKernelTablesNameTheOwner)
{
	int port = 0;
	const int fd = listen_on_loopback(&port);
	ASSERT_GE(fd, 0);
	const qoPresenterSettings settings;
	EXPECT_EQ(loopback_listener(port, getuid(), settings.socketTables), qoListener::kOurs);
	EXPECT_EQ(loopback_listener(port, getuid() + 1, settings.socketTables), qoListener::kForeign);
	close(fd);
	EXPECT_EQ(loopback_listener(port, getuid(), settings.socketTables), qoListener::kAbsent);
}

class qoPresenterCallTest : public ::testing::Test {
protected:
	// The answer of one exchange with the presenter at the address.
	zRecord exchange(const std::string& address, double seconds, const char* method,
		const zRecord* parameter = nullptr, qoPresenterLaunch launch = nullptr)
	{
		qoPresenterSettings settings;
		settings.address = address.c_str();
		zRecord answer;
		answer.Set4CCCC(kVarWhat, kAnswerTag);
		const size_t before = fCatcher.Count();
		{
			qoPresenterCall call;
			call.Start(settings, seconds, method, parameter, fCatcher.ObserverID(), answer, std::move(launch));
			EXPECT_TRUE(fCatcher.WaitFor(before + 1));
		}
		if (fCatcher.Count() != before + 1)
			return zRecord();
		zRecord message = fCatcher.Reply(before);
		EXPECT_EQ(message.As4CCCC(kVarWhat, 0), kAnswerTag);
		return message;
	}

	// A fake presenter answering the version; what it was asked goes to
	// fRecord.
	std::unique_ptr<cTestPeer> presenter(const char* version, const char* mode = "")
	{
		char folder[] = "/tmp/qo_presenter_XXXXXX";
		EXPECT_NE(mkdtemp(folder), nullptr);
		fDir = folder;
		fRecord = fDir + "/record.txt";
		auto peer = std::make_unique<cTestPeer>(std::string("python3 \"$DATA/presenter_fake.py\" '") + version +
			"' '" + fRecord + "' " + mode);
		EXPECT_TRUE(peer->IsRunning());
		return peer;
	}
	std::string recorded() const
	{
		std::ifstream in(fRecord);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	void TearDown() override
	{
		if (!fDir.empty())
			std::filesystem::remove_all(fDir);
	}

	qoReplyCatcher fCatcher;
	std::string fDir;
	std::string fRecord;
};

TEST_F(qoPresenterCallTest, ASupportedPresenterAnswersItsMenusAndTakesAChoice)
{
	auto peer = presenter("1.0.5");
	ASSERT_TRUE(peer->IsRunning());
	const std::string address = "http://127.0.0.1:" + peer->FirstLine();

	zRecord check = exchange(address, 1.0, nullptr);
	EXPECT_EQ(check.AsInt32("result", -99), 0);
	EXPECT_TRUE(check.AsBool("answered", false));

	zRecord menus = exchange(address, 1.0, "GetMenus");
	EXPECT_EQ(menus.AsInt32("result", -99), 0);
	EXPECT_TRUE(menus.AsBool("answered", false));
	ASSERT_EQ(menus.ChildCount(), 1);
	ASSERT_EQ(menus.Child(0)->ChildCount(), 2);
	EXPECT_EQ(menus.Child(0)->Child(0)->ChildCount(), 3);
	EXPECT_STREQ(menus.Child(0)->Child(1)->AsCString("title", ""), "Mouse");

	zRecord choice("menu");
	choice.SetCString("id", "displays");
	auto* chosen = new zRecord("menu");
	chosen->SetCString("id", "d2");
	choice.AddChild(chosen);
	EXPECT_EQ(exchange(address, 1.0, "SetSourceFromMenuItem", &choice).AsInt32("result", -99), 0);
	const std::string asked = recorded();
	EXPECT_NE(asked.find("SetSourceFromMenuItem\t"), std::string::npos) << asked;
	EXPECT_NE(asked.find("<record id=\"displays\""), std::string::npos) << asked;
}

TEST_F(qoPresenterCallTest, AnOldOrMissingPresenterIsRefused)
{
	auto old = presenter("1.0.4");
	ASSERT_TRUE(old->IsRunning());
	zRecord answer = exchange("http://127.0.0.1:" + old->FirstLine(), 3.0, "GetMenus");
	EXPECT_EQ(answer.AsInt32("result", 0), kErrPresenterVersion);
	EXPECT_FALSE(answer.AsBool("answered", true));
	EXPECT_EQ(answer.ChildCount(), 0);
	EXPECT_EQ(recorded().find("GetMenus"), std::string::npos) << "nothing asked of an old presenter";

	int port = 0;
	const int fd = listen_on_loopback(&port);
	ASSERT_GE(fd, 0);
	close(fd);  // a port nobody listens on
	EXPECT_NE(exchange("http://127.0.0.1:" + std::to_string(port), 0.5, nullptr).AsInt32("result", 0), 0);

	// Stopped while it retries: nothing is posted.
	qoPresenterSettings settings;
	settings.address = ("http://127.0.0.1:" + std::to_string(port)).c_str();
	{
		qoPresenterCall call;
		call.Start(settings, 30.0, nullptr, nullptr, fCatcher.ObserverID(), zRecord());
	}
	EXPECT_EQ(fCatcher.Count(), 2u);
}

// Menus slower than a request's second fail the call, but the answer
// still says the check passed: the window then stays silent.
TEST_F(qoPresenterCallTest, MenusTooSlowFailTheCallAfterAPassedCheck)
{
	auto slow = presenter("1.0.5", "slow-menus");
	ASSERT_TRUE(slow->IsRunning());
	zRecord answer = exchange("http://127.0.0.1:" + slow->FirstLine(), 3.0, "GetMenus");
	EXPECT_NE(answer.AsInt32("result", 0), 0);
	EXPECT_TRUE(answer.AsBool("answered", false));
	EXPECT_EQ(answer.ChildCount(), 0);
}

// A check that fails starts the presenter on the call's thread, so the
// window's thread never waits for a process to start; one that passes
// starts nothing. A check alone says whether DNS-SD is there.
TEST_F(qoPresenterCallTest, AFailedCheckLaunchesOnTheCallsThread)
{
	auto peer = presenter("1.0.5");
	ASSERT_TRUE(peer->IsRunning());
	int port = 0;
	const int fd = listen_on_loopback(&port);
	ASSERT_GE(fd, 0);
	close(fd);
	const struct {
		const char* name;
		std::string address;
		const char* method;
		bool launched;
		bool bonjourAnswered;
	} kCases[] = {
		{ "nobody answers", "http://127.0.0.1:" + std::to_string(port), nullptr, true, true },
		{ "nobody answers before the menus", "http://127.0.0.1:" + std::to_string(port), "GetMenus", true, false },
		{ "the presenter answers", "http://127.0.0.1:" + peer->FirstLine(), nullptr, false, true },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		std::atomic<int> launches{0};
		std::atomic<bool> onThisThread{false};
		std::atomic<int> niceLevel{getpriority(PRIO_PROCESS, 0)};
		const std::thread::id caller = std::this_thread::get_id();
		const zRecord answer = exchange(c.address, 0.5, c.method, nullptr, [&] {
			launches++;
			onThisThread = std::this_thread::get_id() == caller;
			niceLevel = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
			return zerr_not_found;
		});
		EXPECT_EQ(launches, c.launched ? 1 : 0);
		EXPECT_FALSE(onThisThread);
		// The presenter inherits the nice level of the thread that starts it.
		EXPECT_EQ(niceLevel, getpriority(PRIO_PROCESS, 0));
		EXPECT_EQ(answer.AsInt32(kPresenterLaunched, 0), c.launched ? zerr_not_found : 0);
		EXPECT_EQ(answer.AsInt32(kPresenterResult, 0) == 0, !c.launched);
		EXPECT_EQ(answer.ExistsName(kPresenterBonjour), c.bonjourAnswered);
	}
}

// Another user's program listening on the presenter's port gets no call:
// the presenter is taken as absent. Root runs the listener as "nobody".
TEST_F(qoPresenterCallTest, AnotherUsersListenerIsNoPresenter)
{
	if (getuid() != 0)
		GTEST_SKIP() << "listening as another user needs root";
	int toParent[2];
	int toChild[2];
	ASSERT_EQ(pipe(toParent), 0);
	ASSERT_EQ(pipe(toChild), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(toParent[0]);
		close(toChild[1]);
		int port = 0;
		// Raw calls: the C library's would signal threads this copy lacks.
		if (syscall(SYS_setgid, 65534) != 0 || syscall(SYS_setuid, 65534) != 0)
			_exit(1);
		const int fd = listen_on_loopback(&port);
		if (fd < 0 || write(toParent[1], &port, sizeof port) != sizeof port)
			_exit(1);
		char byte = 0;
		(void)!read(toChild[0], &byte, 1);  // until the test ends
		// Any connection that reached the listener is reported.
		pollfd pending = { fd, POLLIN, 0 };
		_exit(poll(&pending, 1, 0) == 1 ? 2 : 0);
	}
	close(toParent[1]);
	close(toChild[0]);
	int port = 0;
	ASSERT_EQ(read(toParent[0], &port, sizeof port), ssize_t(sizeof port));
	const qoPresenterSettings settings;
	EXPECT_EQ(loopback_listener(port, getuid(), settings.socketTables), qoListener::kForeign);
	EXPECT_EQ(exchange("http://127.0.0.1:" + std::to_string(port), 0.5, "GetMenus").AsInt32("result", 0),
		kErrPresenterForeign);
	close(toChild[1]);
	close(toParent[0]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign listener was connected to";
}

class qoPresenterProcessTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char folder[] = "/tmp/qo_presenter_resources_XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fResources = folder;
		std::filesystem::create_directories(fResources + "/loxeran/bin");
		fProgram = fResources + "/loxeran/bin/loxeran";
		std::ofstream(fProgram) << "#!/bin/sh\nexec sleep 60\n";
		ASSERT_EQ(chmod(fProgram.c_str(), 0755), 0);
	}
	void TearDown() override { std::filesystem::remove_all(fResources); }

	// Whether the process runs (neither gone nor ended and unreaped).
	static bool alive(pid_t pid)
	{
		std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
		std::string text;
		std::getline(stat, text);
		const size_t paren = text.rfind(')');
		return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
	}
	// Waits for the process to end, up to 10 s.
	static bool ends(pid_t pid)
	{
		for (int i = 0; i < 1000 && alive(pid); i++) {
			pollfd none = { -1, 0, 0 };
			poll(&none, 1, 10);
		}
		return !alive(pid);
	}

	std::string fResources;
	std::string fProgram;
};

TEST_F(qoPresenterProcessTest, OnlyThePresenterWeStartedIsQuit)
{
	// A program of the same name that this object did not start.
	char* argv[] = { fProgram.data(), nullptr };
	pid_t bystander = 0;
	ASSERT_EQ(posix_spawn(&bystander, fProgram.c_str(), nullptr, nullptr, argv, environ), 0);

	qoPresenterProcess presenter;
	EXPECT_FALSE(presenter.Quit(0)) << "none started yet";
	ASSERT_EQ(presenter.Launch(fResources.c_str(), presenter.Generation()), 0);
	const pid_t first = presenter.Pid();
	EXPECT_TRUE(alive(first));
	ASSERT_EQ(presenter.Launch(fResources.c_str(), presenter.Generation()), 0);
	const pid_t second = presenter.Pid();
	EXPECT_NE(second, first);
	EXPECT_TRUE(ends(first)) << "a relaunch quits the presenter it replaces";

	EXPECT_TRUE(presenter.Quit(10000));
	EXPECT_EQ(presenter.Pid(), 0);
	EXPECT_FALSE(alive(second));
	EXPECT_TRUE(alive(bystander));
	EXPECT_FALSE(presenter.Quit(0));

	kill(bystander, SIGKILL);
	waitpid(bystander, nullptr, 0);
	EXPECT_EQ(presenter.Launch((fResources + "/elsewhere").c_str(), presenter.Generation()), zerr_not_found);
	EXPECT_EQ(presenter.Launch(nullptr, presenter.Generation()), zerr_not_found);
}

// A launch asked for before a quit (a check still under way when the
// application quits its presenter) starts nothing: no presenter outlives
// the application.
TEST_F(qoPresenterProcessTest, AQuitRefusesTheLaunchesAskedForBeforeIt)
{
	qoPresenterProcess presenter;
	const uint64_t asked = presenter.Generation();
	EXPECT_FALSE(presenter.Quit(0));
	EXPECT_EQ(presenter.Launch(fResources.c_str(), asked), zerr_bad_state);
	EXPECT_EQ(presenter.Pid(), 0);

	ASSERT_EQ(presenter.Launch(fResources.c_str(), presenter.Generation()), 0);
	const pid_t started = presenter.Pid();
	EXPECT_TRUE(alive(started));
	EXPECT_TRUE(presenter.Quit(10000));
	EXPECT_FALSE(alive(started));
}

TEST(qoServiceScreencastBonjour, NeedsTheDaemonsSocket)
{
	EXPECT_FALSE(system_has_bonjour("/nonexistent/avahi-daemon/socket"));
	char folder[] = "/tmp/qo_avahi_XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	const std::string path = std::string(folder) + "/socket";
	const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
	ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
	ASSERT_EQ(listen(fd, 4), 0);
	EXPECT_EQ(system_has_bonjour(path.c_str()), cBonjour::SystemHasBonjour());
	close(fd);
	std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The presenter's menus: two top items, the first ("displays", with an
// id) holding three choices, the second a choice of its own.
zRecord presenter_menus()
{
	zRecord menus("record");
	auto* displays = new zRecord("menu");
	displays->SetCString("title", "Displays");
	displays->SetCString("id", "displays");
	for (const char* id : { "d1", "d2", "d3" }) {
		auto* display = new zRecord("menu");
		display->SetCString("title", id);
		display->SetCString("id", id);
		display->SetBool("checked", std::string(id) == "d2");
		displays->AddChild(display);
	}
	menus.AddChild(displays);
	auto* mouse = new zRecord("menu");
	mouse->SetBool("checked", true);
	menus.AddChild(mouse);
	return menus;
}

TEST(qoServiceScreencastMenu, LeavesAreNumberedInTreeOrder)
{
	zRecord menus = presenter_menus();
	zRecord popup;
	build_screencast_menu(menus, popup);
	ASSERT_EQ(popup.ChildCount(), 4);
	EXPECT_STREQ(popup.Child(0)->AsCString('sbcm', ""), kNewScreencastShot);
	EXPECT_STREQ(popup.Child(1)->AsCString('titl', ""), "---");
	const struct {
		const char* name;
		const zRecord* item;
		const zRecord* source;
		const char* title;
		const char* subCommand;  // "" for a submenu
		bool checked;
	} kItems[] = {
		{ "displays", popup.Child(2), menus.Child(0), "Displays", "", false },
		{ "first", popup.Child(2)->Child(0), menus.Child(0)->Child(0), "d1", "cmd_screencast_popup_1", false },
		{ "second", popup.Child(2)->Child(1), menus.Child(0)->Child(1), "d2", "cmd_screencast_popup_2", true },
		{ "third", popup.Child(2)->Child(2), menus.Child(0)->Child(2), "d3", "cmd_screencast_popup_3", false },
		{ "untitled leaf", popup.Child(3), menus.Child(1), "NO TITLE", "cmd_screencast_popup_4", true },
	};
	for (const auto& c : kItems) {
		SCOPED_TRACE(c.name);
		ASSERT_NE(c.item, nullptr);
		EXPECT_STREQ(c.item->AsCString('titl', ""), c.title);
		EXPECT_STREQ(c.item->AsCString('sbcm', ""), c.subCommand);
		EXPECT_STREQ(c.source->AsCString('sbcm', ""), c.subCommand) << "kept in the presenter's menus";
		EXPECT_EQ(c.item->AsBool('chk.', false), c.checked);
	}
}

TEST(qoServiceScreencastMenu, TheChoiceTravelsWithItsParentWhenThatHasAnID)
{
	zRecord menus = presenter_menus();
	zRecord popup;
	build_screencast_menu(menus, popup);
	const struct {
		const char* subCommand;
		bool found;
		const char* id;     // of the record sent
		int32_t children;
		const char* child;  // id of its only child
	} kCases[] = {
		{ "cmd_screencast_popup_2", true, "displays", 1, "d2" },
		{ "cmd_screencast_popup_4", true, "", 0, nullptr },
		{ "cmd_screencast_popup_5", false, "", 0, nullptr },
		{ kNewScreencastShot, false, "", 0, nullptr },
		{ "", false, "", 0, nullptr },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.subCommand);
		zRecord sent;
		EXPECT_EQ(screencast_choice_parameter(menus, c.subCommand, sent), c.found);
		EXPECT_STREQ(sent.AsCString("id", ""), c.id);
		ASSERT_EQ(sent.ChildCount(), c.children);
		if (c.child != nullptr) {
			EXPECT_STREQ(sent.Child(0)->AsCString("id", ""), c.child);
			EXPECT_FALSE(sent.Child(0)->ExistsID('sbcm'));
		}
		EXPECT_FALSE(sent.ExistsID('sbcm'));
	}
}

}  // namespace
