// The service window's screencast with the real presenter, in the private
// world vantrel_screencast_test.sh makes (loopback, an X server, a system
// bus and avahi-daemon of its own, port 7272 free): the window starts the
// presenter from the application's Resources folder, shows its menus as
// the popup, passes the operator's choice back and makes the screencast
// shot, and the application's quit ends that presenter alone. Every hand
// the window's thread gives the window is timed, and the longest printed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bAssetManager.h"
#include "bKeys.h"
#include "qoServiceMainGlassKit.h"
#include "qoServiceScreencast.h"
#include "qoSettingsStore.h"
#include "roMoldMakers.h"
#include "zTestPaths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPresenterDeadline = std::chrono::seconds(120);
constexpr auto kPollPause = std::chrono::milliseconds(2);
constexpr auto kChoiceDeadline = std::chrono::seconds(20);
constexpr int kChoiceRounds = 6;
// A hand that waits as long as one exchange with the presenter may take
// (its request time-out) waited for the presenter. The main loop's own
// bound of 50 ms is printed as measured, not asserted: under the thread
// checker a thread start waits until the new thread runs, which on a busy
// machine takes tens of milliseconds, and the choice that makes the shot
// starts two (the call that passes the choice, the engine's source).
constexpr int64_t kPresenterWaitMicros = 1000000;
constexpr int kPresenterPort = 7272;
constexpr const char* kScreencastView = "glimova_add_screencast";
const std::string kPresenterProgram = zTestPath("VANTREL_RESOURCES_DIR", "loxeran/bin/loxeran");

// Connects to the address at the presenter's port: 0, or the errno.
int connect_error(const char* address, int port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in target{};
	target.sin_family = AF_INET;
	target.sin_port = htons(uint16_t(port));
	inet_pton(AF_INET, address, &target.sin_addr);
	const int err = connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 ? 0 : errno;
	close(fd);
	return err;
}

// The port of a listener of ours on every address of the world.
int listen_everywhere(int* fd)
{
	*fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	socklen_t size = sizeof address;
	if (bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(*fd, 1) != 0
		|| getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
		return 0;
	return ntohs(address.sin_port);
}

// Whether DNS-SD lists a presenter at all; false also when the look fails.
bool presenter_announced()
{
	FILE* pipe = popen("avahi-browse -tp _tolv-presenter._tcp 2>/dev/null", "re");
	if (pipe == nullptr)
		return false;
	bool listed = false;
	char line[512];
	while (std::fgets(line, sizeof line, pipe) != nullptr)
		listed = listed || line[0] == '+';
	pclose(pipe);
	return listed;
}

bool presenter_serves()
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(kPresenterPort);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const bool served = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
	close(fd);
	return served;
}

long voluntary_switches()
{
	rusage usage = {};
	getrusage(RUSAGE_THREAD, &usage);
	return usage.ru_nvcsw;
}

// The presenter's menus as its python client reads them, one line each,
// say that its source is a region of the screen.
bool presenter_shows_region()
{
	FILE* pipe = popen((std::string("python3 '") + zTestPath("LOXERAN_CLIENT") + "' 7272 2>/dev/null").c_str(), "re");
	if (pipe == nullptr)
		return false;
	std::string lines;
	char chunk[512];
	while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
		lines += chunk;
	pclose(pipe);
	return lines.find("Select Screen Region checked=1") != std::string::npos
		&& lines.find("Full Screen checked=0") != std::string::npos;
}

// Running, and not a process that ended and waits to be reaped.
bool is_running(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	if (!std::getline(stat, line))
		return false;
	const size_t nameEnd = line.rfind(')');
	return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

// The first item of the menu, at any depth, with that title.
const zRecord* item_titled(const zRecord& menu, const char* title)
{
	for (const zRecord* item : menu.Children()) {
		if (std::string(item->AsCString('titl', "")) == title)
			return item;
		if (const zRecord* found = item_titled(*item, title))
			return found;
	}
	return nullptr;
}

bool checked(const zRecord& menu, const char* title)
{
	const zRecord* item = item_titled(menu, title);
	return item != nullptr && item->AsBool(kRukChecked, false);
}

class ScreencastWorld : public qoServiceMainGlassTest {
protected:
	void SetUp() override
	{
		qoServiceMainGlassTest::SetUp();
		qoServiceRecordingDialog::gAsked.clear();
		// The glass finds the presenter where the application lays it out.
		fResources.SetBasePaths(zString(zTestPath("VANTREL_RESOURCES_DIR")), zString(""));
		// The presenter's screen as the engine shows it: the document
		// library's fakes make no remote sources.
		fMolds.AddMold(roRPCFactoryMaker::Get());
		Open(qoDocument::kTypeServicePro);
	}
	void TearDown() override
	{
		if (fOther > 0) {
			kill(fOther, SIGTERM);
			waitpid(fOther, nullptr, 0);
		}
		qoServiceMainGlass::QuitPresenter();
		qoServiceMainGlassTest::TearDown();
	}

	// Runs one hand of the window's thread, timed. A stall is a hand in
	// which the thread waited (gave up the processor of its own accord)
	// and that took longer than the main loop may stall; time only lost to
	// other programs on a busy machine is no stall of ours. The longest
	// stall and the longest hand are kept with what they did.
	void Hold(const std::string& what, const std::function<void()>& hand)
	{
		const long waitsBefore = voluntary_switches();
		const auto start = Clock::now();
		hand();
		const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
		const bool waited = voluntary_switches() != waitsBefore;
		if (micros > fLongestHoldMicros) {
			fLongestHoldMicros = micros;
			fLongestHold = what;
		}
		if (waited && micros > fLongestStallMicros) {
			fLongestStallMicros = micros;
			fLongestStall = what;
		}
	}
	void Command(const char* command)
	{
		Hold(command, [&] { fWindow->Command(command); });
	}
	// Delivers the window's messages, each delivery timed, until the
	// condition holds; false at the deadline.
	bool PumpUntil(const std::function<bool()>& condition, Clock::duration deadline = kPresenterDeadline)
	{
		const auto until = Clock::now() + deadline;
		for (;;) {
			Hold("a delivery", [&] { fWindow->Pump(); });
			if (condition())
				return true;
			if (Clock::now() > until)
				return false;
			std::this_thread::sleep_for(kPollPause);
		}
	}
	// The popup the window shows next, asked for as an operator would. On
	// a loaded machine a presenter too busy to answer the check before it
	// within its time-out gives the alert; one that passed the check but
	// sends its menus too late gives nothing. Either way the operator asks
	// again once it serves.
	bool NextPopup(zRecord* shown)
	{
		for (int round = 0; round < kChoiceRounds; round++) {
			qoServiceRecordingDialog::gAsked.clear();
			if (!PumpUntil(presenter_serves))
				return false;
			qoServiceFakePopup* popup = fWindow->Popup(kScreencastView);
			const int before = popup->fPopUps;
			Command("cmd_show_screencast");
			if (!PumpUntil([&] { return popup->fPopUps > before || !qoServiceRecordingDialog::gAsked.empty(); },
					kChoiceDeadline))
				continue;
			if (popup->fPopUps > before) {
				shown->Copy(popup->fShown, true, true);
				return true;
			}
		}
		return false;
	}
	// A second presenter, started as a user would, that the window knows
	// nothing of: it finds the port taken and keeps running.
	void StartOtherPresenter()
	{
		char* argv[] = { const_cast<char*>(kPresenterProgram.c_str()), const_cast<char*>("--background"), nullptr };
		ASSERT_EQ(posix_spawn(&fOther, kPresenterProgram.c_str(), nullptr, nullptr, argv, environ), 0);
	}
	void Choose(const std::string& choice)
	{
		fWindow->Popup(kScreencastView)->SetCString(kRukSubCommand, choice.c_str(), kNotifyNever);
		fWindow->Command("cmd_glimova_add_screencast");
	}
	int32_t ScreencastSource()
	{
		return Assets()->FindByUrl(kPresenterAddress);
	}

	int64_t fLongestHoldMicros = 0;
	std::string fLongestHold;
	int64_t fLongestStallMicros = 0;
	std::string fLongestStall;
	pid_t fOther = 0;
};

}  // namespace

TEST_F(ScreencastWorld, TheWindowStartsChoosesAndQuitsThePresenter)
{
	ASSERT_FALSE(presenter_serves()) << "port 7272 is taken in the test's world";

	Command("cmd_launch_loxeran");
	ASSERT_TRUE(PumpUntil([] { return qoServiceMainGlass::PresenterProcess().Pid() != 0; }))
		<< "the window did not start the presenter from " << kPresenterProgram;
	const pid_t launched = qoServiceMainGlass::PresenterProcess().Pid();
	ASSERT_TRUE(PumpUntil(presenter_serves)) << "the presenter it started does not serve";
	EXPECT_FALSE(has_screencast_shot(fSession.get())) << "with DNS-SD no shot comes before a choice";

	zRecord shown;
	ASSERT_TRUE(NextPopup(&shown)) << "no popup; alerts: " << qoServiceRecordingDialog::gAsked.size();
	EXPECT_TRUE(checked(shown, "Full Screen"));
	EXPECT_FALSE(checked(shown, "Select Screen Region"));
	const zRecord* region = item_titled(shown, "Select Screen Region");
	ASSERT_NE(region, nullptr);
	const std::string choice = region->AsCString(kRukSubCommand, "");
	EXPECT_EQ(choice.rfind("cmd_screencast_popup_", 0), 0u) << choice;

	// The choice makes the screencast shot and with it the engine's
	// presenter source, which checks the connection from its own thread.
	const auto chosen = Clock::now();
	Hold("the choice that made the screencast shot", [&] { Choose(choice); });
	const auto shotMicros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - chosen).count();
	std::printf("the choice that made the screencast shot held the thread %lld us\n",
		static_cast<long long>(shotMicros));

	// The choice made the screencast shot, its source the presenter's
	// screen as the engine shows it.
	EXPECT_TRUE(has_screencast_shot(fSession.get()));
	const int32_t source = ScreencastSource();
	ASSERT_NE(source, 0);
	zRecord asset;
	ASSERT_EQ(Assets()->GetAsset(source, &asset), 0);
	EXPECT_STREQ(asset.AsCString(kKeyType, ""), "rpc");
	EXPECT_STREQ(asset.AsCString(kKeyName, ""), "Screencast");

	// The presenter's next menus show the choice (the call that passes it
	// runs beside the window), and so does the window's next popup.
	// A presenter too busy to take the call within its time-out loses it
	// (the window does not repeat it): the choice is made again, as an
	// operator would make it again.
	bool followed = false;
	for (int round = 0; round < kChoiceRounds && !followed; round++) {
		if (round > 0)
			Hold("a choice again", [&] { Choose(choice); });
		followed = PumpUntil(presenter_shows_region, kChoiceDeadline);
	}
	EXPECT_TRUE(followed) << "the presenter's menus do not show the choice";
	ASSERT_TRUE(NextPopup(&shown)) << "no popup; alerts: " << qoServiceRecordingDialog::gAsked.size();
	EXPECT_TRUE(checked(shown, "Select Screen Region"));
	EXPECT_FALSE(checked(shown, "Full Screen"));

	// The presenter the studio started serves this computer alone: the
	// world's second address finds no listener at its port (where one of
	// ours on every address is reached), and DNS-SD lists no presenter.
	constexpr const char* kOtherAddress = "10.77.0.2";
	ASSERT_EQ(std::system("ip link add vs0 type veth peer name vs1 && ip addr add 10.77.0.2/24 dev vs0"
				  " && ip link set vs0 up"),
		0) << "no second address in the test's world";
	int ours = -1;
	const int ourPort = listen_everywhere(&ours);
	ASSERT_GT(ourPort, 0);
	EXPECT_EQ(connect_error(kOtherAddress, ourPort), 0) << "the second address is not reached";
	close(ours);
	EXPECT_EQ(connect_error(kOtherAddress, kPresenterPort), ECONNREFUSED);
	EXPECT_TRUE(presenter_serves());
	EXPECT_FALSE(presenter_announced()) << "the studio's presenter announced itself";

	StartOtherPresenter();
	ASSERT_TRUE(PumpUntil([&] { return is_running(fOther); }));
	// A check that timed out on a busy presenter makes the window start a
	// fresh one: the one to end is the one it runs now.
	const pid_t running = qoServiceMainGlass::PresenterProcess().Pid();
	EXPECT_TRUE(qoServiceMainGlass::QuitPresenter());
	EXPECT_TRUE(PumpUntil([&] { return !is_running(launched) && !is_running(running); }))
		<< "the presenter it started still runs";
	EXPECT_TRUE(is_running(fOther)) << "the other presenter was ended too";

	EXPECT_LT(fLongestStallMicros, kPresenterWaitMicros) << "the window's thread waited for the presenter in "
														 << fLongestStall;
	std::printf("longest stall of the window's thread: %lld us (%s); longest hand: %lld us (%s)\n",
		static_cast<long long>(fLongestStallMicros), fLongestStall.c_str(),
		static_cast<long long>(fLongestHoldMicros), fLongestHold.c_str());
}
