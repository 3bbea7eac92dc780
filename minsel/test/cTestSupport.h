#pragma once
#include <cstdint>
#include <string>

// A blocking loopback client for the server tests: every wait has a
// deadline, so a server that stays silent fails the test instead of
// hanging it.
class cTestClient {
public:
	// From fromAddress (a loopback address) when given; a receive buffer
	// of that many bytes when given, so that a client that does not read
	// soon fills what the server may send it.
	explicit cTestClient(int32_t port, const char* fromAddress = nullptr, int32_t receiveBytes = 0);
	~cTestClient();
	cTestClient(const cTestClient&) = delete;
	cTestClient& operator=(const cTestClient&) = delete;

	bool IsConnected() const { return fDescriptor >= 0; }
	bool Send(const std::string& bytes);
	// Sends what the socket takes without waiting: the bytes taken.
	size_t SendWithoutWaiting(const std::string& bytes);
	// One reply: the header block and exactly Content-Length bytes of body.
	// False when none came within the deadline.
	bool ReadReply(std::string* head, std::string* body, int32_t deadlineMillis = 5000);
	// Whether the server closed the connection (end of stream or reset)
	// within the deadline, after any bytes still pending.
	bool WaitForClose(int32_t deadlineMillis = 5000);

private:
	bool fill(int32_t deadlineMillis);

	int fDescriptor = -1;
	std::string fPending;  // received, not yet handed out
};

// The status code of a reply's head, 0 when unreadable.
int32_t cTestStatus(const std::string& head);
// A header's value in a reply head (name without regard to case), "" when absent.
std::string cTestHeader(const std::string& head, const char* name);
// Runs a command line through the shell with the test data folder as
// $DATA; its standard output, or "" and a failure mark when it fails.
bool cTestRun(const std::string& command, std::string* output);

// Makes a self-signed certificate for 127.0.0.1 (its own authority) in
// dir as cert.pem and key.pem, with openssl; false when that fails.
bool cTestMakeCertificate(const std::string& dir);

// A peer program run in the background for the length of a test: it is
// started through the shell with the test data folder as $DATA, and its
// first output line (a port, say) is read within the deadline (generous,
// as a loaded machine starts an interpreter slowly). The
// process group is killed when the peer goes.
class cTestPeer {
public:
	explicit cTestPeer(const std::string& command, int32_t deadlineMillis = 60000);
	~cTestPeer();
	cTestPeer(const cTestPeer&) = delete;
	cTestPeer& operator=(const cTestPeer&) = delete;

	bool IsRunning() const { return fPid > 0 && !fFirstLine.empty(); }
	const std::string& FirstLine() const { return fFirstLine; }

private:
	int fPid = -1;
	int fOutput = -1;
	std::string fFirstLine;
};
