/*
 * Tests how recording on the server is steered through calls to a module and the notices that come
 * back. Buttons and dialog answers go into qoServerRecording, which sends calls through the
 * qoModuleCaller it was given; notices and ticks then move its state on. A fake caller keeps each
 * call as XML text and can refuse delivery, so a test can check both the state and what was sent.
 * The state decides which events count, so the order of events matters in every scenario. Nothing
 * here needs a network.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qoServiceModule.h"
#include "zBuffer.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// The module: every call is noted as its XML; it takes calls unless told.
class FakeCaller : public qoModuleCaller {
public:
	// The call is kept even when delivery is refused, so the number of calls counts attempts, not
	// successes.
	bool CallModule(zRecord& call) override
	{
		zBuffer buffer;
		zXML::RecordToBuffer(&buffer, &call, zXML::kOptAttributes | zXML::kOptIndent, false, false);
		calls.emplace_back(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
		return delivered;
	}

	std::vector<std::string> calls;
	bool delivered = true;
};

// Makes a notice with its command outside and its value in a child record. Without a key there is
// no child at all, which is how the "no data" cases are made.
zRecord notice(const char* command, const char* key = nullptr, int32_t value = 0)
{
	zRecord record;
	record.Set4CCCC(kVarWhat, 'glCB');
	record.SetCString("command", command);
	if (key != nullptr) {
		auto* data = new zRecord;
		data->SetInt32(key, value);
		record.AddChild(data);
	}
	return record;
}

// Uses the same options as the fake caller, so both give the same text for the same call.
std::string xml_of(const zRecord& record)
{
	zBuffer buffer;
	zXML::RecordToBuffer(&buffer, &record, zXML::kOptAttributes | zXML::kOptIndent, false, false);
	return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

TEST(qoServiceModule, CallRecordsAreExact)
{
	// The fields are set in another order than they are expected: the call puts title, desc,
	// isprivate and tags in a fixed order. Two names change on the way, description to desc and
	// private to isprivate.
	zRecord metadata;
	metadata.SetCString("tags", "live, music");
	metadata.SetBool("private", true);
	metadata.SetCString("description", "Recorded on 12/16/26");
	metadata.SetCString("title", "Friday <set> & more");
	zRecord call;
	make_module_call(qoRecordCall::kSave, &metadata, call);
	EXPECT_EQ(xml_of(call),
		"<xml_tag method=\"callModule\">\n"
		"\t<string value=\"record\" />\n"
		"\t<string value=\"save\" />\n"
		"\t<object>\n"
		"\t\t<string title=\"Friday &lt;set&gt; &amp; more\" />\n"
		"\t\t<string desc=\"Recorded on 12/16/26\" />\n"
		"\t\t<boolean isprivate=\"1\" />\n"
		"\t\t<string_array tags=\"live, music\" />\n"
		"\t</object>\n"
		"</xml_tag>\n");

	// These three calls carry no object although metadata is passed. The record still holds the
	// save call from above, so the exact text also shows that make_module_call clears what was
	// there.
	const struct {
		qoRecordCall call;
		const char* operation;
	} kOperations[] = { { qoRecordCall::kStart, "start" }, { qoRecordCall::kStop, "stop" },
		{ qoRecordCall::kCancel, "cancel" } };
	for (const auto& c : kOperations) {
		SCOPED_TRACE(c.operation);
		make_module_call(c.call, &metadata, call);
		EXPECT_EQ(xml_of(call), std::string("<xml_tag method=\"callModule\">\n\t<string value=\"record\" />\n"
			"\t<string value=\"") + c.operation + "\" />\n</xml_tag>\n");
	}
}

TEST(qoServiceModule, NoticesCountViewersAndWarnOfTheLimit)
{
	FakeCaller caller;
	qoServerRecording recording(caller);
	// The count goes up to 5 and back to 3, so the maximum checked below must be kept apart from
	// the present number.
	EXPECT_TRUE(recording.HandleNotice(notice("moduleInfo", "viewers", 5)).statusChanged);
	recording.HandleNotice(notice("moduleInfo", "viewers", 3));
	EXPECT_FALSE(recording.HandleNotice(notice("moduleInfo")).statusChanged) << "no data, no change";
	EXPECT_FALSE(recording.HandleNotice(notice("moduleInfo", "other", 9)).statusChanged);
	EXPECT_EQ(recording.Viewers(), 3);
	EXPECT_EQ(recording.ViewersMax(), 5);

	// The time left is taken in whole seconds: 60999 ms is 60 and is told in seconds, 61000 ms is
	// 61 and is told as 1 minute. Below one second, below zero or without data, the text names no
	// time.
	const struct {
		const char* name;
		bool withData;
		int32_t remain;
		const char* text;
	} kRemain[] = {
		{ "60999 ms", true, 60999, "Your recording will stop in 60 seconds." },
		{ "61000 ms", true, 61000, "Your recording will stop in 1 minutes." },
		{ "1000 ms", true, 1000, "Your recording will stop in 1 seconds." },
		{ "999 ms", true, 999, "Please save your recording on the server soon." },
		{ "negative", true, -5000, "Please save your recording on the server soon." },
		{ "no data", false, 0, "Please save your recording on the server soon." },
	};
	for (const auto& c : kRemain) {
		SCOPED_TRACE(c.name);
		const qoRecordEffect effect =
			recording.HandleNotice(c.withData ? notice("recordTimerWarning", "remain", c.remain)
											  : notice("recordTimerWarning"));
		EXPECT_STREQ(effect.alertTitle.String(), "Nearing Recording Limit");
		EXPECT_STREQ(effect.alertMessage.String(), c.text);
	}
	// Viewer counts and warnings only inform; none of them may send a call to the module.
	EXPECT_TRUE(caller.calls.empty());
}

// One step of a scenario: an event, then the state and the calls so far.
enum class Event { kRecordButton, kStopButton, kNotice, kSave, kCancel, kTickWithout, kBroadcastStarts };
struct Step {
	Event event;
	const char* command;  // of a notice
	uint32_t state;
	// Counted from the start of the scenario, so an event that sends nothing repeats the number of
	// the step before.
	size_t calls;
};
struct Scenario {
	const char* name;
	std::vector<Step> steps;
};

TEST(qoServiceModule, TheServerRecordingFollowsItsStates)
{
	// The normal path is starting, running, stopping, waiting, saving, idle. The buttons, the save
	// and the cancel each add a call; notices add none. When the limit is exceeded the state goes
	// to stopping with the count still at 2, unlike the stop button, which sends its own call. The
	// end of a broadcast, or the start of a new one, drops to idle without a call.
	const Scenario kScenarios[] = {
		{ "record, stop, save",
			{ { Event::kRecordButton, nullptr, kRecordStarting, 1 },
				{ Event::kNotice, "recordStarted", kRecordRunning, 1 },
				{ Event::kNotice, "recordReady", kRecordRunning, 1 },  // only while stopping
				{ Event::kStopButton, nullptr, kRecordStopping, 2 },
				{ Event::kNotice, "recordSaved", kRecordStopping, 2 },  // only while saving
				{ Event::kNotice, "recordReady", kRecordWaiting, 2 },
				{ Event::kSave, nullptr, kRecordSaving, 3 },
				{ Event::kCancel, nullptr, kRecordSaving, 3 },  // an answer outside 'wait'
				{ Event::kNotice, "recordSaved", kRecordIdle, 3 } } },
		{ "cancelled",
			{ { Event::kNotice, "recordStarted", kRecordRunning, 0 },  // even from 'idle'
				{ Event::kStopButton, nullptr, kRecordStopping, 1 },
				{ Event::kNotice, "recordReady", kRecordWaiting, 1 },
				{ Event::kCancel, nullptr, kRecordIdle, 2 } } },
		{ "limit and failures",
			{ { Event::kNotice, "recordLimitExceeded", kRecordIdle, 0 },  // only while running
				{ Event::kRecordButton, nullptr, kRecordStarting, 1 },
				{ Event::kNotice, "recordError", kRecordIdle, 1 },
				{ Event::kRecordButton, nullptr, kRecordStarting, 2 },
				{ Event::kNotice, "recordTimeout", kRecordIdle, 2 },
				{ Event::kNotice, "recordStarted", kRecordRunning, 2 },
				{ Event::kNotice, "somethingElse", kRecordRunning, 2 },
				{ Event::kNotice, "recordLimitExceeded", kRecordStopping, 2 } } },
		{ "the broadcast ends",
			{ { Event::kNotice, "recordStarted", kRecordRunning, 0 },
				{ Event::kTickWithout, nullptr, kRecordIdle, 0 },
				{ Event::kNotice, "recordStarted", kRecordRunning, 0 },
				{ Event::kBroadcastStarts, nullptr, kRecordIdle, 0 },
				{ Event::kStopButton, nullptr, kRecordIdle, 0 } } },
	};
	for (const Scenario& scenario : kScenarios) {
		SCOPED_TRACE(scenario.name);
		// A new caller and recording for each scenario, so the states begin at idle and the counts
		// at 0.
		FakeCaller caller;
		qoServerRecording recording(caller);
		zRecord metadata;
		int index = 0;
		for (const Step& step : scenario.steps) {
			SCOPED_TRACE(index++);
			zRecord answer;
			switch (step.event) {
			case Event::kRecordButton:
				// The arguments are a broadcast that runs and is not still starting, the one
				// combination here that raises no alert.
				recording.StartRecording(true, false);
				break;
			case Event::kStopButton:
				recording.StopRecording();
				break;
			case Event::kNotice:
				recording.HandleNotice(notice(step.command));
				break;
			case Event::kSave:
				// Button 1 saves and takes the metadata from the answer's child; button 2 cancels
				// and needs no child.
				answer.SetInt32("bttn", 1);
				answer.AddChild(new zRecord("metadata"));
				answer.Child(0)->SetCString("title", "Saved");
				recording.MetadataAnswer(answer, metadata);
				break;
			case Event::kCancel:
				answer.SetInt32("bttn", 2);
				recording.MetadataAnswer(answer, metadata);
				break;
			case Event::kTickWithout:
				recording.Tick(false);
				break;
			case Event::kBroadcastStarts:
				recording.BroadcastStarting();
				break;
			}
			EXPECT_EQ(recording.State(), step.state);
			EXPECT_EQ(caller.calls.size(), step.calls);
		}
	}
}

TEST(qoServiceModule, RecordingNeedsARunningBroadcastAndItsOutput)
{
	FakeCaller caller;
	qoServerRecording recording(caller);
	// The first argument false means no broadcast, and both true a broadcast still on its way up;
	// the two give different alerts and send nothing.
	qoRecordEffect effect = recording.StartRecording(false, false);
	EXPECT_STREQ(effect.alertMessage.String(), "Please press the Broadcast button first.");
	effect = recording.StartRecording(true, true);
	EXPECT_STREQ(effect.alertTitle.String(), "You Must Be Broadcasting To Record");
	EXPECT_STREQ(effect.alertMessage.String(), "Please wait for the broadcast to start before recording.");
	EXPECT_TRUE(caller.calls.empty());

	caller.delivered = false;  // no network output with a unique id
	// The state follows delivery: a start that reached nobody stays idle, and a stop that reached
	// nobody stays running, so the button can be pressed again.
	recording.StartRecording(true, false);
	EXPECT_EQ(recording.State(), kRecordIdle);
	recording.HandleNotice(notice("recordStarted"));
	recording.StopRecording();
	EXPECT_EQ(recording.State(), kRecordRunning);

	// The saved metadata is the dialog's copy, sent in the save call.
	caller.delivered = true;
	recording.StopRecording();
	// Takes the state to waiting; a dialog answer in any other state would be ignored.
	recording.HandleNotice(notice("recordReady"));
	zRecord answer;
	answer.SetInt32("bttn", 1);
	auto* edited = new zRecord("metadata");
	edited->SetCString("title", "Edited");
	answer.AddChild(edited);
	zRecord metadata;
	// A field the dialog's copy lacks. It must be gone afterwards, which shows the metadata is
	// replaced and not merged.
	metadata.SetCString("description", "old");
	recording.MetadataAnswer(answer, metadata);
	EXPECT_STREQ(metadata.AsCString("title", ""), "Edited");
	EXPECT_FALSE(metadata.ExistsName("description"));
	EXPECT_NE(caller.calls.back().find("<string title=\"Edited\" />"), std::string::npos);
}

TEST(qoServiceModule, ADisconnectCountsDownUnlessTheConnectionReturns)
{
	FakeCaller caller;
	qoServerRecording recording(caller);
	recording.HandleNotice(notice(kPublisherDisconnected));
	EXPECT_TRUE(recording.Reconnecting());
	EXPECT_EQ(recording.DisconnectCountdown(), 1800);
	// These ticks use up part of the countdown. After the reconnect the second disconnect must
	// again last the full 1800, so nothing of them may carry over.
	for (int i = 0; i < 10; i++)
		EXPECT_FALSE(recording.Tick(true));
	recording.HandleNotice(notice(kPublisherConnected));
	EXPECT_FALSE(recording.Reconnecting());
	EXPECT_EQ(recording.DisconnectCountdown(), 0);

	recording.HandleNotice(notice(kPublisherDisconnected));
	// Starts at 1 because the loop's condition makes the first tick itself. 1799 ticks return
	// false and the 1800th returns true; the bound of 5000 ends the loop if none does.
	int ticks = 1;
	while (!recording.Tick(true) && ticks < 5000)
		ticks++;
	EXPECT_EQ(ticks, 1800);
	// Tick only reports that the time is up; this separate call gives the alert and leaves the
	// state idle.
	const qoRecordEffect effect = recording.DisconnectTimedOut();
	EXPECT_STREQ(effect.alertTitle.String(), "Disconnected from server.");
	EXPECT_EQ(recording.State(), kRecordIdle);
}

}  // namespace
