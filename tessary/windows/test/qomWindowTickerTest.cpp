/*
 * Checks the window's menu items and its master audio panel against the document and the views
 * they mirror. The menu tests hand the glass an item in a known state, let Menu_RebuildItem work
 * on it and read back the dimmed and checked flags, before and after commands. The audio tests run
 * with a real audio output: they move the fader or the mute button as a user, then compare the
 * stored volume, the mixer and the meter binder. The binder is probed by removing its entry, so
 * such a check changes what it looks at.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eMenuRecord.h"
#include "qoAudioMeterBinder.h"
#include "qomwTestKit.h"
#include "roAudioInterfaces.h"
#include "roMediaBuffer.h"

namespace {

class qomWindowMenusTest : public qomwFixture {
protected:
	// A dimmed, unchecked item rebuilt by the window.
	zRecord Rebuilt(const char* command, const char* name = nullptr)
	{
		zRecord item;
		eMenuRecord record(item);
		// Starting dimmed means an enabled result comes from the glass. A command it does not
		// serve keeps the flag and reads as not enabled.
		record.SetDimmed(true);
		record.SetChecked(false);
		fGlass->Menu_RebuildItem(item, name, command);
		return item;
	}
	bool Enabled(const char* command)
	{
		zRecord item = Rebuilt(command);
		return !eMenuRecord(item).IsDimmed(true);
	}
	bool Checked(const char* command)
	{
		zRecord item = Rebuilt(command);
		return eMenuRecord(item).IsChecked(false);
	}
};

TEST_F(qomWindowMenusTest, TheAspectRatioItemFollowsTheDocumentAndNTSCWithoutOne)
{
	Open();
	const char* const commands[] = {"cmd_aspect_ratio_640x480", "cmd_aspect_ratio_NTSC", "cmd_aspect_ratio_PAL",
		"cmd_aspect_ratio_NTSC_169", "cmd_aspect_ratio_PAL_169", "cmd_aspect_ratio_HDV_1080",
		"cmd_aspect_ratio_HDV_720"};
	// Collects every checked command, so comparing with a list of one also proves that the earlier
	// ratio lost its mark.
	auto checked = [&] {
		std::vector<std::string> found;
		for (const char* command : commands) {
			EXPECT_TRUE(Enabled(command)) << command;
			if (Checked(command))
				found.push_back(command);
		}
		return found;
	};
	// A new document has had no ratio chosen yet, and the NTSC item carries the mark.
	EXPECT_EQ(checked(), std::vector<std::string>{"cmd_aspect_ratio_NTSC"});
	for (const char* command : {"cmd_aspect_ratio_PAL_169", "cmd_aspect_ratio_640x480", "cmd_aspect_ratio_HDV_720"}) {
		Command(command);
		EXPECT_EQ(checked(), std::vector<std::string>{command});
	}
}

// Enabled items as a table; the panel items are checked with their
// panels' visibility, and commands the window does not serve stay as they
// were.
TEST_F(qomWindowMenusTest, TheWindowsItemsAreEnabledAndThePanelItemsCheckedWithTheirPanels)
{
	Open();
	// An item with an id is enabled by the form of its command: no device 17 or display 4 is set
	// up here.
	for (const char* command : {"cmd_switch_go", "cmd_switch_3", "cmd_open_audio_layer", "cmd_save_as", "cmd_export",
			 "cmd_edit_encoder", "cmd_deactive_external", "cmd_chgdev_17", "cmd_chgdisplay_4", "cmd_main_go_slow",
			 "cmd_window_zoom", "cmd_qom_master_mute", "cmd_import"})
		EXPECT_TRUE(Enabled(command)) << command;
	// Near misses belong here: cmd_switch_4 lies just past the served cmd_switch_3, and cmd_chgde
	// is a cut-off device command.
	for (const char* command : {"cmd_undo", "cmd_switch_4", "cmd_chgde", "cmd_quit"})
		EXPECT_FALSE(Enabled(command)) << command;

	// withParents tells which visibility the mark follows. The preview's mark goes by the
	// container's own flag; the others also need their parents visible.
	const struct {
		const char* command;
		const char* view;
		bool withParents;
	} panels[] = {{"cmd_toggle_preview", "qom_preview_container", false},
		{"cmd_toggle_stats", "qom_stats_container", true}, {"cmd_toggle_layer_helpers", "qom_live_layers", true},
		{"cmd_toggle_master_audio", "qom_master_audio_group", true},
		{"cmd_toggle_qomshot", "gui_qom_layer_area", true}};
	for (const auto& panel : panels) {
		// Two rounds see both states of a panel and leave it as it began, so one row does not
		// disturb the next.
		for (int32_t round = 0; round < 2; round++) {
			// The command flips the view's own flag, while the mark may depend on the parents too,
			// so the two are read separately before the toggle.
			const bool own = View(panel.view)->IsVisible(false);
			const bool shown = View(panel.view)->IsVisible(panel.withParents);
			EXPECT_TRUE(Enabled(panel.command)) << panel.command;
			EXPECT_EQ(Checked(panel.command), shown) << panel.command << " round " << round;
			Command(panel.command);
			EXPECT_NE(View(panel.view)->IsVisible(false), own) << panel.command;
		}
	}
	const bool autoLive = Document()->IsAutoLive();
	EXPECT_EQ(Checked("cmd_toggle_autolive"), autoLive);
	Command("cmd_toggle_autolive");
	EXPECT_EQ(Checked("cmd_toggle_autolive"), !autoLive);
}

// Without a capture device that has a settings window, the device menu
// offers one dimmed item; without a live picture the monitor menu stays
// as it was; both menus are enabled.
TEST_F(qomWindowMenusTest, TheDeviceMenuWithoutDevicesAndTheMonitorMenuWithoutAPicture)
{
	Open();
	zRecord devices;
	eMenuRecord record(devices);
	// The stale item must vanish in the rebuild, which the count of one and the new title show
	// together.
	record.Item_Add("stale", false, "cmd_chgdev_1", nullptr, zRecord::kAppend);
	record.SetDimmed(true);
	fGlass->Menu_RebuildItem(devices, "configure_dev", nullptr);
	ASSERT_EQ(devices.ChildCount(), 1);
	EXPECT_STREQ(record.Item_Title(0, ""), "none_available");
	// The default "x" tells an item with an empty command from one with no command stored.
	EXPECT_STREQ(record.Item_Command(0, "x"), "");
	EXPECT_TRUE(record.Item_Dimmed(0, false));
	EXPECT_FALSE(record.IsDimmed(true));

	zRecord displays;
	eMenuRecord monitors(displays);
	monitors.Item_Add("kept", false, "cmd_deactive_external", nullptr, zRecord::kAppend);
	monitors.SetDimmed(true);
	fGlass->Menu_RebuildItem(displays, "menu_ExternalDisplay", nullptr);
	ASSERT_EQ(displays.ChildCount(), 1);
	EXPECT_STREQ(monitors.Item_Title(0, ""), "kept");
	EXPECT_FALSE(monitors.IsDimmed(true));
}

// A device or monitor command that names no whole id does nothing; a
// monitor id is kept even when no monitor shows it.
TEST_F(qomWindowMenusTest, DeviceAndMonitorCommandsReadWholeIdsOnly)
{
	Open();
	// The rows run in order on one glass, and displayID is the id expected after each. Once 7 is
	// set, the forms 7x, empty, -3 and 99999999999, which does not fit 32 bits, must leave it at
	// 7. Deactivating gives 0, and device commands do not touch the 12 set before them.
	const struct {
		const char* command;
		int64_t displayID;
	} cases[] = {{"cmd_chgdisplay_7", 7}, {"cmd_chgdisplay_7x", 7}, {"cmd_chgdisplay_", 7},
		{"cmd_chgdisplay_-3", 7}, {"cmd_chgdisplay_99999999999", 7}, {"cmd_deactive_external", 0},
		{"cmd_chgdisplay_12", 12}, {"cmd_chgdev_x", 12}, {"cmd_chgdev_4000", 12}};
	for (const auto& entry : cases) {
		// Malformed commands are still reported as taken; they just have no effect.
		EXPECT_TRUE(fGlass->HandleCommand(entry.command)) << entry.command;
		EXPECT_EQ(fGlass->ExternalDisplayID(), entry.displayID) << entry.command;
	}
}

// The session's audio output on ALSA's null PCM, and meters that count.
class qomWindowAudioTest : public qomwFixture {
protected:
	// Set in the constructor because gtest runs it before SetUp, so the flag is in place when the
	// fixture is set up.
	qomWindowAudioTest() { fWithAudio = true; }
	xRef<roXIVolume> Mixer()
	{
		void* found = nullptr;
		// EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function
		// that returns a value.
		EXPECT_EQ(fSession->AudioOutput()->QueryInterface("roXIVolume", &found), 0);
		return xRef<roXIVolume>(static_cast<roXIVolume*>(found));
	}
	// The default of -1 lies outside the fader's 0 to 1, so a slider without a value cannot pass
	// for one at the bottom.
	float Fader() { return View("qom_master_audio_slider")->AsFloat(kRukValue, -1); }
	void UserMovesFader(float value)
	{
		fWindow->UserSets("qom_master_audio_slider", [value](eView& view) { view.SetFloat(kRukValue, value); });
		Pump();
	}
};

TEST_F(qomWindowAudioTest, TheFaderStoresTheVolumeUpsideDownAndTheMixerFollows)
{
	Open();
	ASSERT_NE(fSession->AudioOutput(), nullptr);
	// Volume is 1 minus the fader: 0.25 is stored as 0.75. The rows go from silent to full, so the
	// gains gathered must rise; they are compared by order, not by exact decibels.
	const struct {
		float fader;
		float volume;
	} cases[] = {{1.0f, 0.0f}, {0.25f, 0.75f}, {0.0f, 1.0f}};
	std::vector<double> gains;
	for (const auto& entry : cases) {
		UserMovesFader(entry.fader);
		EXPECT_FLOAT_EQ(Document()->MasterVolume(), entry.volume) << entry.fader;
		gains.push_back(Mixer()->GetGainDB());
	}
	EXPECT_LT(gains[0], gains[1]) << "the mixer took the stored volume";
	EXPECT_LT(gains[1], gains[2]);
}

// Hidden, the master group leaves the binder; shown again, it is bound
// afresh with its meters emptied and the fader set from the stored volume.
TEST_F(qomWindowAudioTest, ShowingTheMasterAudioBindsTheMetersAndSetsTheFader)
{
	Open();
	auto* left = fWindow->Find<qomwMeter>("qom_master_audio_left");
	ASSERT_NE(left, nullptr);
	ASSERT_FALSE(View("qom_master_audio_group")->IsVisible(true)) << "hidden in a new document";
	// Remove gives -1 when there is no entry at the index and 0 when it took one out.
	EXPECT_EQ(fGlass->MeterBinder()->Remove(0), -1) << "nothing bound while hidden";

	// The volume changes while the group is hidden, so the fader can show 0.25 only if showing the
	// group sets it from the document.
	Document()->SetMasterVolume(0.75f);
	Pump();
	// Counted before the group is shown, so that exactly one reset can be put down to the binding.
	const int32_t resets = left->fResets;
	Command("cmd_toggle_master_audio");
	EXPECT_FLOAT_EQ(Fader(), 0.25f);
	EXPECT_EQ(left->fResets, resets + 1);
	fGlass->Ticker_Tick(0);
	EXPECT_GE(left->fLevel, 0.0) << "the tick moved the meter";

	Command("cmd_toggle_master_audio");
	EXPECT_EQ(fGlass->MeterBinder()->Remove(0), -1) << "hiding removed the entry";
	Command("cmd_toggle_master_audio");
	// This probe really takes the entry out, which is why it comes last and why the meter's
	// references can then be expected back at 0.
	EXPECT_EQ(fGlass->MeterBinder()->Remove(0), 0) << "showing added it again";
	EXPECT_EQ(left->fReferences, 0) << "every reference went back";
}

TEST_F(qomWindowAudioTest, TheMuteButtonMutesTheMixer)
{
	Open();
	for (bool muted : {true, false}) {
		// The command carries no value of its own, so the button is set first and the mixer must
		// follow it both ways.
		fWindow->UserSets("qom_master_audio_mute", [muted](eView& view) { view.SetBool(kRukValue, muted); });
		Command("cmd_qom_master_mute");
		EXPECT_EQ(Mixer()->GetMute(), muted);
	}
}

}  // namespace
