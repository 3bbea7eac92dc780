/*
 * Runs helper programs as child processes for the bus tests and takes the first line each prints
 * as the sign that it is up. zTestBus starts dbus-daemon this way, and that line is the bus
 * address; zFakeInhibitor hands the address to its python3 program, which reports back through a
 * log file in the bus's folder. The bus therefore has to be built first and outlive the inhibitor.
 */
#include "zBusTestPeers.h"
#include "zTestPaths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The first line the descriptor gives before the deadline; empty else.
std::string read_first_line(int fd, std::chrono::milliseconds deadline)
{
	const auto end = Clock::now() + deadline;
	std::string line;
	while (Clock::now() < end) {
		pollfd wait = {fd, POLLIN, 0};
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
		// Less than a millisecond left truncates to 0, and a deadline just passed gives a negative
		// number, which poll takes as no limit; the floor of 1 keeps the wait short.
		if (::poll(&wait, 1, int(std::max<int64_t>(left.count(), 1))) <= 0)
			continue;
		char c = 0;
		if (::read(fd, &c, 1) != 1)
			return "";
		if (c == '\n')
			return line;
		line += c;
	}
	return "";
}

}  // namespace

zTestProcess::zTestProcess(const std::vector<std::string>& argv, std::chrono::milliseconds deadline)
{
	int pipes[2] = {-1, -1};
	if (argv.empty() || ::pipe2(pipes, O_CLOEXEC) != 0)
		return;
	// The argument array is built before fork, since the child of a threaded process may call only
	// async-signal-safe functions until exec.
	std::vector<char*> args;
	for (const std::string& arg : argv)
		args.push_back(const_cast<char*>(arg.c_str()));
	args.push_back(nullptr);
	fPid = ::fork();
	if (fPid == 0) {
		::dup2(pipes[1], STDOUT_FILENO);
		// The bus's complaint that it may not raise its descriptor limit.
		if (int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC); quiet >= 0)
			::dup2(quiet, STDERR_FILENO);
		::execvp(args[0], args.data());
		::_exit(127);
	}
	::close(pipes[1]);
	if (fPid > 0)
		fFirstLine = read_first_line(pipes[0], deadline);
	::close(pipes[0]);
}

zTestProcess::~zTestProcess()
{
	// A failed start leaves -1 here, and kill with -1 would signal every process this user may
	// signal.
	if (fPid <= 0)
		return;
	::kill(fPid, SIGTERM);
	int status = 0;
	::waitpid(fPid, &status, 0);
}

zTestBus::zTestBus()
{
	char folder[] = "/tmp/awake_bus.XXXXXX";
	if (::mkdtemp(folder) == nullptr)
		return;
	fFolder = folder;
	std::ofstream(fFolder + "/bus.conf") << "<busconfig><type>custom</type>"
		"<listen>unix:path=" << fFolder << "/bus</listen><auth>EXTERNAL</auth>"
		"<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
		"<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
	fDaemon = new zTestProcess({"dbus-daemon", "--nofork", "--print-address", "--config-file=" + fFolder + "/bus.conf"},
		std::chrono::seconds(20));
	fAddress = fDaemon->FirstLine();
}

zTestBus::~zTestBus()
{
	// Deleting the process waits for the daemon to exit, so it no longer uses the folder when that
	// is removed.
	delete fDaemon;
	if (!fFolder.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}
}

zFakeInhibitor::zFakeInhibitor(const zTestBus& bus, Kind kind)
{
	if (bus.Address().empty())
		return;
	const char* name = kind == Kind::kScreenSaver ? "screensaver" : "login1";
	fLog = bus.Folder() + "/" + name + ".log";
	std::ofstream(fLog).flush();
	fProcess = new zTestProcess({"/usr/bin/python3", zTestPath("Z_FAKE_INHIBITOR"), name, bus.Address(), fLog},
		std::chrono::seconds(20));
}

zFakeInhibitor::~zFakeInhibitor()
{
	delete fProcess;
}

std::vector<std::string> zFakeInhibitor::Calls() const
{
	std::vector<std::string> lines;
	std::ifstream in(fLog);
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

bool zFakeInhibitor::WaitForCalls(size_t count, std::chrono::milliseconds deadline) const
{
	const auto end = Clock::now() + deadline;
	// The log is read before the clock, so lines already there count even with a deadline of 0.
	while (Calls().size() < count) {
		if (Clock::now() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}
