#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "bPrefs.h"
#include "eRukVocabulary.h"
#include "qoJSON.h"
#include "qoPrefsGlass.h"
#include "qoPrefsTestKit.h"
#include "qoServiceFake.h"
#include "zBuffer.h"
#include "zTrace.h"
#include "zURLString.h"

namespace {

// The update page against the fake service (https on 127.0.0.1, its own
// CA): the application's check and upload are the real ones, their
// answers taken by the library before the window hears of them.
class qoPrefsServiceTest : public qoPrefsFixture {
protected:
	void SetUp() override
	{
		qoPrefsFixture::SetUp();
		ASSERT_TRUE(fFake.IsRunning());
		fLibrary = std::make_unique<qoPrefsLibrary>(fFake.Settings());
		fWindow = std::make_unique<qoPrefsWindow>(fPurse, fPhoenix, "prefs");
		fWindow->fHandler.AddObserver(fLibrary.get());
		fGlass = new qoPrefsGlass(fPurse, &fApp, fLibrary.get());
		fGlass->HandleCommand("cmd_prefs_update");
		fWindow->Embed(fGlass);
	}
	void TearDown() override
	{
		fWindow.reset();
		fLibrary.reset();
		qoPrefsFixture::TearDown();
	}
	bool Running()
	{
		uint32_t status = 0;
		fLibrary->UpdateCheckStatus(&status);
		return (status & kRequestRunning) != 0;
	}

	qoServiceFake fFake;
	qoPrefsApp fApp;
	std::unique_ptr<qoPrefsLibrary> fLibrary;
	qoPrefsGlass* fGlass = nullptr;
	std::unique_ptr<qoPrefsWindow> fWindow;
};

// The text of the one JSON string that starts at text[0] == '"'.
std::string json_string_at(const std::string& text, size_t start)
{
	size_t end = start + 1;
	while (end < text.size() && text[end] != '"')
		end += text[end] == '\\' ? 2 : 1;
	zString out;
	json_unescape(out, text.c_str() + start + 1, int32_t(end - start - 1));
	return out.String();
}

}  // namespace

// Running, failed, never answered, a newer version and the current one,
// each as the update page says it; a newer version links the download.
TEST_F(qoPrefsServiceTest, UpdateTextsFollowTheCheck)
{
	struct Case {
		const char* behaviour;
		const char* text;  // null: the failure text with the check's error
		bool link;
	};
	const Case cases[] = {
		{"404", nullptr, false},
		{"nolatest", "Vantrel has not checked for updates yet.", false},
		{"", "A newer version of Vantrel is available: click here to download it.", true},
		{"oldversion", "Vantrel is up to date.", false},
	};
	EXPECT_EQ(fWindow->Title("pref_update_version_info"), "Vantrel has not checked for updates yet.");
	for (const Case& c : cases) {
		fFake.Script("update", c.behaviour);
		fWindow->Command("cmd_pref_update_check_now");
		EXPECT_EQ(fWindow->Title("pref_update_version_info"), "Contacting server") << c.behaviour;
		EXPECT_TRUE(fWindow->Ghosted("pref_update_check_now"));
		ASSERT_TRUE(fWindow->PumpUntil([this] { return !Running(); })) << c.behaviour;
		fWindow->Pump();
		uint32_t status = 0;
		const int32_t error = fLibrary->UpdateCheckStatus(&status);
		const std::string expected =
			c.text != nullptr ? c.text : "The update check failed (error " + std::to_string(error) + ").";
		EXPECT_NE(c.text != nullptr, error != 0) << c.behaviour;
		EXPECT_EQ(fWindow->Title("pref_update_version_info"), expected) << c.behaviour;
		EXPECT_FALSE(fWindow->Ghosted("pref_update_check_now"));
		eView* info = fWindow->View("pref_update_version_info");
		EXPECT_EQ(std::string(info->AsCString(kRukCommand, "")), c.link ? "cmd_pref_update_go_to_website" : "");
		EXPECT_EQ(std::string(info->AsCString('fnID', "")), c.link ? "url" : "gui_default");
		if (c.link) {
			EXPECT_STREQ(info->AsCString('url.', ""), "https://127.0.0.1/vantrel-1.3.0.deb");
		}
	}
	EXPECT_NE(fWindow->Title("pref_update_last_check"), "Last checked: never");
}

// Only a web address from the update file or the preferences is opened;
// any other falls back to the built-in page.
TEST_F(qoPrefsServiceTest, OnlyAWebDownloadAddressOpens)
{
	qoOpenRecorder opener;
	bPrefsSection update;
	struct Case {
		const char* stored;
		const char* opened;
	};
	const Case cases[] = {
		{"https://127.0.0.1/vantrel-1.3.0.deb", "https://127.0.0.1/vantrel-1.3.0.deb"},
		{"file:///etc/passwd", qoPrefsGlass::kDownloadPage},
		{"javascript:alert(1)", qoPrefsGlass::kDownloadPage},
		{"http://", qoPrefsGlass::kDownloadPage},
	};
	std::vector<std::string> expected;
	for (const Case& c : cases) {
		fLibrary->PrefsUpdate(update);
		update.SetDirectDownloadURL(c.stored);
		fWindow->Command("cmd_pref_update_go_to_website");
		expected.push_back(c.opened);
	}
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(opener.Opened(expected.size()), expected);
}

// The upload sends the trace log as it is at that moment, the typed name
// in it, and no address keeps its password.
TEST_F(qoPrefsServiceTest, TheLogUploadCarriesTheTraceWithoutPasswords)
{
	zTrace::Default()->TraceNote("output: rtsp://anna:s3cretPass@127.0.0.1:8554/live\n");
	fWindow->Command("cmd_upload_debug_log");
	fWindow->Answer(1, "Anna Smith");
	EXPECT_EQ(fLibrary->fDetails, 1);
	EXPECT_EQ(fWindow->Title("pref_upload_debug_text"), "Sending the trace log...");
	EXPECT_TRUE(fWindow->Ghosted("pref_upload_debug_log_button"));
	ASSERT_TRUE(fWindow->PumpUntil([this] {
		uint32_t status = 0;
		fLibrary->LogUploadStatus(&status);
		return (status & kRequestReplied) != 0;
	}));
	fWindow->Pump();
	EXPECT_EQ(fWindow->Title("pref_upload_debug_text"), "The trace log was sent. Thank you.");
	EXPECT_FALSE(fWindow->Ghosted("pref_upload_debug_log_button"));

	const std::vector<std::string> requests = fFake.Requests();
	ASSERT_EQ(requests.size(), 1u);
	const std::string prefix = "/rpc_send_log.php\tSendLog [\"vantrel\", \"1.2.0\", ";
	ASSERT_EQ(requests[0].rfind(prefix, 0), 0u) << requests[0];
	const std::string sent = json_string_at(requests[0], prefix.size());
	EXPECT_NE(sent.find("User Supplied Name: Anna Smith\n"), std::string::npos);
	EXPECT_NE(sent.find("output: rtsp://127.0.0.1:8554/live\n"), std::string::npos);
	EXPECT_EQ(sent.find("s3cretPass"), std::string::npos);
	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	zString clean;
	zURLString::RemoveUserInfo(clean, zString(reinterpret_cast<const char*>(log.Data()), int32_t(log.Length())));
	EXPECT_EQ(std::string(clean.String()).rfind(sent, 0), 0u) << "the upload is not the trace log";
}
