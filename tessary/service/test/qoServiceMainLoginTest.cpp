/*
 * Checks the main window's account side: the login dialog as it opens and closes, the channel
 * popup, the status line, logout, and the server request behind the broadcast button. Login
 * replies go straight into fAccount and viewer notices straight into the glass, so a fake service
 * is started only where a request must go out, and its settings are put into fService before Open.
 * Dialogs and alerts collect in the static list gAsked, which the fixture empties before each test
 * and loops that read it empty again for each case. Tests that open several windows drop each one
 * with fWindow.reset() before the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eTestFolder.h"
#include "moOutputAccessor.h"
#include "qoLoginDialogGlass.h"
#include "qoServiceMainGlassKit.h"
#include "qoServiceVocabulary.h"
#include "zColor.h"
#include "zTestPaths.h"
#include "zXPath.h"

namespace {

// The window's side of the account, against the fake service where it
// calls it.
class qoServiceMainLoginTest : public qoServiceMainGlassTest {
protected:
	void SetUp() override
	{
		qoServiceMainGlassTest::SetUp();
		qoServiceRecordingDialog::gAsked.clear();
	}
	// Takes the channels as a raw JSON array and builds a successful reply around it, so no dialog
	// and no request is involved. The session id is the one the logout test later looks for in the
	// request.
	void LogInWith(const char* channels)
	{
		zRecord reply;
		ASSERT_TRUE(json_parse(reply,
			(std::string("{\"success\":true,\"sessionId\":\"S3ss10n\",\"channels\":") + channels + "}").c_str()));
		fAccount->SetLoginReply(reply);
	}
	static constexpr const char* kTwoChannels = "[{\"title\":\"One\",\"channelCode\":\"c1\"},"
												"{\"title\":\"Two\",\"channelCode\":\"c2\"}]";
	// The menu the popup last popped up with: titles, or commands.
	static std::vector<std::string> Shown(qoServiceFakePopup* popup, zVarID key)
	{
		// An item without the key gives an empty string and isn't skipped, so titles and commands
		// keep the same positions and can be compared side by side.
		std::vector<std::string> out;
		for (const zRecord* item : popup->fShown.Children())
			out.push_back(item->AsCString(key, ""));
		return out;
	}
	// The last thing asked, which may be a dialog as well as an alert, or null when nothing was
	// asked. The pointer leads into gAsked, so don't keep it across a clear.
	const qoAsked* LastAlert()
	{
		const auto& asked = qoServiceRecordingDialog::gAsked;
		return asked.empty() ? nullptr : &asked.back();
	}
	// Counts the request lines that contain the method's name, adding 1 for each match, so a
	// longer name that contains this one would count too.
	int GatewayCalls(qoServiceFake& fake, const char* method)
	{
		int count = 0;
		for (const std::string& line : fake.Requests())
			count += line.find(method) != std::string::npos;
		return count;
	}
	// The module's viewer notices: the maximum first, then the count now.
	void Viewers(int32_t now, int32_t maximum)
	{
		// The order matters: for a count of 0 and a maximum of 7 the glass hears 7 and then 0,
		// which leaves it a peak of 7 with nobody watching now. The notices bypass the queue, so
		// no pumping is needed.
		for (int32_t viewers : {maximum, now}) {
			zRecord notice;
			notice.SetCString("command", "moduleInfo");
			auto* data = new zRecord;
			data->SetInt32("viewers", viewers);
			notice.AddChild(data);
			fGlass->handle_Default(qoServiceMainGlass::kModuleNotice, &notice, nullptr, nullptr);
		}
	}
	// Answers with an empty record: whether the login succeeded is read from the account, which a
	// test fills beforehand. The id tells the glass what the dialog had been opened for, and
	// Deliver brings the resulting commands to the other glasses.
	void CloseLogin(uint32_t id)
	{
		fGlass->WindowModalCustom_Response(int32_t(id), zRecord());
		Deliver();
	}
};

}  // namespace

TEST_F(qoServiceMainLoginTest, ClosingTheLoginPicksTheSavedChannelElseTheFirst)
{
	struct Case {
		// Null means that nothing was saved, and "gone" is a code that is not among the account's
		// channels. Both fall back to the first channel.
		const char* saved;
		const char* picked;
	} cases[] = {{"c2", "c2"}, {nullptr, "c1"}, {"gone", "c1"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.picked);
		Open();
		if (c.saved != nullptr) {
			qoSettingsStore(Document()).SetString(kServiceSettings, "channelCode", c.saved);
		}
		LogInWith(kTwoChannels);
		CloseLogin('opLg');
		EXPECT_STREQ(fAccount->GetChannelCode(), c.picked);
		EXPECT_EQ(std::count(fSwitcher->fCommands.begin(), fSwitcher->fCommands.end(), "cmd_glimova_login_success"), 1);
		// The second character of the code tells the two channels apart: "c1" stands for One, "c2"
		// for Two. The trailing blank belongs to the status line.
		EXPECT_EQ(fWindow->Title("glimova_channel_status"), std::string(c.picked[1] == '1' ? "One" : "Two") + " ");
		fWindow.reset();
		// The account outlives the window, so its login and channel are undone here. Otherwise the
		// next pass would begin with the channel this one picked.
		fAccount->SetLoginReply(zRecord());
		fAccount->SetChannelCode("");
	}
}

// Shown, every main window asks for the login once the service's presets
// are in: the service document's, the professional studio's and an
// ordinary document's alike. Presets that fail their check bring their
// alert instead, and no login.
TEST_F(qoServiceMainLoginTest, EveryWindowAsksForTheLoginAsItOpensUnlessThePresetsFail)
{
	// The application's login description beside presets that are not the
	// shipped ones.
	eTestFolder damaged;
	std::filesystem::copy_file(zTestPath("TESSARY_RESOURCES_DIR", "glimova_login_dialog.xml"), damaged / "glimova_login_dialog.xml");
	for (const char* name : {"glimova_preset_settings.xml", "glimova_preset_settings_pro.xml"}) {
		std::filesystem::copy_file(zTestPath("TESSARY_RESOURCES_DIR", name), damaged / name);
		// An XML comment at the end leaves the presets' content as it was, so the case shows that
		// even a change without meaning fails the check.
		std::ofstream(damaged / name, std::ios::app) << "<!-- changed -->\n";
	}
	struct Case {
		uint32_t type;
		bool presetsShipped;
	} cases[] = {{qoDocument::kTypeService, true}, {qoDocument::kTypeServicePro, true}, {0, true},
		{qoDocument::kTypeService, false}, {qoDocument::kTypeServicePro, false}, {0, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.type << (c.presetsShipped ? " shipped" : " damaged"));
		// The paths are switched before Open, so that the window finds the shipped or the changed
		// presets from the start.
		fResources.SetBasePaths(zString(c.presetsShipped ? zTestPath("TESSARY_RESOURCES_DIR") : damaged.Path().c_str()), zString(""));
		qoServiceRecordingDialog::gAsked.clear();
		Open(c.type);
		fGlass->WindowShown(true);
		using Asked = std::vector<std::pair<std::string, uint32_t>>;  // window ("" for an alert) and id
		Asked asked;
		for (const qoAsked& a : qoServiceRecordingDialog::gAsked)
			asked.emplace_back(a.window, a.which);
		const Asked wanted = c.presetsShipped ? Asked{{"glimova_login_dialog", 'opLg'}} : Asked{{"", 'prsA'}};
		// Comparing the whole list also shows that nothing else was asked: no alert beside the
		// login, and no login after the alert.
		EXPECT_EQ(asked, wanted);
		fWindow.reset();
	}
}

// The dialog is built from the description it is given, which holds all
// a window needs; the professional edition's holds its picture first.
TEST_F(qoServiceMainLoginTest, TheProfessionalLoginShowsItsPicture)
{
	for (uint32_t type : {qoDocument::kTypeServicePro, qoDocument::kTypeService}) {
		SCOPED_TRACE(type);
		qoServiceRecordingDialog::gAsked.clear();
		Open(type);
		fGlass->WindowShown(true);
		ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
		const std::shared_ptr<const zRecord> description = qoServiceRecordingDialog::gAsked[0].description;
		ASSERT_NE(description, nullptr);
		// The dialog has only this description to be built from, so its window, its sash and the
		// main thread must all be in it.
		for (const char* path : {"/app/windows/*[@name='glimova_login_dialog']", "/app/sash/*[@name='glimova_login_sash']",
				 "/app/threads/*[@name='main']"})
			EXPECT_NE(zXPath::Exact(description.get(), path), nullptr) << path;
		const zRecord* gui = zXPath::Exact(description.get(), "/app/gui/*[@name='glimova_login_dialog_gui']");
		ASSERT_NE(gui, nullptr);
		// Only the first child is examined: it has to be the picture in the professional edition
		// and must be something else in the other one.
		const zRecord* first = gui->Child(0);
		ASSERT_NE(first, nullptr);
		const bool picture = std::string(first->AsCString("name", "")) == qoLoginDialogGlass::kPictureView;
		EXPECT_EQ(picture, type == qoDocument::kTypeServicePro);
		if (picture) {
			EXPECT_STREQ(first->AsCString("icon", ""), "glimova_login_pro.png");
			// The description only names the picture, so the file itself is looked for among the
			// resources as well.
			EXPECT_TRUE(std::filesystem::is_regular_file(zTestPath("TESSARY_RESOURCES_DIR", "glimova_login_pro.png")));
		}
		fWindow.reset();
	}
}

TEST_F(qoServiceMainLoginTest, StillLoggedOutAfterTheDialogExplainsWhy)
{
	fService.webURL = "https://www.example.org";
	Open();
	// The id decides the outcome: a dialog opened for choosing a channel or for broadcasting
	// explains why that can't go on, while the other two ids close without a word.
	struct Case {
		uint32_t id;
		const char* title;  // null: no alert
	} cases[] = {{'logC', "You must log in before selecting a channel"}, {'logB', "Please login before Broadcasting"},
		{'logS', nullptr}, {'opLg', nullptr}};
	for (const Case& c : cases) {
		qoServiceRecordingDialog::gAsked.clear();
		CloseLogin(c.id);
		if (c.title == nullptr) {
			EXPECT_EQ(LastAlert(), nullptr);
			continue;
		}
		ASSERT_NE(LastAlert(), nullptr);
		EXPECT_STREQ(LastAlert()->options.message.String(), c.title);
		EXPECT_STREQ(LastAlert()->options.secondMessage.String(),
			"If you do not have a example.org account, you can create one at www.example.org");
	}
	EXPECT_EQ(fWindow->Title("glimova_channel_status"), "[login to select a channel] ");
}

TEST_F(qoServiceMainLoginTest, TheRememberedLoginKeepsOnlyItsTwoFields)
{
	Open();
	auto* note = new zRecord;
	note->SetUInt32(kVarWhat, 'logI');
	note->SetBool(kLoginRememberMe, true);
	note->SetCString(kLoginUserName, "ann");
	// The password and the session id are put into the note on purpose, to show that the store
	// picks out its two fields and doesn't save the record whole.
	note->SetCString("password", "s3cret");
	note->SetCString("sessionId", "S3ss10n");
	ASSERT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), note), 0);
	fWindow->Pump();
	zRecord login;
	qoSettingsStore(Document()).Load("login", login);
	EXPECT_TRUE(login.AsBool(kLoginRememberMe, false));
	EXPECT_STREQ(login.AsCString(kLoginUserName, ""), "ann");
	// The null default tells a missing field from an empty one, so a password saved as an empty
	// string would fail here too.
	EXPECT_EQ(login.AsCString("password", nullptr), nullptr);
	EXPECT_EQ(login.AsCString("sessionId", nullptr), nullptr);
	EXPECT_TRUE(Document()->IsDirty());
	EXPECT_TRUE(fSwitcher->fNotes.empty());  // taken by the window's glass
}

TEST_F(qoServiceMainLoginTest, TheChannelPopupListsTheChannelsAndRefusesWhileBroadcasting)
{
	Open();
	// The channel without a code is left out of the menu, since its command couldn't name it.
	LogInWith(std::string("[{\"title\":\"One\",\"channelCode\":\"c1\"},{\"title\":\"No code\"},"
						  "{\"title\":\"Two\",\"channelCode\":\"c2\"}]")
				  .c_str());
	fWindow->Command("cmd_throw_channel_change_popup");
	qoServiceFakePopup* popup = fWindow->Popup("glimova_change_channel_popup");
	EXPECT_EQ(Shown(popup, 'titl'), (qoStrings{"Broadcast to Channel", "---", "One", "Two", "---", "Logout"}));
	EXPECT_EQ(Shown(popup, kRukCommand),
		(qoStrings{"", "", "cmd_channel_popup_c1", "cmd_channel_popup_c2", "", "cmd_login_logout"}));
	EXPECT_TRUE(popup->fItems.ChildCount() == 0);  // emptied after the pop-up

	// The code ends at the first blank, so "c2 trailing" picks c2.
	fWindow->Command("cmd_channel_popup_c2 trailing");
	EXPECT_STREQ(fAccount->GetChannelCode(), "c2");
	EXPECT_EQ(fWindow->Title("glimova_channel_status"), "Two ");

	fOutputs.fNetwork = OutputStates::State::kRunning;
	fWindow->Command("cmd_throw_channel_change_popup");
	// Still the one pop-up from before: while an output runs, the command is refused before the
	// menu appears.
	EXPECT_EQ(popup->fPopUps, 1);
	ASSERT_NE(LastAlert(), nullptr);
	EXPECT_STREQ(LastAlert()->options.message.String(), "Cannot change channel while broadcasting");

	fOutputs.fNetwork = OutputStates::State::kIdle;
	LogInWith("[]");
	fWindow->Command("cmd_throw_channel_change_popup");
	EXPECT_EQ(Shown(popup, 'titl'), (qoStrings{"No Channel for account", "---", "Logout"}));
}

TEST_F(qoServiceMainLoginTest, StatusLines)
{
	// The line depends on more than the count. No viewers and no maximum give the bare title, no
	// viewers after a maximum of 7 give the closing summary, and a lost connection hides the
	// counts, here 3 of 5, altogether.
	struct Case {
		const char* channels;
		int32_t viewers, maximum;
		bool broadcasting, reconnecting;
		const char* line;
	} cases[] = {
		{kTwoChannels, 0, 0, false, false, "One "},
		{kTwoChannels, 1, 1, true, false, "One has 1 viewer."},
		{kTwoChannels, 5, 5, true, false, "One has 5 viewers."},
		{kTwoChannels, 0, 7, false, false, "One finished with no viewers. Maximum was 7 viewers."},
		{kTwoChannels, 3, 5, false, true, "[reconnecting to server]"},
		{"[]", 0, 0, false, false, "[No channel for this account] "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		Open();
		LogInWith(c.channels);
		// Set in the case without channels too, where the code matches nothing and the line must
		// still say that there is no channel.
		fAccount->SetChannelCode("c1");
		fOutputs.fNetwork = c.broadcasting ? OutputStates::State::kRunning : OutputStates::State::kIdle;
		Viewers(c.viewers, c.maximum);
		if (c.reconnecting) {
			zRecord notice;
			notice.SetCString("command", qoServiceMainGlass::kNoticeDisconnected);
			fGlass->handle_Default(qoServiceMainGlass::kModuleNotice, &notice, nullptr, nullptr);
		}
		fGlass->DataToScreen();
		EXPECT_EQ(fWindow->Title("glimova_channel_status"), c.line);
		const zColor colour = fWindow->fSash->ViewFindByName("glimova_channel_status")->AsColor('colr', zColor());
		// The bytes are red, green, blue and opacity: opaque red while reconnecting, opaque white
		// otherwise.
		EXPECT_EQ(colour.RGBA(), c.reconnecting ? 0xff0000ffu : 0xffffffffu);
		fWindow.reset();
	}
}

TEST_F(qoServiceMainLoginTest, LogoutCallsTheServiceAndForgetsTheChannels)
{
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	fService = fake.Settings();
	Open();
	LogInWith(kTwoChannels);
	fAccount->SetChannelCode("c1");
	Viewers(4, 9);
	fWindow->Command("cmd_login_logout");
	// Checked before any pumping: the window forgets the login at once and doesn't wait for the
	// service to answer.
	EXPECT_FALSE(fAccount->IsLoggedIn());
	EXPECT_EQ(fAccount->GetChannels(), nullptr);
	EXPECT_EQ(fWindow->Title("glimova_channel_status"), "[login to select a channel] ");
	EXPECT_TRUE(fWindow->PumpUntil([&] { return GatewayCalls(fake, "Broadcaster.logout") == 1; }));
	// The request still carries the session id although the account has dropped it by now, so the
	// id has to be taken before the account is cleared.
	EXPECT_NE(fake.Requests().back().find("S3ss10n"), std::string::npos);
}

// The broadcast button's request: logged out, no channel, no channels,
// and the server asked for once.
TEST_F(qoServiceMainLoginTest, ABroadcastAsksForTheServerAndStartsOnItsReply)
{
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	fService = fake.Settings();
	Open();
	// The presses have to reach the real request code here, and the reply has to reach the
	// outputs, so both are forwarded.
	fGlass->fForwardRequests = true;
	fGlass->fForwardOutputs = true;
	fWindow->Command("cmd_glimova_broadcast");
	ASSERT_FALSE(qoServiceRecordingDialog::gAsked.empty());
	EXPECT_EQ(qoServiceRecordingDialog::gAsked.back().which, uint32_t('logB'));  // the login dialog

	LogInWith("[]");
	// The button ignores presses less than two seconds after the last one that counted, so the
	// clock moves on 2000000 microseconds before each further press.
	gNowMicros += 2000000;
	fWindow->Command("cmd_glimova_broadcast");
	ASSERT_NE(LastAlert(), nullptr);
	EXPECT_STREQ(LastAlert()->options.message.String(), "No Channels to broadcast to");

	LogInWith(kTwoChannels);
	fAccount->SetChannelCode("c2");
	gNowMicros += 2000000;
	fWindow->Command("cmd_glimova_broadcast");
	ASSERT_TRUE(fWindow->PumpUntil([&] { return fGlass->fOutputStarts == 1; }));
	// The reply makes the glass request the broadcast again, but by then the account holds the
	// server's address, so the service isn't asked a second time.
	EXPECT_EQ(GatewayCalls(fake, "Broadcaster.getServer"), 1);
	EXPECT_STREQ(fAccount->GetServerURL(), "rtmp://127.0.0.1/live");
	EXPECT_EQ(fGlass->fRequests, 4);  // three presses and the reply's
	Deliver();
	EXPECT_EQ(Toggles(), 1);
	// The document keeps the network and file outputs, without the run's
	// session id.
	zRecord outputs;
	Document()->GetAdvancedOutput(outputs);
	// Stops the test if an output is missing, because both children are used below.
	ASSERT_EQ(outputs.ChildCount(), 2);
	EXPECT_EQ(moOutputAccessor(*outputs.Child(0)).OutputType(), 2);
	EXPECT_STREQ(outputs.Child(0)->AsCString('mURL', ""), "rtmp://127.0.0.1/live");
	EXPECT_EQ(outputs.Child(0)->AsCString("rtmp_connection_param_sessionId", nullptr), nullptr);
	EXPECT_EQ(moOutputAccessor(*outputs.Child(1)).OutputType(), 1);
}

TEST_F(qoServiceMainLoginTest, AFailedServerReplyAlertsOnceAndAsksNoMore)
{
	struct Case {
		const char* behaviour;
		const char* title;
	} cases[] = {{"success1", "Cannot connect to glimova servers"}, {"autherror", nullptr}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.behaviour);
		qoServiceRecordingDialog::gAsked.clear();
		// A new fake for each pass, so the count of server calls begins at zero every time.
		qoServiceFake fake;
		ASSERT_TRUE(fake.IsRunning());
		fake.Script("Broadcaster.getServer", c.behaviour);
		fService = fake.Settings();
		Open();
		fGlass->fForwardRequests = true;
		LogInWith(kTwoChannels);
		fAccount->SetChannelCode("c1");
		gNowMicros += 2000000;
		fWindow->Command("cmd_glimova_broadcast");
		ASSERT_TRUE(fWindow->PumpUntil([&] { return LastAlert() != nullptr; }));
		if (c.title != nullptr) {
			EXPECT_STREQ(LastAlert()->options.message.String(), c.title);
			EXPECT_STREQ(LastAlert()->options.secondMessage.String(), "Please try again later.");
		} else {
			// The text may stand in the alert's title or in its second line, so the two are joined
			// and searched together.
			const std::string said = std::string(LastAlert()->options.message.String()) + "|"
				+ LastAlert()->options.secondMessage.String();
			EXPECT_NE(said.find("Wrong user name or password"), std::string::npos) << said;
		}
		// Gives a repeated request or a late start the chance to show up before the counts are
		// read.
		fWindow->Pump();
		EXPECT_EQ(GatewayCalls(fake, "Broadcaster.getServer"), 1);
		EXPECT_EQ(fGlass->fOutputStarts, 0);
		// Only the press itself: unlike a good reply, a failed one must not lead to another
		// request, or a service that stays down would be asked over and over.
		EXPECT_EQ(fGlass->fRequests, 1);
		// The window goes first, while the fake it talks to, which is local to this pass, still
		// exists.
		fWindow.reset();
	}
}
