/*
 * Checks version comparison, the stored update state and the requests for an update check and a
 * log upload, run against a fake service. A request takes the same path in both fixtures: Start
 * sends it with a reply template, the catcher waits for the message, and OnReply gets that
 * message's first child. The final Status is read after OnReply, so the helpers keep that order.
 * Replies pile up in one catcher for the length of a test, which is why a helper notes the count
 * before it starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "bLogUploader.h"
#include "zString.h"
#include "bUpdateCheck.h"
#include "qoServiceFake.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

TEST(bUpdateCheck, ComparesVersions)
{
	const std::string kCut = "1.2." + std::string(39, '0') + "5";  // the 5 is the 44th character
	// Parts compare as numbers, so 1.10 beats 1.9 because 10 > 9. A missing or unreadable part
	// counts as 0, a comma separates like a point, and a part too large for int32_t stops at
	// 2147483647.
	const struct {
		std::string a;
		std::string b;
		int result;
	} kCases[] = {
		{"1.10", "1.9", 1},
		{"1.2", "1.2.0", 0},
		{"1,3", "1.2.9", 1},
		{"x", "0.0.0", 0},
		{"2", "2.0.0", 0},
		{"1.2.3", "1.2.4", -1},
		{"1.2.3.9", "1.2.3", 0},      // a fourth part counts for nothing
		{kCut, "1.2.0", 0},           // read from its first 43 characters
		{"1.2.99999999999999999999", "1.2.2147483647", 0},
		{std::string(1000, '7'), "2147483647", 0},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.a + " vs " + c.b);
		EXPECT_EQ(compare_versions(c.a.c_str(), c.b.c_str()), c.result);
		// Swapping the arguments must flip the sign, so every row also tests the opposite order.
		EXPECT_EQ(compare_versions(c.b.c_str(), c.a.c_str()), -c.result);
	}
	// The outputs start at 9 so that a value left unwritten would show. The rejected "v1.2" still
	// overwrites them, with parts adding up to 2.
	int32_t major = 9, minor = 9, patch = 9;
	EXPECT_FALSE(parse_version("v1.2", &major, &minor, &patch));
	EXPECT_EQ(major + minor + patch, 2);
	EXPECT_TRUE(parse_version("3", &major, &minor, &patch));
	EXPECT_EQ(major * 100 + minor * 10 + patch, 300);
}

TEST(bUpdateCheck, SeenVersionAndLastCheckText)
{
	// With no seen version there is nothing to offer, but a check is due. Once 1.3 is stored the
	// offer stands and no further check is wanted; 1.3.0 equals 1.3, so that version is offered
	// nothing.
	zRecord update;
	EXPECT_FALSE(update_seen_is_newer(update, "1.2"));
	EXPECT_TRUE(update_should_check(update, "1.2"));
	update.SetCString(kUpdateSeenVersion, "1.3");
	EXPECT_TRUE(update_is_available(update, "1.2"));
	EXPECT_FALSE(update_should_check(update, "1.2"));
	EXPECT_FALSE(update_is_available(update, "1.3.0"));
	// Turning automatic updates off withdraws the offer even though 1.3 is still stored.
	update.SetBool(kUpdateAutomatic, false);
	EXPECT_FALSE(update_is_available(update, "1.2"));

	// The document library's base hooks answer each text with its key.
	const int64_t now = zTime::SecondsSince1970();
	zString time;
	zString date;
	// Zero stands for no check yet, a time today gets the prefix and the clock time, and a time 40
	// days back gets the bare date.
	const struct {
		int64_t seconds;
		std::string text;
	} kCases[] = {
		{0, "pref_update_last_check_never"},
		{now, std::string("date_today_at ") + zTime::AsTimeString(time, now)},
		{now - 40 * 86400, zTime::AsDateString(date, now - 40 * 86400)},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.seconds);
		update.SetInt64(kUpdateLastCheck, c.seconds);
		zString out;
		EXPECT_EQ(std::string(format_last_update_check(update, out)), c.text);
	}
	// A record without the field must read the same as one holding 0.
	zRecord never;
	zString out;
	EXPECT_STREQ(format_last_update_check(never, out), "pref_update_last_check_never");
	const int64_t yesterday = now - 86400;
	// Around a clock change, 86400 seconds back can fall on the same calendar day or two days
	// back, so the text is checked only if the library itself calls it yesterday.
	if (zTime::IsYesterday(yesterday)) {
		update.SetInt64(kUpdateLastCheck, yesterday);
		EXPECT_EQ(std::string(format_last_update_check(update, out)).rfind("date_yesterday_at ", 0), 0u);
	}
}

class bUpdateCheckerTest : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(fFake.IsRunning()); }

	// Runs one check to its reply and hands the reply to the checker.
	bool check(bUpdateChecker& checker, zRecord& update, const char* product = "vantrel")
	{
		// The catcher is not reset between checks, so the count before Start is the index of the
		// reply to come.
		size_t before = fCatcher.Count();
		zRecord replyTemplate;
		// The mark comes back in the reply message, which proves that the message was built from
		// this template.
		replyTemplate.Set4CCCC(kVarWhat, 'whVC');
		checker.Start(product, "1.2", fCatcher.ObserverID(), replyTemplate);
		uint32_t word = 0;
		checker.Status(&word);
		EXPECT_EQ(word & kRequestRunning, kRequestRunning);
		if (!fCatcher.WaitFor(before + 1))
			return false;
		zRecord message = fCatcher.Reply(before);
		EXPECT_EQ(message.As4CCCC(kVarWhat, 0), uint32_t('whVC'));
		return message.Child(0) != nullptr && checker.OnReply(*message.Child(0), update);
	}

	qoServiceFake fFake;
	qoReplyCatcher fCatcher;
};

// One scripted answer of the service and the state it must leave behind. The record starts with
// 0.9 and an old address, so a refused answer shows by leaving both as they were.
struct CheckCase {
	const char* behaviour;
	bool stored;
	int32_t error;
	const char* seen;
	// nullptr means the field must be absent: the read falls back to nullptr, and EXPECT_STREQ
	// takes two nulls as equal.
	const char* download;
};

TEST_F(bUpdateCheckerTest, StoresWhatTheUpdateFileSays)
{
	// A status of 404 becomes -29404. The nolatest and brokenxml answers arrive without a
	// transport error, so Status stays 0 while OnReply returns false.
	const CheckCase kCases[] = {
		{"", true, 0, "1.3.0", "https://127.0.0.1/vantrel-1.3.0.deb"},
		{"404", false, -29404, "0.9", "https://old.test/x"},
		{"nolatest", false, 0, "0.9", "https://old.test/x"},
		{"brokenxml", false, 0, "0.9", "https://old.test/x"},
		{"ftpurl", true, 0, "1.3.0", nullptr},  // a download address that is no web address is dropped
		{"oldversion", true, 0, "1.0", "https://127.0.0.1/vantrel-1.3.0.deb"},
	};
	for (const CheckCase& c : kCases) {
		SCOPED_TRACE(c.behaviour);
		fFake.Script("update", c.behaviour);
		zRecord update;
		update.SetCString(kUpdateSeenVersion, "0.9");
		update.SetCString(kUpdateDownloadURL, "https://old.test/x");
		bUpdateChecker checker(fFake.Settings());
		const int64_t before = zTime::SecondsSince1970();
		EXPECT_EQ(check(checker, update), c.stored);
		uint32_t word = 0;
		EXPECT_EQ(checker.Status(&word), c.error);
		// Comparing the whole word also proves that the running bit is gone after the reply.
		EXPECT_EQ(word, kRequestReplied | (c.error != 0 ? kRequestFailed : 0));
		EXPECT_STREQ(update.AsCString(kUpdateSeenVersion, nullptr), c.seen);
		EXPECT_STREQ(update.AsCString(kUpdateDownloadURL, nullptr), c.download);
		if (c.stored) {
			EXPECT_GE(update.AsInt64(kUpdateLastCheck, 0), before);
		} else {
			EXPECT_FALSE(update.ExistsID(kUpdateLastCheck));
		}
	}
	zRecord update;
	update.SetCString(kUpdateSeenVersion, "1.0");
	EXPECT_FALSE(update_is_available(update, "1.2"));  // an older file is stored, and offers nothing
}

TEST_F(bUpdateCheckerTest, OneRequestAtATimeToTheProductsFile)
{
	fFake.Script("update", "late");
	bUpdateChecker checker(fFake.Settings());
	zRecord replyTemplate;
	replyTemplate.Set4CCCC(kVarWhat, 'whVC');
	checker.Start("quorvel", "1.2", fCatcher.ObserverID(), replyTemplate);
	// The first request is still running, so this Start must send nothing and bring no second
	// reply.
	checker.Start("quorvel", "1.2", fCatcher.ObserverID(), replyTemplate);
	ASSERT_TRUE(fCatcher.WaitFor(1));
	zRecord update;
	EXPECT_TRUE(checker.OnReply(*fCatcher.Reply(0).Child(0), update));
	std::vector<std::string> requests = fFake.Requests();
	ASSERT_EQ(requests.size(), 1u);
	// rfind with position 0 tests a prefix, and the tab in it ends the path, so nothing may follow
	// update-mac.xml.
	EXPECT_EQ(requests[0].rfind("/updater/quorvel/update-mac.xml\t", 0), 0u);
	EXPECT_EQ(fCatcher.Count(), 1u);
}

class bLogUploaderTest : public bUpdateCheckerTest {
protected:
	// Runs one upload to its reply and hands the reply to the uploader.
	void upload(bLogUploader& uploader, bool twice = false)
	{
		size_t before = fCatcher.Count();
		zRecord replyTemplate;
		replyTemplate.Set4CCCC(kVarWhat, 'whLU');
		uploader.Start("vantrel", "1.2.3", fCatcher.ObserverID(), replyTemplate);
		if (twice)
			uploader.Start("vantrel", "1.2.3", fCatcher.ObserverID(), replyTemplate);
		// A failed ASSERT leaves only this helper, which must return void for that reason; the
		// calling test goes on.
		ASSERT_TRUE(fCatcher.WaitFor(before + 1));
		zRecord message = fCatcher.Reply(before);
		EXPECT_EQ(message.As4CCCC(kVarWhat, 0), uint32_t('whLU'));
		ASSERT_NE(message.Child(0), nullptr);
		uploader.OnReply(*message.Child(0));
	}
};

// Stream keys ride in RTMP addresses after the application name, and
// passwords in any address's user information: neither leaves in a log.
TEST(bLogUploaderClean, TakesSecretsOutOfAddresses)
{
	// The application name stays and what follows it becomes "...", so /app/KEY/more?x=1 is sent
	// as /app/... and even a query straight after the name is cut. Addresses of other schemes lose
	// only their user information, and xrtmp shows that the scheme must begin a word.
	const struct {
		const char* log;
		const char* sent;
	} kCases[] = {
		{"publish rtmp://live.example/app/KEY123 ok", "publish rtmp://live.example/app/... ok"},
		{"rtmp://u:pw@live.example:1935/app/KEY/more?x=1", "rtmp://live.example:1935/app/..."},
		{"\"rtmps://a.example/live2/sk_9?token=T\",", "\"rtmps://a.example/live2/...\","},
		{"RTMPT://h/app?auth=secret\n", "RTMPT://h/app/...\n"},
		{"rtmpe://h/app/k1 rtmp://h/app/k2", "rtmpe://h/app/... rtmp://h/app/..."},
		{"xrtmp://h/app/k", "xrtmp://h/app/k"},
		{"rtmp://h/app rtmp://h/ rtmp://h", "rtmp://h/app rtmp://h/ rtmp://h"},
		{"http://u:pw@h/path/KEEP", "http://h/path/KEEP"},
		{"no address at all", "no address at all"},
		{"", ""},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.log);
		zString out;
		EXPECT_STREQ(bLogUploader::CleanLog(out, c.log), c.sent);
	}
}

TEST_F(bLogUploaderTest, SendsTheTraceLog)
{
	zTrace::Default()->TraceNote("a line the log upload must carry\n");
	zTrace::Default()->TraceNote("connecting rtmp://127.0.0.1/live/STREAMKEY42\n");
	bLogUploader uploader(fFake.Settings());
	// The second Start comes while the first upload is running.
	upload(uploader, true);
	uint32_t word = 0;
	EXPECT_EQ(uploader.Status(&word), 0);
	EXPECT_EQ(word, kRequestReplied);
	std::vector<std::string> requests = fFake.Requests();
	ASSERT_EQ(requests.size(), 1u);  // the second start sent nothing
	EXPECT_EQ(requests[0].rfind("/rpc_send_log.php\tSendLog [\"vantrel\", \"1.2.3\", \"", 0), 0u) << requests[0];
	EXPECT_NE(requests[0].find("a line the log upload must carry"), std::string::npos);
	EXPECT_NE(requests[0].find("rtmp://127.0.0.1/live/..."), std::string::npos);
	EXPECT_EQ(requests[0].find("STREAMKEY42"), std::string::npos);

	fFake.Script("SendLog", "fault");
	// A finished uploader can be started again; the service's fault code 42 then replaces the
	// earlier 0.
	upload(uploader);
	EXPECT_EQ(uploader.Status(&word), 42);
	EXPECT_EQ(word, kRequestReplied | kRequestFailed);
}

TEST_F(bLogUploaderTest, TransportFailureKeepsItsCode)
{
	fFake.Script("SendLog", "500");
	bLogUploader uploader(fFake.Settings());
	upload(uploader);
	EXPECT_EQ(uploader.Status(nullptr), -29500);

	qoServiceSettings nowhere = fFake.Settings();
	// An address refused for its scheme must still produce a reply message, since upload() waits
	// for one.
	nowhere.logURL = "ftp://127.0.0.1";
	bLogUploader refused(nowhere);
	upload(refused);
	EXPECT_EQ(refused.Status(nullptr), zerr_http_bad_url);
}

}  // namespace
