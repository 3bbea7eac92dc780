/*
 * Runs the login dialog, against a fake service where a test needs one, and checks what it sends,
 * what it puts into the account and what it posts to its owner. Open hands the dialog its
 * settings, account and service, so StartFake has to be called before it. Posts to the owner
 * gather in fOwner and are read by index, which makes their order matter: changed settings come
 * first, and the result follows when the window closes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ePhoenix.h"
#include "qoLoginDialogGlass.h"
#include "qoServiceAccount.h"
#include "qoServiceFake.h"
#include "qoServiceGlassKit.h"
#include "zBuffer.h"
#include "zQuonStrings.h"
#include "zTrace.h"

namespace {

// Handed to the dialog and found again as the kVarWhat of the settings it posts, which tells them
// from the result, marked 'DlgW'.
constexpr uint32_t kSettingsCode = 'logI';

qoServiceSettings closed_port()
{
	qoServiceSettings settings;
	settings.gatewayURL = "https://127.0.0.1:9";
	return settings;
}

// The name is set even when remember is false, so that a test can show the dialog leaves it out
// then.
zRecord login_settings(bool remember, const char* name)
{
	zRecord settings;
	settings.SetBool("rememberMe", remember);
	settings.SetCString("userName", name);
	return settings;
}

// The login dialog over the fake service, its owner a catcher of what
// the dialog posts.
class qoLoginDialogTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		qoServiceRecordingDialog::gAsked.clear();
		qoFocusField::gFocused.clear();
		eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
			return new qoServiceRecordingDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
		});
		qoRegisterFakeKinds(fPhoenix);
	}
	void TearDown() override
	{
		// The window goes first, because its dialog was handed the account.
		fWindow.reset();
		fAccount->Release();
	}

	// The fake service, for the tests that reach it; the others' calls
	// would go to a closed port of the loopback.
	void StartFake()
	{
		fFake = std::make_unique<qoServiceFake>();
		ASSERT_TRUE(fFake->IsRunning());
		fService = fFake->Settings();
	}
	void Open(const zRecord& settings)
	{
		fWindow = std::make_unique<qoGlassWindow>(fPurse, fPhoenix, "glimova_login_dialog_gui");
		fWindow->Embed(
			new qoLoginDialogGlass(fPurse, fOwner.ObserverID(), fAccount, kSettingsCode, settings, fService));
	}
	// The window closes as the window manager closes it; the owner gets
	// the result.
	zRecord CloseForResult(size_t postedBefore)
	{
		// postedBefore is the number of posts already made, and so also the index of the result:
		// after one settings post, this waits for two and takes Reply(1).
		fWindow.reset();
		EXPECT_TRUE(fOwner.WaitFor(postedBefore + 1));
		return fOwner.Reply(postedBefore);
	}
	std::string LoginRequest()
	{
		for (const std::string& line : fFake->Requests())
			if (line.find("Broadcaster.getChannelsByLogin") != std::string::npos)
				return line;
		return "";
	}

	std::vector<std::string> fLog;
	eFakePlatformHooks fHooks{fLog};
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoServiceTexts fTexts;
	std::unique_ptr<qoServiceFake> fFake;
	qoServiceSettings fService = closed_port();
	qoReplyCatcher fOwner;
	qoServiceAccount* fAccount = new qoServiceAccount;
	std::unique_ptr<qoGlassWindow> fWindow;
};

}  // namespace

TEST_F(qoLoginDialogTest, RememberedUserFillsTheNameAndFocusesThePassword)
{
	const struct {
		bool remember;
		const char* shown;
		const char* focused;
	} kCases[] = {
		{true, "anna smith", "auth_pwd"},
		{false, "", "auth_user"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.focused);
		Open(login_settings(c.remember, "anna smith"));
		EXPECT_EQ(fWindow->Text("auth_user"), c.shown);
		EXPECT_EQ(fWindow->Value("glimova_remember_me"), c.remember);
		EXPECT_EQ(qoFocusField::gFocused, c.focused);
		fWindow.reset();
	}
}

// Each way of logging in, against each kind of reply: a good one goes
// into the account and closes the dialog, a bad one leaves the account
// as it was and shows why.
TEST_F(qoLoginDialogTest, LoginReplyFillsTheAccountOrExplains)
{
	// The reply scripted with "" moves the account from "chan-7" to "chan-1", while "twochannels"
	// logs in and leaves "chan-7". The last two cases end in an alert, with the account not logged
	// in.
	const struct {
		const char* command;
		const char* behaviour;
		const char* channel;  // the account's code after the reply; it was "chan-7"
		bool loggedIn;
		const char* alertTitle;  // "" when the dialog closes
		const char* alertMessage;
	} kCases[] = {
		{"cmd_return_key", "", "chan-1", true, "", ""},
		{"cmd_glimova_login", "twochannels", "chan-7", true, "", ""},
		{"cmd_enter_key", "success1", "chan-7", false, "Cannot login to glimova.",
			"Please verify your username and password and try again."},
		{"cmd_return_key", "autherror", "chan-7", false, "Failed to authenticate with glimova",
			"\n\nWrong user name or password [E_AUTHENTICATION_FAILED]"},
	};
	StartFake();
	for (const auto& c : kCases) {
		SCOPED_TRACE(std::string(c.command) + " " + c.behaviour);
		fFake->Script("Broadcaster.getChannelsByLogin", c.behaviour);
		qoServiceRecordingDialog::gAsked.clear();
		// Each case gets a fresh account, so that a login made in one does not carry over. The
		// window that used the old account was closed at the end of the previous case.
		fAccount->Release();
		fAccount = new qoServiceAccount;
		fAccount->SetChannelCode("chan-7");
		Open(login_settings(false, ""));
		fWindow->Type("auth_user", "anna smith");
		fWindow->Type("auth_pwd", "pa55w0rd");
		fWindow->Command(c.command);
		// The reply comes in while the window is pumped. Either ending stops the wait, so a
		// refused login does not have to run into the time limit.
		ASSERT_TRUE(fWindow->PumpUntil([&] { return fWindow->CloseAsked() || !qoServiceRecordingDialog::gAsked.empty(); }));

		zString digest;
		EXPECT_NE(LoginRequest().find("userName=\"anna smith\" sha1Password=\"" +
					  std::string(sha1_hex_lower(digest, "pa55w0rd")) + "\""),
			std::string::npos)
			<< LoginRequest();
		EXPECT_EQ(fAccount->IsLoggedIn(), c.loggedIn);
		EXPECT_STREQ(fAccount->GetChannelCode(), c.channel);
		// The typed name is in the account after a refused login too, so a name there does not
		// mean that the login worked.
		EXPECT_STREQ(fAccount->GetUserName(), "anna smith");
		EXPECT_EQ(fWindow->CloseAsked(), c.alertTitle[0] == '\0');
		if (c.alertTitle[0] != '\0') {
			ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
			EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message, c.alertTitle);
			EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.secondMessage, c.alertMessage);
			EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.buttons[0], "OK");
		} else {
			EXPECT_TRUE(qoServiceRecordingDialog::gAsked.empty());
		}
		fWindow.reset();
		fFake->Script("Broadcaster.getChannelsByLogin", "");
	}

	// Nothing of the login reached the trace log.
	zTrace::Default()->TraceNote("the logins are done\n");
	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	const std::string text(reinterpret_cast<const char*>(log.Data()), log.Length());
	// The marker shows that the log was really read; without it an empty log would pass the search
	// below.
	EXPECT_NE(text.find("the logins are done"), std::string::npos);
	zString digest;
	for (const std::string& secret : {std::string("pa55w0rd"), std::string(sha1_hex_lower(digest, "pa55w0rd")),
			 std::string("S3ss10nS3cr3t")})
		EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(qoLoginDialogTest, LoginLaterPostsChangedSettingsAndTheResultHoldsNoPassword)
{
	// Started so that Requests() can show at the end that nothing was sent.
	StartFake();
	Open(login_settings(true, "anna smith"));
	fWindow->Type("auth_pwd", "pa55w0rd");
	fWindow->Click("glimova_remember_me", false);
	fWindow->Command("cmd_glimova_login_later");
	EXPECT_TRUE(fWindow->CloseAsked());
	ASSERT_TRUE(fOwner.WaitFor(1));
	const zRecord settings = fOwner.Reply(0);
	EXPECT_EQ(settings.AsUInt32(kVarWhat, 0), kSettingsCode);
	EXPECT_FALSE(settings.AsBool("rememberMe", true));
	// Unticking the box empties the name in the settings, while the result below still carries the
	// name in the field.
	EXPECT_STREQ(settings.AsCString("userName", "<none>"), "");

	const zRecord result = CloseForResult(1);
	EXPECT_EQ(result.AsUInt32(kVarWhat, 0), uint32_t('DlgW'));
	EXPECT_STREQ(result.AsCString("username", "<none>"), "anna smith");
	EXPECT_TRUE(result.AsBool("later", false)) << "the login put off is not told";
	EXPECT_FALSE(result.ExistsName("password"));
	for (int32_t i = 0; i < result.ChildCount(); i++)
		ADD_FAILURE() << "the result has a child";
	EXPECT_TRUE(fFake->Requests().empty()) << "login later sends nothing";
}

TEST_F(qoLoginDialogTest, UnchangedSettingsAreNotPostedAndCancelGivesNoName)
{
	Open(login_settings(true, "anna smith"));
	fWindow->Command("cmd_glimova_login_later");
	EXPECT_TRUE(fWindow->CloseAsked());
	// The result is read at index 0, so a settings post made before it would turn up here in its
	// place.
	const zRecord later = CloseForResult(0);
	EXPECT_EQ(later.AsUInt32(kVarWhat, 0), uint32_t('DlgW')) << "the result is the only post";
	EXPECT_STREQ(later.AsCString("username", "<none>"), "anna smith");

	Open(login_settings(false, ""));
	fWindow->Type("auth_user", "anna");
	fWindow->Command("cmd_cancel");
	EXPECT_TRUE(fWindow->CloseAsked());
	// fOwner still holds the first dialog's result, hence the 1.
	const zRecord cancelled = CloseForResult(1);
	EXPECT_EQ(cancelled.AsUInt32(kVarWhat, 0), uint32_t('DlgW'));
	EXPECT_FALSE(cancelled.ExistsName("username"));
	EXPECT_FALSE(cancelled.ExistsName("later")) << "a cancel is no login put off";
}

TEST_F(qoLoginDialogTest, SignUpAndForgotPasswordOpenTheServicePages)
{
	qoOpenRecorder opener;
	Open(login_settings(false, ""));
	fWindow->Command("cmd_glimova_login_signup");
	fWindow->Command("cmd_glimova_forgot_password");
	fWindow->Command("cmd_glimova_toggle_remember_me");
	EXPECT_TRUE(fWindow->Value("glimova_remember_me"));
	const std::string site = fService.webURL.String();
	// The expected list is in alphabetical order, not in the order of the commands, which ask for
	// the sign-up page first.
	EXPECT_EQ(opener.Opened(2), qoStrings({site + "/forgot-password", site + "/login-signup"}));
	EXPECT_FALSE(fWindow->CloseAsked());
}
