// The output window's RTMP address requests against the fake of the
// streaming service and the outside site, over https with the test's own
// certificate authority.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cTestSupport.h"
#include "qoOutputWindowTest.h"
#include "qoServiceFake.h"
#include "zBuffer.h"
#include "zTrace.h"

namespace {

// The blank and the ampersand are there to show encoding: in a URL query they must become %20 and
// %26, as the stream key test expects.
constexpr const char* kPassword = "pa55 w0rd&x";
constexpr const char* kKey = "live_0123456789abcdef";

// A loopback port that is bound but never listens: connects are refused.
class ClosedPort {
public:
	// Leaves sin_port at zero so that the system picks a free port, then reads the number back
	// with getsockname. If either call fails, fPort stays 0.
	ClosedPort()
	{
		fSocket = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof address;
		if (bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
			&& getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
			fPort = ntohs(address.sin_port);
	}
	// The socket stays open as long as the object lives, so the port remains taken and no other
	// program can start listening on it during a test.
	~ClosedPort() { close(fSocket); }
	std::string URL() const { return "https://127.0.0.1:" + std::to_string(fPort); }

	int fSocket = -1;
	int fPort = 0;
};

class qoOutputWindowWebTest : public qoOutputWindowTest {
protected:
	// The base set-up comes first, then the fake, whose settings and URL can be read only once it
	// runs. Both the service and the stream key site point at the same fake, so Requests() sees
	// the calls of either.
	void SetUp() override
	{
		qoOutputWindowTest::SetUp();
		fFake = std::make_unique<qoServiceFake>();
		ASSERT_TRUE(fFake->IsRunning());
		fSettings.service = fFake->Settings();
		fSettings.streamKeyURL = fFake->URL().c_str();
		fSettings.ingestHost = "127.0.0.1";
	}

	// A window on one RTMP output of the operator's channel.
	void OpenOnChannel(const char* channel)
	{
		// The old address and location are markers: a test knows that a reply has arrived when
		// URL() no longer gives "old.example", and that a failure kept the output when it still
		// does. The document gets the output before the window opens on it.
		zRecord outputs;
		auto* output = new zRecord;
		moOutputAccessor(*output).SetOutputType(kMoOutputNetworkStream);
		moOutputAccessor(*output).SetURL("old.example");
		moOutputAccessor(*output).SetLocationOnServer("old-location");
		moOutputAccessor(*output).SetUsername("operator");
		moOutputAccessor(*output).SetPresetName("kite one");
		output->SetCString("glimova_channel", channel);
		outputs.AddChild(output);
		Document()->SetAdvancedOutput(outputs);
		Open(qoActions::kJobBroadcast, false);
	}
	const zRecord& Output() { return *fGlass->Outputs().Child(0); }
	std::string URL() { return moOutputAccessor(Output()).URL(); }
	// Asks through the password request, as the operator does.
	void Ask(const char* command, uint32_t question, const char* password)
	{
		// The command only poses the password question, and Answer then starts the request. The
		// list is emptied before the command so that the question is its single entry, and again
		// before the answer, so that whatever WaitForAlert finds was caused by the answer. A
		// failed ASSERT here leaves only this helper, and the calling test runs on.
		qoRecordingDialog::gAsked.clear();
		ASSERT_TRUE(fGlass->HandleCommand(command));
		ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
		EXPECT_EQ(qoRecordingDialog::gAsked[0].which, question);
		EXPECT_TRUE(qoRecordingDialog::gAsked[0].password);
		EXPECT_STREQ(qoRecordingDialog::gAsked[0].buttons[1].String(), "dialog_cancel");
		qoRecordingDialog::gAsked.clear();
		Answer(question, eDialogOptions::kButtonFirst, password);
	}
	// The alert that came once the reply arrived.
	bool WaitForAlert() { return PumpUntil([] { return !qoRecordingDialog::gAsked.empty(); }); }

	std::unique_ptr<qoServiceFake> fFake;
};

}  // namespace

TEST_F(qoOutputWindowWebTest, ServiceAddressGoesIntoTheOutput)
{
	struct Case {
		const char* behaviour;
		const char* location;
	};
	// A token loses a trailing "offair", but only when something is left in front of it: "xoffair"
	// gives "x", while "offair" alone stays whole. With nothing scripted the fake hands out
	// "chan1token".
	const Case cases[] = {
		{"", "chan1token"},
		{"token=k3yT0kenoffair", "k3yT0ken"},
		{"token=xoffair", "x"},
		{"token=offair", "offair"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.behaviour);
		fFake->Script("Glimova.getStreamingServerByLogin", c.behaviour);
		OpenOnChannel("chan-1");
		Ask("cmd_glimova_fetch_configuration", qoOutputWindowGlass::kAskServicePassword, kPassword);
		// Checked before any pumping: the reply can't have been handled yet, so the page must show
		// its waiting text. PumpUntil below then lets the reply in.
		EXPECT_EQ(Title("flash_rtmp_address"), "flash_generating_rtmp");
		ASSERT_TRUE(PumpUntil([&] { return URL() != "old.example"; }));
		EXPECT_EQ(URL(), "rtmp://127.0.0.1/live");
		EXPECT_STREQ(moOutputAccessor(Output()).LocationOnServer(), c.location);
		// The result is stored twice, as the output's current address and under the service's own
		// keys. The stream key request does the same under other keys.
		EXPECT_STREQ(Output().AsCString("glimova_url", ""), "rtmp://127.0.0.1/live");
		EXPECT_STREQ(Output().AsCString("glimova_location", ""), c.location);
		EXPECT_TRUE(qoRecordingDialog::gAsked.empty());
		// The page shows the output again.
		EXPECT_EQ(Title("flash_rtmp_address"), "rtmp://127.0.0.1/live");
		EXPECT_EQ(Field("dest_url"), "rtmp://127.0.0.1/live");
		Close();
	}
}

TEST_F(qoOutputWindowWebTest, FailedServiceRequestsShowTheirTextsAndKeepTheOutput)
{
	ClosedPort closed;
	struct Case {
		const char* what;
		const char* behaviour;
		bool closedPort;
		const char* title;
	};
	// A null title means that the text comes from the connection and isn't fixed here, so the test
	// asks only that it isn't empty.
	const Case cases[] = {
		{"an error reply", "autherror", false, "Failed to authenticate with glimova"},
		{"a server failure", "500", false, nullptr},
		{"nobody listens", "", true, nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fFake->Script("Glimova.getStreamingServerByLogin", c.behaviour);
		// Set anew for each case and before the window opens, since the address of the closed port
		// would otherwise carry over into a later case.
		fSettings.service.gatewayURL = c.closedPort ? closed.URL().c_str() : fFake->URL().c_str();
		OpenOnChannel("chan-1");
		Ask("cmd_glimova_fetch_configuration", qoOutputWindowGlass::kAskServicePassword, kPassword);
		ASSERT_TRUE(WaitForAlert());
		const eDialogOptions& shown = qoRecordingDialog::gAsked[0];
		EXPECT_EQ(shown.which, qoOutputWindowGlass::kAskWebError);
		if (c.title != nullptr) {
			EXPECT_STREQ(shown.message.String(), c.title);
		}
		EXPECT_STRNE(shown.message.String(), "");
		EXPECT_EQ(URL(), "old.example");
		// The title has gone from the waiting text back to the old address, so a failure must
		// refresh the page as well as leave the output alone.
		EXPECT_EQ(Title("flash_rtmp_address"), "old.example");
		Close();
	}
}

TEST_F(qoOutputWindowWebTest, MissingChannelUserOrPasswordAsksForThemAndSendsNothing)
{
	struct Case {
		const char* channel;
		const char* command;
		uint32_t question;
		const char* password;
	};
	// Each case lacks one thing: the first the channel, the other two the password.
	const Case cases[] = {
		{"", "cmd_glimova_fetch_configuration", qoOutputWindowGlass::kAskServicePassword, kPassword},
		{"chan-1", "cmd_glimova_fetch_configuration", qoOutputWindowGlass::kAskServicePassword, ""},
		{"chan-1", "cmd_justin_tv_fetch_configuration", qoOutputWindowGlass::kAskSitePassword, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command + std::string(" ") + c.channel);
		OpenOnChannel(c.channel);
		Ask(c.command, c.question, c.password);
		// No pumping is needed here, because the refusal comes straight from the answer and not
		// from a reply.
		ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
		EXPECT_EQ(qoRecordingDialog::gAsked[0].which, qoOutputWindowGlass::kAskIncomplete);
		EXPECT_STREQ(qoRecordingDialog::gAsked[0].message.String(), "flash_invalid_chan_user_pwd");
		Close();
	}
	// Checked once after the loop: the fake has run since SetUp, so a request sent by any of the
	// cases would show here.
	EXPECT_TRUE(fFake->Requests().empty());
}

TEST_F(qoOutputWindowWebTest, StreamKeyGoesIntoTheOutput)
{
	// The empty channel is deliberate: this request needs only user name and password, whereas the
	// service's request refuses to start without a channel.
	OpenOnChannel("");
	Ask("cmd_justin_tv_fetch_configuration", qoOutputWindowGlass::kAskSitePassword, kPassword);
	EXPECT_EQ(Title("flash_rtmp_address"), "flash_generating_rtmp");
	ASSERT_TRUE(PumpUntil([&] { return URL() != "old.example"; }));
	EXPECT_EQ(URL(), "rtmp://127.0.0.1:1935/app");
	EXPECT_STREQ(moOutputAccessor(Output()).LocationOnServer(), kKey);
	EXPECT_STREQ(Output().AsCString("justin_tv_url", ""), "rtmp://127.0.0.1:1935/app");
	EXPECT_STREQ(Output().AsCString("justin_tv_location", ""), kKey);
	// The site's query, with both values encoded.
	const auto requests = fFake->Requests();
	ASSERT_EQ(requests.size(), 1u);
	// The request line is compared up to its first tab. An ampersand sent as it is would end the
	// password at "pa55 w0rd" and begin another parameter.
	EXPECT_EQ(requests[0].substr(0, requests[0].find('\t')), "/live/stream_key?login=operator&password=pa55%20w0rd%26x");
}

TEST_F(qoOutputWindowWebTest, FailedStreamKeyRequestsSayWhatFailed)
{
	ClosedPort closed;
	struct Case {
		const char* what;
		const char* behaviour;
		// Owns its text, because closed.URL() returns a temporary that would be gone before the
		// loop reads it.
		std::string site;
		const char* title;  // null: the connection's texts
	};
	const Case cases[] = {
		{"an empty key", "empty", fFake->URL(), "flash_justin_tv_auth_error"},
		{"a server failure", "404", fFake->URL(), nullptr},
		{"nobody listens", "", closed.URL(), nullptr},
		{"a plain http site", "", "http://127.0.0.1:" + std::to_string(closed.fPort), "flash_cannot_connect"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fFake->Script("streamkey", c.behaviour);
		fSettings.streamKeyURL = c.site.c_str();
		OpenOnChannel("");
		Ask("cmd_justin_tv_fetch_configuration", qoOutputWindowGlass::kAskSitePassword, kPassword);
		ASSERT_TRUE(WaitForAlert());
		const eDialogOptions& shown = qoRecordingDialog::gAsked[0];
		EXPECT_EQ(shown.which, qoOutputWindowGlass::kAskWebError);
		// Without a fixed title the test still rules out the login error text, so that a missing
		// page or a refused connection isn't blamed on the password.
		if (c.title != nullptr)
			EXPECT_STREQ(shown.message.String(), c.title);
		else
			EXPECT_STRNE(shown.message.String(), "flash_justin_tv_auth_error");
		EXPECT_EQ(URL(), "old.example");
		EXPECT_STREQ(moOutputAccessor(Output()).LocationOnServer(), "old-location");
		Close();
	}
}

// After both requests the trace log holds neither password, nor the
// service password's digest, nor the key or token handed out.
TEST_F(qoOutputWindowWebTest, TraceLogHoldsNoSecret)
{
	OpenOnChannel("chan-1");
	Ask("cmd_glimova_fetch_configuration", qoOutputWindowGlass::kAskServicePassword, kPassword);
	ASSERT_TRUE(PumpUntil([&] { return URL() != "old.example"; }));
	Ask("cmd_justin_tv_fetch_configuration", qoOutputWindowGlass::kAskSitePassword, kPassword);
	// The second request starts from the address the first one left, so the wait compares with
	// that and not with "old.example".
	ASSERT_TRUE(PumpUntil([&] { return URL() != "rtmp://127.0.0.1/live"; }));
	Close();

	// Finding this note below proves that the log was really read and reaches past both requests.
	// Without it an empty log would pass every search for a secret.
	zTrace::Default()->TraceNote("the requests are done\n");
	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	const std::string text(reinterpret_cast<const char*>(log.Data()), log.Length());
	EXPECT_NE(text.find("the requests are done"), std::string::npos);
	std::string digest;
	// The single quotes keep the shell from acting on the blank and the ampersand, and printf adds
	// no line end, which would change the digest. sha1sum prints 40 hex digits and then a file
	// name, hence the cut to 40 below.
	ASSERT_TRUE(cTestRun(std::string("printf %s '") + kPassword + "' | sha1sum", &digest));
	// The encoded form of the password is searched for too, since a logged request address would
	// hold that and not the plain text.
	for (const std::string& secret : {std::string(kPassword), std::string("pa55%20w0rd"), digest.substr(0, 40),
			 std::string(kKey), std::string("chan1token")})
		EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}
