/*
 * Exercises the socket class against real kernel sockets, over loopback or inside a throwaway
 * network namespace. Most stream tests get their two ends from a helper that listens on a
 * system-chosen port, connects, accepts and waits until the client is writable; the tests then
 * send, receive, wait or close and compare both the returned code and the output values. Waits
 * carry time limits so that a lost event fails a test instead of hanging it. Tests that need a
 * namespace or many descriptors skip themselves where the machine refuses them.
 */
#include "zSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "zErrors.h"

extern char** environ;

namespace {

using Socket = std::unique_ptr<zSocket>;
using Clock = std::chrono::steady_clock;

constexpr int32_t kPatience = 5000;  // ms; every wait that should succeed

// A failed Create is recorded but does not stop the test, because ASSERT macros can't be used in a
// function that returns a value. The caller owns the socket.
Socket make_socket(uint32_t flags)
{
	Socket socket(zSocket::Factory());
	EXPECT_EQ(socket->Create(flags), 0);
	return socket;
}

// Finds the port the system picked after Bind(0). The kernel stores it in network byte order,
// hence ntohs; the address starts zeroed, so a failed query yields port 0.
uint16_t local_port(const zSocket& socket)
{
	sockaddr_in address{};
	socklen_t size = sizeof address;
	getsockname(socket.Descriptor(), reinterpret_cast<sockaddr*>(&address), &size);
	return ntohs(address.sin_port);
}

// Port 0 asks the system for a free port, so tests running side by side don't compete for a fixed
// one. Once Listen succeeds, the kernel completes handshakes by itself, and a client can connect
// before Accept is called.
Socket make_listener(uint32_t flags)
{
	Socket listener = make_socket(flags);
	EXPECT_EQ(listener->Bind(0), 0);
	EXPECT_EQ(listener->Listen(8), 0);
	return listener;
}

// A connected pair over loopback: client made with clientFlags, server
// accepted from a listener made with serverFlags.
struct Pair {
	Socket client;
	Socket server;
};

// Works for blocking and non-blocking sockets alike: Connect may finish at once or report
// progress, and the later wait for writability covers both. The listener closes on return, which
// leaves the accepted connection open. If Accept fails, server stays null, so callers test both
// pointers before using them.
Pair connect_pair(uint32_t clientFlags, uint32_t serverFlags)
{
	Pair pair;
	Socket listener = make_listener(serverFlags);
	pair.client = make_socket(clientFlags);
	int32_t err = pair.client->Connect("127.0.0.1", local_port(*listener), 0);
	EXPECT_TRUE(err == 0 || err == zerr_socket_in_progress) << err;
	EXPECT_EQ(listener->SelectRead(kPatience, nullptr), 0);
	zSocket* accepted = nullptr;
	EXPECT_EQ(listener->Accept(&accepted, 0), 0);
	// Accept hands over a raw pointer; from here the pair owns it.
	pair.server.reset(accepted);
	bool ready = false;
	EXPECT_EQ(pair.client->SelectWrite(kPatience, &ready), 0);
	EXPECT_TRUE(ready);
	return pair;
}

bool is_close_on_exec(int descriptor)
{
	return (fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0;
}

// Fills a non-blocking socket's send path until it takes nothing more.
void fill_up(zSocket& socket)
{
	std::vector<char> block(64 * 1024, 'x');
	int32_t sent = 0;
	// A zero wait makes Send return an error as soon as the buffers are full, which ends the loop.
	// The peer must not be reading, or space would keep opening up.
	while (socket.Send(block.data(), int32_t(block.size()), &sent, 0) == 0) {
	}
}

// Runs an iproute2 command; true when it succeeded.
bool run_ip(std::vector<const char*> arguments)
{
	// The argument array must begin with the program's name and end with a null pointer, as for
	// any exec call.
	arguments.insert(arguments.begin(), "ip");
	arguments.push_back(nullptr);
	pid_t child = 0;
	if (posix_spawnp(&child, "ip", nullptr, nullptr, const_cast<char* const*>(arguments.data()),
			environ) != 0)
		return false;
	int status = 0;
	// Waiting also reaps the child. Death by a signal counts as failure, just as a non-zero exit
	// status does.
	return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs body on a thread of its own inside a network namespace made for it
// (loopback up, then the given ip commands), so that nothing reaches the
// machine's own interfaces. Returns why it could not, or "".
std::string in_private_network(const std::vector<std::vector<const char*>>& commands,
	const std::function<void()>& body)
{
	std::string why;
	std::thread worker([&] {
		// unshare moves just the calling thread into the new namespace, which is why a separate
		// thread is used: the rest of the test program keeps its network. Children spawned from
		// this thread, such as the ip commands, inherit the namespace.
		if (unshare(CLONE_NEWNET) != 0) {
			why = std::string("no network namespace: ") + strerror(errno);
			return;
		}
		if (!run_ip({"link", "set", "lo", "up"})) {
			why = "the ip command (iproute2) is missing or failed";
			return;
		}
		for (const auto& command : commands)
			if (!run_ip(command)) {
				why = std::string("ip ") + command[0] + " failed";
				return;
			}
		body();
	});
	// The join must come before why is read, since the worker writes it. It also keeps the
	// captured references valid for as long as the worker runs.
	worker.join();
	return why;
}

// Raises the soft descriptor limit and takes every number below floor, so
// the next descriptors made are at least floor. Frees them when done.
class HighDescriptors {
public:
	explicit HighDescriptors(int floor)
	{
		rlimit limit{};
		getrlimit(RLIMIT_NOFILE, &limit);
		// Leaves 64 numbers above floor for the sockets made later: a floor of 1100 needs a limit
		// of 1164. When the hard limit is lower, the soft limit stays as it is and the loop below
		// may run out early.
		if (limit.rlim_cur < rlim_t(floor) + 64 && limit.rlim_max >= rlim_t(floor) + 64) {
			limit.rlim_cur = rlim_t(floor) + 64;
			setrlimit(RLIMIT_NOFILE, &limit);
		}
		int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
		while (fd >= 0) {
			fFillers.push_back(fd);
			// Descriptors are handed out lowest number first, so holding floor - 1 means the lower
			// ones are taken as well. With a floor of 1100 the loop stops at 1099. If the limit is
			// hit before that, fReady stays false and the test can skip.
			if (fd >= floor - 1) {
				fReady = true;
				break;
			}
			fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the lowest free number
		}
	}
	~HighDescriptors()
	{
		for (int fd : fFillers)
			close(fd);
	}
	bool IsReady() const { return fReady; }

private:
	std::vector<int> fFillers;
	bool fReady = false;
};

}  // namespace

TEST(zSocket, MapsSystemErrorsToOneTable)
{
	struct Case {
		int error;
		int32_t code;
	};
	// Errors without a code of their own, here EPIPE, ENETUNREACH and even 0, share
	// zerr_socket_system.
	const Case kCases[] = {
		{EAGAIN, zerr_socket_would_block},
		{EINPROGRESS, zerr_socket_in_progress},
		{ETIMEDOUT, zerr_socket_timed_out},
		{ECONNRESET, zerr_socket_reset},
		{ECONNREFUSED, zerr_socket_refused},
		{EHOSTUNREACH, zerr_socket_host_unreachable},
		{EISCONN, zerr_socket_connected},
		{EADDRINUSE, zerr_socket_address_in_use},
		{EPIPE, zerr_socket_system},
		{ENETUNREACH, zerr_socket_system},
		{0, zerr_socket_system},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(strerror(c.error));
		EXPECT_EQ(zSocket::MapError(c.error), c.code);
	}
}

TEST(zSocket, NonBlockingConnectThenAcceptKeepsPeerAddress)
{
	Socket listener = make_listener(0);
	Socket client = make_socket(0);
	// A non-blocking connect reports progress rather than success, even over loopback; writability
	// then tells that it has finished.
	EXPECT_EQ(client->Connect("127.0.0.1", local_port(*listener), 0), zerr_socket_in_progress);
	bool ready = false;
	EXPECT_EQ(client->SelectWrite(kPatience, &ready), 0);
	EXPECT_TRUE(ready);
	ASSERT_EQ(listener->SelectRead(kPatience, &ready), 0);
	EXPECT_TRUE(ready);

	zSocket* accepted = nullptr;
	ASSERT_EQ(listener->Accept(&accepted, zSocket::kKeepPeerNumber), 0);
	Socket server(accepted);
	EXPECT_STREQ(server->Address(), "127.0.0.1");
	// The number is kept in network byte order, so it is compared with htonl of the constant.
	EXPECT_EQ(server->NumAddress(), htonl(INADDR_LOOPBACK));
	for (const zSocket* socket : {listener.get(), client.get(), server.get()})
		EXPECT_TRUE(is_close_on_exec(socket->Descriptor()));

	// Accepted from a non-blocking listener, the server does not block.
	char buffer[8] = {};
	// Starts at -1 so that the check for 0 proves Receive wrote the count even though it failed.
	int32_t received = -1;
	EXPECT_EQ(server->Receive(buffer, sizeof buffer, &received), zerr_socket_would_block);
	EXPECT_EQ(received, 0);

	int32_t sent = 0;
	ASSERT_EQ(client->Send("hello", 5, &sent, kPatience), 0);
	EXPECT_EQ(sent, 5);
	ASSERT_EQ(server->SelectRead(kPatience, nullptr), 0);
	EXPECT_EQ(server->Receive(buffer, 5, &received), 0);
	EXPECT_EQ(std::string(buffer, size_t(received)), "hello");
}

TEST(zSocket, AcceptFlagsDecideWhatIsKept)
{
	struct Case {
		uint32_t flags;
		const char* address;
		uint32_t number;
	};
	// Without a flag nothing about the peer is kept. kKeepPeerAddress stores the text alone, while
	// kKeepPeerNumber stores both text and number.
	const Case kCases[] = {
		{0, nullptr, 0},
		{zSocket::kKeepPeerAddress, "127.0.0.1", 0},
		{zSocket::kKeepPeerNumber, "127.0.0.1", htonl(INADDR_LOOPBACK)},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.flags);
		Socket listener = make_listener(zSocket::kBlocking);
		Socket client = make_socket(zSocket::kBlocking);
		ASSERT_EQ(client->Connect("127.0.0.1", local_port(*listener), 0), 0);
		EXPECT_STREQ(client->Address(), "127.0.0.1");
		zSocket* accepted = nullptr;
		ASSERT_EQ(listener->Accept(&accepted, c.flags), 0);
		Socket server(accepted);
		EXPECT_STREQ(server->Address(), c.address);
		EXPECT_EQ(server->NumAddress(), c.number);
	}
}

TEST(zSocket, SendAndReceiveLoopOverMegabytes)
{
	Pair pair = connect_pair(zSocket::kBlocking, zSocket::kBlocking);
	ASSERT_TRUE(pair.client && pair.server);
	ASSERT_EQ(pair.server->SetRecvTimeout(20000), 0);  // fail, not hang, if the sender stops
	std::vector<uint8_t> data(4 * 1024 * 1024);
	// i * 7 repeats every 256 bytes, so i / 4096 shifts the pattern by one per block: byte 0 is 0,
	// byte 4096 is 1. A lost or repeated block therefore shows up in the comparison.
	for (size_t i = 0; i < data.size(); i++)
		data[i] = uint8_t(i * 7 + i / 4096);

	int32_t sendResult = -1;
	int32_t sent = -1;
	// Sending and receiving must overlap: the data may not fit in the socket buffers, and Send
	// would then wait for a reader that had not started.
	std::thread sender([&] {
		sendResult = pair.client->Send(data.data(), int32_t(data.size()), &sent, kPatience);
	});
	std::vector<uint8_t> got(data.size());
	int32_t received = 0;
	int32_t receiveResult = pair.server->Receive(got.data(), int32_t(got.size()), &received);
	// sendResult and sent belong to the sender thread until this join, so they are checked only
	// afterwards.
	sender.join();

	EXPECT_EQ(sendResult, 0);
	EXPECT_EQ(sent, int32_t(data.size()));
	EXPECT_EQ(receiveResult, 0);
	EXPECT_EQ(received, int32_t(data.size()));
	// Compared inside EXPECT_TRUE so that a mismatch doesn't print megabytes of bytes.
	EXPECT_TRUE(got == data);
}

TEST(zSocket, ReceiveEndsEarlyWhenThePeerCloses)
{
	Pair pair = connect_pair(zSocket::kBlocking, zSocket::kBlocking);
	ASSERT_TRUE(pair.client && pair.server);
	std::string forty(40, '\0');
	for (size_t i = 0; i < forty.size(); i++)
		forty[i] = char('A' + i % 26);
	ASSERT_EQ(pair.server->Send(forty.data(), 40, nullptr, kPatience), 0);
	pair.server.reset();

	char buffer[100] = {};
	int32_t received = 0;
	// The end of the stream is not an error: Receive returns 0 with a count below the 100 bytes
	// asked for. Callers have to look at the count to notice a short read. Data sent before the
	// close still arrives first.
	EXPECT_EQ(pair.client->Receive(buffer, sizeof buffer, &received), 0);
	EXPECT_EQ(received, 40);
	EXPECT_EQ(std::string(buffer, 40), forty);
	// Further reads find the end at once.
	EXPECT_EQ(pair.client->Receive(buffer, sizeof buffer, &received), 0);
	EXPECT_EQ(received, 0);
}

TEST(zSocket, SendingToAGonePeerFailsWithoutASignal)
{
	Pair pair = connect_pair(zSocket::kBlocking, zSocket::kBlocking);
	ASSERT_TRUE(pair.client && pair.server);
	pair.server.reset();
	ASSERT_EQ(pair.client->SelectRead(kPatience, nullptr), 0);  // the peer's end arrived

	// The first send may still be taken; the peer's reset then fails the
	// next ones, with a code, while SIGPIPE would have ended this program.
	int32_t err = 0;
	for (int attempt = 0; attempt < 100 && err == 0; attempt++) {
		// The short wait after a successful send gives the reset time to arrive. Which code
		// follows depends on how the kernel reports it: EPIPE maps to zerr_socket_system,
		// ECONNRESET to zerr_socket_reset.
		err = pair.client->Send("late", 4, nullptr, 10);
		if (err == 0)
			pair.client->SelectRead(10, nullptr);
	}
	EXPECT_TRUE(err == zerr_socket_system || err == zerr_socket_reset) << err;
}

TEST(zSocket, WaitsEndWhenTheTimeRunsOut)
{
	Pair pair = connect_pair(0, 0);
	ASSERT_TRUE(pair.client && pair.server);

	bool ready = true;
	Clock::time_point start = Clock::now();
	EXPECT_EQ(pair.client->SelectRead(300, &ready), zerr_socket_timed_out);
	EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
	EXPECT_FALSE(ready);

	// The server never reads in this test, so the send path stays full for the checks that follow.
	fill_up(*pair.client);
	ready = true;
	// Without time to wait, SelectWrite returns 0 and tells the outcome through ready alone,
	// whereas SelectRead returns zerr_socket_timed_out when nothing comes.
	EXPECT_EQ(pair.client->SelectWrite(0, &ready), 0);
	EXPECT_FALSE(ready);
	int32_t sent = -1;
	EXPECT_EQ(pair.client->Send("x", 1, &sent, 0), zerr_socket_would_block);
	EXPECT_EQ(sent, 0);

	EXPECT_EQ(pair.client->SelectRead(-1, &ready), zerr_bad_argument);
}

TEST(zSocket, ReceiveTimeOutOfABlockingSocket)
{
	Pair pair = connect_pair(zSocket::kBlocking, zSocket::kBlocking);
	ASSERT_TRUE(pair.client && pair.server);
	ASSERT_EQ(pair.server->SetRecvTimeout(200), 0);
	ASSERT_EQ(pair.client->Send("abc", 3, nullptr, kPatience), 0);

	char buffer[10];
	int32_t received = 0;
	// Receive keeps reading until the buffer is full, so with 3 of 10 bytes there it waits again
	// and the 200 ms limit ends it. The count must be used even when the code is an error.
	EXPECT_EQ(pair.server->Receive(buffer, sizeof buffer, &received), zerr_socket_would_block);
	EXPECT_EQ(received, 3);  // what came is not lost
}

TEST(zSocket, SelectMarksWhatBecameReady)
{
	Socket listener = make_listener(0);
	Socket client = make_socket(0);
	ASSERT_EQ(client->Connect("127.0.0.1", local_port(*listener), 0), zerr_socket_in_progress);

	// The -7 is a value no wait would store, so a result that was never written can be told from
	// one that was. The set holds pointers to these locals, which must outlive its use.
	_zSocket_select listening{listener.get(), zSocket::kReadable, -7};
	_zSocket_select connecting{client.get(), zSocket::kWritable, -7};
	zHeap<_zSocket_select*> set(2);
	set.Add(&listening);
	set.Add(&connecting);
	int32_t readyCount = 0;
	ASSERT_EQ(zSocket::Select(&set, kPatience, &readyCount), 0);
	// The listener may lag the connecting side by a moment.
	if (listening.result != zSocket::kReadable) {
		// Select may return as soon as one entry is ready. The client remains writable, so this
		// second pass over the same set counts both entries and readyCount can reach 2.
		ASSERT_EQ(zSocket::Poll(&set, kPatience, &readyCount), 0);
	}
	EXPECT_EQ(connecting.result, zSocket::kWritable);
	EXPECT_EQ(listening.result, zSocket::kReadable);
	EXPECT_EQ(readyCount, 2);

	// Nothing ready: the results stay as they were.
	zSocket* accepted = nullptr;
	ASSERT_EQ(listener->Accept(&accepted, 0), 0);
	Socket server(accepted);
	_zSocket_select silent{server.get(), zSocket::kReadable, -7};
	zHeap<_zSocket_select*> quiet(1);
	quiet.Add(&silent);
	// Running out of time is not an error for a set: the code is 0 and readyCount is 0, unlike
	// SelectRead on a single socket.
	EXPECT_EQ(zSocket::Select(&quiet, 50, &readyCount), 0);
	EXPECT_EQ(silent.result, -7);
	EXPECT_EQ(readyCount, 0);

	// A peer that closes makes its socket readable.
	client.reset();
	EXPECT_EQ(zSocket::Select(&quiet, kPatience, &readyCount), 0);
	EXPECT_EQ(silent.result, zSocket::kReadable);
}

TEST(zSocket, WaitsOnDescriptorsAbove1023)
{
	// An fd_set normally holds descriptors 0 to 1023, so waits based on select() would fail here.
	// The fillers must be held before the pair is made, to push its descriptors above that range.
	HighDescriptors high(1100);
	if (!high.IsReady())
		GTEST_SKIP() << "cannot hold 1,100 descriptors here";
	Pair pair = connect_pair(0, 0);
	ASSERT_TRUE(pair.client && pair.server);
	ASSERT_GT(pair.client->Descriptor(), 1023);
	ASSERT_GT(pair.server->Descriptor(), 1023);

	bool ready = true;
	EXPECT_EQ(pair.server->SelectRead(50, &ready), zerr_socket_timed_out);
	EXPECT_FALSE(ready);
	ASSERT_EQ(pair.client->Send("ping", 4, nullptr, kPatience), 0);
	EXPECT_EQ(pair.server->SelectRead(kPatience, &ready), 0);
	EXPECT_TRUE(ready);

	_zSocket_select entry{pair.server.get(), zSocket::kReadable, 0};
	zHeap<_zSocket_select*> set(1);
	set.Add(&entry);
	int32_t readyCount = 0;
	EXPECT_EQ(zSocket::Select(&set, kPatience, &readyCount), 0);
	EXPECT_EQ(entry.result, zSocket::kReadable);
	EXPECT_EQ(readyCount, 1);
}

TEST(zSocket, ConnectFailuresLeaveNoAddress)
{
	// Borrows a free port from a listener that is gone by the end of the block, so connecting to
	// it is refused.
	uint16_t closedPort = 0;
	{
		Socket probe = make_listener(zSocket::kBlocking);
		closedPort = local_port(*probe);
	}
	struct Case {
		const char* host;
		uint16_t port;
		int32_t result;
	};
	const Case kCases[] = {
		{"127.0.0.1", closedPort, zerr_socket_refused},
		{"localhost", closedPort, zerr_socket_refused},  // a name from the hosts file
		{"999.1.1.1", 80, zerr_socket_host_not_found},    // not a dotted address
		{"no..such..host", 80, zerr_socket_host_not_found},
		{"", 80, zerr_bad_argument},
		{nullptr, 80, zerr_bad_argument},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.host != nullptr ? c.host : "(null)");
		Socket socket = make_socket(zSocket::kBlocking);
		EXPECT_EQ(socket->Connect(c.host, c.port, 0), c.result);
		// The address is absent even when the host was resolved and only the connection failed;
		// after a successful Connect it holds the text.
		EXPECT_EQ(socket->Address(), nullptr);
	}
}

TEST(zSocket, LooksUpNamesWithoutTheNetwork)
{
	struct Case {
		const char* name;
		int32_t result;
		const char* address;
	};
	// In the short form 127.1 the last part fills the remaining three bytes, giving 127.0.0.1. A
	// failed lookup leaves the output empty.
	const Case kCases[] = {
		{nullptr, zerr_bad_argument, ""},
		{"127.0.0.1", 0, "127.0.0.1"},
		{"127.1", 0, "127.0.0.1"},
		{"localhost", 0, "127.0.0.1"},
		{"no..such..host", zerr_socket_host_not_found, ""},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
		zString out;
		EXPECT_EQ(zSocket::DNSLookup(c.name, out), c.result);
		EXPECT_STREQ(out, c.address);
	}
}

TEST(zSocket, DatagramsReachTheirPort)
{
	Socket receiver = make_socket(zSocket::kDatagram);
	ASSERT_EQ(receiver->Bind(0), 0);
	Socket sender = make_socket(zSocket::kDatagram);
	// SendTo returns the number of bytes sent, not 0, on success. An unknown host gives the
	// general zerr_failed, not the host-not-found code that Connect returns.
	EXPECT_EQ(sender->SendTo("127.0.0.1", local_port(*receiver), "datagram", 8), 8);
	EXPECT_EQ(sender->SendTo("no..such..host", local_port(*receiver), "lost", 4), zerr_failed);

	ASSERT_EQ(receiver->SelectRead(kPatience, nullptr), 0);
	char buffer[8];
	int32_t received = 0;
	EXPECT_EQ(receiver->Receive(buffer, sizeof buffer, &received), 0);
	EXPECT_EQ(std::string(buffer, size_t(received)), "datagram");
	// Only the one datagram came.
	EXPECT_EQ(receiver->SelectRead(0, nullptr), zerr_socket_timed_out);
}

TEST(zSocket, MulticastReachesMembersOnly)
{
	constexpr const char* kGroup = "239.12.34.56";
	// A new namespace has no route for the group. The /4 route covers first bytes 224 to 239,
	// which includes the group's 239, and sends that traffic to loopback.
	std::string why = in_private_network({{"route", "add", "224.0.0.0/4", "dev", "lo"}}, [&] {
		// A failed ASSERT leaves only this lambda, not the test. Then why stays empty, so the test
		// is reported as failed and not as skipped.
		Socket member = make_socket(zSocket::kDatagram);
		ASSERT_EQ(member->SetReuseAddress(), 0);
		ASSERT_EQ(member->Bind(0), 0);
		uint16_t port = local_port(*member);
		EXPECT_EQ(member->Multicast_AddMembership("not an address"), zerr_bad_argument);
		ASSERT_EQ(member->Multicast_AddMembership(kGroup), 0);

		Socket sender = make_socket(zSocket::kDatagram);
		ASSERT_EQ(sender->Multicast_SetTTL(1), 0);
		EXPECT_EQ(sender->SendTo(kGroup, port, "to the group", 12), 12);
		char buffer[12];
		int32_t received = 0;
		ASSERT_EQ(member->SelectRead(kPatience, nullptr), 0);
		EXPECT_EQ(member->Receive(buffer, sizeof buffer, &received), 0);
		EXPECT_EQ(std::string(buffer, size_t(received)), "to the group");

		// The member stays bound to the same port, so the silence that follows comes from leaving
		// the group. SendTo still reports 12 bytes, as a datagram needs no listener.
		ASSERT_EQ(member->Multicast_DropMembership(kGroup), 0);
		EXPECT_EQ(sender->SendTo(kGroup, port, "nobody hears", 12), 12);
		EXPECT_EQ(member->SelectRead(200, nullptr), zerr_socket_timed_out);
	});
	if (!why.empty())
		GTEST_SKIP() << why;
}

TEST(zSocket, LocalAddressIsTheFirstInterfaceUp)
{
	// The commands run in order: the interface must exist before it can take an address. Loopback
	// is up here too, so the expected result also shows that its address is passed over.
	std::string why = in_private_network(
		{
			{"link", "add", "zs0", "type", "veth", "peer", "name", "zs1"},
			{"addr", "add", "10.9.8.7/24", "dev", "zs0"},
			{"link", "set", "zs0", "up"},
		},
		[] {
			zString out;
			EXPECT_EQ(zSocket::GetLocalIPAddress(nullptr, out), 0);
			EXPECT_STREQ(out, "10.9.8.7");
		});
	if (!why.empty())
		GTEST_SKIP() << why;
}
