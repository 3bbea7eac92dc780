/*
 * Drives cHttpSession against a Python peer run as a child process, whose first output line is the
 * port to connect to. A request goes through Configure, Request_Begin with the buffer for the
 * reply, completion by polling or blocking, then the getters, and last Request_End, which is also
 * called when Request_Begin has failed. A failure can surface in Request_Begin's result or later
 * in Response_StatusCode, so the fetch helpers fold both into one outcome. The tests after the
 * fixture's own start TLS peers, bind a port themselves or rerun the test binary inside a separate
 * network namespace.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "cHttpSession.h"
#include "cTestSupport.h"
#include "zBuffer.h"
#include "zErrors.h"

namespace {

// GoogleTest builds a new fixture object for each test, so the peer is a fresh process each time
// and what it remembers, such as its connection count, starts anew.
class cHttpSessionTest : public ::testing::Test {
protected:
	// A fatal failure here keeps the test body from running, so url() can count on a peer that is
	// up and has printed its port.
	void SetUp() override
	{
		fPeer = std::make_unique<cTestPeer>("python3 \"$DATA/http_peer.py\"");
		ASSERT_TRUE(fPeer->IsRunning());
	}
	std::string url(const char* path) const { return "http://127.0.0.1:" + fPeer->FirstLine() + path; }

	// One whole request: its outcome, the status and body it left.
	int32_t fetch(cHttpSession& session, uint32_t method, const char* path, std::string* body = nullptr,
		uint32_t* status = nullptr, int32_t timeoutSeconds = 5)
	{
		// The session is configured again before each request, which lets one session object serve
		// a whole series of fetches with different paths and time-outs.
		session.Configure(method, url(path).c_str(), timeoutSeconds);
		zBuffer response;
		int32_t result = session.Request_Begin(&response, "text/plain", "x", 1);
		if (result == 0) {
			// This is EXPECT and not ASSERT on purpose of flow: the function returns a value, and
			// Request_End below must still be reached when the check fails.
			EXPECT_TRUE(session.Request_BlockUntilComplete());
			result = session.Response_StatusCode(status);
			// The text is copied because the buffer dies with this call. Its length comes from the
			// bytes read, since the data carries no terminator to rely on. When Request_Begin
			// fails, body and status keep the caller's values.
			if (body != nullptr)
				body->assign(reinterpret_cast<const char*>(response.Data()),
					size_t(session.Request_ContentBytesRead()));
		}
		session.Request_End();
		return result;
	}
	// Asks the peer how many connections it has accepted. The question travels over a session of
	// its own, so the answer includes the connection that carries it, and callers must add one for
	// that.
	int32_t connections()
	{
		std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
		std::string body;
		EXPECT_EQ(fetch(*session, 'get ', "/stats", &body), 0);
		// Reads the number after the equals sign of a reply such as "connections=3". Without an
		// equals sign, npos + 1 wraps to 0 and the parse starts at the first character.
		return std::atoi(body.c_str() + body.find('=') + 1);
	}

	std::unique_ptr<cTestPeer> fPeer;
};

struct OutcomeCase {
	const char* path;
	// An HTTP error status is folded into the result as -29000 minus the status, so 404 gives
	// -29404. Failures below HTTP have zerr codes instead.
	int32_t result;
	uint32_t status;
	const char* body;  // null: not checked
};

// One session takes all the cases in turn, so this also shows that a failed request leaves it
// usable for the next one.
TEST_F(cHttpSessionTest, OutcomesOfReplies)
{
	const OutcomeCase kCases[] = {
		{"/ok", 0, 200, "hello"},
		{"/404", -29404, 404, "not here"},
		{"/nolength", 0, 200, "<a>no length</a>"},
		// Only the bytes that came count; the announced rest never existed.
		{"/truncated", zerr_http_truncated, 0, "0123456789"},
		{"/stall", zerr_socket_timed_out, 0, ""},
		{"/to-ftp", zerr_http_bad_url, 0, nullptr},
	};
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	for (const OutcomeCase& c : kCases) {
		SCOPED_TRACE(c.path);
		std::string body;
		// The 7 is a marker that no case expects. Seeing 0 after a failure proves that
		// Response_StatusCode wrote it, and for "/to-ftp" it also proves that Request_Begin had
		// succeeded and the bad URL was met only on the redirect.
		uint32_t status = 7;
		// The time-out of 1 s keeps the "/stall" case short, as that one ends only by timing out.
		EXPECT_EQ(fetch(*session, 'post', c.path, &body, &status, 1), c.result);
		EXPECT_EQ(status, c.status);
		if (c.body != nullptr) {
			EXPECT_EQ(body, c.body);
		}
	}
}

TEST_F(cHttpSessionTest, ContentLengthAndTypeGetters)
{
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	for (const char* path : {"/ok", "/nolength"}) {
		SCOPED_TRACE(path);
		session->Configure('get ', url(path).c_str(), 5);
		zBuffer response;
		ASSERT_EQ(session->Request_Begin(&response, nullptr, nullptr, 0), 0);
		// Polls instead of blocking, so the non-blocking way to completion is covered too. The
		// loop ends only when the session reports that it is done, if need be through its
		// time-out.
		while (!session->Request_IsComplete()) {
		}
		// Starts at 99 so that the 0 expected for a reply without a length must have been written
		// by the failing getter.
		uint32_t length = 99;
		zString type;
		if (std::string(path) == "/ok") {
			EXPECT_EQ(session->Response_ContentLength(&length), 0);
			EXPECT_EQ(length, 5u);
			EXPECT_EQ(session->Response_ContentType(type), 0);
			EXPECT_STREQ(type.String(), "text/plain");
		} else {
			EXPECT_EQ(session->Response_ContentLength(&length), -1);
			EXPECT_EQ(length, 0u);
			// The body "<a>no length</a>" has 3 + 9 + 4 = 16 bytes. With no length announced, the
			// count of bytes read is the way to learn the size.
			EXPECT_EQ(session->Request_ContentBytesRead(), 16);
		}
		session->Request_End();
	}
}

TEST_F(cHttpSessionTest, RefusesBadURLsAndClearCredentials)
{
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	zBuffer response;
	// These URLs are turned down by Request_Begin itself, before there is a request to wait for:
	// one lacks a host, one has a foreign scheme and one is empty.
	const struct {
		const char* url;
		int32_t result;
	} kURLs[] = {{"http://", zerr_http_bad_url}, {"ftp://127.0.0.1/x", zerr_http_bad_url}, {"", zerr_http_bad_url}};
	for (const auto& c : kURLs) {
		SCOPED_TRACE(c.url);
		session->Configure('get ', c.url, 1);
		EXPECT_EQ(session->Request_Begin(&response, nullptr, nullptr, 0), c.result);
		session->Request_End();
	}
	// An upper-case scheme with one character after it is a URL.
	session->Configure('get ', "HTTP://1", 1);
	// Only the URL check is under test, so any other outcome will do, be it success or a
	// connection error.
	EXPECT_NE(session->Request_Begin(&response, nullptr, nullptr, 0), zerr_http_bad_url);
	session->Request_End();

	session->SetBasicHTTPAuthentication("anna", "secret");
	// Basic credentials are merely encoded, not encrypted, so by default a plain http request
	// carrying them ends in an error.
	EXPECT_EQ(fetch(*session, 'get ', "/auth"), zerr_http_insecure_credentials);
	cHttpSessionSettings allowed;
	// The permission is part of the settings handed to Factory, hence the second session.
	allowed.allowBasicOverHttp = true;
	std::unique_ptr<cHttpSession> permitted(cHttpSession::Factory(allowed));
	permitted->SetBasicHTTPAuthentication("anna", "secret");
	std::string body;
	EXPECT_EQ(fetch(*permitted, 'get ', "/auth", &body), 0);
	EXPECT_NE(body.find("authorization=Basic "), std::string::npos);
}

// The peer recomputes the digest, so a success means that both ends agree on the nonce, the time
// and the password that went into it.
TEST_F(cHttpSessionTest, ServerVerifiesFreshWSSEDigests)
{
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	session->SetWSSEAuthorization(true, "anna", "secret");
	// The server refuses a nonce it has seen: every request needs new headers.
	for (int i = 0; i < 3; i++) {
		std::string body;
		EXPECT_EQ(fetch(*session, 'post', "/wsse", &body), 0) << body;
		EXPECT_EQ(body, "digest ok");
	}
	session->SetWSSEAuthorization(true, nullptr, "wrong");
	std::string body;
	// An error status does not discard the reply: the result is -29000 - 401 = -29401, and the
	// body is still delivered.
	EXPECT_EQ(fetch(*session, 'post', "/wsse", &body), -29401);
	EXPECT_EQ(body, "digest");
}

TEST_F(cHttpSessionTest, CredentialsStayWithTheirHost)
{
	cHttpSessionSettings settings;
	// Needed because the peer speaks plain http, where the session would otherwise refuse to send
	// the Basic credentials at all.
	settings.allowBasicOverHttp = true;
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory(settings));
	session->SetWSSEAuthorization(true, "anna", "secret");
	session->SetBasicHTTPAuthentication("anna", "secret");
	std::string body;
	ASSERT_EQ(fetch(*session, 'post', "/to-same", &body), 0);
	EXPECT_NE(body.find("x-wsse=UsernameToken"), std::string::npos) << body;
	// The target echoes the two headers it received. Both are empty, so neither kind of credential
	// went along to the other host, though the session still holds them.
	ASSERT_EQ(fetch(*session, 'post', "/to-other", &body), 0);
	EXPECT_EQ(body, "authorization=\nx-wsse=\n");
}

// Successes share one connection; a failure turns keep-alive off, and
// one success after it does not turn it back on.
TEST_F(cHttpSessionTest, KeepAliveFollowsFailures)
{
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	int32_t before = connections();
	EXPECT_EQ(fetch(*session, 'post', "/ok"), 0);
	EXPECT_EQ(fetch(*session, 'post', "/ok"), 0);
	EXPECT_EQ(fetch(*session, 'post', "/ok"), 0);
	// Three requests over one kept connection add 1, and the stats request adds 1 more. Had each
	// opened its own, the sum would be before + 4.
	EXPECT_EQ(connections(), before + 1 + 1);  // the stats request has its own
	// Taken again so that the second half counts only what follows. The stats session is separate
	// and leaves the kept connection of the tested session alone.
	before = connections();
	// The stalled request still rides the kept connection; each one after
	// it opens its own.
	EXPECT_EQ(fetch(*session, 'post', "/stall", nullptr, nullptr, 1), zerr_socket_timed_out);
	EXPECT_EQ(fetch(*session, 'post', "/ok"), 0);
	EXPECT_EQ(fetch(*session, 'post', "/ok"), 0);
	// The stalled request adds nothing, the two after it add 2 and the stats request adds 1.
	EXPECT_EQ(connections(), before + 2 + 1);
}

TEST_F(cHttpSessionTest, ReplySizeIsCapped)
{
	cHttpSessionSettings settings;
	settings.maxReplyBytes = 65536;
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory(settings));
	std::string body;
	// The cap is inclusive: a reply of exactly 65536 bytes passes, and one byte more fails.
	EXPECT_EQ(fetch(*session, 'get ', "/large?n=65536", &body), 0);
	EXPECT_EQ(body.size(), 65536u);
	EXPECT_EQ(fetch(*session, 'get ', "/large?n=65537"), zerr_http_reply_too_large);
	EXPECT_EQ(fetch(*session, 'get ', "/announce"), zerr_http_reply_too_large);

	// Without a cap in the way, an announced length reserves nothing: the
	// buffer holds what came.
	std::unique_ptr<cHttpSession> open(cHttpSession::Factory());
	open->Configure('get ', url("/truncated").c_str(), 5);
	zBuffer response;
	ASSERT_EQ(open->Request_Begin(&response, nullptr, nullptr, 0), 0);
	open->Request_BlockUntilComplete();
	EXPECT_EQ(open->Response_StatusCode(nullptr), zerr_http_truncated);
	// Only ten bytes arrive from "/truncated", so a small buffer is enough. A length near the
	// announced one would mean that memory had been set aside on the server's word.
	EXPECT_LE(response.Length(), 4096u);
	open->Request_End();
}

TEST_F(cHttpSessionTest, StopEndsTheRequest)
{
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	// The 30 s time-out is far longer than the test should take, so completion right after
	// Request_Stop can't be put down to the time-out.
	session->Configure('get ', url("/stall").c_str(), 30);
	zBuffer response;
	ASSERT_EQ(session->Request_Begin(&response, nullptr, nullptr, 0), 0);
	EXPECT_FALSE(session->Request_IsComplete());
	session->Request_Stop();
	EXPECT_TRUE(session->Request_IsComplete());
	EXPECT_EQ(session->Response_StatusCode(nullptr), zerr_http_stopped);
	session->Request_End();
	// A stopped request does not spoil the session: after Request_End it can be configured and
	// used again.
	EXPECT_EQ(fetch(*session, 'get ', "/ok"), 0);
}

// A certificate nobody vouches for ends the request; verification is
// never switched off, credentials or not. The same server is reached once
// its authority is the session's CA file.
TEST(cHttpSessionTLS, OnlyTrustedCertificatesAreAccepted)
{
	std::string dir = ::testing::TempDir() + "minsel_tls";
	ASSERT_TRUE(cTestMakeCertificate(dir));
	cTestPeer peer("python3 \"$DATA/http_peer.py\" --tls '" + dir + "/cert.pem' '" + dir + "/key.pem'");
	ASSERT_TRUE(peer.IsRunning());
	std::string url = "https://127.0.0.1:" + peer.FirstLine() + "/ok";

	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	session->SetBasicHTTPAuthentication("anna", "secret");
	session->Configure('get ', url.c_str(), 5);
	zBuffer response;
	// Request_Begin succeeds even here. The rejected certificate shows up only once the request
	// has completed, as a failed stream with no content read.
	ASSERT_EQ(session->Request_Begin(&response, nullptr, nullptr, 0), 0);
	EXPECT_TRUE(session->Request_BlockUntilComplete());
	EXPECT_EQ(session->Response_StatusCode(nullptr), zerr_http_stream_failed);
	EXPECT_EQ(session->Request_ContentBytesRead(), 0);
	session->Request_End();

	cHttpSessionSettings trusting;
	trusting.caFile = (dir + "/cert.pem").c_str();
	std::unique_ptr<cHttpSession> trusted(cHttpSession::Factory(trusting));
	trusted->Configure('get ', url.c_str(), 5);
	ASSERT_EQ(trusted->Request_Begin(&response, nullptr, nullptr, 0), 0);
	EXPECT_TRUE(trusted->Request_BlockUntilComplete());
	EXPECT_EQ(trusted->Response_StatusCode(nullptr), 0);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.Data()), 5), "hello");
	trusted->Request_End();
}

// Redirects that change the origin: never from https down to http (the
// plain peer is not even asked), and to any other origin without the body
// and without a credential, whatever the status; within the origin a 307
// or 308 posts again, credentials and all.
TEST(cHttpSessionRedirects, NoDowngradeAndNothingPrivateCrossesOrigins)
{
	// A directory of its own keeps this certificate apart from the one the other TLS test writes.
	const std::string dir = ::testing::TempDir() + "minsel_redirect_tls";
	ASSERT_TRUE(cTestMakeCertificate(dir));
	cTestPeer secure("python3 \"$DATA/http_peer.py\" --tls '" + dir + "/cert.pem' '" + dir + "/key.pem'");
	cTestPeer plain("python3 \"$DATA/http_peer.py\"");
	cTestPeer bait("python3 \"$DATA/http_peer.py\"");  // the target of the downgrades
	ASSERT_TRUE(secure.IsRunning());
	ASSERT_TRUE(plain.IsRunning());
	ASSERT_TRUE(bait.IsRunning());
	const std::string https = "https://127.0.0.1:" + secure.FirstLine();
	const std::string http = "http://127.0.0.1:" + plain.FirstLine();
	// Reaches the same server and port as the line above, but under another host name. Origins are
	// compared by name, so this counts as a different one.
	const std::string other = "http://localhost:" + plain.FirstLine();
	// The bait is a separate peer so that its connection count stays untouched by the other cases
	// and can be checked at the end.
	const std::string downgrade = "http://127.0.0.1:" + bait.FirstLine() + "/echo";
	// The peer's echo of a request that was posted again in full, against that of one turned into
	// a bare GET.
	const std::string sent = "method=POST\nbody=x\ncontent-type=text/plain\n";
	const std::string dropped = "method=GET\nbody=\ncontent-type=\nauthorization=\nx-wsse=\n";
	const struct {
		const char* name;
		std::string from;
		const char* code;
		std::string to;
		int32_t result;
		std::string echoed;  // the start of what the target saw
	} cases[] = {
		{ "https to http", https, "302", downgrade, zerr_http_insecure_redirect, "" },
		{ "https to http, 307", https, "307", downgrade, zerr_http_insecure_redirect, "" },
		{ "https to https, same origin", https, "308", https + "/echo", 0, sent + "authorization=Basic" },
		{ "307 to another host", http, "307", other + "/echo", 0, dropped },
		{ "308 to another port", http, "308", https + "/echo", 0, dropped },
		{ "307 within the origin", http, "307", http + "/echo", 0, sent + "authorization=WSSE" },
	};
	cHttpSessionSettings settings;
	settings.caFile = (dir + "/cert.pem").c_str();
	// With Basic allowed over http, the downgrade cases can't be refused on account of the
	// credentials. The refusal has to come from the redirect rule.
	settings.allowBasicOverHttp = true;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<cHttpSession> session(cHttpSession::Factory(settings));
		// The kind of credential follows the first origin: Basic from https, WSSE from http. That
		// is why the echoes expected for redirects within the origin differ in their authorization
		// line.
		if (c.from == https)
			session->SetBasicHTTPAuthentication("anna", "secret");
		else
			session->SetWSSEAuthorization(true, "anna", "secret");
		const std::string url = c.from + "/to?code=" + c.code + "&url=" + c.to;
		session->Configure(cHttpSession::kMethodPost, url.c_str(), 5);
		zBuffer response;
		ASSERT_EQ(session->Request_Begin(&response, "text/plain", "x", 1), 0);
		EXPECT_TRUE(session->Request_BlockUntilComplete());
		EXPECT_EQ(session->Response_StatusCode(nullptr), c.result);
		// The count is signed, and a negative one cast to size_t would ask for a huge string, so
		// it is raised to 0 first.
		const std::string body(reinterpret_cast<const char*>(response.Data()),
			size_t(std::max(session->Request_ContentBytesRead(), int32_t(0))));
		if (c.result == 0) {
			// Only the start is compared, because the credentials that follow are not fixed text:
			// a WSSE header is new for each request.
			EXPECT_EQ(body.substr(0, c.echoed.size()), c.echoed) << body;
		}
		session->Request_End();
	}
	std::unique_ptr<cHttpSession> stats(cHttpSession::Factory());
	stats->Configure('get ', ("http://127.0.0.1:" + bait.FirstLine() + "/stats").c_str(), 5);
	zBuffer response;
	ASSERT_EQ(stats->Request_Begin(&response, nullptr, nullptr, 0), 0);
	EXPECT_TRUE(stats->Request_BlockUntilComplete());
	// This request alone: the refused redirects never reached it.
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.Data()), size_t(stats->Request_ContentBytesRead())),
		"connections=1");
	stats->Request_End();
}

// The outcome of one GET of the URL with a 5 s time-out.
int32_t fetch_url(const char* url)
{
	std::unique_ptr<cHttpSession> session(cHttpSession::Factory());
	session->Configure('get ', url, 5);
	zBuffer response;
	// Same folding of early and late failures as in the fixture's fetch, for tests that have no
	// peer.
	int32_t result = session->Request_Begin(&response, nullptr, nullptr, 0);
	if (result == 0) {
		EXPECT_TRUE(session->Request_BlockUntilComplete());
		result = session->Response_StatusCode(nullptr);
	}
	session->Request_End();
	return result;
}

// A port bound but not listening answers with a reset.
TEST(cHttpSessionConnect, ClosedPortIsRefused)
{
	// Close-on-exec keeps child processes from inheriting the descriptor and holding the port
	// beyond this test.
	int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(fd, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	// The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
	// back. The socket stays open during the fetch so that no other process can take the port.
	ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
	ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
	std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
	EXPECT_EQ(fetch_url(url.c_str()), zerr_socket_refused);
	::close(fd);
	// Ports end at 65535, so this one is an error in the URL and not a failed connection.
	EXPECT_EQ(fetch_url("http://127.0.0.1:99999/"), zerr_http_bad_url);
}

// Names and routes that cannot work, where the test owns the whole
// network: a namespace of its own, with not even loopback up. The test
// runs itself again inside one (unshare), and the inner run checks.
TEST(cHttpSessionConnect, UnreachableHostsInOwnNamespace)
{
	// The variable marks the inner run. Without it the rerun would start yet another copy of
	// itself, and so on.
	if (std::getenv("MINSEL_IN_NETNS") == nullptr) {
		// readlink does not terminate what it writes. The zeroed array and the size less one
		// guarantee a final zero.
		char self[4096] = {};
		ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
		std::string output;
		EXPECT_TRUE(cTestRun(std::string("MINSEL_IN_NETNS=1 unshare -n '") + self
				+ "' --gtest_filter=cHttpSessionConnect.UnreachableHostsInOwnNamespace 2>&1",
			&output)) << output;
		// The exit status alone is not enough, since a filter that matches no test also ends in
		// success. This line proves that the inner test ran.
		EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
		return;
	}
	// The top-level domain .invalid is reserved and never resolves.
	EXPECT_EQ(fetch_url("http://vantrel-test.invalid/"), zerr_socket_host_not_found);
	// With no route in the namespace the connect fails at once, which is reported apart from a
	// refusal by the host.
	EXPECT_EQ(fetch_url("http://10.1.2.3:8080/"), zerr_socket_connect_failed);
}

}  // namespace
