#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Network peers of the writing tests, all on 127.0.0.1 and bounded in time.

// A program run in the background through the shell (its own process
// group), ended by the test or by the destructor.
class ffPeerProcess {
public:
	explicit ffPeerProcess(const std::string& command);
	~ffPeerProcess();
	ffPeerProcess(const ffPeerProcess&) = delete;
	ffPeerProcess& operator=(const ffPeerProcess&) = delete;

	bool Running() const { return fPid > 0; }
	// Sends the signal to the program's process group (SIGSTOP stalls it).
	void Signal(int signal);
	// Waits up to millis for the program to end by itself: its exit status,
	// or -1 when it still runs.
	int WaitExit(int millis);
	// Sends the signal and waits up to millis; kills it after that. The exit
	// status, or -1 when it had to be killed.
	int Stop(int signal, int millis);

private:
	pid_t fPid = -1;
};

// nginx with its RTMP module in the foreground on a free 127.0.0.1 port,
// with a configuration of its own in the folder: application "live"
// records every stream it receives into the folder as <key>.flv. Running
// once Port() is above 0; FAILS the test when it cannot start. A port of 0
// is a free one; another is taken as given (a server started again).
class ffRTMPServer {
public:
	explicit ffRTMPServer(const std::string& folder, int32_t port = 0);
	~ffRTMPServer();
	ffRTMPServer(const ffRTMPServer&) = delete;
	ffRTMPServer& operator=(const ffRTMPServer&) = delete;

	int32_t Port() const { return fPort; }
	// "rtmp://127.0.0.1:<port>/live"
	std::string URL() const;
	// Stops it (SIGQUIT), so that it finishes its recordings: its exit status.
	int Stop(int millis);

private:
	int32_t fPort = -1;
	std::unique_ptr<ffPeerProcess> fProcess;
};

// A port p with p .. p + count - 1 free for TCP and UDP on 127.0.0.1.
int32_t ffFreePorts(int32_t count);
// Whether a TCP connect to the port succeeds within millis.
bool ffWaitForListener(int32_t port, int millis);

// A server on 127.0.0.1 that answers every RTSP request with one status
// line ("RTSP/1.0 401 Unauthorized"), or with nothing at all when the
// status is 0. With 200 it accepts a recording (the transport the client
// asks for), then stops reading, as a peer whose network stalls, with a
// small receive buffer. One thread; the destructor ends it.
class ffRTSPResponder {
public:
	// hangUp: with 200, the connection is closed once recording starts.
	ffRTSPResponder(int32_t status, const char* reason, bool hangUp = false);
	~ffRTSPResponder();
	ffRTSPResponder(const ffRTSPResponder&) = delete;
	ffRTSPResponder& operator=(const ffRTSPResponder&) = delete;

	int32_t Port() const { return fPort; }
	// The requests' first lines so far.
	std::string Requests();

private:
	void serve();

	const int32_t fStatus;
	const std::string fReason;
	const bool fHangUp;
	int fListener = -1;
	int32_t fPort = -1;
	std::atomic<bool> fStop{false};
	std::mutex fLock;
	std::string fRequests;  // guarded by fLock
	std::thread fThread;
};
