/*
 * Tests the HTTP server over real sockets: how requests are split and parsed, which ones it
 * refuses, and how it holds up against slow, silent, greedy or random clients. The fixture's
 * start() builds a server on a free port with an EchoHandler, which sends back what it was given,
 * so a reply shows how the request was understood. Tests that need other limits call start() again
 * with their settings. EchoHandler's count shows which requests got as far as a handler.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cHttpHandler.h"
#include "cHttpServer.h"
#include "cTestSupport.h"
#include "xRef.h"
#include "zErrors.h"
#include "zSocket.h"
#include "zThread.h"
#include "zTime.h"

namespace {

// Answers every request but those under /decline with what it was given:
// method, path, extension, query and body, one per line.
class EchoHandler : public cHttpHandler {
public:
	int32_t Handle(zSocket* socket, uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* body, int32_t bodyLength) override
	{
		// Counted before the reply is sent, so a client that has its reply finds the request in
		// the count.
		fHandled++;
		std::string reply = method == kHttpMethodGet ? "GET" : "POST";
		// The body is copied by its length, as it may hold NULs.
		reply += "\n" + std::string(path.String()) + "\n" + extension.String() + "\n" + query.String()
			+ "\n" + std::string(body, size_t(bodyLength));
		// The headers announce the exact size, so the whole reply must be built before they go
		// out.
		SendHeaders(socket, int64_t(reply.size()), "text/plain");
		return SendBytes(socket, reply.data(), int32_t(reply.size()));
	}
	bool CanHandle(uint32_t, const zString& path, const zString&, const zString&, const char*,
		int32_t) override
	{
		// Compares the first 8 characters, the length of "/decline", so longer paths that begin so
		// are declined too.
		return std::strncmp(path, "/decline", 8) != 0;
	}

	std::atomic<int32_t> fHandled{0};
};

class cHttpServerTest : public ::testing::Test {
protected:
	// Replaces the running server, if there is one. Port 0 lets the system choose a free port, so
	// fServer->Port() must be read again after each start. The handler is new as well, which puts
	// fHandled back to 0.
	void start(cHttpServerSettings settings = {})
	{
		settings.port = 0;
		fServer.reset();
		fServer = std::make_unique<cHttpServer>(settings);
		ASSERT_EQ(fServer->InitCheck(), 0);
		fHandler.Reset(new EchoHandler);
		fServer->InstallHandler(*fHandler);
	}
	void SetUp() override { start(); }
	void TearDown() override { fServer.reset(); }
	// One request on a new connection; the reply's status, its body in body.
	int32_t ask(const std::string& request, std::string* body)
	{
		cTestClient client(fServer->Port());
		std::string head;
		// 0 is no HTTP status, so a failed exchange can't pass for an answer.
		if (!client.Send(request) || !client.ReadReply(&head, body))
			return 0;
		return cTestStatus(head);
	}

	std::unique_ptr<cHttpServer> fServer;
	xRef<EchoHandler> fHandler;
};

// Content-Length is counted from the body, so bodies with NULs or of no bytes are announced
// correctly.
std::string post(const std::string& path, const std::string& body)
{
	return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size())
		+ "\r\n\r\n" + body;
}

// Counts this process's descriptors. The one that reads the folder is counted too, so the number
// has a meaning only against another count taken the same way.
int32_t open_descriptors()
{
	int32_t count = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
		count++;
	return count;
}

struct TargetCase {
	const char* request;
	const char* echoed;  // method, path, extension, query
};

}  // namespace

TEST_F(cHttpServerTest, RequestLineSplitsIntoPathExtensionAndQuery)
{
	// The extension is what follows the last dot of the path, even when a slash comes after it:
	// "/a.b/c" gives "b/c". The ".zip" in the query plays no part. Methods match in either case,
	// an empty line before the request is skipped, and spaces around the target don't count.
	const TargetCase kCases[] = {
		{"GET /index.html HTTP/1.1\r\n\r\n", "GET\n/index.html\nhtml\n\n"},
		{"get /a.b/c?x=1.zip HTTP/1.0\r\n\r\n", "GET\n/a.b/c\nb/c\nx=1.zip\n"},
		{"Post /RPC2 HTTP/1.1\r\n\r\n", "POST\n/RPC2\n\n\n"},
		{"\r\nGET  /lead?  HTTP/1.1\r\n\r\n", "GET\n/lead\n\n\n"},
	};
	for (const TargetCase& c : kCases) {
		SCOPED_TRACE(c.request);
		std::string body;
		EXPECT_EQ(ask(c.request, &body), 200);
		EXPECT_EQ(body, c.echoed);
	}
}

TEST_F(cHttpServerTest, RequestSplitOverThreeReadsIsHandledOnceWhenWhole)
{
	cTestClient client(fServer->Port());
	std::string request = post("/split", "0123456789");
	std::string head;
	std::string body;
	// The first 20 bytes are "POST /split HTTP/1.1" without the line end.
	ASSERT_TRUE(client.Send(request.substr(0, 20)));
	EXPECT_FALSE(client.ReadReply(&head, &body, 200));
	// The rest of the headers and the first half of the body; the last five bytes, "56789", are
	// still owed.
	ASSERT_TRUE(client.Send(request.substr(20, request.size() - 25)));
	EXPECT_FALSE(client.ReadReply(&head, &body, 200));
	// Nothing may reach the handler before the body is whole.
	EXPECT_EQ(fHandler->fHandled, 0);
	ASSERT_TRUE(client.Send(request.substr(request.size() - 5)));
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 200);
	EXPECT_EQ(cTestHeader(head, "Connection"), "Keep-Alive");
	EXPECT_EQ(body, "POST\n/split\n\n\n0123456789");
	EXPECT_EQ(fHandler->fHandled, 1);
}

TEST_F(cHttpServerTest, PipelinedRequestsWithNulBytesAreServedInOrder)
{
	cTestClient client(fServer->Port());
	// The length keeps the two NULs, at which a C string would stop.
	std::string binary("a\0b\0c", 5);
	// All three requests go out in one send, so the server must find where each body ends by its
	// length alone.
	ASSERT_TRUE(client.Send(post("/one", binary) + "GET /two HTTP/1.1\r\n\r\n" + post("/three", "")));
	const char* expected[] = {"POST\n/one\n\n\n", "GET\n/two\n\n\n", "POST\n/three\n\n\n"};
	for (int i = 0; i < 3; i++) {
		std::string head;
		std::string body;
		ASSERT_TRUE(client.ReadReply(&head, &body)) << i;
		EXPECT_EQ(body, std::string(expected[i]) + (i == 0 ? binary : ""));
	}
}

TEST_F(cHttpServerTest, UnacceptedRequestGetsNotFoundAndTheConnectionGoesOn)
{
	cTestClient client(fServer->Port());
	ASSERT_TRUE(client.Send("GET /decline HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n"));
	std::string head;
	std::string body;
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 404);
	// Pins the size of the not found page, so a change to its text has to be followed here.
	EXPECT_EQ(body.size(), 126u);
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(body, "GET\n/after\n\n\n");
}

// The request is a std::string because some of the cases hold NUL bytes.
struct RefusedCase {
	const char* name;
	std::string request;
	int32_t status;
};

TEST_F(cHttpServerTest, BrokenRequestsAreAnsweredAndClosed)
{
	// Small caps let short requests overrun them: 600 header bytes are above 512, and a length of
	// 1001 is one above the body's 1000.
	cHttpServerSettings small;
	small.maxHeaderBytes = 512;
	small.maxBodyBytes = 1000;
	start(small);

	// Several cases stop without a line end, such as "GET /x HTTP/2" and the endless ones. The
	// server must refuse them from the bytes at hand, for nothing more will come to complete them.
	// A length too big for 64 bits must count as too large and not wrap round to a small one.
	const RefusedCase kCases[] = {
		{"other method", "PUT /x HTTP/1.1\r\n\r\n", 405},
		{"garbage", "hello there\r\n", 400},
		{"no version", "GET /x\r\n", 400},
		{"unknown version", "GET /x HTTP/2.0\r\n\r\n", 400},
		{"control byte in target", std::string("GET /a\0b HTTP/1.1\r\n\r\n", 22), 400},
		{"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},
		{"folded header", "GET / HTTP/1.1\r\nA: 1\r\n  2\r\n\r\n", 400},
		{"length with letters", "POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", 400},
		{"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
		{"signed length", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400},
		{"empty length", "POST / HTTP/1.1\r\nContent-Length: \r\n\r\n", 400},
		{"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
		{"length above the cap", "POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413},
		{"length beyond 64 bits", "POST / HTTP/1.1\r\ncontent-length: 99999999999999999999999\r\n\r\n", 413},
		{"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
		{"other coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
		{"headers above the cap", "GET / HTTP/1.1\r\nX: " + std::string(600, 'v') + "\r\n\r\n", 431},
		{"endless headers", "GET / HTTP/1.1\r\nX: " + std::string(600, 'v'), 431},
		{"endless request line", "GET /" + std::string(600, 'v'), 431},
		{"bytes that cannot begin a request", std::string("\x16\x03\x01\x02\x00\x01", 6), 400},
		{"method then a control byte", "GET\x01", 400},
		{"a version that cannot come", "GET /x HTTP/2", 400},
		{"words after the version", "GET /x HTTP/1.1 more", 400},
	};
	for (const RefusedCase& c : kCases) {
		SCOPED_TRACE(c.name);
		cTestClient client(fServer->Port());
		std::string head;
		std::string body;
		ASSERT_TRUE(client.Send(c.request));
		ASSERT_TRUE(client.ReadReply(&head, &body));
		EXPECT_EQ(cTestStatus(head), c.status);
		// Only the 405 names the methods that are allowed; the other refusals must not carry the
		// header.
		EXPECT_EQ(cTestHeader(head, "Allow"), c.status == 405 ? "GET, POST" : "");
		EXPECT_TRUE(client.WaitForClose());
	}
	EXPECT_EQ(fHandler->fHandled, 0);

	// The name must be exact: a header that merely contains it is no length.
	std::string body;
	// Were this taken for a length, the server would wait for five bytes that never come.
	EXPECT_EQ(ask("POST /x HTTP/1.1\r\nX-Content-Length: 5\r\n\r\n", &body), 200);
	EXPECT_EQ(body, "POST\n/x\n\n\n");
	// 1000 bytes are exactly the cap and still pass.
	EXPECT_EQ(ask(post("/full", std::string(1000, 'b')), &body), 200);
}

struct LocalCallCase {
	const char* name;
	std::string headers;  // "PORT" stands for the server's port
	int32_t status;       // for a server of local calls alone
};

// A server for local calls alone answers the studio's XML-RPC calls and
// refuses, before any handler sees them, what a web page could send it
// through a name that resolves to the loopback address. A server for the
// network answers each of them.
TEST_F(cHttpServerTest, LocalCallsMustNameLoopbackAndCarryXML)
{
	// A local call needs exactly one Host that names the loopback, with the server's own port or
	// none, and exactly one Content-Type of text/xml, with or without parameters. Each refused
	// case breaks one or both of these.
	const LocalCallCase kCases[] = {
		{"the studio's call", "Host: 127.0.0.1:PORT\r\nContent-Type: text/xml\r\n", 200},
		{"localhost without a port, a character set", "Host: localhost\r\nContent-Type: text/xml; charset=utf-8\r\n",
			200},
		{"names in another case", "host: LocalHost:PORT\r\ncontent-type: Text/XML \r\n", 200},
		{"a rebinding page", "Host: rebind.attacker.example:PORT\r\nContent-Type: text/plain\r\n", 403},
		{"another name, an XML body", "Host: rebind.attacker.example\r\nContent-Type: text/xml\r\n", 403},
		{"a name that begins as localhost", "Host: localhost.attacker.example\r\nContent-Type: text/xml\r\n", 403},
		{"another port", "Host: 127.0.0.1:1\r\nContent-Type: text/xml\r\n", 403},
		{"an empty port", "Host: 127.0.0.1:\r\nContent-Type: text/xml\r\n", 403},
		{"a plain text body", "Host: 127.0.0.1:PORT\r\nContent-Type: text/plain\r\n", 403},
		{"a form", "Host: localhost\r\nContent-Type: application/x-www-form-urlencoded\r\n", 403},
		{"a type that begins as XML", "Host: localhost\r\nContent-Type: text/xmlish\r\n", 403},
		{"no Host", "Content-Type: text/xml\r\n", 403},
		{"no Content-Type", "Host: 127.0.0.1:PORT\r\n", 403},
		{"two Hosts", "Host: 127.0.0.1\r\nHost: rebind.attacker.example\r\nContent-Type: text/xml\r\n", 403},
		{"two types", "Host: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Type: text/plain\r\n", 403},
	};
	const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>Snapshot</methodName></methodCall>";
	// The same table runs against both kinds of server, so a refusal is shown to come from the
	// setting and not from the request's form.
	for (const bool local : {true, false}) {
		SCOPED_TRACE(local ? "local calls only" : "for the network");
		cHttpServerSettings settings;
		settings.localXMLCallsOnly = local;
		start(settings);
		// Read after start(), as each server has a port of its own.
		const std::string port = std::to_string(fServer->Port());
		int32_t answered = 0;
		for (const LocalCallCase& c : kCases) {
			SCOPED_TRACE(c.name);
			std::string headers = c.headers;
			// Puts the real port in for each "PORT". The digits put in never contain the word, so
			// the search comes to an end.
			for (size_t at = headers.find("PORT"); at != std::string::npos; at = headers.find("PORT"))
				headers.replace(at, 4, port);
			cTestClient client(fServer->Port());
			std::string head;
			std::string reply;
			ASSERT_TRUE(client.Send("POST /RPC2 HTTP/1.1\r\n" + headers + "Content-Length: "
				+ std::to_string(body.size()) + "\r\n\r\n" + body));
			ASSERT_TRUE(client.ReadReply(&head, &reply));
			const int32_t status = local ? c.status : 200;
			EXPECT_EQ(cTestStatus(head), status);
			if (status == 200)
				answered++;
			else
				EXPECT_TRUE(client.WaitForClose());
		}
		std::string reply;
		EXPECT_EQ(ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &reply), local ? 403 : 200) << "a page's GET";
		// The local server hands on the three calls that get 200. The network server hands on all
		// fifteen and the GET as well, which makes sixteen.
		EXPECT_EQ(fHandler->fHandled, answered + (local ? 0 : 1)) << "no handler saw a refused request";
	}
}

TEST_F(cHttpServerTest, IdleConnectionsCloseAndTheCapTurnsFurtherOnesAway)
{
	cHttpServerSettings settings;
	// Two places and a short idle time: one test can fill the server and see it empty itself
	// again.
	settings.idleTimeoutMillis = 300;
	settings.maxConnections = 2;
	start(settings);

	// The last free connection is kept for a peer holding none.
	cTestClient first(fServer->Port());
	// From the same address as the first, which already holds a connection. It is turned away with
	// 503 before it has sent anything, though one place is free.
	cTestClient refused(fServer->Port());
	std::string head;
	std::string body;
	ASSERT_TRUE(refused.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 503);
	// Another loopback address counts as another peer, so this one gets the last place.
	cTestClient second(fServer->Port(), "127.0.0.2");
	// Both get an answer, which shows that they were let in and leaves them idle.
	for (cTestClient* client : {&first, &second}) {
		ASSERT_TRUE(client->Send("GET /held HTTP/1.1\r\n\r\n"));
		ASSERT_TRUE(client->ReadReply(&head, &body));
	}
	cTestClient third(fServer->Port());
	ASSERT_TRUE(third.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 503);
	EXPECT_TRUE(third.WaitForClose());

	EXPECT_TRUE(first.WaitForClose());
	EXPECT_TRUE(second.WaitForClose());
	// The places of the closed connections can be used again.
	EXPECT_EQ(ask("GET /again HTTP/1.1\r\n\r\n", &body), 200);
}

TEST_F(cHttpServerTest, PeerLeavingMidBodyCostsNothing)
{
	{
		// The client goes away at the end of this block, 100 bytes short of the body it announced.
		cTestClient client(fServer->Port());
		std::string request = post("/cut", std::string(5000, 'c'));
		ASSERT_TRUE(client.Send(request.substr(0, request.size() - 100)));
	}
	std::string body;
	EXPECT_EQ(ask("GET /next HTTP/1.1\r\n\r\n", &body), 200);
	// Only "/next" was handled; the cut request never reached the handler.
	EXPECT_EQ(fHandler->fHandled, 1);
}

TEST_F(cHttpServerTest, PortInUseIsReportedToTheOwner)
{
	cHttpServerSettings settings;
	// The port that the fixture's server already listens on.
	settings.port = fServer->Port();
	cHttpServer second(settings);
	EXPECT_EQ(second.InitCheck(), zerr_socket_address_in_use);
	std::string body;
	EXPECT_EQ(ask("GET /first HTTP/1.1\r\n\r\n", &body), 200);
}

// Random bytes and mangled requests from many connections: the server
// must answer or close each one, keep serving and keep no descriptor.
TEST_F(cHttpServerTest, SurvivesRandomRequests)
{
	// The fixture's server runs already, so what it keeps open is in this count and in the later
	// ones.
	int32_t descriptorsBefore = open_descriptors();
	// A fixed seed, so that a failing round comes again when the same build is run.
	std::mt19937 random(7272);
	const std::string seeds[] = {
		post("/rpc", "<methodCall><methodName>x</methodName></methodCall>"),
		"GET /a.b?c HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc",
		"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
	};
	for (int round = 0; round < 300; round++) {
		std::string request = seeds[round % 3];
		int changes = int(random() % 8);
		for (int i = 0; i < changes; i++) {
			// Needs a request that isn't empty, or the remainder would divide by zero; the check
			// at the end of this loop sees to that.
			size_t at = random() % request.size();
			switch (random() % 3) {
			case 0: request[at] = char(random()); break;
			// May ask for more bytes than are left; erase stops at the end of the string.
			case 1: request.erase(at, random() % 8); break;
			default: request.insert(at, std::string(random() % 16, char(random()))); break;
			}
			if (request.empty())
				request = "\r\n";
		}
		// Every tenth round drops the mangled request for up to 1999 random bytes.
		if (round % 10 == 0) {
			request.resize(random() % 2000);
			for (char& c : request)
				c = char(random());
		}
		cTestClient client(fServer->Port());
		ASSERT_TRUE(client.IsConnected());
		// The results of sending and reading aren't checked, since the server may rightly close at
		// any point.
		client.Send(request);
		std::string head;
		std::string body;
		// Two rounds in three don't wait for the reply, so the client often leaves while the
		// server is still at work.
		client.ReadReply(&head, &body, round % 3 == 0 ? 50 : 0);
	}
	std::string body;
	EXPECT_EQ(ask("GET /alive HTTP/1.1\r\n\r\n", &body), 200);
	// A connection's count drops just before its socket is closed: wait
	// for both.
	int64_t deadline = zTime::MicroNow() + 5000000;
	while ((fServer->ConnectionCount() > 0 || open_descriptors() != descriptorsBefore) &&
		zTime::MicroNow() < deadline)
		zThread::MicroSleep(10000);
	EXPECT_EQ(fServer->ConnectionCount(), 0);
	EXPECT_EQ(open_descriptors(), descriptorsBefore);
}

TEST_F(cHttpServerTest, LineEndsMayBeBareLineFeeds)
{
	// The second case mixes both line ends in one request. In the third the body starts right
	// after the second line feed.
	const TargetCase kCases[] = {
		{"GET /lf HTTP/1.1\nHost: x\n\n", "GET\n/lf\n\n\n"},
		{"\nGET /mixed.txt HTTP/1.0\r\nHost: x\n\r\n", "GET\n/mixed.txt\ntxt\n\n"},
		{"POST /body HTTP/1.1\nContent-Length: 3\n\nabc", "POST\n/body\n\n\nabc"},
	};
	for (const TargetCase& c : kCases) {
		SCOPED_TRACE(c.request);
		std::string body;
		EXPECT_EQ(ask(c.request, &body), 200);
		EXPECT_EQ(body, c.echoed);
	}
}

// A client that comes between the server's construction and its first
// handler waits, and is then answered by that handler.
// Connects to the address and port: 0, or the connect's errno.
int connect_error(const char* address, int32_t port)
{
	const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (descriptor < 0)
		return errno;
	sockaddr_in target{};
	target.sin_family = AF_INET;
	target.sin_port = htons(uint16_t(port));
	// inet_pton returns 0 for a malformed address without setting errno, so an error number is
	// chosen here.
	int err = ::inet_pton(AF_INET, address, &target.sin_addr) == 1 ? 0 : EINVAL;
	// errno is kept before the close, which could change it.
	if (err == 0 && ::connect(descriptor, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
		err = errno;
	::close(descriptor);
	return err;
}

// A server for this computer alone listens on 127.0.0.1 and refuses a
// connection to the machine's other address, which the default server
// takes. The test owns the network: it runs itself again inside a
// namespace of its own with loopback and a second address (10.77.0.1).
TEST(cHttpServerAddresses, ALoopbackServerRefusesTheMachinesOtherAddress)
{
	constexpr const char* kOther = "10.77.0.1";
	// The variable tells the two runs apart. Without it this is the outer run, which only starts
	// the inner one and judges its output.
	if (std::getenv("MINSEL_IN_NETNS") == nullptr) {
		// readlink adds no ending NUL, so the array is zeroed and one byte is held back.
		char self[4096] = {};
		ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
		std::string output;
		// The path of this program goes to the shell as $0, which spares quoting it a second time
		// inside the script. A new network namespace starts with its loopback down, so that is
		// brought up first. Making the namespace and the veth pair needs the capabilities of root.
		EXPECT_TRUE(cTestRun(std::string("unshare -n sh -c 'ip link set lo up && ip link add cs0 type veth peer name cs1"
			" && ip addr add ") + kOther + "/24 dev cs0 && ip link set cs0 up && MINSEL_IN_NETNS=1 exec \"$0\""
			" --gtest_filter=cHttpServerAddresses.*' '" + self + "' 2>&1", &output)) << output;
		// A run whose filter matched no test would succeed too, so the output must say that one
		// test passed.
		EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
		return;
	}
	for (const bool loopbackOnly : { false, true }) {
		SCOPED_TRACE(loopbackOnly ? "loopback only" : "every address");
		cHttpServerSettings settings;
		settings.port = 0;
		settings.loopbackOnly = loopbackOnly;
		cHttpServer server(settings);
		ASSERT_EQ(server.InitCheck(), 0);
		xRef<EchoHandler> handler(new EchoHandler);
		server.InstallHandler(*handler);
		cTestClient client(server.Port());
		std::string head, body;
		ASSERT_TRUE(client.Send("GET /here HTTP/1.1\r\nHost: x\r\n\r\n"));
		ASSERT_TRUE(client.ReadReply(&head, &body));
		EXPECT_EQ(cTestStatus(head), 200);
		// 0 says that the connection was made. ECONNREFUSED says that nothing listens at that
		// address, which is stricter than a connection taken and then dropped.
		EXPECT_EQ(connect_error(kOther, server.Port()), loopbackOnly ? ECONNREFUSED : 0);
	}
}

TEST(cHttpServerStart, FirstRequestBeforeAnyHandlerIsAnsweredByIt)
{
	cHttpServerSettings settings;
	settings.port = 0;
	cHttpServer server(settings);
	ASSERT_EQ(server.InitCheck(), 0);
	cTestClient client(server.Port());
	ASSERT_TRUE(client.Send("GET /early HTTP/1.1\r\n\r\n"));
	std::string head;
	std::string body;
	// The server already listens, yet it must not answer 404 merely because no handler is there so
	// far.
	EXPECT_FALSE(client.ReadReply(&head, &body, 200));

	xRef<EchoHandler> handler(new EchoHandler);
	server.InstallHandler(*handler);
	// The request isn't sent again; the one that waited is answered.
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 200);
	EXPECT_EQ(body, "GET\n/early\n\n\n");
}

TEST_F(cHttpServerTest, RequestsThatDoNotCompleteInTimeGet408)
{
	// The first two cases run into the header timeout, the third into the body's rate: 200 bytes
	// at 1000 a second take a fifth of a second, and only three arrive.
	cHttpServerSettings settings;
	settings.headerTimeoutMillis = 300;
	settings.minBodyBytesPerSecond = 1000;
	start(settings);

	const char* kCases[] = {
		"",  // a connection that never sends
		"GET /drip HTTP/1.1\r\nHost:",
		"POST /slow-body HTTP/1.1\r\nContent-Length: 200\r\n\r\nabc",
	};
	for (const char* request : kCases) {
		SCOPED_TRACE(request);
		cTestClient client(fServer->Port());
		ASSERT_TRUE(client.Send(request));
		std::string head;
		std::string body;
		ASSERT_TRUE(client.ReadReply(&head, &body));
		// Even the connection that sent nothing is told 408 before it is closed.
		EXPECT_EQ(cTestStatus(head), 408);
		EXPECT_TRUE(client.WaitForClose());
	}
	EXPECT_EQ(fHandler->fHandled, 0);
	std::string body;
	// The same limits let a body through that arrives without delay.
	EXPECT_EQ(ask(post("/in-time", std::string(100, 'b')), &body), 200);

	// A line end some clients send after a body starts no request: the
	// connection stays open for the next one past the deadline.
	cTestClient client(fServer->Port());
	std::string head;
	ASSERT_TRUE(client.Send(post("/then-crlf", "x") + "\r\n"));
	ASSERT_TRUE(client.ReadReply(&head, &body));
	// Waits 600 ms, twice the header timeout. If the line end had begun a request, a 408 would
	// come within that time.
	EXPECT_FALSE(client.ReadReply(&head, &body, 2 * settings.headerTimeoutMillis));
	ASSERT_TRUE(client.Send("GET /next HTTP/1.1\r\n\r\n"));
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 200);
}

// Seventy connections from another address trickle their requests a byte
// at a time: they hold at most one peer's share of the connections, each
// only until its request is due, and the studio's calls go on.
TEST_F(cHttpServerTest, SlowSendersOfOnePeerLeaveOthersServed)
{
	cHttpServerSettings settings;
	settings.headerTimeoutMillis = 500;
	start(settings);

	// Must stay above maxConnectionsPerPeer, or the bound checked in the loop would hold without
	// the server doing anything.
	constexpr int kDrips = 70;
	std::vector<std::unique_ptr<cTestClient>> drips;
	for (int i = 0; i < kDrips; i++)
		drips.push_back(std::make_unique<cTestClient>(fServer->Port(), "127.0.0.2"));
	cTestClient studio(fServer->Port());
	const std::string request = "GET /slowly HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
	// 1.5 seconds are three times the header timeout, so connections let in early run out of time
	// while the loop is still going.
	int64_t end = zTime::MicroNow() + 1500000;
	for (size_t sent = 0; zTime::MicroNow() < end; sent++) {
		// The remainder leaves out the last four bytes, the line ends that close the headers, so
		// no request is ever completed however long the loop runs. Sending doesn't wait, as some
		// of these clients have been turned away already.
		for (auto& drip : drips)
			drip->SendWithoutWaiting(request.substr(sent % (request.size() - 4), 1));
		// The two extra are the studio's connection and the fresh one of the turn before, which
		// may not be gone yet.
		EXPECT_LE(fServer->ConnectionCount(), settings.maxConnectionsPerPeer + 2);
		std::string head;
		std::string body;
		ASSERT_TRUE(studio.Send("GET /studio HTTP/1.1\r\n\r\n"));
		ASSERT_TRUE(studio.ReadReply(&head, &body, 2000));
		EXPECT_EQ(cTestStatus(head), 200);
		// A new connection must get in as well, not only the one held open since before the loop.
		EXPECT_EQ(ask("GET /fresh HTTP/1.1\r\n\r\n", &body), 200);
		zThread::MicroSleep(50000);  // the drip's pace, not a wait for the server
	}
	// Every slow sender has been turned away or timed out by now.
	for (auto& drip : drips)
		EXPECT_TRUE(drip->WaitForClose());
}

namespace {

// A client that pipelines requests for large replies and never reads:
// once replies pile up the server stops reading it, so everything it
// would send is more than it can.
std::unique_ptr<cTestClient> connect_non_reader(int32_t port)
{
	// Built once for all the clients: 160 bodies of 64 KiB, 10 MiB besides the headers, each of
	// which the handler echoes in full.
	static const std::string kPipelined = [] {
		std::string requests;
		for (int i = 0; i < 160; i++)
			requests += post("/big", std::string(64 * 1024, 'n'));
		return requests;
	}();
	auto client = std::make_unique<cTestClient>(port, nullptr, 4096);
	size_t total = 0;
	int64_t deadline = zTime::MicroNow() + 10000000;
	while (zTime::MicroNow() < deadline && total < kPipelined.size()) {
		// A send may take only part of the bytes, so the next one goes on from the first byte not
		// taken.
		size_t taken = client->SendWithoutWaiting(kPipelined.substr(total));
		// Nothing taken means that the way to the server is full, which is the state the callers
		// want.
		if (taken == 0)
			break;
		total += taken;
	}
	// EXPECT and not ASSERT, as ASSERT can't be used in a function that returns a value.
	EXPECT_LT(total, kPipelined.size()) << "the server read all a non-reader sent";
	return client;
}

}  // namespace

// Four clients that never read, and the studio is answered while they
// are still connected and blocked.
TEST_F(cHttpServerTest, ClientsThatNeverReadHoldUpNobody)
{
	// Ten minutes before a stalled reply closes its connection, so none of the four is dropped
	// while the test runs.
	cHttpServerSettings settings;
	settings.sendStallMillis = 600 * 1000;
	start(settings);

	std::vector<std::unique_ptr<cTestClient>> nonReaders;
	for (int i = 0; i < 4; i++)
		nonReaders.push_back(connect_non_reader(fServer->Port()));
	// A client's bytes fill the kernel's buffers whether or not the server
	// has taken its connection yet.
	const int64_t deadline = zTime::MicroNow() + 10000000;
	while (fServer->ConnectionCount() < 4 && zTime::MicroNow() < deadline)
		zThread::MicroSleep(1000);
	EXPECT_EQ(fServer->ConnectionCount(), 4);

	cTestClient studio(fServer->Port());
	for (int call = 0; call < 20; call++) {
		std::string head;
		std::string body;
		ASSERT_TRUE(studio.Send("GET /studio HTTP/1.1\r\n\r\n"));
		// Each answer has one second, far below the stall limit, so waiting for a blocked client
		// would fail here.
		ASSERT_TRUE(studio.ReadReply(&head, &body, 1000)) << call;
		EXPECT_EQ(cTestStatus(head), 200);
	}
	// The four and the studio: nobody was closed to make room for the calls.
	EXPECT_EQ(fServer->ConnectionCount(), 5);
}

TEST_F(cHttpServerTest, ConnectionsWhoseRepliesStallAreClosed)
{
	cHttpServerSettings settings;
	settings.sendStallMillis = 300;
	start(settings);

	// Kept in a variable to the end of the test. If the client were destroyed earlier, its leaving
	// would empty the count instead of the server's timeout.
	std::unique_ptr<cTestClient> nonReader = connect_non_reader(fServer->Port());
	int64_t deadline = zTime::MicroNow() + 10000000;
	while (fServer->ConnectionCount() > 0 && zTime::MicroNow() < deadline)
		zThread::MicroSleep(10000);
	EXPECT_EQ(fServer->ConnectionCount(), 0);
}

TEST_F(cHttpServerTest, ReplyBeyondTheQueueCapClosesItsConnection)
{
	// The cap is 64 KiB and the handler echoes the body, so the 100 KiB request makes a reply that
	// can't be queued, while the one of 1 KiB fits. The request itself is accepted; it is the
	// reply that ends the connection.
	cHttpServerSettings settings;
	settings.maxQueuedBytes = 64 * 1024;
	start(settings);

	cTestClient client(fServer->Port());
	ASSERT_TRUE(client.Send(post("/huge", std::string(100 * 1024, 'h'))));
	EXPECT_TRUE(client.WaitForClose());
	std::string body;
	EXPECT_EQ(ask(post("/fits", std::string(1024, 'f')), &body), 200);
}
