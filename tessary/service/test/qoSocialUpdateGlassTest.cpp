/*
 * Runs the status panel of a document window against a fake service and checks the dialogs,
 * commands, requests and web pages that result. A test starts the fake, logs the account in and
 * stores settings as it needs, then opens the panel, which is built from them. It clicks, types or
 * sends a command and, where the service is involved, pumps the window until the request or its
 * effect shows. Outcomes are read from the controls, the stored settings, the fake's request log
 * and the list of dialogs asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>

#include "eRukVocabulary.h"
#include "eView.h"
#include "qoJSON.h"
#include "qoServiceAccount.h"
#include "qoServiceFake.h"
#include "qoServiceGlassKit.h"
#include "qoSocialUpdateGlass.h"
#include "zQuonStrings.h"

namespace {

constexpr const char* kSocialText = "glimova_update_text";
const std::string kSite = "https://www.glimova.com";

qoServiceSettings social_update_glass_closed_port()
{
	qoServiceSettings settings;
	settings.gatewayURL = "https://127.0.0.1:9";
	return settings;
}

// Ages under 10 seconds read as just updated, seconds then go down to a multiple of 5 (12 gives
// 10, 59 gives 55) and minutes are cut to whole ones, so 150 seconds gives 2. An hour still reads
// as 60 mins.
TEST(qoSocialUpdateGlass, LastUpdateLabelFollowsTheAge)
{
	const struct {
		int64_t seconds;
		const char* label;
	} kCases[] = {
		{0, "Just Updated: hi"},
		{9, "Just Updated: hi"},
		{10, "10 secs ago: hi"},
		{12, "10 secs ago: hi"},
		{59, "55 secs ago: hi"},
		{61, "1 min ago: hi"},
		{150, "2 mins ago: hi"},
		{3600, "60 mins ago: hi"},
	};
	qoServiceTexts texts;
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.seconds);
		EXPECT_STREQ(qoSocialUpdateGlass::LastUpdateLabel(qoSocialUpdateGlass::ShownAge(c.seconds), "hi"), c.label);
	}
}

// The status panel of a service document's main window over the fake
// service.
class qoStatusPanelTest : public qoServiceSessionFixture {
protected:
	// The fake service, for the tests that reach it; the others' calls
	// would go to a closed port of the loopback.
	void StartFake()
	{
		fFake = std::make_unique<qoServiceFake>();
		ASSERT_TRUE(fFake->IsRunning());
		// Has to happen before Open, which hands these settings to the panel.
		fService = fFake->Settings();
	}
	void TearDown() override
	{
		// The window and its panel go first, because the panel was given the account and the
		// session; the account is released next and the base class closes down last.
		fWindow.reset();
		fAccount->Release();
		qoServiceSessionFixture::TearDown();
	}

	void Open(uint32_t documentType = qoDocument::kTypeService)
	{
		MakeSession(documentType);
		fWindow = std::make_unique<qoGlassWindow>(fPurse, fPhoenix, "glimova_status_panel_gui");
		fPanel = new qoSocialUpdateGlass(fPurse, fSession.get(), fServices, fAccount, fService);
		fWindow->Embed(fPanel);
	}
	// A login reply as the service sends it, with one or two channels.
	void LogIn(int channels)
	{
		std::string reply = "{\"success\":true,\"sessionId\":\"S3ss10nS3cr3t\",\"channels\":[";
		// One channel is taken without asking, so later requests carry chan-1; with two no channel
		// is chosen, which the channel alert test relies on.
		for (int i = 1; i <= channels; i++)
			reply += std::string(i > 1 ? "," : "") + "{\"channelCode\":\"chan-" + std::to_string(i)
				+ "\",\"title\":\"Channel\",\"popups\":{\"chat\":\"https://127.0.0.1/chat/" + std::to_string(i)
				+ "\",\"socialstream\":\"https://127.0.0.1/social/" + std::to_string(i) + "\"}}";
		zRecord parsed;
		ASSERT_TRUE(json_parse(parsed, (reply + "]}").c_str()));
		fAccount->SetLoginReply(parsed);
	}
	// Builds the record anew with just the named networks set. It goes through fServices and not
	// the panel, so call it before Open to have the panel start from it.
	void SetSocial(std::initializer_list<const char*> keys, const char* text)
	{
		zRecord social;
		for (const char* key : keys)
			social.SetBool(key, true);
		social.SetCString("glimova_update_text", text);
		fServices.SaveSettings("social", social);
	}
	zRecord Settings(const char* name)
	{
		zRecord out;
		fServices.LoadSettings(name, out);
		return out;
	}
	std::string Request(const char* method)
	{
		// A log line holds the method between a tab and a space; both are in the search, so a
		// longer method name does not match. The result is the first such request from the method
		// on, or "" while none has come.
		for (const std::string& line : fFake->Requests())
			if (line.find(std::string("\t") + method + " ") != std::string::npos)
				return line.substr(line.find('\t') + 1);
		return "";
	}
	// The list of dialogs is static and keeps its entries, so a test that waits for an alert more
	// than once has to clear it in between.
	bool AlertShown() { return !qoServiceRecordingDialog::gAsked.empty(); }
	std::string Tooltip(const char* view)
	{
		zString text;
		zRect rect;
		zPoint point;
		eView* found = fWindow->fSash->ViewFindByName(view);
		return found != nullptr && fPanel->TooltipForView(*found, text, rect, point) ? text.String() : "<none>";
	}

	std::unique_ptr<qoServiceFake> fFake;
	qoServiceSettings fService = social_update_glass_closed_port();
	qoServiceAccount* fAccount = new qoServiceAccount;
	qoSocialUpdateGlass* fPanel = nullptr;  // the window's
};

}  // namespace

TEST_F(qoStatusPanelTest, LoggedOutAsksForTheLoginAndKeepsNoNetwork)
{
	StartFake();
	Open();
	for (const char* command : {"cmd_glimova_update", "cmd_glimova_chat", "cmd_glimova_social"}) {
		SCOPED_TRACE(command);
		// Clears the last command, so that one that does nothing does not pass on the result of
		// the one before it.
		fWindow->ForgetCommand();
		fWindow->Command(command);
		EXPECT_EQ(fWindow->LastCommand(), "cmd_glimova_show_login");
	}
	// The click is undone: the box goes back to off, and false is what is stored, since a missing
	// key would read as true here.
	fWindow->Click("glimova_cb_facebook", true);
	EXPECT_FALSE(fWindow->Value("glimova_cb_facebook"));
	EXPECT_FALSE(Settings("social").AsBool("glimova_social_facebook", true));
	EXPECT_TRUE(fFake->Requests().empty());
	EXPECT_FALSE(AlertShown());
}

TEST_F(qoStatusPanelTest, WithoutAChannelTheChannelAlertShows)
{
	StartFake();
	LogIn(2);
	Open();
	fWindow->Command("cmd_glimova_update");
	ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message,
		"Requires a channel for this account before using these features.");
	EXPECT_EQ(std::string(qoServiceRecordingDialog::gAsked[0].options.secondMessage),
		"Please create a channel using " + kSite + ", then logout and log back into Vantrel.");
	EXPECT_TRUE(fFake->Requests().empty());
}

// A network the service has not enabled is asked about, cleared, and its
// activation page offered: opened only as a web page, the session id put
// in once.
TEST_F(qoStatusPanelTest, NetworkNotEnabledIsClearedAndConfigureOpensItsPage)
{
	const struct {
		const char* behaviour;
		// Answer 4 takes the offer in buttons[2] and may open the page, answer 1 takes OK and
		// opens nothing.
		int32_t button;
		qoStrings opened;
	} kCases[] = {
		{"", 4, {"https://127.0.0.1/fb?s=S3ss10nS3cr3t&again=%s"}},
		{"", 1, {}},
		{"badactivation", 4, {}},
	};
	StartFake();
	for (const auto& c : kCases) {
		SCOPED_TRACE(std::string(c.behaviour) + " " + std::to_string(c.button));
		fFake->Script("Broadcaster.getSharingCapabilities", c.behaviour);
		qoServiceRecordingDialog::gAsked.clear();
		qoOpenRecorder opener;
		LogIn(1);
		Open();
		fWindow->Click("glimova_cb_facebook", true);
		ASSERT_TRUE(fWindow->PumpUntil([&] { return AlertShown(); }));
		EXPECT_EQ(Request("Broadcaster.getSharingCapabilities"),
			"Broadcaster.getSharingCapabilities brandId=\"1\" channelCode=\"chan-1\" sessionId=\"S3ss10nS3cr3t\"");
		const qoAsked& alert = qoServiceRecordingDialog::gAsked[0];
		EXPECT_EQ(alert.which, qoSocialUpdateGlass::kNetworkAlert);
		EXPECT_STREQ(alert.options.message, "Facebook has not been enabled on glimova.");
		EXPECT_STREQ(alert.options.secondMessage,
			"Until you configure Facebook, your updates will not be sent to it.  Visit the glimova website to "
			"configure Facebook");
		EXPECT_STREQ(alert.options.buttons[0], "OK");
		EXPECT_STREQ(alert.options.buttons[2], "Configure Facebook");
		EXPECT_FALSE(fWindow->Value("glimova_cb_facebook"));
		EXPECT_FALSE(Settings("social").AsBool("glimova_social_facebook", true));

		fWindow->Answer(c.button);
		EXPECT_EQ(opener.Opened(c.opened.size()), c.opened);
		fWindow.reset();
		fSession.reset();
	}
}

TEST_F(qoStatusPanelTest, UpdateSendsTheTextToTheNetworksStillSelectedInTableOrder)
{
	StartFake();
	fFake->Script("Broadcaster.getSharingCapabilities", "manynetworks");
	// The networks are given in another order than the one sent, and Facebook is left out of the
	// request because the scripted service has not enabled it. The quotes and the percent sign
	// show that the text is escaped for the request and not treated as a format.
	SetSocial({"glimova_social_myspace", "glimova_social_facebook", "glimova_social_aim", "glimova_social_twitter"},
		"say \"hi\" & 100%");
	LogIn(1);
	Open();
	EXPECT_EQ(fWindow->Text(kSocialText), "say \"hi\" & 100%");
	fWindow->Command("cmd_glimova_update");
	ASSERT_TRUE(fWindow->PumpUntil([&] { return !Request("Broadcaster.setTagline").empty(); }));
	EXPECT_EQ(Request("Broadcaster.setTagline"),
		"Broadcaster.setTagline brandId=\"1\" channelCode=\"chan-1\" sessionId=\"S3ss10nS3cr3t\" "
		"tagline=\"say \\\"hi\\\" & 100%\" additionalNetworks=[\"twitter\", \"aim\", \"myspace\"]");

	ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
	EXPECT_EQ(std::string(qoServiceRecordingDialog::gAsked[0].options.message),
		"Warning: Some update service are not yet configured " + kSite + " and have been deactivated.");
	EXPECT_EQ(std::string(qoServiceRecordingDialog::gAsked[0].options.secondMessage),
		"Please visit " + kSite + " and configure them");
	EXPECT_FALSE(fWindow->Value("glimova_cb_facebook"));
	EXPECT_TRUE(fWindow->Value("glimova_cb_aim"));
	EXPECT_EQ(fWindow->Text(kSocialText), "");
	EXPECT_STREQ(Settings("social").AsCString("glimova_update_text", "<none>"), "");

	// The label is brought up to date by the ticker, run here by hand; it shows the text that was
	// sent although the field is already empty.
	fWindow->fSash->Ticker_Tick();
	EXPECT_EQ(fWindow->Title("glimova_last_update_text"), "Just Updated: say \"hi\" & 100%");
}

TEST_F(qoStatusPanelTest, EmptyTextIsRefused)
{
	StartFake();
	LogIn(1);
	Open();
	fWindow->Command("cmd_glimova_update");
	ASSERT_TRUE(fWindow->PumpUntil([&] { return AlertShown(); }));
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message, "No update text to send.");
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.secondMessage, "Please enter your status text.");
	EXPECT_EQ(Request("Broadcaster.setTagline"), "");
	fWindow->fSash->Ticker_Tick();
	EXPECT_EQ(fWindow->Title("glimova_last_update_text"), "") << "nothing was sent";
}

TEST_F(qoStatusPanelTest, TooltipsNameTheDestinations)
{
	const struct {
		// The last list names AIM before Twitter and the tip has them the other way round, in the
		// panel's own order. The final name is joined by "and", those before it by commas.
		std::initializer_list<const char*> set;
		const char* update;
	} kCases[] = {
		{{}, "Press Update to send status text to GLIMOVA"},
		{{"glimova_social_aim"}, "Press Update to send status text to GLIMOVA and AIM"},
		{{"glimova_social_aim", "glimova_social_twitter"}, "Press Update to send status text to GLIMOVA, Twitter and AIM"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.update);
		SetSocial(c.set, "");
		Open();
		EXPECT_EQ(Tooltip("glimova_update_button"), c.update);
		fWindow.reset();
		fSession.reset();
	}
	// The last row's social settings are still stored, so AIM is on and Facebook off.
	Open();
	EXPECT_EQ(Tooltip("glimova_cb_facebook"),
		"No updates will be sent to Facebook.\nClick to send new updates to Facebook.");
	EXPECT_EQ(Tooltip("glimova_cb_aim"), "Updates will be sent to AIM.\nClick to stop sending updates to AIM.");
	// A translation is a format filled by the checked formatter.
	fTexts.fTexts["glimova_tip_network_on_S"] = "%s %s %s %n %d";
	// Two %s are filled with the network's name and the third, like %n and %d, stays as text.
	EXPECT_EQ(Tooltip("glimova_cb_aim"), "AIM AIM %s %n %d");
	EXPECT_EQ(Tooltip("glimova_update_text"), "<none>");
}

TEST_F(qoStatusPanelTest, SettingsResultStoresThePresetAndTheAspectFollows)
{
	Open();
	EXPECT_EQ(Document()->AspectRatioType(0), uint32_t('vga.')) << "the default preset is 4:3";
	// The rows run on one panel and each starts from the aspect the row before left. The first
	// changes 'vga.' to 'nt19' and sends the command; the second is 16:9 as well, so nothing is
	// sent; the third goes back to 4:3; the fourth, cancelled, leaves 'vga.' even though its
	// preset is an HD one.
	const struct {
		const char* path;
		const char* preset;
		uint32_t aspect;
		const char* command;
	} kCases[] = {
		{"/srv/a.f4v", "glimova_encoder_std_hd", 'nt19', "cmd_aspect_ratio_changed"},
		{"/srv/b.f4v", "glimova_encoder_high_sd_16_9", 'nt19', ""},
		{"/srv/c.f4v", "glimova_encoder_best_sd_4_3", 'vga.', "cmd_aspect_ratio_changed"},
		{nullptr, "glimova_encoder_std_hd", 'vga.', ""},  // cancelled: no path, nothing stored
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.preset);
		qoServiceRecordingDialog::gAsked.clear();
		fWindow->ForgetCommand();
		// Cleared for each row, so that a dirty document afterwards is due to this row's result:
		// the second row dirties it without an aspect change.
		Document()->SetDirty(false);
		fWindow->Command("cmd_glimova_settings");
		ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
		EXPECT_EQ(qoServiceRecordingDialog::gAsked[0].which, uint32_t('setD'));
		EXPECT_EQ(qoServiceRecordingDialog::gAsked[0].window, "glimova_settings_dialog");
		EXPECT_EQ(qoServiceRecordingDialog::gAsked[0].gui, "glimova_settings_dialog_gui");
		auto* result = new zRecord;
		if (c.path != nullptr) {
			result->SetCString("save_to_disk_path", c.path);
			result->SetCString("encoding_preset", c.preset);
		}
		fWindow->Answer(0, result);
		EXPECT_EQ(Document()->AspectRatioType(0), c.aspect);
		EXPECT_EQ(fWindow->LastCommand(), c.command);
		EXPECT_EQ(Document()->IsDirty(), c.path != nullptr);
	}
	// The cancelled row came last, so these are the values of the third.
	EXPECT_STREQ(Settings("settings").AsCString("save_to_disk_path", "<none>"), "/srv/c.f4v");
	EXPECT_STREQ(Settings("settings").AsCString("encoding_preset", "<none>"), "glimova_encoder_best_sd_4_3");

	qoServiceRecordingDialog::gAsked.clear();
	// While outputs run the same command brings an alert in place of the dialog.
	fServices.fOutputsRunning = true;
	fWindow->Command("cmd_glimova_settings");
	ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
	EXPECT_EQ(qoServiceRecordingDialog::gAsked[0].type, eWindowDialog::kAlert);
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message, "Cannot change settings while broadcasting");
}

TEST_F(qoStatusPanelTest, AnOrdinaryDocumentKeepsItsAspect)
{
	zRecord settings;
	// In a service document this preset gives 'nt19'; a document of type 0 keeps an aspect of 0
	// and no aspect command is sent.
	settings.SetCString("encoding_preset", "glimova_encoder_std_hd");
	fServices.SaveSettings("settings", settings);
	Open(0);
	EXPECT_EQ(Document()->AspectRatioType(0), 0u);
	EXPECT_EQ(fWindow->LastCommand(), "");
}

TEST_F(qoStatusPanelTest, TextAndBoxesLiveInTheSocialSettings)
{
	StartFake();
	qoOpenRecorder opener;
	LogIn(1);
	Open();
	fWindow->Type(kSocialText, "on air");
	EXPECT_STREQ(Settings("social").AsCString("glimova_update_text", "<none>"), "on air");
	fWindow->Command("cmd_glimova_clear");
	EXPECT_EQ(fWindow->Text(kSocialText), "");
	EXPECT_STREQ(Settings("social").AsCString("glimova_update_text", "<none>"), "");

	fWindow->Click("glimova_cb_twitter", true);
	ASSERT_TRUE(fWindow->PumpUntil([&] { return !Request("Broadcaster.getSharingCapabilities").empty(); }));
	// The request can be logged before its reply has reached the account, so a second wait is
	// needed before the box is checked.
	ASSERT_TRUE(fWindow->PumpUntil([&] { return fAccount->IsNetworkEnabled("twitter"); }));
	EXPECT_TRUE(fWindow->Value("glimova_cb_twitter")) << "twitter is enabled";
	EXPECT_TRUE(Settings("social").AsBool("glimova_social_twitter", false));
	EXPECT_FALSE(AlertShown());

	fWindow->Command("cmd_glimova_chat");
	fWindow->Command("cmd_glimova_social");
	fWindow->Command("cmd_glimova_glimova_icon");
	qoStrings pages = { "https://127.0.0.1/chat/1", "https://127.0.0.1/social/1", kSite };
	// Opened gives the pages in sorted order, so the expected ones are sorted too and the order of
	// the commands does not matter.
	std::sort(pages.begin(), pages.end());
	EXPECT_EQ(opener.Opened(pages.size()), pages);
}
