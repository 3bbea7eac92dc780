/*
 * Gives the server tests a loopback HTTP client, readers for reply heads, and ways to run outside
 * programs. A client connects in its constructor and gathers received bytes in fPending, from
 * which ReadReply cuts one reply at a time; cTestStatus and cTestHeader then work on the head it
 * hands out. Commands run through the shell with DATA set in front of them. The constructors
 * report failure only through their state, so a test asks IsConnected or IsRunning before going
 * on.
 */
#include "cTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cMinsel.h"
#include "zBoot.h"
#include "zTestPaths.h"
#include "zTime.h"

namespace {

// This library, bound so that the tests' boot starts it.
[[maybe_unused]] zBootIncludeModule gMinselModule(cMinsel::boot_Module);

}  // namespace

cTestClient::cTestClient(int32_t port, const char* fromAddress, int32_t receiveBytes)
{
	fDescriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fDescriptor < 0)
		return;
	bool ready = true;
	// This has to come before connect: TCP settles its window scaling in the handshake, so the
	// buffer size must be known by then.
	if (receiveBytes > 0)
		ready = ::setsockopt(fDescriptor, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) == 0;
	if (ready && fromAddress != nullptr) {
		sockaddr_in from{};
		from.sin_family = AF_INET;
		ready = ::inet_pton(AF_INET, fromAddress, &from.sin_addr) == 1
			&& ::bind(fDescriptor, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
	}
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (!ready || ::connect(fDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
		::close(fDescriptor);
		fDescriptor = -1;
	}
}

cTestClient::~cTestClient()
{
	if (fDescriptor >= 0)
		::close(fDescriptor);
}

bool cTestClient::Send(const std::string& bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		// One send may take only part of the bytes, so the loop goes on from done. With
		// MSG_NOSIGNAL a closed peer gives an error here instead of a SIGPIPE that ends the test
		// program.
		ssize_t n = ::send(fDescriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		done += size_t(n);
	}
	return true;
}

size_t cTestClient::SendWithoutWaiting(const std::string& bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		ssize_t n = ::send(fDescriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n <= 0)
			break;
		done += size_t(n);
	}
	return done;
}

// Reads what is there, waiting up to the deadline; false at end of
// stream, on an error or when nothing came.
bool cTestClient::fill(int32_t deadlineMillis)
{
	pollfd entry{fDescriptor, POLLIN, 0};
	if (::poll(&entry, 1, deadlineMillis) <= 0)
		return false;
	char chunk[65536];
	ssize_t n = ::recv(fDescriptor, chunk, sizeof chunk, 0);
	if (n <= 0)
		return false;
	fPending.append(chunk, size_t(n));
	return true;
}

bool cTestClient::ReadReply(std::string* head, std::string* body, int32_t deadlineMillis)
{
	int64_t end = zTime::MicroNow() + int64_t(deadlineMillis) * 1000;
	size_t blockEnd;
	while ((blockEnd = fPending.find("\r\n\r\n")) == std::string::npos) {
		int64_t left = (end - zTime::MicroNow()) / 1000;
		if (left <= 0 || !fill(int32_t(left)))
			return false;
	}
	*head = fPending.substr(0, blockEnd + 4);
	// Without a Content-Length atol reads "" as 0 and the body is empty. With blockEnd at 34 and a
	// length of 5, the body starts at 38 and 43 bytes leave fPending; what follows them stays for
	// the next call.
	size_t length = size_t(std::atol(cTestHeader(*head, "Content-Length").c_str()));
	while (fPending.size() < blockEnd + 4 + length) {
		int64_t left = (end - zTime::MicroNow()) / 1000;
		if (left <= 0 || !fill(int32_t(left)))
			return false;
	}
	*body = fPending.substr(blockEnd + 4, length);
	fPending.erase(0, blockEnd + 4 + length);
	return true;
}

bool cTestClient::WaitForClose(int32_t deadlineMillis)
{
	int64_t end = zTime::MicroNow() + int64_t(deadlineMillis) * 1000;
	for (;;) {
		int64_t left = (end - zTime::MicroNow()) / 1000;
		if (left <= 0)
			return false;
		pollfd entry{fDescriptor, POLLIN, 0};
		if (::poll(&entry, 1, int(left)) <= 0)
			return false;
		char chunk[4096];
		// End of stream gives 0 and a reset gives -1, and both count as closed. Bytes that arrive
		// before that are dropped, so no later ReadReply sees them.
		if (::recv(fDescriptor, chunk, sizeof chunk, 0) <= 0)
			return true;
	}
}

int32_t cTestStatus(const std::string& head)
{
	int status = 0;
	// The starred field skips the minor version without being counted, so a match returns 1:
	// "HTTP/1.1 404 Not Found" gives 404.
	return std::sscanf(head.c_str(), "HTTP/1.%*d %d", &status) == 1 ? status : 0;
}

std::string cTestHeader(const std::string& head, const char* name)
{
	size_t nameLength = std::strlen(name);
	for (size_t pos = head.find("\r\n"); pos != std::string::npos; pos = head.find("\r\n", pos + 2)) {
		const char* line = head.c_str() + pos + 2;
		// The colon check keeps a name from matching a longer one, as "Content" would match
		// "Content-Length". The search starts after the first line break, so the status line is
		// never taken for a header.
		if (strncasecmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
			size_t start = pos + 2 + nameLength + 1;
			while (start < head.size() && head[start] == ' ')
				start++;
			return head.substr(start, head.find("\r\n", start) - start);
		}
	}
	return "";
}

bool cTestRun(const std::string& command, std::string* output)
{
	std::string line = "DATA='" + std::string(zTestPath("Z_TEST_DATA_DIR")) + "'; " + command;
	FILE* pipe = ::popen(line.c_str(), "re");
	if (pipe == nullptr)
		return false;
	output->clear();
	char chunk[4096];
	size_t n;
	while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
		output->append(chunk, n);
	return ::pclose(pipe) == 0;
}

bool cTestMakeCertificate(const std::string& dir)
{
	std::string output;
	return cTestRun("mkdir -p '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -days 1"
			" -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + dir + "/key.pem' -out '"
			+ dir + "/cert.pem' 2>/dev/null",
		&output);
}

cTestPeer::cTestPeer(const std::string& command, int32_t deadlineMillis)
{
	int pipeFds[2];
	if (::pipe2(pipeFds, O_CLOEXEC) != 0)
		return;
	// The text is built before the fork, so the child has only system calls left to make. The exec
	// makes the peer take over the shell's process, so fPid and the death signal belong to the
	// peer itself.
	std::string line = "DATA='" + std::string(zTestPath("Z_TEST_DATA_DIR")) + "'; exec " + command;
	fPid = ::fork();
	if (fPid == 0) {
		::setpgid(0, 0);
		// A test program that dies must not leave its peer behind, holding
		// the test runner's output open.
		::prctl(PR_SET_PDEATHSIG, SIGTERM);
		::dup2(pipeFds[1], 1);
		::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
		::_exit(127);
	}
	::close(pipeFds[1]);
	fOutput = pipeFds[0];
	if (fPid < 0)
		return;
	int64_t end = zTime::MicroNow() + int64_t(deadlineMillis) * 1000;
	std::string pending;
	// Each early return leaves fFirstLine empty, which IsRunning reports as not running, while the
	// destructor still ends the process. A peer that exits early ends the read at once, as the
	// parent has closed its own writing end.
	while (pending.find('\n') == std::string::npos) {
		int64_t left = (end - zTime::MicroNow()) / 1000;
		pollfd entry{fOutput, POLLIN, 0};
		if (left <= 0 || ::poll(&entry, 1, int(left)) <= 0)
			return;
		char chunk[256];
		ssize_t n = ::read(fOutput, chunk, sizeof chunk);
		if (n <= 0)
			return;
		pending.append(chunk, size_t(n));
	}
	fFirstLine = pending.substr(0, pending.find('\n'));
}

cTestPeer::~cTestPeer()
{
	// The check matters beyond tidiness: with fPid at -1, the negated value would be 1 and the
	// signal would go to process 1. The wait then reaps the killed peer.
	if (fPid > 0) {
		::kill(-fPid, SIGKILL);
		::waitpid(fPid, nullptr, 0);
	}
	if (fOutput >= 0)
		::close(fOutput);
}
