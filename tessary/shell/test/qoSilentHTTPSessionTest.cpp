/*
 * Runs silent HTTP sessions against a fake service and checks what reaches their observers. The
 * fetch helpers start a self-deleting session, wait for one more reply on the shared catcher and
 * hand back that reply's single child, which most tests compare. The two kept-session tests own
 * their session, so they can stop it early or add a second observer. A test scripts the fake's
 * route before it starts the session.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "qoServiceFake.h"
#include "qoSilentHTTPSession.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zTime.h"

namespace {

constexpr uint32_t kReplyTag = 'tstR';

class qoSilentHTTPSessionTest : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(fFake.IsRunning()); }

	// The reply record of one self-deleting GET of the fake's path.
	zRecord fetch(const std::string& path, int32_t timeoutSeconds = 5)
	{
		return fetch_url(fFake.URL() + path, timeoutSeconds);
	}
	zRecord fetch_url(const std::string& url, int32_t timeoutSeconds = 5)
	{
		// Taken before the start so the new reply's index is known: with two replies already
		// caught, the wait is for a third and Reply(2) is read.
		size_t before = fCatcher.Count();
		zRecord request;
		request.Set4CCCC(kVarWhat, kReplyTag);
		request.SetCString("caller_value", "kept");
		// Not deleted here: the session ends its own life, so the pointer must not be used after
		// Start.
		auto* session = new qoSilentHTTPSession(qoSessionLife::kSelfDeleting, fFake.HTTPSettings());
		session->Start(url.c_str(), fCatcher.ObserverID(), request, timeoutSeconds);
		if (!fCatcher.WaitFor(before + 1))
			return zRecord();
		zRecord message = fCatcher.Reply(before);
		// The request's own fields must come back beside the result, which is the message's only
		// child.
		EXPECT_EQ(message.As4CCCC(kVarWhat, 0), kReplyTag);
		EXPECT_STREQ(message.AsCString("caller_value", ""), "kept");
		EXPECT_EQ(message.ChildCount(), 1);
		return message.ChildCount() == 1 ? zRecord(*message.Child(0)) : zRecord();
	}

	qoServiceFake fFake;
	qoReplyCatcher fCatcher;
};

const char kServer[] = "/json.php/Broadcaster.getServer/%7B%7D";
const char kUpdate[] = "/updater/vantrel/update-mac.xml";

struct OutcomeCase {
	const char* name;
	const char* route;
	const char* behaviour;
	const char* path;
	int32_t error;         // 0: none expected
	const char* response;  // null: no "response"
	const char* tag;       // null: not parsed as XML
};

TEST_F(qoSilentHTTPSessionTest, RepliesByOutcome)
{
	// An HTTP failure is -29000 less the status, so 404 gives -29404. A wrong length is no error:
	// the short body is given as far as it came, the long one is cut, here after five characters.
	const OutcomeCase kCases[] = {
		{"xml with a charset", "update", "", kUpdate, 0, nullptr, "Update"},
		{"broken xml", "update", "brokenxml", kUpdate, 0, "<Update><LatestVersion>1.3", nullptr},
		{"json text", "Broadcaster.getServer", "",  kServer, 0,
			"{\"success\": true, \"serverUrl\": \"rtmp://127.0.0.1/live\"}", nullptr},
		{"404", "Broadcaster.getServer", "404", kServer, -29404, nullptr, nullptr},
		{"500", "Broadcaster.getServer", "500", kServer, -29500, nullptr, nullptr},
		{"body shorter than its length", "Broadcaster.getServer", "short", kServer, 0, "{\"success\"", nullptr},
		{"body longer than its length", "Broadcaster.getServer", "long", kServer, 0, "{\"suc", nullptr},
		{"not a URL of ours", nullptr, nullptr, nullptr, zerr_http_bad_url, nullptr, nullptr},
	};
	for (const OutcomeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		if (c.route != nullptr)
			fFake.Script(c.route, c.behaviour);
		zRecord reply = c.route != nullptr ? fetch(c.path) : fetch_url("ftp://127.0.0.1/x");
		EXPECT_EQ(reply.AsInt32("error", 0), c.error);
		EXPECT_STREQ(reply.AsCString("response", nullptr), c.response);
		EXPECT_STREQ(reply.AsCString(kVarXMLTag, nullptr), c.tag);
		// On failure the error is the record's only variable, so no partial response or tag goes
		// out with it.
		if (c.error != 0) {
			EXPECT_EQ(reply.VariableCount(), 1);
		}
	}
}

TEST_F(qoSilentHTTPSessionTest, ClosedPortIsRefused)
{
	// Bound but never listening: the port stays reserved for this test while connections to it are
	// refused.
	int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(fd, 0);
	// The port is left at zero, which lets the system pick a free one; getsockname reads back its
	// choice.
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
	ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
	zRecord reply = fetch_url("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x");
	EXPECT_EQ(reply.AsInt32("error", 0), zerr_socket_refused);
	::close(fd);
}

int64_t process_cpu_micros()
{
	// This clock adds up all threads of the process, so it counts the session wherever it runs. 2
	// s and 500000 ns give 2000500.
	timespec now{};
	::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The session waits in its run loop: five seconds of waiting for a reply
// that comes after six cost next to no processor time, and end in -14.
TEST_F(qoSilentHTTPSessionTest, LateReplyTimesOutWithoutSpinning)
{
	fFake.Script("Broadcaster.getServer", "late");
	int64_t cpuBefore = process_cpu_micros();
	zRecord reply = fetch(kServer, 5);
	int64_t cpuUsed = process_cpu_micros() - cpuBefore;
	EXPECT_EQ(reply.AsInt32("error", 0), zerr_socket_timed_out);
	// Half a second is a tenth of the wait, which leaves room for the process's other threads.
	EXPECT_LT(cpuUsed, 500000) << "a waiting session kept a processor busy";
}

TEST_F(qoSilentHTTPSessionTest, StoppedKeptSessionPostsNothing)
{
	fFake.Script("Broadcaster.getServer", "late");
	qoReplyCatcher second;
	qoSilentHTTPSession session(qoSessionLife::kKept, fFake.HTTPSettings());
	zRecord request;
	request.Set4CCCC(kVarWhat, kReplyTag);
	// The timeout of 20 seconds lies well beyond the late reply, so the session is still waiting
	// when Stop comes.
	session.Start((fFake.URL() + kServer).c_str(), fCatcher.ObserverID(), request, 20);
	session.AddObserver(second.ObserverID());
	int64_t start = zTime::MicroNow();
	// Stopping a waiting session answers zerr_failed, and it must return within a second, not sit
	// out the reply.
	EXPECT_EQ(session.Stop(), zerr_failed);
	EXPECT_LT(zTime::MicroNow() - start, 1000000);
	EXPECT_EQ(fCatcher.Count(), 0u);
	EXPECT_EQ(second.Count(), 0u);
	EXPECT_EQ(session.Stop(), 0);  // nothing runs any more
}

TEST_F(qoSilentHTTPSessionTest, EveryObserverGetsItsCopy)
{
	qoReplyCatcher second;
	qoSilentHTTPSession session(qoSessionLife::kKept, fFake.HTTPSettings());
	zRecord request;
	request.Set4CCCC(kVarWhat, kReplyTag);
	// Added before Start, so even a quick reply can't go out ahead of the second observer.
	session.AddObserver(second.ObserverID());
	session.Start((fFake.URL() + kServer).c_str(), fCatcher.ObserverID(), request, 5);
	ASSERT_TRUE(fCatcher.WaitFor(1));
	ASSERT_TRUE(second.WaitFor(1));
	EXPECT_EQ(session.Stop(), 0);
	EXPECT_NE(fCatcher.Reply(0).Child(0)->AsCString("response", nullptr), nullptr);
	EXPECT_NE(second.Reply(0).Child(0)->AsCString("response", nullptr), nullptr);
}

}  // namespace
