/*
 * Runs the other ends of the network tests on the loopback address: child processes, a scripted
 * RTSP answerer and an nginx RTMP server. The nginx server writes a configuration, starts the
 * program through the process class and counts as running only after a TCP connect succeeds. The
 * process class puts its child in a group of its own, so signals go to the group while the wait is
 * for the child alone. The RTSP answerer runs one polling thread that owns the client sockets and
 * shares just the stop flag and the locked request log.
 */
#include "ffTestPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

// Binds and closes at once, so the answer holds only for that moment. Loopback alone is tried, the
// address the peers listen on.
bool can_bind(int type, int32_t port)
{
	const int fd = socket(AF_INET, type, 0);
	if (fd < 0)
		return false;
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
	close(fd);
	return bound;
}

}  // namespace

ffPeerProcess::ffPeerProcess(const std::string& command)
{
	// With exec the shell is replaced by the program, so fPid is the program's own and the status
	// collected is not that of a shell in between.
	const std::string line = "exec " + command;  // made before fork: the child only execs
	const pid_t pid = fork();
	if (pid == 0) {
		// The child leads a new group whose id equals its pid. That is why kill is given -fPid,
		// and why a signal does not hit the test process.
		setpgid(0, 0);
		execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
		// Reached only if execl fails. _exit skips the exit handlers and stream flushes copied
		// from the parent.
		_exit(127);
	}
	fPid = pid;
}

ffPeerProcess::~ffPeerProcess()
{
	Stop(SIGKILL, 2000);
}

int ffPeerProcess::WaitExit(int millis)
{
	if (fPid <= 0)
		return -1;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
	for (;;) {
		int status = 0;
		// Looks before checking the deadline, so even a wait of 0 collects a child that has
		// already ended.
		if (waitpid(fPid, &status, WNOHANG) == fPid) {
			// Once collected, the pid may be given to another process, so it is forgotten and
			// later signals do nothing.
			fPid = -1;
			// Follows the shell's convention: an exit code is returned as is, a death by signal 9
			// gives 128 + 9 = 137.
			return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		}
		if (std::chrono::steady_clock::now() >= deadline)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a child: no event to wait on
	}
}

void ffPeerProcess::Signal(int signal)
{
	if (fPid > 0)
		kill(-fPid, signal);
}

int ffPeerProcess::Stop(int signal, int millis)
{
	if (fPid <= 0)
		return -1;
	kill(-fPid, signal);
	const int status = WaitExit(millis);
	if (status >= 0)
		return status;
	// SIGKILL also ends a group that was stalled with SIGSTOP. The second wait collects the child
	// so that no zombie is left.
	kill(-fPid, SIGKILL);
	WaitExit(5000);
	return -1;
}

int32_t ffFreePorts(int32_t count)
{
	std::mt19937 random(uint32_t(getpid()) ^ uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
	for (int attempt = 0; attempt < 200; attempt++) {
		// The random part is 0 to 19999, so first is an even number from 20000 to 59998.
		const int32_t first = int32_t(20000 + (random() % 20000) * 2);  // even, as RTP ports are
		bool free = true;
		for (int32_t p = first; p < first + count && free; p++)
			free = can_bind(SOCK_STREAM, p) && can_bind(SOCK_DGRAM, p);
		if (free)
			return first;
	}
	return -1;
}

bool ffWaitForListener(int32_t port, int millis)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
	while (std::chrono::steady_clock::now() < deadline) {
		// Each try takes a new socket, since one whose connect failed cannot portably be used
		// again.
		const int fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_port = htons(uint16_t(port));
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
		close(fd);
		if (connected)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the peer starts on its own time
	}
	return false;
}

// On a failure here fPort stays -1 and no thread is started, which is why the destructor asks
// whether there is one to join.
ffRTSPResponder::ffRTSPResponder(int32_t status, const char* reason, bool hangUp)
	: fStatus(status), fReason(reason), fHangUp(hangUp)
{
	fListener = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	const int small = 4096;
	// Set before listen, because accepted sockets inherit the size from the listener. A small
	// buffer fills soon once reading stops, and the sender then feels the stall.
	setsockopt(fListener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
	// The port in address is 0, so the system picks a free one at bind and getsockname reads it
	// back.
	if (fListener < 0 || bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
		listen(fListener, 8) < 0 || getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) < 0)
		return;
	fPort = ntohs(address.sin_port);
	fThread = std::thread([this] { serve(); });
}

ffRTSPResponder::~ffRTSPResponder()
{
	// The thread polls the listener, so it is stopped and joined before that socket is closed.
	fStop = true;
	if (fThread.joinable())
		fThread.join();
	if (fListener >= 0)
		close(fListener);
}

std::string ffRTSPResponder::Requests()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fRequests;
}

// Polls in short steps so that the destructor's stop is seen soon.
void ffRTSPResponder::serve()
{
	std::vector<int> clients;
	std::vector<std::string> pending;
	std::vector<int> stalled;  // recording: never read again
	while (!fStop) {
		// Rebuilt each round: entry 0 is the listener and entry i belongs to clients[i - 1] and
		// pending[i - 1].
		std::vector<pollfd> watched{{fListener, POLLIN, 0}};
		for (int client : clients)
			watched.push_back({client, POLLIN, 0});
		if (poll(watched.data(), watched.size(), 50) <= 0)
			continue;
		if (watched[0].revents & POLLIN) {
			const int client = accept(fListener, nullptr, nullptr);
			if (client >= 0) {
				clients.push_back(client);
				pending.emplace_back();
			}
		}
		// Goes backwards so that erasing a client does not shift those still to be visited. One
		// accepted in this round sits past the end of watched and waits for the next poll.
		for (size_t i = watched.size() - 1; i >= 1; i--) {
			if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			char buffer[4096];
			const ssize_t got = recv(watched[i].fd, buffer, sizeof buffer, 0);
			std::string& text = pending[i - 1];
			if (got <= 0) {
				close(watched[i].fd);
				clients.erase(clients.begin() + long(i - 1));
				pending.erase(pending.begin() + long(i - 1));
				continue;
			}
			text.append(buffer, size_t(got));
			for (size_t end = text.find("\r\n\r\n"); end != std::string::npos; end = text.find("\r\n\r\n")) {
				const std::string request = text.substr(0, end);
				const size_t length = request.find("Content-Length:");
				// 15 is the length of "Content-Length:", and stoul skips the space after it. No
				// such header means no body.
				const size_t body = length == std::string::npos ? 0 : std::stoul(request.substr(length + 15));
				// With the blank line found at 100 and a body of 50, 100 + 4 + 50 = 154 bytes must
				// be there before the request is taken.
				if (text.size() < end + 4 + body)
					break;  // the rest of the body is still on its way
				text.erase(0, end + 4 + body);
				{
					std::lock_guard<std::mutex> hold(fLock);
					fRequests += request.substr(0, request.find("\r\n")) + "\n";
				}
				if (fStatus == 0)
					continue;
				const size_t cseq = request.find("CSeq:");
				// The text after "CSeq:" is kept with its space, so " 3" comes back as "CSeq: 3".
				const std::string sequence = cseq == std::string::npos
					? "0"
					: request.substr(cseq + 5, request.find("\r\n", cseq) - cseq - 5);
				std::string reply = "RTSP/1.0 " + std::to_string(fStatus) + " " + fReason + "\r\nCSeq:" + sequence + "\r\n";
				const size_t transport = request.find("Transport:");
				if (fStatus == 200 && transport != std::string::npos)
					reply += request.substr(transport, request.find("\r\n", transport) - transport) + "\r\n";
				if (fStatus == 200)
					reply += "Session: 1\r\n";
				reply += "\r\n";
				send(watched[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
				if (fStatus == 200 && request.compare(0, 7, "RECORD ") == 0) {
					if (fHangUp)
						close(watched[i].fd);
					else
						stalled.push_back(watched[i].fd);
					// Out of clients, the socket is no longer polled or read. The loop must end
					// here, as text refers to the pending entry just erased.
					clients.erase(clients.begin() + long(i - 1));
					pending.erase(pending.begin() + long(i - 1));
					break;
				}
			}
		}
	}
	for (int client : clients)
		close(client);
	for (int client : stalled)
		close(client);
}

ffRTMPServer::ffRTMPServer(const std::string& folder, int32_t given)
{
	const int32_t port = given > 0 ? given : ffFreePorts(1);
	if (port <= 0) {
		ADD_FAILURE() << "no free port for nginx";
		return;
	}
	{
		// The block closes the stream, so the configuration is fully on disk before nginx reads
		// it.
		std::ofstream conf(folder + "/nginx.conf");
		conf << "daemon off;\nmaster_process off;\nuser root;\nerror_log " << folder << "/error.log;\npid " << folder
			 << "/nginx.pid;\nload_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\nevents {}\n"
			 << "rtmp { server { listen 127.0.0.1:" << port
			 << "; application live { live on; record all; record_path " << folder
			 << "; record_unique off; } } }\n";
	}
	fProcess = std::make_unique<ffPeerProcess>("nginx -c '" + folder + "/nginx.conf' -p '" + folder + "' -e '" +
		folder + "/error.log'");
	if (!ffWaitForListener(port, 10000)) {
		ADD_FAILURE() << "nginx with the RTMP module did not start";
		return;
	}
	// Set last, so a port above 0 means that the listener has answered.
	fPort = port;
}

ffRTMPServer::~ffRTMPServer() = default;

std::string ffRTMPServer::URL() const
{
	return "rtmp://127.0.0.1:" + std::to_string(fPort) + "/live";
}

int ffRTMPServer::Stop(int millis)
{
	return fProcess != nullptr ? fProcess->Stop(SIGQUIT, millis) : -1;
}
