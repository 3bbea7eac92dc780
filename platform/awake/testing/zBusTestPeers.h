#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// A program the test starts with its standard output on a pipe: ready
// once it printed its first line (read within the deadline), ended with
// SIGTERM and reaped when the object goes.
class zTestProcess {
public:
	zTestProcess(const std::vector<std::string>& argv, std::chrono::milliseconds deadline);
	~zTestProcess();
	zTestProcess(const zTestProcess&) = delete;
	zTestProcess& operator=(const zTestProcess&) = delete;

	bool IsRunning() const { return fPid > 0 && !fFirstLine.empty(); }
	const std::string& FirstLine() const { return fFirstLine; }

private:
	pid_t fPid = -1;
	std::string fFirstLine;
};

// A message bus of the test's own (dbus-daemon) in a temporary folder,
// open to every local user; Address is empty when it did not start.
class zTestBus {
public:
	zTestBus();
	~zTestBus();
	zTestBus(const zTestBus&) = delete;
	zTestBus& operator=(const zTestBus&) = delete;

	const std::string& Address() const { return fAddress; }
	const std::string& Folder() const { return fFolder; }

private:
	std::string fFolder;
	std::string fAddress;
	zTestProcess* fDaemon = nullptr;
};

// The desktop's screen saver or login1 played on a bus by a small
// python3-dbus program that logs every call ("Inhibit app|reason -> 42",
// "UnInhibit 42"; for login1 "Inhibit idle:sleep|app|reason|block" and
// "released" once the hold's descriptor is closed).
class zFakeInhibitor {
public:
	enum class Kind { kScreenSaver, kLogin };

	zFakeInhibitor(const zTestBus& bus, Kind kind);
	~zFakeInhibitor();
	zFakeInhibitor(const zFakeInhibitor&) = delete;
	zFakeInhibitor& operator=(const zFakeInhibitor&) = delete;

	bool IsServing() const { return fProcess != nullptr && fProcess->IsRunning(); }
	std::vector<std::string> Calls() const;
	// Waits until the log holds at least count lines: false after the deadline.
	bool WaitForCalls(size_t count, std::chrono::milliseconds deadline) const;

private:
	std::string fLog;
	zTestProcess* fProcess = nullptr;
};
