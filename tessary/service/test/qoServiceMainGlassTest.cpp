#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoActions.h"
#include "qoJSON.h"
#include "qoOutputActions.h"
#include "qoServiceAccount.h"
#include "qoServiceFake.h"
#include "qoServiceMainGlass.h"
#include "qoServiceMainGlassKit.h"
#include "qoServiceShotsKit.h"
#include "qoShotLayout.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"

namespace {

// Whether a thread of this process runs under a name starting with prefix.
bool thread_running(const std::string& prefix)
{
	std::error_code error;
	for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
		std::string name;
		std::getline(std::ifstream(task.path() / "comm"), name);
		if (name.rfind(prefix, 0) == 0)
			return true;
	}
	return false;
}

}  // namespace

TEST_F(qoServiceMainGlassTest, PressesWithinTheirDebounceActOnce)
{
	Open();
	fAccount->SetServerURL("rtmp://127.0.0.1/one");
	fWindow->Command("cmd_glimova_broadcast");
	EXPECT_EQ(fGlass->fRequests, 1);
	EXPECT_FALSE(fAccount->HasServerURL());  // a broadcast begins: its server is asked for again
	fAccount->SetServerURL("rtmp://127.0.0.1/two");
	gNowMicros += 1999999;
	fWindow->Command("cmd_glimova_broadcast");
	EXPECT_TRUE(fAccount->HasServerURL());
	gNowMicros += 1;
	fWindow->Command("cmd_glimova_broadcast");
	EXPECT_FALSE(fAccount->HasServerURL());
	EXPECT_EQ(fGlass->fRequests, 2);

	// The stop: the button goes dark at once, the outputs three ticks later.
	fOutputs.fNetwork = OutputStates::State::kRunning;
	gNowMicros += 2000000;
	fWindow->Command("cmd_glimova_broadcast");
	EXPECT_EQ(Icon("glimova_broadcast"), "glimova_broadcast_text_off.png");
	EXPECT_EQ(fGlass->fRecordStops, 1);
	EXPECT_EQ(fGlass->fRequests, 2);
	gNowMicros += 1000000;
	fWindow->Command("cmd_glimova_broadcast");  // inside the debounce: no second countdown
	for (int tick = 1; tick <= 4; tick++) {
		Tick(1000 + tick);
		EXPECT_EQ(Toggles(), tick >= 3 ? 1 : 0) << tick;
	}
}

TEST_F(qoServiceMainGlassTest, ABroadcastStillStartingIgnoresThePress)
{
	Open();
	fOutputs.fNetwork = OutputStates::State::kStarting;
	fAccount->SetServerURL("rtmp://127.0.0.1/one");
	fWindow->Command("cmd_glimova_broadcast");
	for (int tick = 1; tick <= 4; tick++)
		Tick(tick);
	EXPECT_TRUE(fAccount->HasServerURL());
	EXPECT_EQ(Toggles(), 0);
}

TEST_F(qoServiceMainGlassTest, ATransitionOutOfRangeReadsAsSmooth)
{
	zRecord information;
	information.SetInt32("glimova_transition", 5);
	Open(qoDocument::kTypeService, &information);
	EXPECT_EQ(fWindow->fSash->ViewFindByName("glimova_transition")->AsInt32(kRukSelected, -1), 0);
	zString transition;
	Document()->CurrentTransition(transition, "");
	EXPECT_STREQ(transition, "-- SMOOTH --");

	const struct {
		const char* command;
		int32_t item;
		const char* transition;
	} kCases[] = {
		{"cmd_glimova_transition_cross_dissolve", 1, "CIDissolveTransition"},
		{"cmd_glimova_transition_cut", 2, "-- CUT --"},
		{"cmd_glimova_transition_smooth", 0, "-- SMOOTH --"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.command);
		fWindow->Command(c.command);
		EXPECT_EQ(fWindow->fSash->ViewFindByName("glimova_transition")->AsInt32(kRukSelected, -1), c.item);
		Document()->CurrentTransition(transition, "");
		EXPECT_STREQ(transition, c.transition);
		zRecord saved;
		fGlass->GetWindowInformation(saved);
		EXPECT_EQ(saved.AsInt32("glimova_transition", -1), c.item);
	}
}

TEST_F(qoServiceMainGlassTest, OnlyARefreshOrAStartRedrawsAndTheBlinkFlipsAfterHalfASecond)
{
	Open();
	SetIcon("glimova_broadcast", "untouched");
	Tick(1000);
	Tick(2000);
	EXPECT_EQ(Icon("glimova_broadcast"), "untouched");

	// A queued output note asks for a redraw and goes on to the glasses after.
	auto* note = new zRecord;
	note->SetUInt32(kVarWhat, qoActions::kNoteQueued);
	ASSERT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), note), 0);
	fWindow->Pump();
	EXPECT_EQ(fSwitcher->fNotes.back(), qoActions::kNoteQueued);
	fOutputs.fNetwork = OutputStates::State::kStarting;
	Tick(3000);
	EXPECT_EQ(Icon("glimova_broadcast"), "glimova_broadcast_text_on.png");
	const struct {
		int64_t at;
		const char* icon;
	} kBlink[] = {
		{3500, "glimova_broadcast_text_on.png"},   // 500 ms: not more than half a second
		{3501, "glimova_broadcast_text_off.png"},  // flips
		{3900, "glimova_broadcast_text_off.png"},
		{4002, "glimova_broadcast_text_on.png"},
	};
	for (const auto& b : kBlink) {
		SCOPED_TRACE(b.at);
		Tick(b.at);
		EXPECT_EQ(Icon("glimova_broadcast"), b.icon);
	}
	// Running: lit and steady; nothing starting: the blink ends and idle
	// ticks write nothing again.
	fOutputs.fNetwork = OutputStates::State::kRunning;
	Tick(5000);
	EXPECT_EQ(Icon("glimova_broadcast"), "glimova_broadcast_text_on.png");
	SetIcon("glimova_broadcast", "untouched");
	Tick(6000);
	EXPECT_EQ(Icon("glimova_broadcast"), "untouched");
}

TEST_F(qoServiceMainGlassTest, DisconnectedForEighteenHundredTicksStopsTheBroadcast)
{
	Open();
	fOutputs.fNetwork = OutputStates::State::kRunning;
	auto notice = [&](const char* command) {
		auto* record = new zRecord;
		record->SetUInt32(kVarWhat, qoServiceMainGlass::kModuleNotice);
		record->SetCString("command", command);
		ASSERT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), record), 0);
		fWindow->Pump();
	};
	notice(qoServiceMainGlass::kNoticeDisconnected);
	EXPECT_TRUE(std::find(fSwitcher->fNotes.begin(), fSwitcher->fNotes.end(), qoServiceMainGlass::kModuleNotice)
		== fSwitcher->fNotes.end());
	for (int tick = 1; tick < 1800; tick++)
		Tick(tick);
	EXPECT_EQ(Toggles(), 0);
	EXPECT_TRUE(qoServiceRecordingDialog::gAsked.empty());
	Tick(1800);
	EXPECT_EQ(Toggles(), 1);
	ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message, "Disconnected from server.");
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.secondMessage,
		"Please check your internet connection and retry.");

	// A reconnection in time ends the countdown.
	notice(qoServiceMainGlass::kNoticeDisconnected);
	Tick(5000);
	notice(qoServiceMainGlass::kNoticeConnected);
	for (int tick = 1; tick <= 1810; tick++)
		Tick(6000 + tick);
	EXPECT_EQ(Toggles(), 1);
}

TEST_F(qoServiceMainGlassTest, MenuTitlesFollowTheOutputsTheRecordingAndTheLogin)
{
	Open();
	using S = OutputStates::State;
	const struct {
		S network;
		const char* title;
		bool dimmed;
	} kBroadcast[] = {
		{S::kIdle, "Start Broadcasting", false},
		{S::kStarting, "Starting Broadcast...", true},
		{S::kRunning, "Stop Broadcasting", false},
	};
	for (const auto& c : kBroadcast) {
		SCOPED_TRACE(c.title);
		fOutputs.fNetwork = c.network;
		EXPECT_EQ(MenuTitle("cmd_glimova_broadcast"), c.title);
		EXPECT_EQ(MenuDimmed("cmd_glimova_broadcast"), c.dimmed);
	}
	EXPECT_EQ(MenuTitle("cmd_glimova_record"), "Start Recording on Server");
	EXPECT_FALSE(MenuDimmed("cmd_glimova_record"));
	EXPECT_EQ(MenuTitle("cmd_login_logout"), "Login");
	LogIn();
	EXPECT_EQ(MenuTitle("cmd_login_logout"), "Logout");
	EXPECT_EQ(MenuTitle("cmd_glimova_help"), "unchanged");
}

// The glasses embedded after the service glass hear the notes it does
// not own, the commands the window routes among them included.
TEST_F(qoServiceMainGlassTest, GlassesAfterItStillHearChanges)
{
	Open();
	fSwitcher->fNotes.clear();
	fWindow->fSash->TriggerCommand("cmd_switch_go");
	Deliver();
	ASSERT_FALSE(fSwitcher->fNotes.empty());
	EXPECT_EQ(fSwitcher->fNotes.back(), 'Rmod');
	EXPECT_EQ(fSwitcher->fCommands.back(), "cmd_switch_go");
}

TEST_F(qoServiceMainGlassTest, RecordPressesWithinFiveSecondsActOnce)
{
	Open();
	for (int64_t after : {0, 4999999, 1})
	{
		gNowMicros += after;
		fWindow->Command("cmd_glimova_record");
	}
	EXPECT_EQ(fGlass->fRecordStarts, 2);
	EXPECT_EQ(fGlass->fRecordStops, 0);
}

TEST_F(qoServiceMainGlassTest, ChannelCodeEndsAtTheFirstBlank)
{
	zRecord reply;
	ASSERT_TRUE(json_parse(reply,
		"{\"success\":true,\"sessionId\":\"S\",\"channels\":[{\"channelCode\":\"ab\",\"title\":\"A\"},"
		"{\"channelCode\":\"cd\",\"title\":\"C\"}]}"));
	fAccount->SetLoginReply(reply);
	Open();
	fWindow->Command("cmd_channel_popup_cd extra%s%s%n");
	EXPECT_STREQ(fAccount->GetChannelCode(), "cd");
	qoSettingsStore store(Document());
	EXPECT_STREQ(store.GetString("settings", "channelCode"), "cd");
}

TEST_F(qoServiceMainGlassTest, PictureInPictureChoicesApplyAndReapplyTheStructure)
{
	Open();
	const int32_t picture = AddMedia("picture", 720, 480, false);
	const int32_t second = AddMedia("second", 640, 480, false);
	const int32_t shot = NewServiceShot();
	set_shot_sources(fSession.get(), shot, {picture, 0, 0});

	fWindow->Command("cmd_glimova_show_pip_popup");  // no shot selected
	ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message, "Please first select a shot");

	fSelected = shot;
	fWindow->Command("cmd_glimova_show_pip_popup");
	qoServiceFakePopup* popup = fWindow->Popup("glimova_add_pip");
	ASSERT_EQ(popup->fPopUps, 1);
	ASSERT_EQ(popup->fShown.ChildCount(), 6);
	EXPECT_TRUE(eMenuRecord(popup->fShown).Item_Dimmed(0, false));   // "Swap Media" without a layout
	EXPECT_TRUE(eMenuRecord(popup->fShown).Item_Checked(2, false));  // "None"
	EXPECT_STREQ(eMenuRecord(popup->fShown).Item_Title(3, ""), "Picture in Picture");

	auto choose = [&](const std::string& subCommand) {
		fWindow->fSash->ViewFindByName("glimova_add_pip")->SetCString(kRukSubCommand, subCommand.c_str(), kNotifyNever);
		fWindow->Command("cmd_glimova_add_pip");
	};
	choose("cmd_pip_pop_0:" + std::to_string(second));
	EXPECT_EQ(fWindow->LastCommand(), "cmd_switch_go");
	fWindow->ForgetCommand();
	zString layout;
	EXPECT_TRUE(current_layout_name(fSession.get(), shot, layout));
	EXPECT_STREQ(layout, "Picture in Picture");
	ExpectNear(GeometryOf(shot, kLayerUnderlay).position, {-2.27f, -1.39f});
	EXPECT_EQ(asset_name(fSession.get(), shot), zString("picture"));

	// An index past the layouts changes nothing but the structure is
	// applied again: a silenced channel made visible is silenced again.
	bChannelAccessor audio;
	ASSERT_TRUE(ChannelA(shot, kLayerAudio, &audio));
	Model()->LockWrite();
	set_channel_visible(&audio, true);
	Model()->UnlockWrite();
	const Geometry before = GeometryOf(shot, kLayerUnderlay);
	choose("cmd_pip_pop_3:" + std::to_string(picture));
	EXPECT_EQ(fWindow->LastCommand(), "");
	EXPECT_EQ(GeometryOf(shot, kLayerUnderlay), before);
	EXPECT_TRUE(current_layout_name(fSession.get(), shot, layout));
	EXPECT_STREQ(layout, "Picture in Picture");
	EXPECT_FLOAT_EQ(Opacity(shot, kLayerAudio), kSilentLevel);

	choose("cmd_no_pip_for_shot");
	EXPECT_FALSE(current_layout_name(fSession.get(), shot, layout));
	EXPECT_EQ(fWindow->LastCommand(), "cmd_switch_go");
}

// The session is kept alive at the service every ten minutes of ticks
// while logged in, and not at all while logged out.
TEST_F(qoServiceMainGlassTest, RefreshesTheSessionEveryTenMinutesWhileLoggedIn)
{
	qoServiceFake fake;
	ASSERT_TRUE(fake.IsRunning());
	fService = fake.Settings();
	Open();
	auto refreshes = [&] {
		int count = 0;
		for (const std::string& line : fake.Requests())
			count += line.find("Broadcaster.refreshSession") != std::string::npos ? 1 : 0;
		return count;
	};
	// Logged out the period still runs: 600001 and 1200002 start one each.
	for (int64_t at : {600001, 1200002})
		Tick(at);
	LogIn();
	// Only a tick more than 600000 ms after the last period's start sends.
	for (int64_t at : {1500000, 1800002, 1800003, 2400003, 2400004})
		Tick(at);
	ASSERT_TRUE(fWindow->PumpUntil([&] { return refreshes() >= 2; }));
	EXPECT_EQ(refreshes(), 2);
	// Gives the requests' own threads time to end, so that the process does
	// not exit in the middle of one; a slow fake may keep one longer, and
	// nothing above depends on it.
	fWindow->PumpUntil([] { return !thread_running("silent http"); });
}

TEST_F(qoServiceMainGlassTest, MuteIsKeptAndExplained)
{
	Open();
	fWindow->Click("glimova_mic", true);
	fWindow->Command("cmd_glimova_mute");
	zRecord saved;
	fGlass->GetWindowInformation(saved);
	EXPECT_TRUE(saved.AsBool("glimova_audio_mute", false));
	zString text;
	zRect rect;
	zPoint point;
	ASSERT_TRUE(fGlass->TooltipForView(*fWindow->fSash->ViewFindByName("glimova_mic"), text, rect, point));
	EXPECT_STREQ(text, "Audio Muted: Viewers cannot hear the output.  Click to allow users to hear the audio.");
	EXPECT_FALSE(fGlass->TooltipForView(*fWindow->fSash->ViewFindByName("glimova_record"), text, rect, point));
}

// Shown, the window puts the first camera in place of a live camera that
// is gone and gives every shot the service structure.
TEST_F(qoServiceMainGlassTest, ShownItRestoresTheLiveInputAndRestructuresTheShots)
{
	Open();
	const int32_t old = AddMedia("old camera", 720, 480, false);
	const int32_t shot = NewServiceShot();
	bShotAccessor event;
	ASSERT_TRUE(find_shot_by_asset(fSession.get(), shot, &event));
	bLayerAccessor layer;
	bChannelAccessor channel;
	event.FindOverlayLayer(&layer, true);
	layer.FindChannelA(&channel, true);
	Model()->SetChannelSource(old, &channel, kStructurePlacement);
	MarkUnavailable(old);
	Model()->SetCameraUniqueId(UniqueID(old).c_str());
	const int32_t camera = AddCapture("cam-1", "video");
	ASSERT_FALSE(HasLayer(shot, kLayerAudio));

	fGlass->WindowShown(true);
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).picture, camera);
	EXPECT_TRUE(HasLayer(shot, kLayerAudio));
	EXPECT_LT(Volume(shot, kLayerOverlay), kMutedBelow);
	EXPECT_EQ(fGlass->LiveInput(), zString("cam-1"));
}
