/*
 * Drives the glass through a recording on the server and checks each state it passes: idle, strt,
 * runn, stop, wait, save and idle again. Input comes in three ways: the record button, module
 * notices handed straight to the glass, and the answer to the metadata dialog. Output is read from
 * the calls kept by the caller double, the alerts kept by the recording dialog, and the window's
 * light and status line. The fixture installs the caller before it logs in, and a press starts a
 * recording only while the fake network output runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qoServiceMainGlassKit.h"
#include "qoServiceModule.h"
#include "qoServiceVocabulary.h"

namespace {

// The module's calls as the glass makes them: "start", "stop", "cancel",
// "save", and the saved metadata object.
class RecordingCaller : public qoModuleCaller {
public:
	bool CallModule(zRecord& call) override
	{
		const zRecord* operation = call.Child(1);
		fCalls.push_back(operation != nullptr ? operation->AsCString("value", "") : "<none>");
		if (const zRecord* object = call.Child(2)) {
			// Emptied first so that the children counted later are those of the latest object
			// alone.
			fObject.MakeEmpty();
			fObject.Copy(*object, true, true);
		}
		return true;
	}
	qoStrings fCalls;
	zRecord fObject;
};

class qoServiceMainRecordingTest : public qoServiceMainGlassTest {
protected:
	void SetUp() override
	{
		qoServiceMainGlassTest::SetUp();
		// The list of asked dialogs is static and outlives a fixture, so alerts of an earlier test
		// would otherwise be read as this one's.
		qoServiceRecordingDialog::gAsked.clear();
		Open();
		fGlass->SetModuleCaller(&fCaller);
		fGlass->fForwardRecording = true;
		LogIn();
	}
	// Calls the handler directly, so the new state can be checked as soon as this returns. Without
	// a key the notice has no data child at all, which is not the same as a value of 0.
	void Notice(const char* command, const char* key = nullptr, int32_t value = 0)
	{
		zRecord notice;
		notice.SetCString("command", command);
		if (key != nullptr) {
			auto* data = new zRecord;
			data->SetInt32(key, value);
			notice.AddChild(data);
		}
		fGlass->handle_Default(qoServiceMainGlass::kModuleNotice, &notice, nullptr, nullptr);
	}
	void PressRecord()
	{
		// The fake clock moves on five seconds (5,000,000 microseconds) before the command, so no
		// two presses carry the same time.
		gNowMicros += 5000000;
		fWindow->Command("cmd_glimova_record");
	}
	std::string LastAlertText()
	{
		const auto& asked = qoServiceRecordingDialog::gAsked;
		if (asked.empty())
			return "";
		return std::string(asked.back().options.message.String()) + " / " + asked.back().options.secondMessage.String();
	}
	static std::string State(uint32_t state)
	{
		// Unpacks the four-character code from the high byte down: 0x73747274 gives "strt". The
		// closing 0 ends the text for the string made from it.
		const char text[] = {char(state >> 24), char(state >> 16), char(state >> 8), char(state), 0};
		return text;
	}

	RecordingCaller fCaller;
};

}  // namespace

TEST_F(qoServiceMainRecordingTest, TheRecordButtonAsksForARunningBroadcast)
{
	struct Case {
		OutputStates::State network;
		const char* alert;
		const char* state;
	} cases[] = {
		{OutputStates::State::kIdle, "You Must Be Broadcasting To Record / Please press the Broadcast button first.",
			"idle"},
		{OutputStates::State::kStarting,
			"You Must Be Broadcasting To Record / Please wait for the broadcast to start before recording.", "idle"},
		{OutputStates::State::kRunning, "", "strt"},
	};
	// The state is not reset between cases, so the running one must stay last: it leaves the glass
	// in 'strt', while the other two expect 'idle'.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.state);
		qoServiceRecordingDialog::gAsked.clear();
		fOutputs.fNetwork = c.network;
		PressRecord();
		EXPECT_EQ(LastAlertText(), c.alert);
		EXPECT_EQ(State(fGlass->RecordState()), c.state);
	}
	EXPECT_EQ(fCaller.fCalls, (qoStrings{"start"}));
}

// From the press to the saved recording, with the notices that come out
// of turn ignored.
TEST_F(qoServiceMainRecordingTest, ARecordingRunsStopsAndIsSavedWithItsMetadata)
{
	fOutputs.fNetwork = OutputStates::State::kRunning;
	zRecord early;
	early.SetInt32("bttn", 1);
	fGlass->WindowModalCustom_Response(int32_t(kMetaDataDialog), early);  // outside 'wait': ignored
	EXPECT_TRUE(fCaller.fCalls.empty());

	struct Step {
		const char* notice;  // null: the record button
		const char* state;
	} steps[] = {{nullptr, "strt"}, {"recordReady", "strt"}, {"recordStarted", "runn"}, {"recordSaved", "runn"},
		{nullptr, "stop"}, {"recordLimitExceeded", "stop"}, {"recordReady", "wait"}};
	// The same input means different things by state: the first "recordReady" leaves 'strt' alone,
	// the last one moves 'stop' to 'wait'. The button likewise starts from 'idle' and stops from
	// 'runn'.
	for (const Step& step : steps) {
		SCOPED_TRACE(step.notice != nullptr ? step.notice : "button");
		if (step.notice != nullptr)
			Notice(step.notice);
		else
			PressRecord();
		EXPECT_EQ(State(fGlass->RecordState()), step.state);
	}
	ASSERT_FALSE(qoServiceRecordingDialog::gAsked.empty());
	EXPECT_EQ(qoServiceRecordingDialog::gAsked.back().which, uint32_t(kMetaDataDialog));

	zRecord answer;
	answer.SetInt32("bttn", 1);
	auto* metadata = new zRecord;
	metadata->SetCString("title", "Show");
	metadata->SetCString("description", "Recorded live");
	metadata->SetBool("private", true);
	metadata->SetCString("tags", "live show");
	answer.AddChild(metadata);
	fGlass->WindowModalCustom_Response(int32_t(kMetaDataDialog), answer);
	EXPECT_EQ(State(fGlass->RecordState()), "save");
	EXPECT_EQ(fCaller.fCalls, (qoStrings{"start", "stop", "save"}));
	// The answer is one record with four fields, but the module gets four children in a fixed
	// order, one field in each. Two keys change on the way: "description" becomes "desc" and
	// "private" becomes "isprivate".
	ASSERT_EQ(fCaller.fObject.ChildCount(), 4);
	EXPECT_STREQ(fCaller.fObject.Child(0)->AsCString("title", ""), "Show");
	EXPECT_STREQ(fCaller.fObject.Child(1)->AsCString("desc", ""), "Recorded live");
	EXPECT_TRUE(fCaller.fObject.Child(2)->AsBool("isprivate", false));
	EXPECT_STREQ(fCaller.fObject.Child(3)->AsCString("tags", ""), "live show");
	Notice("recordSaved");
	EXPECT_EQ(State(fGlass->RecordState()), "idle");
}

// The recording light is shared with the broadcast panel, which lights
// it for a recording to disk: each redraw shows it while either a
// recording on the server or one to disk runs.
TEST_F(qoServiceMainRecordingTest, TheLightShowsWhileTheServerOrTheDiskRecords)
{
	eView* light = fWindow->fSash->ViewFindByName("qom_recording_led");
	ASSERT_NE(light, nullptr);
	int64_t now = 1000;
	const auto redraw = [&] {
		zRecord note;
		fGlass->handle_Default(qoActions::kNoteRunning, &note, nullptr, nullptr);
		Tick(now += 1000);
		return light->IsVisible(false);
	};
	// The broadcast runs for the whole test, so the first check also shows that a broadcast alone
	// does not light it.
	fOutputs.fNetwork = OutputStates::State::kRunning;
	EXPECT_FALSE(redraw());
	fOutputs.fFile = OutputStates::State::kRunning;
	EXPECT_TRUE(redraw());
	fOutputs.fFile = OutputStates::State::kIdle;
	EXPECT_FALSE(redraw());

	PressRecord();
	Notice("recordStarted");
	ASSERT_EQ(State(fGlass->RecordState()), "runn");
	EXPECT_TRUE(redraw());
	PressRecord();
	ASSERT_EQ(State(fGlass->RecordState()), "stop");
	EXPECT_FALSE(redraw());
}

TEST_F(qoServiceMainRecordingTest, ViewerNoticesReachTheStatusLine)
{
	zRecord reply;
	ASSERT_TRUE(json_parse(reply, "{\"success\":true,\"sessionId\":\"S\",\"channels\":[{\"title\":\"One\","
								  "\"channelCode\":\"c1\"}]}"));
	fAccount->SetLoginReply(reply);
	fAccount->SetChannelCode("c1");
	fOutputs.fNetwork = OutputStates::State::kRunning;
	Notice("moduleInfo", "viewers", 5);
	Notice("moduleInfo", "viewers", 3);
	Notice("moduleInfo");  // no data: nothing
	EXPECT_EQ(fWindow->Title("glimova_channel_status"), "One has 3 viewers.");
	fOutputs.fNetwork = OutputStates::State::kIdle;
	fGlass->DataToScreen();
	EXPECT_EQ(fWindow->Title("glimova_channel_status"), "One finished with 3 viewers. Maximum was 5 viewers.");
}

TEST_F(qoServiceMainRecordingTest, TheLimitWarningSaysHowLongIsLeft)
{
	struct Case {
		int32_t remain;  // -1: no data
		const char* line;
	} cases[] = {{60999, "Your recording will stop in 60 seconds."}, {61000, "Your recording will stop in 1 minutes."},
		{999, "Please save your recording on the server soon."}, {-1, "Please save your recording on the server soon."}};
	// The remaining time is in milliseconds and is cut to whole units: 60999 gives 60 seconds,
	// 61000 gives 61 seconds and so 1 minute, and 999 gives 0 seconds, which falls back to the
	// line used when there is no data.
	for (const Case& c : cases) {
		if (c.remain < 0)
			Notice("recordTimerWarning");
		else
			Notice("recordTimerWarning", "remain", c.remain);
		EXPECT_EQ(LastAlertText(), std::string("Nearing Recording Limit / ") + c.line);
	}
}
