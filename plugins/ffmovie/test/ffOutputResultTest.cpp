#include <gtest/gtest.h>

#include <cerrno>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

#include "ffLog.h"
#include "ffNetErrors.h"

namespace {

TEST(ffOutputResult, FailuresBecomeTheOutputManagersCodes)
{
	struct ResultCase {
		int averror;
		bool network;
		int32_t result;
		bool reconnect;
	};
	const ResultCase cases[] = {
		{AVERROR(ECONNREFUSED), true, -21, true},
		{AVERROR(ETIMEDOUT), true, -14, true},
		{AVERROR_EXIT, true, -14, true},
		{AVERROR(EHOSTUNREACH), true, -20, true},
		{AVERROR(EIO), true, -20, true},
		{AVERROR_HTTP_UNAUTHORIZED, true, -1102, false},
		{AVERROR_HTTP_FORBIDDEN, true, -1110, false},
		{AVERROR_HTTP_NOT_FOUND, true, -1115, false},
		{AVERROR(EPIPE), true, -1114, true},
		{AVERROR_INVALIDDATA, true, -1107, false},
		{AVERROR(ENOSPC), false, -1253, false},
		{AVERROR(EACCES), false, -1006, false},
		{AVERROR(EIO), false, -1001, false},
		{AVERROR_INVALIDDATA, false, -1002, false},
		{0, true, 0, false},
	};
	for (const ResultCase& c : cases) {
		SCOPED_TRACE(c.averror);
		EXPECT_EQ(ffOutputResult(c.averror, c.network), c.result);
		EXPECT_EQ(ffIsReconnectable(c.result), c.reconnect);
	}
	EXPECT_TRUE(ffIsReconnectable(-1301));
}

TEST(ffLog, UserInformationLeavesEveryURL)
{
	struct LogCase {
		const char* line;
		const char* logged;
	};
	const LogCase cases[] = {
		{"Opening 'rtsp://user:secret@10.0.0.1:554/live.sdp' for writing\n",
			"Opening 'rtsp://10.0.0.1:554/live.sdp' for writing\n"},
		{"rtmp://me:p%40ss@host/app and rtmp://you:x@other/app", "rtmp://host/app and rtmp://other/app"},
		{"[tcp @ 0x55] Connection to tcp://127.0.0.1:1?timeout=5 failed", "[tcp @ 0x55] Connection to tcp://127.0.0.1:1?timeout=5 failed"},
		{"mail me@example.com about udp://host:5434", "mail me@example.com about udp://host:5434"},
		{"http://a:b@", "http://"},
		{"", ""},
	};
	for (const LogCase& c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(ffRemoveUserInfo(c.line), c.logged);
		EXPECT_EQ(ffRemoveUserInfo(c.line).find("secret"), std::string::npos);
	}
}

}  // namespace
