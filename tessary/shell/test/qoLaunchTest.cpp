#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eTestFolder.h"
#include "qoLaunch.h"

extern char** environ;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

// A folder first on PATH holding a recording xdg-open (each argument on a
// line of its own, then "--", in one write: openers run side by side; it
// exits with $OPENER_EXIT) and a failing "sh" that would leave a mark if
// anything ran it.
class LaunchFixture : public ::testing::Test {
protected:
	LaunchFixture()
	{
		Script("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" -- >> '" + Log() + "'\nexit ${OPENER_EXIT:-0}\n");
		Script("bin/sh", "#!/bin/sh\ntouch '" + (fFolder / "shell-ran") + "'\nexit 1\n");
	}

	std::string Log() const { return fFolder / "opened.log"; }
	// What the openers were given once count of them have written, one
	// record per opener in name order: they run on their own and finish
	// in any order.
	std::vector<std::string> Opened(size_t count) const
	{
		std::vector<std::string> records;
		const auto until = std::chrono::steady_clock::now() + kDeadline;
		do {
			records.clear();
			std::string record;
			std::istringstream lines(eReadFile(Log()));
			for (std::string line; std::getline(lines, line);) {
				record += line + "\n";
				if (line == "--") {
					records.push_back(record);
					record.clear();
				}
			}
			if (records.size() >= count)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		} while (std::chrono::steady_clock::now() < until);
		std::sort(records.begin(), records.end());
		return records;
	}
	bool ShellRan() const { return std::filesystem::exists(fFolder / "shell-ran"); }
	void Script(const std::string& name, const std::string& text)
	{
		fFolder.Write(name, text);
		chmod((fFolder / name).c_str(), 0755);
	}

	eTestFolder fFolder;
	eScopedVariable fPath{ "PATH", fFolder / "bin" + ":" + std::getenv("PATH") };
};

// Whether the process has ended (gone, or a zombie nobody reaped yet),
// waiting for it up to the deadline.
bool ends(pid_t pid)
{
	const auto until = std::chrono::steady_clock::now() + kDeadline;
	while (std::chrono::steady_clock::now() < until) {
		std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
		std::string line;
		if (!std::getline(stat, line))
			return true;
		const size_t close = line.rfind(')');
		if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

// Whether the process is gone and reaped (a zombie is not), waiting for
// it up to the deadline.
bool reaped(pid_t pid)
{
	const auto until = std::chrono::steady_clock::now() + kDeadline;
	while (std::chrono::steady_clock::now() < until) {
		if (!std::filesystem::exists("/proc/" + std::to_string(pid)))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

// The process id the started program wrote to its file, once it has.
pid_t pid_written(const std::string& path)
{
	const auto until = std::chrono::steady_clock::now() + kDeadline;
	while (std::chrono::steady_clock::now() < until) {
		const std::string text = eReadFile(path);
		if (!text.empty() && text.back() == '\n')
			return pid_t(std::stol(text));
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return 0;
}

// A private session bus (no service files: nothing starts on demand) and,
// once asked for, a fake file manager on it (python3-dbus) that logs the
// items it is asked to show.
class BusFixture : public LaunchFixture {
protected:
	static constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>)";
	static constexpr const char* kFileManager = R"(import sys
import dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
class FileManager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.FileManager1", in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup):
        with open(sys.argv[2], "a") as log:
            for uri in uris:
                log.write(uri + "\n")
name = dbus.service.BusName("org.freedesktop.FileManager1", bus)
FileManager(bus, "/org/freedesktop/FileManager1")
open(sys.argv[3], "w").close()
GLib.MainLoop().run()
)";

	void SetUp() override
	{
		fFolder.Write("bus.conf", kConfig);
		int out[2];
		ASSERT_EQ(pipe(out), 0);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, out[1], 1);
		posix_spawn_file_actions_addclose(&actions, out[0]);
		const std::string config = "--config-file=" + (fFolder / "bus.conf");
		std::vector<std::string> args = { "/usr/bin/dbus-daemon", config, "--nofork", "--print-address=1" };
		const int spawned = spawn(args, &actions, &fDaemon);
		posix_spawn_file_actions_destroy(&actions);
		close(out[1]);
		FILE* reader = fdopen(out[0], "r");
		char line[512] = "";
		const bool read = spawned == 0 && std::fgets(line, sizeof(line), reader) != nullptr;
		std::fclose(reader);
		ASSERT_TRUE(read) << "the private bus did not start";
		fAddress = line;
		while (!fAddress.empty() && fAddress.back() == '\n')
			fAddress.pop_back();
		fBusVariable = std::make_unique<eScopedVariable>("DBUS_SESSION_BUS_ADDRESS", fAddress);
	}
	void TearDown() override
	{
		for (pid_t pid : { fFileManager, fDaemon }) {
			if (pid > 0) {
				kill(pid, SIGTERM);
				waitpid(pid, nullptr, 0);
			}
		}
	}
	void StartFileManager()
	{
		fFolder.Write("file_manager.py", kFileManager);
		std::vector<std::string> args = { "/usr/bin/python3", fFolder / "file_manager.py", fAddress,
			fFolder / "shown.log", fFolder / "ready" };
		ASSERT_EQ(spawn(args, nullptr, &fFileManager), 0);
		const auto until = std::chrono::steady_clock::now() + kDeadline;
		while (!std::filesystem::exists(fFolder / "ready") && std::chrono::steady_clock::now() < until)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		ASSERT_TRUE(std::filesystem::exists(fFolder / "ready")) << "the fake file manager did not come up";
	}
	std::string Shown() const { return eReadFile(fFolder / "shown.log"); }

	pid_t fDaemon = 0;
	pid_t fFileManager = 0;
	std::string fAddress;
	std::unique_ptr<eScopedVariable> fBusVariable;

private:
	static int spawn(std::vector<std::string>& args, posix_spawn_file_actions_t* actions, pid_t* pid)
	{
		std::vector<char*> argv;
		for (std::string& arg : args)
			argv.push_back(arg.data());
		argv.push_back(nullptr);
		return posix_spawn(pid, argv[0], actions, nullptr, argv.data(), environ);
	}
};

}  // namespace

TEST_F(BusFixture, RevealAsksTheFileManagerElseOpensTheFolder)
{
	fFolder.Write("docs/a b.kbrt", "<document/>");
	const std::string file = fFolder / "docs/a b.kbrt";
	EXPECT_EQ(reveal_in_finder(file.c_str()), 0);
	EXPECT_EQ(Opened(1), (std::vector<std::string>{ (fFolder / "docs") + "\n--\n" }))
		<< "no file manager: its folder opens";

	StartFileManager();
	EXPECT_EQ(reveal_in_finder(file.c_str()), 0);
	EXPECT_EQ(reveal_in_finder((fFolder / "docs/missing.kbrt").c_str()), -1);
	EXPECT_EQ(reveal_in_finder(nullptr), -1);
	std::string uri = "file://" + file;
	uri.replace(uri.find(' '), 1, "%20");
	EXPECT_EQ(Shown(), uri + "\n");
	EXPECT_EQ(Opened(1), (std::vector<std::string>{ (fFolder / "docs") + "\n--\n" })) << "nothing more opened";
	EXPECT_FALSE(ShellRan());
}

// Only web and mail addresses reach xdg-open, each as one argument, taken
// as it stands: no shell ever reads it; open_web_url takes web pages only.
TEST_F(LaunchFixture, OpenURLPassesWebAndMailAddressesAsOneArgument)
{
	const struct {
		const char* url;
		int32_t result;
		int32_t webResult;
	} kCases[] = {
		{ "https://example.test/a?b=1&c=$(id);`id`|x>y", 0, 0 },
		{ "http://example.test/", 0, 0 },
		{ "HTTPS://EXAMPLE.TEST/", 0, 0 },
		{ "mailto:studio@example.test", 0, -1 },
		{ "file:///usr/share/applications/xterm.desktop", -1, -1 },
		{ "FILE:///etc/passwd", -1, -1 },
		{ "javascript:alert(1)", -1, -1 },
		{ "ssh://example.test", -1, -1 },
		{ "https://example.test/a b", -1, -1 },
		{ "-h", -1, -1 },
		{ "https:", -1, -1 },
		{ "", -1, -1 },
		{ nullptr, -1, -1 },
	};
	std::vector<std::string> expected;
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.url != nullptr ? c.url : "null");
		EXPECT_EQ(open_url(c.url), c.result);
		EXPECT_EQ(open_web_url(c.url), c.webResult);
		for (int32_t result : {c.result, c.webResult}) {
			if (result == 0)
				expected.push_back(std::string(c.url) + "\n--\n");
		}
	}
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(Opened(expected.size()), expected);
	EXPECT_FALSE(ShellRan());

	eScopedVariable failing("OPENER_EXIT", "3");
	EXPECT_EQ(open_url("https://example.test/"), 0) << "started: its failure comes later and is its own";
	EXPECT_EQ(Opened(expected.size() + 1).size(), expected.size() + 1);
	eScopedVariable nowhere("PATH", fFolder / "empty");
	EXPECT_EQ(open_url("https://example.test/"), -1) << "no xdg-open";
}

TEST_F(LaunchFixture, OpenFilePathOpensExistingFilesByTheirAbsolutePath)
{
	fFolder.Write("docs/-h.kbrt", "<document/>");
	const std::string file = fFolder / "docs/-h.kbrt";
	EXPECT_EQ(open_file_path(file.c_str()), 0);
	const std::string cwd = std::filesystem::current_path();
	std::filesystem::current_path(fFolder / "docs");
	EXPECT_EQ(open_file_path("-h.kbrt"), 0) << "a relative name becomes absolute, never an option";
	std::filesystem::current_path(cwd);
	EXPECT_EQ(open_file_path((fFolder / "docs").c_str()), -1) << "a folder";
	EXPECT_EQ(open_file_path((fFolder / "missing.kbrt").c_str()), -1);
	EXPECT_EQ(open_file_path(nullptr), -1);
	EXPECT_EQ(Opened(2), (std::vector<std::string>{ file + "\n--\n", file + "\n--\n" }));
	EXPECT_FALSE(ShellRan());
}

// Without a desktop xdg-open runs the browser in the foreground until it
// closes: the caller gets its answer at once, the opener runs in a
// session of its own, and once it ends it is reaped, not left a zombie.
TEST_F(LaunchFixture, AnOpenerRunsOnItsOwnAndIsReaped)
{
	const std::string pidFile = fFolder / "opener.pid";
	const std::string release = fFolder / "release";
	Script("bin/xdg-open", "#!/bin/sh\necho $$ > '" + pidFile + "'\nwhile [ ! -e '" + release +
		"' ]; do sleep 0.05; done\nexit 3\n");
	fFolder.Write("docs/show.kbrt", "<document/>");
	const std::string file = fFolder / "docs/show.kbrt";
	const struct {
		const char* name;
		int32_t (*open)(const char*);
		const char* argument;
	} kCases[] = {
		{ "open_url", open_url, "https://example.test/help" },
		{ "open_file_path", open_file_path, file.c_str() },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		std::filesystem::remove(pidFile);
		std::filesystem::remove(release);
		auto answer = std::async(std::launch::async, c.open, c.argument);
		const bool answered = answer.wait_for(kDeadline) == std::future_status::ready;
		const pid_t opener = pid_written(pidFile);
		const pid_t session = opener != 0 ? getsid(opener) : -1;
		fFolder.Write("release", "");
		ASSERT_TRUE(answered) << "the caller waited for the opener";
		EXPECT_EQ(answer.get(), 0);
		ASSERT_NE(opener, 0) << "the opener never ran";
		EXPECT_EQ(session, opener) << "a session of its own";
		EXPECT_TRUE(reaped(opener)) << "the ended opener is left a zombie";
	}
}

// A program started by path is asked to quit by its name; one with the
// same name that this process did not start through the helper is left
// alone.
TEST_F(LaunchFixture, QuitApplicationEndsOnlyAProgramItStarted)
{
	const std::string started = fFolder / "ours.pid";
	const std::string other = fFolder / "other.pid";
	Script("ours/Presenter", "#!/bin/sh\necho $$ > '" + started + "'\nexec sleep 60\n");
	Script("theirs/Presenter", "#!/bin/sh\necho $$ > '" + other + "'\nexec sleep 60\n");
	ASSERT_EQ(open_file_path_with_flags((fFolder / "ours/Presenter").c_str(), 3), 0);
	EXPECT_EQ(open_file_path_with_flags((fFolder / "missing").c_str(), 0), -1);
	std::string theirs = fFolder / "theirs/Presenter";
	char* argv[] = { theirs.data(), nullptr };
	pid_t stranger = 0;
	ASSERT_EQ(posix_spawn(&stranger, theirs.c_str(), nullptr, nullptr, argv, environ), 0);

	const pid_t ours = pid_written(started);
	ASSERT_NE(ours, 0);
	ASSERT_EQ(pid_written(other), stranger);
	quit_application("Loxeran");
	quit_application(nullptr);
	EXPECT_EQ(kill(ours, 0), 0) << "another name quits nothing";

	quit_application("Presenter");
	EXPECT_TRUE(ends(ours));
	EXPECT_EQ(kill(stranger, 0), 0) << "a program of the same name not started here";
	kill(stranger, SIGTERM);
	int status = 0;
	EXPECT_EQ(waitpid(stranger, &status, 0), stranger);
	quit_application("Presenter");  // reaps ours
	EXPECT_FALSE(ShellRan());
}
