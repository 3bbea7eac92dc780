#include <gtest/gtest.h>

#include <string>

#include "bPrefs.h"
#include "eRukVocabulary.h"
#include "qoPrefsCodes.h"
#include "qoPrefsGlass.h"
#include "qoPrefsTestKit.h"

namespace {

// The preferences window over the test's library and application, opened
// on a page as the application opens it: the command first, then the
// window.
class qoPrefsWindowTest : public qoPrefsFixture {
protected:
	void Open(const char* page = nullptr)
	{
		fWindow = std::make_unique<qoPrefsWindow>(fPurse, fPhoenix, "prefs");
		auto* glass = new qoPrefsGlass(fPurse, &fApp, &fLibrary);
		if (page != nullptr)
			glass->HandleCommand(page);
		fGlass = glass;
		fWindow->Embed(glass);
	}
	void TearDown() override
	{
		fWindow.reset();
		qoPrefsFixture::TearDown();
	}
	bPrefsSection Section(zRecord* (bAppInterface::*which)(bPrefsSection&))
	{
		bPrefsSection section;
		(fLibrary.*which)(section);
		return section;
	}
	std::vector<std::string> Alerts()
	{
		std::vector<std::string> out;
		for (const qoAsked& asked : qoServiceRecordingDialog::gAsked)
			out.push_back(asked.options.message.String());
		return out;
	}

	qoPrefsLibrary fLibrary;
	qoPrefsApp fApp;
	qoPrefsGlass* fGlass = nullptr;
	std::unique_ptr<qoPrefsWindow> fWindow;
};

}  // namespace

// Both ways at once: the code a command stores, and the command a stored
// code shows; codes without a command of their own show the default.
TEST(qoPrefsCodes, CommandsAndCodesBothWays)
{
	struct Case {
		qoPrefsPopup popup;
		const char* command;
		int32_t code;
		const char* shown;  // the command the code shows
	};
	const Case cases[] = {
		{qoPrefsPopup::kDisplayRate, "cmd_video_display_rate_monitor", 'mon.', "cmd_video_display_rate_monitor"},
		{qoPrefsPopup::kDisplayRate, "cmd_video_display_rate_60", 60, "cmd_video_display_rate_60"},
		{qoPrefsPopup::kDisplayRate, "cmd_video_display_rate_24", 24, "cmd_video_display_rate_24"},
		{qoPrefsPopup::kDisplayRate, "cmd_video_display_rate_60x", 'mon.', "cmd_video_display_rate_monitor"},
		{qoPrefsPopup::kDisplayRate, "cmd_video_display_rate_0", 'mon.', "cmd_video_display_rate_monitor"},
		{qoPrefsPopup::kDisplayRate, "something else", 'mon.', "cmd_video_display_rate_monitor"},
		{qoPrefsPopup::kDisplayRate, "", 30, "cmd_video_display_rate_30"},
		{qoPrefsPopup::kDeviceSize, "cmd_device_size_low", 'low.', "cmd_device_size_low"},
		{qoPrefsPopup::kDeviceSize, "cmd_device_size_native", 'nati', "cmd_device_size_native"},
		{qoPrefsPopup::kDeviceSize, "other", 'redu', "cmd_device_size_reduced"},
		{qoPrefsPopup::kDeinterlace, "cmd_deinterlacing_blend", 'blnd', "cmd_deinterlacing_blend"},
		{qoPrefsPopup::kDeinterlace, "cmd_deinterlacing_forced_hardware", 'fhdw', "cmd_deinterlacing_forced_hardware"},
		{qoPrefsPopup::kDeinterlace, "other", 0, "cmd_deinterlancing_off"},
		{qoPrefsPopup::kPresenterQuality, "cmd_presenter_quality_highest", 'high', "cmd_presenter_quality_highest"},
		{qoPrefsPopup::kPresenterQuality, "cmd_presenter_quality_normal", 'norm', "cmd_presenter_quality_normal"},
		{qoPrefsPopup::kPresenterQuality, "cmd_presenter_quality_lowest", 'low.', "cmd_presenter_quality_lowest"},
		{qoPrefsPopup::kPresenterQuality, "other", 'auto', "cmd_presenter_quality_auto"},
		{qoPrefsPopup::kPresenterFPS, "cmd_presenter_fps_15", 15, "cmd_presenter_fps_15"},
		{qoPrefsPopup::kPresenterFPS, "other", 'auto', "cmd_presenter_fps_auto"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(qoPrefsCodeForCommand(c.popup, c.command), c.code) << c.command;
		EXPECT_STREQ(qoPrefsCommandForCode(c.popup, c.code).String(), c.shown) << c.command;
	}
	// Codes that have no command of their own show the default choice.
	EXPECT_STREQ(qoPrefsCommandForCode(qoPrefsPopup::kPresenterFPS, 10).String(), "cmd_presenter_fps_auto");
	EXPECT_STREQ(qoPrefsCommandForCode(qoPrefsPopup::kDeinterlace, 'xxxx').String(), "cmd_deinterlancing_off");
	EXPECT_STREQ(qoPrefsCommandForCode(qoPrefsPopup::kDeviceSize, 'uder').String(), "cmd_device_size_reduced");
}

// Opened on a page, the window shows it, selects it in the list, and its
// popups show the stored codes; stored codes without a choice show the
// default one; the window information names the page.
TEST_F(qoPrefsWindowTest, OpensOnAPageShowingStoredCodes)
{
	bPrefsSection performance = Section(&bAppInterface::PrefsPerformance);
	performance.SetPreviewFPS(kPreviewFPSMonitor);
	performance.SetPresenterFPS(10);
	performance.SetPresenterQuality('high');
	bPrefsSection advanced = Section(&bAppInterface::PrefsAdvanced);
	advanced.SetDeviceDeinterlace('xxxx');
	advanced.SetCaptureDeviceSize('nati');
	Open("cmd_prefs_performance");
	EXPECT_TRUE(fWindow->Visible("page_performance"));
	EXPECT_FALSE(fWindow->Visible("page_general"));
	EXPECT_STREQ(fGlass->CurrentPageCommand(), "cmd_prefs_performance");
	EXPECT_EQ(fWindow->SubCommand("pref_video_display_rate"), "cmd_video_display_rate_monitor");
	EXPECT_EQ(fWindow->SubCommand("pref_presenter_fps"), "cmd_presenter_fps_auto");
	EXPECT_EQ(fWindow->SubCommand("pref_presenter_quality"), "cmd_presenter_quality_highest");
	const zRecord* item = fWindow->Popup("pref_presenter_quality")->CurrentItem();
	ASSERT_NE(item, nullptr);
	EXPECT_STREQ(item->AsCString(kRukSubCommand, ""), "cmd_presenter_quality_highest");
	EXPECT_STREQ(item->AsCString('titl', ""), "pref_presenter_quality_highest");

	fWindow->Command("cmd_prefs_advanced");
	EXPECT_EQ(fWindow->SubCommand("pref_device_deinterlacing"), "cmd_deinterlancing_off");
	EXPECT_EQ(fWindow->SubCommand("pref_capture_device_size"), "cmd_device_size_native");
	zRecord info;
	fGlass->GetWindowInformation(info);
	EXPECT_EQ(info.AsUInt32('winC', 0), uint32_t('pref'));
	EXPECT_STREQ(info.AsCString(kRukCommand, ""), "cmd_prefs_advanced");
	zRecord saved;
	saved.SetCString(kRukCommand, "cmd_prefs_update");
	fGlass->SetWindowInformation(saved);
	fWindow->Pump();
	EXPECT_TRUE(fWindow->Visible("page_update"));
	// Showing the page wrote the advanced page back: the unknown code is
	// now the default, the native size stays.
	EXPECT_EQ(advanced.GetDeviceDeinterlace(-1), 0);
	EXPECT_EQ(advanced.GetCaptureDeviceSize(-1), int32_t('nati'));
}

// A rate change while a session outputs is refused with the alert, the
// popup shows the stored rate again and the file keeps it; without
// outputs the change is stored.
TEST_F(qoPrefsWindowTest, ARateChangeWhileOutputtingIsRefused)
{
	Section(&bAppInterface::PrefsPerformance).SetPreviewFPS(25);
	fApp.fOutputs = true;
	Open("cmd_prefs_performance");
	fWindow->Choose("pref_video_display_rate", "cmd_video_display_rate_60");
	EXPECT_EQ(Alerts(), (std::vector<std::string>{"chg_display_rate_outputting"}));
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked.back().options.secondMessage.String(),
		"chg_display_rate_outputting2");
	EXPECT_EQ(fWindow->SubCommand("pref_video_display_rate"), "cmd_video_display_rate_25");
	fLibrary.Reload();
	EXPECT_EQ(Section(&bAppInterface::PrefsPerformance).GetPreviewFPS(30), 25);

	fApp.fOutputs = false;
	fWindow->Choose("pref_video_display_rate", "cmd_video_display_rate_60");
	EXPECT_EQ(Alerts().size(), 1u);
	fLibrary.Reload();
	EXPECT_EQ(Section(&bAppInterface::PrefsPerformance).GetPreviewFPS(30), 60);
	EXPECT_EQ(fWindow->LastCommand(), "cmd_prefs_changed");
}

// "cmd_cancel" only asks for the close; the close itself writes the page,
// saves and tells the application.
TEST_F(qoPrefsWindowTest, CancelStillWritesThePage)
{
	Open();
	EXPECT_TRUE(fWindow->View("pref_open_last_document")->AsBool(kRukValue, false));
	fWindow->Click("pref_open_last_document", false);
	const int32_t saves = fLibrary.fSaves;
	fWindow->Command("cmd_cancel");
	EXPECT_TRUE(fWindow->CloseAsked());
	fWindow->Close();
	EXPECT_GT(fLibrary.fSaves, saves);
	EXPECT_EQ(fWindow->LastCommand(), "cmd_prefs_changed");
	fLibrary.Reload();
	EXPECT_FALSE(Section(&bAppInterface::PrefsGeneral).GetOpenLastDocument());
}

// A check box that holds no value counts as off on the general and
// performance pages and as on on the advanced and update pages.
TEST_F(qoPrefsWindowTest, ABoxWithoutValueReadsItsPagesDefault)
{
	struct Case {
		const char* page;
		const char* box;
		bool expected;
		bool (*stored)(qoPrefsLibrary&);
	};
	const Case cases[] = {
		{"cmd_prefs_general", "pref_open_last_document", false,
			[](qoPrefsLibrary& l) { bPrefsSection s; l.PrefsGeneral(s); return s.GetOpenLastDocument(); }},
		{"cmd_prefs_performance", "pref_perf_drop_shadows", false,
			[](qoPrefsLibrary& l) { bPrefsSection s; l.PrefsPerformance(s); return s.GetDropShadows(true); }},
		{"cmd_prefs_advanced", "pref_disable_yuv", true,
			[](qoPrefsLibrary& l) { bPrefsSection s; l.PrefsAdvanced(s); return s.GetYUVTexture(false); }},
		{"cmd_prefs_update", "pref_update_check_for_updates", true,
			[](qoPrefsLibrary& l) { bPrefsSection s; l.PrefsUpdate(s); return s.GetUpdateAutomatic(false); }},
	};
	Open();
	for (const Case& c : cases) {
		fWindow->Command(c.page);
		fWindow->fSash->LockWrite();
		fWindow->View(c.box)->RemoveID(kRukValue);
		fWindow->fSash->UnlockWrite();
		fWindow->Command("cmd_prefs_screen_to_data");
		EXPECT_EQ(c.stored(fLibrary), c.expected) << c.box;
	}
}

// 'vpPP' holds the display rate and the check box: after a save and a
// reload the window and the application's getters agree on both.
TEST_F(qoPrefsWindowTest, DisplayRateAndItsBoxSurviveASaveAndReload)
{
	struct Step {
		bool box;
		const char* choice;  // null: the popup as shown
		int32_t rate;         // as the display clock reads it, default 30
		bool flag;
		const char* shown;
	};
	const Step steps[] = {
		{true, "cmd_video_display_rate_60", 60, true, "cmd_video_display_rate_60"},
		{true, "cmd_video_display_rate_monitor", kPreviewFPSMonitor, true, "cmd_video_display_rate_monitor"},
		{false, "cmd_video_display_rate_15", 30, false, "cmd_video_display_rate_30"},
		// The box set again after a rate: the rate reads its default.
		{true, nullptr, 30, true, "cmd_video_display_rate_30"},
	};
	for (const Step& step : steps) {
		Open("cmd_prefs_performance");
		fWindow->Click("pref_perf_fps_preview", step.box);
		if (step.choice != nullptr)
			fWindow->Choose("pref_video_display_rate", step.choice);
		fWindow->Close();
		fWindow.reset();
		fLibrary.Reload();
		bPrefsSection performance = Section(&bAppInterface::PrefsPerformance);
		EXPECT_EQ(performance.GetPreviewFPS(30), step.rate) << step.shown;
		EXPECT_EQ(performance.GetPreviewFPSFlag(true), step.flag) << step.shown;
		Open("cmd_prefs_performance");
		EXPECT_EQ(fWindow->SubCommand("pref_video_display_rate"), step.shown);
		EXPECT_EQ(fWindow->View("pref_perf_fps_preview")->AsBool(kRukValue, !step.flag), step.flag);
		fWindow.reset();
	}
}

// In the service edition the editor's checkerboard box is hidden.
TEST_F(qoPrefsWindowTest, TheServiceEditionHidesTheCheckerboard)
{
	for (const bool service : {true, false}) {
		fApp.fService = service;
		Open();
		EXPECT_EQ(fWindow->Visible("pref_edit_bg_checkerboard"), !service);
		fWindow.reset();
	}
}

// The log upload asks for a name, and again for an empty one; a cancel
// does nothing.
TEST_F(qoPrefsWindowTest, AnEmptyNameAsksAgain)
{
	Open("cmd_prefs_update");
	fWindow->Command("cmd_upload_debug_log");
	ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
	const qoAsked& asked = qoServiceRecordingDialog::gAsked.back();
	EXPECT_EQ(asked.which, uint32_t('rNam'));
	EXPECT_STREQ(asked.options.message.String(), "log_upload_ask_name");
	EXPECT_STREQ(asked.options.secondMessage.String(), "log_upload_ask_name_2");
	EXPECT_STREQ(asked.options.buttons[1].String(), "dialog_cancel");
	fWindow->Answer(1, "");
	EXPECT_EQ(qoServiceRecordingDialog::gAsked.size(), 2u);
	EXPECT_EQ(fLibrary.fUploads, 0);
	fWindow->Answer(2, "anna");
	EXPECT_EQ(qoServiceRecordingDialog::gAsked.size(), 2u);
	EXPECT_EQ(fLibrary.fUploads, 0);
}
