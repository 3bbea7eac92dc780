/*
 * Runs a helper program as a child process and lets a test block until a state or condition shows.
 * The peer's constructor waits for the child's first output line, and Stop kills and reaps it. The
 * listener appends states under the watch's lock and wakes WaitFor.
 */
#include "roRPCTestSupport.h"

#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

roTestPeerProcess::roTestPeerProcess(const std::string& command)
{
	int out[2];
	if (pipe(out) != 0)
		return;
	// posix_spawn rather than fork: nothing of this many-threaded process
	// runs in the child before the program starts.
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	posix_spawn_file_actions_addclose(&actions, out[0]);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	// The child leads its own process group, so that Stop can also reach what the shell starts.
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
	posix_spawnattr_setpgroup(&attributes, 0);
	const char* argv[] = { "sh", "-c", command.c_str(), nullptr };
	if (posix_spawn(&fPID, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv), environ) != 0)
		fPID = -1;
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	// With the parent's write end closed, read returns 0 once the child's side is gone, which ends
	// the loop early.
	close(out[1]);
	std::string line;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (fPID > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
		pollfd p{ out[0], POLLIN, 0 };
		// Short waits let the loop check its deadline even when the child prints nothing.
		if (::poll(&p, 1, 100) <= 0)
			continue;
		char c[64];
		const ssize_t n = read(out[0], c, sizeof c);
		if (n <= 0)
			break;
		line.append(c, size_t(n));
	}
	close(out[0]);
	if (!line.empty() && line[0] >= '0' && line[0] <= '9')
		fPort = atoi(line.c_str());
}

roTestPeerProcess::~roTestPeerProcess()
{
	Stop();
}

void roTestPeerProcess::Stop()
{
	if (fPID <= 0)
		return;
	kill(-fPID, SIGKILL);
	kill(fPID, SIGKILL);
	// Reaping comes before the reset to -1, which makes a second Stop do nothing.
	waitpid(fPID, nullptr, 0);
	fPID = -1;
}

void roTestFlowWatch::Listener::DataFlowChanged(int32_t, int32_t state)
{
	std::lock_guard<std::mutex> lock(fWatch->fLock);
	fWatch->fStates.push_back(state);
	fWatch->fChanged.notify_all();
}

bool roTestFlowWatch::WaitFor(int32_t state, std::chrono::milliseconds deadline)
{
	std::unique_lock<std::mutex> lock(fLock);
	// Only the newest state counts: after 1 then 2, waiting for 1 times out unless 1 comes again.
	return fChanged.wait_for(lock, deadline, [&] { return !fStates.empty() && fStates.back() == state; });
}

int32_t roTestFlowWatch::Latest()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fStates.empty() ? -1 : fStates.back();
}

bool roTestFlowWatch::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
	const auto end = std::chrono::steady_clock::now() + deadline;
	// The condition is tested before the time, so it runs at least once, on the caller's thread
	// and without fLock.
	while (!condition()) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}
