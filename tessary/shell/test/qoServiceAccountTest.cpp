/*
 * Runs the service calls and the handling of their replies against a fake service that records the
 * requests it gets. A call goes out with the fake's settings and an observer id, the fake answers,
 * and the catcher collects the reply messages for the test to wait on. The first test reads back
 * what was sent; the others pass replies through check_service_reply, which either yields the
 * record for the account or fills an alert. The account is then checked for the session, channel
 * and sharing networks it keeps between replies. The fake has to be running, and the awaited
 * number of replies in, before requests or replies are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qoJSON.h"
#include "qoServiceAccount.h"
#include "qoServiceCalls.h"
#include "qoServiceFake.h"
#include "zBuffer.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zTrace.h"

namespace {

// The request line the fake recorded for a method; "" when none.
std::string request_of(const qoServiceFake& fake, const std::string& carried)
{
	// The tab ties the match to the start of a recorded field, so a prefix of the method and its
	// members is enough to find a line. The first match wins; two calls of one method need a
	// prefix long enough to tell them apart. With no match the empty result makes the callers'
	// find() checks fail.
	for (const std::string& line : fake.Requests())
		if (line.find("\t" + carried) != std::string::npos)
			return line;
	return "";
}

// Gets the digest from the system's tool, independent of the code under test. The text stands
// between single quotes in a shell command, so it must hold none itself. printf adds no newline,
// which would change the digest, and the 40 hex digits are cut from the file name the tool prints
// after them.
std::string sha1sum(const char* text)
{
	std::string output;
	EXPECT_TRUE(cTestRun(std::string("printf %s '") + text + "' | sha1sum", &output));
	return output.substr(0, 40);
}

// Each call as the service receives it: the fake decodes the object with
// python's json and writes the members back in the order they came.
TEST(qoServiceCalls, GoldenRequests)
{
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	qoServiceSettings settings = fake.Settings();
	qoReplyCatcher catcher;
	const int32_t observer = catcher.ObserverID();
	zRecord own;
	// A call takes either a bare tag or a whole record for its reply. This one has a second field
	// besides the tag, so the check below can see that the caller's own data comes back too.
	own.SetUInt32(kVarWhat, 'ownR');
	own.SetCString("panel", "status");

	broadcaster_get_channels_by_login(settings, observer, 'chLs', "1", "anna smith", "");
	// The apostrophe and the space of the channel URL are expected as hyphens, and its slashes as
	// an escaped \/ that travels as %5C%2F.
	get_streaming_server_by_login(settings, observer, own, "http://x.test/my channel's", "anna", "pa55w0rd");
	broadcaster_get_server(settings, observer, 'getS', "my brand's", "chan-1", "S3ss10nS3cr3t");
	broadcaster_refresh_session(settings, observer, 'rfrS', "1", "S3ss10nS3cr3t");
	broadcaster_logout(settings, observer, 'lgoS', "1", "S3ss10nS3cr3t");
	// This call keeps the space of the brand, sent as %20, while the server call above turns "my
	// brand's" into my-brand-s. The two must not be made alike without changing what the service
	// receives.
	broadcaster_get_sharing_capabilities(settings, observer, own, "my brand", "chan-1", "S3ss10nS3cr3t");
	// The quote inside the second name has to survive both the JSON escaping and the
	// percent-encoding. The call after it passes a null list with a count of 0, which must still
	// send an empty array.
	const char* const networks[] = {"twitter", "face\"book"};
	broadcaster_set_tagline(settings, observer, own, "1", "chan-1", "S3ss10nS3cr3t", "say \"hi\"", networks, 2);
	broadcaster_set_tagline(settings, observer, own, "1", "chan-1", "S3ss10nS3cr3t", "", nullptr, 0);
	// Eight calls were made above, and the replies come in on their own time. Reading the requests
	// before all eight are answered could miss one.
	ASSERT_TRUE(catcher.WaitFor(8));

	const std::string kSHA1Empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
	// The helper is held against a literal digest first, because the password digest expected
	// further down is computed with it.
	EXPECT_EQ(sha1sum(""), kSHA1Empty);
	const struct {
		const char* carried;  // what the fake decoded
		const char* raw;      // a piece of the raw path
	} kCases[] = {
		{"Broadcaster.getChannelsByLogin brandId=\"1\" userName=\"anna smith\" sha1Password=\"", "anna%20smith"},
		{"Glimova.getStreamingServerByLogin channelUrl=\"http://x.test/my-channel-s\" userName=\"anna\"",
			"%5C%2Fx.test"},
		{"Broadcaster.getServer brandId=\"my-brand-s\" channelCode=\"chan-1\" sessionId=\"S3ss10nS3cr3t\"",
			"/json.php/Broadcaster.getServer/%7B%22brandId"},
		{"Broadcaster.refreshSession brandId=\"1\" sessionId=\"S3ss10nS3cr3t\"", "%7D"},
		{"Broadcaster.logout brandId=\"1\" sessionId=\"S3ss10nS3cr3t\"", "%7D"},
		{"Broadcaster.getSharingCapabilities brandId=\"my brand\" channelCode=\"chan-1\"", "my%20brand"},
		{"Broadcaster.setTagline brandId=\"1\" channelCode=\"chan-1\" sessionId=\"S3ss10nS3cr3t\" "
		 "tagline=\"say \\\"hi\\\"\" additionalNetworks=[\"twitter\", \"face\\\"book\"]",
			"say%20%5C%22hi%5C%22"},
		{"Broadcaster.setTagline brandId=\"1\" channelCode=\"chan-1\" sessionId=\"S3ss10nS3cr3t\" "
		 "tagline=\"\" additionalNetworks=[]",
			"%5B%5D%20%7D"},
	};
	// Each case is checked twice: the decoded members find the line, and a piece of the raw path
	// shows how it was escaped on the way. For example say "hi" decodes to itself but travels as
	// say%20%5C%22hi%5C%22. A request that never arrived leaves an empty line and fails here.
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.carried);
		std::string line = request_of(fake, c.carried);
		EXPECT_NE(line.find(c.raw), std::string::npos) << line;
	}
	EXPECT_NE(request_of(fake, "Broadcaster.getChannelsByLogin").find("sha1Password=\"" + kSHA1Empty + "\""),
		std::string::npos);
	// The match runs from the member's name to its closing quote, so the digest must be the whole
	// value and the password itself is not sent in its place.
	EXPECT_NE(request_of(fake, "Glimova.getStreamingServerByLogin").find(
				  "sha1Password=\"" + sha1sum("pa55w0rd") + "\""),
		std::string::npos);
	// The start of the tagline picks the first of the two setTagline requests. %5D%20%7D is "] }",
	// the end of a filled array followed by the end of the object.
	EXPECT_NE(request_of(fake, "Broadcaster.setTagline brandId=\"1\" channelCode=\"chan-1\" sessionId=\"S3ss10nS3cr3t\" "
								"tagline=\"say").find("%5D%20%7D"),
		std::string::npos);

	// Each reply comes back under its tag, or in the caller's own record.
	std::vector<uint32_t> tags;
	// Replies may arrive in another order than the calls, so nothing here ties an index to a call.
	// The tags are collected and compared as a sorted list, with 'ownR' expected four times for
	// the four calls given the record.
	for (size_t i = 0; i < 8; i++) {
		zRecord reply = catcher.Reply(i);
		tags.push_back(reply.AsUInt32(kVarWhat, 0));
		if (tags.back() == 'ownR') {
			EXPECT_STREQ(reply.AsCString("panel", ""), "status");
		}
		// Ends the test when a reply has no child, since the next line reads through the pointer.
		ASSERT_NE(reply.Child(0), nullptr);
		EXPECT_NE(reply.Child(0)->AsCString("response", nullptr), nullptr);
	}
	std::sort(tags.begin(), tags.end());
	std::vector<uint32_t> expected = {'chLs', 'getS', 'lgoS', 'ownR', 'ownR', 'ownR', 'ownR', 'rfrS'};
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(tags, expected);

	// No password, digest or session id reached the trace log.
	zTrace::Default()->TraceNote("the calls are done\n");
	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	std::string text(reinterpret_cast<const char*>(log.Data()), log.Length());
	// The note written just before must be found first; otherwise an empty or wrong log would pass
	// the search for secrets below.
	EXPECT_NE(text.find("the calls are done"), std::string::npos);
	for (const std::string& secret :
		{std::string("pa55w0rd"), sha1sum("pa55w0rd"), kSHA1Empty, std::string("S3ss10nS3cr3t")})
		EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// Builds a message as the catcher would hand it over: the tag outside, the response text or error
// in a child. Without a reply there is no child at all, which differs from a child holding neither
// field; both are cases below.
zRecord message_with(const char* response, int32_t error, bool hasReply = true)
{
	zRecord message;
	message.Set4CCCC(kVarWhat, 'chLs');
	if (hasReply) {
		auto* reply = new zRecord();
		if (response != nullptr)
			reply->SetCString("response", response);
		if (error != 0)
			reply->SetInt32("error", error);
		message.AddChild(reply);
	}
	return message;
}

// One reply and the alert expected from it. A null response or an error of 0 leaves that field out
// of the reply.
struct ReplyCase {
	const char* name;
	const char* response;
	int32_t error;
	bool hasReply;
	bool success;
	const char* title;
	const char* message;
};

TEST(qoServiceAccount, ChecksRepliesIntoAlerts)
{
	const char* kNoConnection = "Cannot connect to glimova servers";
	const char* kLater = "Please try again later.";
	const std::string tooDeep = "{\"a\":" + std::string(70, '[') + "<html>";
	const std::string longToken = "{\"success\":false,\"error\":{\"code\":\"" + std::string(256, 'x') + "\"}}";
	// A page of a megabyte, and one of two-byte characters whose 200th
	// byte starts a character.
	const std::string bigPage = "<html>" + std::string(1 << 20, 'x');
	// The cut keeps 200 bytes: 6 of "<html>" and 194 of the filler, then the ellipsis.
	const std::string bigPageShown = "<html>" + std::string(194, 'x') + "\u2026";
	std::string accented = "<";
	for (int i = 0; i < 150; i++)
		accented += "\u00e9";
	// The "<" is 1 byte and each accented letter 2, so 99 letters end at byte 199. Keeping 200
	// would leave half a letter, hence one byte less than in the plain case.
	const std::string accentedShown = accented.substr(0, 199) + "\u2026";
	const std::string longMessage = "{\"error\":{\"code\":\"E_BUSY\",\"message\":\"" + std::string(250, 'm')
		+ "\"},\"success\":false}";
	// The 200 bytes count from the service's message, after the two line breaks, and the ellipsis
	// replaces the rest, the bracketed code included.
	const std::string longMessageShown = "\n\n" + std::string(200, 'm') + "\u2026";
	// HTTP failures show their distance below -29000: -29404 gives #404 and -29999 gives #999. An
	// error with no text of its own, such as -21302, is shown as its number. Success expects both
	// alert texts empty.
	const ReplyCase kCases[] = {
		{"success", "{\"success\":true}", 0, true, true, "", ""},
		{"success 1", "{\"success\":\"1\"}", 0, true, true, "", ""},
		{"no reply", nullptr, 0, false, false, kNoConnection, kLater},
		{"empty reply", nullptr, 0, true, false, kNoConnection, kLater},
		{"failure without child", "{\"success\":false}", 0, true, false, kNoConnection, kLater},
		{"authentication", "{\"error\":{\"code\":\"E_AUTHENTICATION_FAILED\",\"message\":\"Wrong\"},\"success\":false}",
			0, true, false, "Failed to authenticate with glimova", "\n\nWrong [E_AUTHENTICATION_FAILED]"},
		{"other error", "{\"error\":{\"code\":\"E_BUSY\"},\"success\":false}", 0, true, false,
			"Request to glimova servers failed", "\n\n [E_BUSY]"},
		{"raw html", "<html>down</html>", 0, true, false, "Cannot parse response from glimova servers",
			"<html>down</html>"},
		{"too deep, not shown", tooDeep.c_str(), 0, true, false, "Cannot parse response from glimova servers",
			"The reply is larger or deeper than the application reads (-21332)."},
		{"a token too long, not shown", longToken.c_str(), 0, true, false,
			"Cannot parse response from glimova servers",
			"The reply is larger or deeper than the application reads (-21331)."},
		{"a big page, cut", bigPage.c_str(), 0, true, false, "Cannot parse response from glimova servers",
			bigPageShown.c_str()},
		{"cut before a character", accented.c_str(), 0, true, false, "Cannot parse response from glimova servers",
			accentedShown.c_str()},
		{"a long message, cut", longMessage.c_str(), 0, true, false, "Request to glimova servers failed",
			longMessageShown.c_str()},
		{"404", nullptr, -29404, true, false, kNoConnection, "HTTP Error #404"},
		{"status 1000 up", nullptr, -29999, true, false, kNoConnection, "HTTP Error #999"},
		{"bad url", nullptr, zerr_http_bad_url, true, false, kNoConnection,
			"A DNS failure occurred.  Check your network connection."},
		{"refused", nullptr, -21, true, false, kNoConnection, "Connection Refused"},
		{"connect failed", nullptr, -20, true, false, kNoConnection, "Unable to connect to host"},
		{"host not found", nullptr, -19, true, false, kNoConnection, "Host lookup failed"},
		{"time-out", nullptr, -14, true, false, kNoConnection, "Connection Timeout"},
		{"other", nullptr, -21302, true, false, kNoConnection, "Internal error message: -21302"},
	};
	for (const ReplyCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord out;
		qoServiceAlert alert;
		EXPECT_EQ(check_service_reply(message_with(c.response, c.error, c.hasReply), out, alert), c.success);
		EXPECT_STREQ(alert.title.String(), c.title);
		EXPECT_STREQ(alert.message.String(), c.message);
	}
}

TEST(qoServiceAccount, LoginReplyAndChannels)
{
	qoServiceAccount account;
	EXPECT_STREQ(account.GetBrandID(), "1");
	EXPECT_FALSE(account.IsLoggedIn());
	EXPECT_FALSE(account.HasChannel());

	zRecord one;
	ASSERT_TRUE(json_parse(one, "{\"success\":true,\"sessionId\":\"S1\",\"channels\":[{\"channelCode\":\"a\","
								"\"title\":\"A\",\"popups\":{\"chat\":\"c\",\"socialstream\":\"s\"}}]}"));
	// A reply with a single channel selects that channel, so its code, title and popup addresses
	// can be read at once.
	account.SetLoginReply(one);
	EXPECT_TRUE(account.IsLoggedIn());
	EXPECT_STREQ(account.GetSessionID(), "S1");
	EXPECT_STREQ(account.GetChannelCode(), "a");
	EXPECT_STREQ(account.GetChannelTitle(), "A");
	EXPECT_STREQ(account.GetChatPopupURL(), "c");
	EXPECT_STREQ(account.GetSocialStreamPopupURL(), "s");

	zRecord two;
	ASSERT_TRUE(json_parse(two, "{\"success\":true,\"sessionId\":\"S2\",\"channels\":[{\"channelCode\":\"b\"},"
								"{\"channelCode\":\"\"}]}"));
	// With two channels the account does not choose. The old code "a" stays although the new list
	// lacks it, so a code alone does not mean there is a channel.
	account.SetLoginReply(two);
	EXPECT_STREQ(account.GetChannelCode(), "a");  // left alone
	EXPECT_FALSE(account.HasChannel());           // a is gone
	ASSERT_NE(account.GetChannels(), nullptr);
	EXPECT_EQ(account.GetChannels()->ChildCount(), 2);
	account.SetChannelCode("");
	EXPECT_FALSE(account.HasChannel());  // not even the channel with an empty code
	account.SetChannelCode("b");
	EXPECT_TRUE(account.HasChannel());
	// Channel b came without popups, which reads as null rather than as an empty text.
	EXPECT_EQ(account.GetChatPopupURL(), nullptr);

	zRecord capabilities;
	ASSERT_TRUE(json_parse(capabilities, "{\"sharingCapabilities\":{\"statusUpdate\":{\"twitter\":{\"enabled\":"
										 "\"yes\",\"activationUrl\":\"u%s\"},\"aim\":{\"enabled\":\"0\"}}}}"));
	// The setter takes the sharingCapabilities object itself, the first child of the parsed reply,
	// not the record around it.
	account.SetSharingCapabilities(*capabilities.Child(0));
	account.SetSharingCapabilities(*capabilities.Child(0));  // replaces, never doubles
	EXPECT_TRUE(account.IsNetworkEnabled("twitter"));
	EXPECT_FALSE(account.IsNetworkEnabled("aim"));
	// A network the reply did not name counts as disabled, just like one whose flag is "0".
	EXPECT_FALSE(account.IsNetworkEnabled("myspace"));
	EXPECT_STREQ(account.GetNetworkActivationURL("twitter"), "u%s");
	EXPECT_EQ(account.GetNetworkActivationURL("facebook"), nullptr);
}

// A login through the fake, as the login dialog makes it.
TEST(qoServiceAccount, LogsInAgainstTheFake)
{
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	qoReplyCatcher catcher;
	for (const char* behaviour : {"", "twochannels", "autherror"}) {
		SCOPED_TRACE(behaviour);
		fake.Script("Broadcaster.getChannelsByLogin", behaviour);
		// Replies pile up over the rounds, so the count before the call is the index of the reply
		// to come: the second round starts at 1, waits for 2 and reads Reply(1).
		size_t before = catcher.Count();
		broadcaster_get_channels_by_login(fake.Settings(), catcher.ObserverID(), 'chLs', "1", "anna", "pw");
		ASSERT_TRUE(catcher.WaitFor(before + 1));
		zRecord out;
		qoServiceAlert alert;
		qoServiceAccount account;
		// A code set beforehand shows whether the login replaced it. It gives way to chan-1 in the
		// first round, stays with two channels to choose from, and stays on the failed login,
		// whose reply is not given to the account.
		account.SetChannelCode("old");
		bool success = check_service_reply(catcher.Reply(before), out, alert);
		EXPECT_EQ(success, std::string(behaviour) != "autherror");
		if (success)
			account.SetLoginReply(out);
		EXPECT_EQ(account.IsLoggedIn(), success);
		EXPECT_STREQ(account.GetChannelCode(), std::string(behaviour).empty() ? "chan-1" : "old");
	}
}

}  // namespace
