#pragma once
// The Xvfb a presenter benchmark runs on. It ends with the program on every
// path: with the object that holds it when the program ends normally or a
// benchmark fails, and through a handler on SIGINT, SIGTERM and SIGHUP that
// stops it before the signal ends the program.
#include "x11TestServer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace vnBench {

inline volatile sig_atomic_t gServerPid = -1;  // the running Xvfb, -1 when none

inline void end_server_and_die(int sig)
{
	if (gServerPid > 0)
		kill(pid_t(gServerPid), SIGTERM);
	signal(sig, SIG_DFL);
	raise(sig);
}

// The process that serves the display name (":N"): the peer of a connection
// to its socket. -1 when it cannot be told.
inline pid_t server_pid(const std::string& name)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", name.c_str() + 1);
	pid_t pid = -1;
	ucred peer{};
	socklen_t length = sizeof peer;
	if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
		&& getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
		pid = peer.pid;
	close(fd);
	return pid;
}

// An Xvfb of the benchmark's own, stopped when this object goes.
class Server {
public:
	~Server() { gServerPid = -1; }

	bool Start(int width, int height)
	{
		if (!fServer.Start(width, height))
			return false;
		if (pid_t pid = server_pid(fServer.Name()); pid > 0) {
			gServerPid = sig_atomic_t(pid);
			for (int sig : { SIGINT, SIGTERM, SIGHUP })
				signal(sig, end_server_and_die);
		}
		return true;
	}

	x11TestServer& Get() { return fServer; }
	const char* Name() const { return fServer.Name(); }

private:
	x11TestServer fServer;
};

}  // namespace vnBench
