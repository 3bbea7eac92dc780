#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bFormatTestSupport.h"
#include "bKeys.h"
#include "bOutputManager.h"
#include "eMenuRecord.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoOutputsTestSupport.h"

namespace {

constexpr int kWaitMillis = 10000;
constexpr uint32_t kQueued = qoActions::kNoteQueued;
constexpr uint32_t kRunning = qoActions::kNoteRunning;
constexpr uint32_t kStopped = qoActions::kNoteStopped;
constexpr uint32_t kStarted = qoActions::kNoteStarted;
constexpr uint32_t kFailed = qoActions::kNoteFailed;

bool noted(const std::string& note)
{
	const std::vector<std::string> notes = bFormatNotes();
	return std::find(notes.begin(), notes.end(), note) != notes.end();
}

class qoActionsOutputsTest : public qoOutputsFixture {
protected:
	qoActions* Actions() { return fSession->Actions(); }
};

// Two enabled broadcasts: both queued at once, then each started and
// running in list order; the requester hears the starts, the other
// observer only the state. A recording and a disabled broadcast stay out.
TEST_F(qoActionsOutputsTest, TwoBroadcastsQueueTogetherAndStartInListOrder)
{
	zRecord* disabled = Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/off");
	moOutputAccessor(*disabled).SetOutputEnabled(false);
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/a"),
		Output(kMoOutputDiskFile, Path("rec.quill").c_str()), disabled,
		Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/b") });
	qoNoteCatcher requester;
	qoNoteCatcher other;
	Actions()->AddObserver(requester.ObserverID());
	Actions()->AddObserver(other.ObserverID());

	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobBroadcast, nullptr, requester.ObserverID()), 0);
	ASSERT_TRUE(requester.WaitFor(6, kWaitMillis));
	ASSERT_TRUE(other.WaitFor(4, kWaitMillis));
	const std::vector<qoHeard> toRequester = { { kQueued, ids[0] }, { kQueued, ids[3] }, { kStarted, ids[0] },
		{ kRunning, ids[0] }, { kStarted, ids[3] }, { kRunning, ids[3] } };
	EXPECT_EQ(requester.Heard(), toRequester);
	const std::vector<qoHeard> toOther = { { kQueued, ids[0] }, { kQueued, ids[3] }, { kRunning, ids[0] },
		{ kRunning, ids[3] } };
	EXPECT_EQ(other.Heard(), toOther);
	EXPECT_TRUE(Actions()->IsOutputTypeBusy(qoActions::kJobBroadcast));
	EXPECT_FALSE(Actions()->IsOutputTypeBusy(qoActions::kJobRecording));
	EXPECT_FALSE(Actions()->HasStartingOutputs());
	bOutputStatistics statistics;
	EXPECT_EQ(Actions()->GetOutputStatistics(&statistics), 0);

	EXPECT_EQ(Actions()->StopOutputsOfType(qoActions::kJobBroadcast, nullptr), 0);
	EXPECT_FALSE(Actions()->HasRunningOutputs());
	EXPECT_TRUE(noted("QuillFormat:stop " + std::to_string(ids[3])));
}

// A start that fails with nothing running closes the session: the
// requester hears the failure with its texts, everyone the stop, and the
// next start makes a new movie.
TEST_F(qoActionsOutputsTest, AFailedStartWithNothingRunningClosesTheSession)
{
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputDiskFile, Path("fail.quill").c_str()) });
	qoNoteCatcher requester;
	Actions()->AddObserver(requester.ObserverID());
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobRecording, nullptr, requester.ObserverID()), 0);
	ASSERT_TRUE(requester.WaitFor(3, kWaitMillis));
	const std::vector<qoHeard> heard = { { kQueued, ids[0] }, { kFailed, ids[0] }, { kStopped, ids[0] } };
	EXPECT_EQ(requester.Heard(), heard);
	const zRecord failure = requester.Last(kFailed);
	EXPECT_TRUE(failure.ExistsName("first_error"));
	EXPECT_TRUE(failure.ExistsName("port"));
	bOutputStatistics statistics;
	EXPECT_EQ(Actions()->GetOutputStatistics(&statistics), -1);
	EXPECT_FALSE(Actions()->IsOutputTypeBusy(qoActions::kJobRecording));
}

// A wait for starts counts from a mark taken before they were asked for:
// a failure that came before the wait began is still answered, only for
// its type, and never to a wait marked after it; a start that succeeds
// is answered 0 once it runs.
TEST_F(qoActionsOutputsTest, WaitingForStartsAnswersTheFailuresSinceTheMark)
{
	SetOutputs({ Output(kMoOutputDiskFile, Path("fail.quill").c_str()) });
	qoNoteCatcher requester;
	Actions()->AddObserver(requester.ObserverID());
	const uint32_t mark = Actions()->StartMark();
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobRecording, nullptr, requester.ObserverID()), 0);
	ASSERT_TRUE(requester.WaitFor(3, kWaitMillis));
	EXPECT_EQ(Actions()->WaitForStarts(qoActions::kJobRecording, mark, kWaitMillis), -1);
	EXPECT_EQ(Actions()->WaitForStarts(qoActions::kJobBroadcast, mark, kWaitMillis), 0);
	EXPECT_EQ(Actions()->WaitForStarts(qoActions::kJobRecording, Actions()->StartMark(), kWaitMillis), 0);

	SetOutputs({ Output(kMoOutputDiskFile, Path("rec.quill").c_str()) });
	const uint32_t again = Actions()->StartMark();
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobRecording, nullptr, requester.ObserverID()), 0);
	EXPECT_EQ(Actions()->WaitForStarts(qoActions::kJobRecording, again, kWaitMillis), 0);
	EXPECT_FALSE(Actions()->IsOutputTypeStarting(qoActions::kJobRecording));
	EXPECT_TRUE(Actions()->IsOutputTypeBusy(qoActions::kJobRecording));
	EXPECT_EQ(Actions()->StopOutputsOfType(qoActions::kJobRecording, nullptr), 0);
}

// Stopping a type of which nothing runs, with a session: -1 and its texts.
TEST_F(qoActionsOutputsTest, StoppingATypeWithNothingRunningAnswersMinusOne)
{
	SetOutputs({ Output(kMoOutputDiskFile, Path("rec.quill").c_str()) });
	qoNoteCatcher requester;
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobRecording, nullptr, requester.ObserverID()), 0);
	ASSERT_TRUE(requester.WaitFor(1, kWaitMillis));
	zRecord error;
	EXPECT_EQ(Actions()->StopOutputsOfType(qoActions::kJobBroadcast, &error), -1);
	EXPECT_TRUE(error.ExistsName("first_error"));
	EXPECT_TRUE(error.ExistsName("second_error"));
	EXPECT_TRUE(Actions()->HasRunningOutputs());
}

// The job thread is held by a recording at the gate while a broadcast
// waits in the queue; stopping broadcasts cancels it: 0, its 'qoO-', and
// it never starts once the thread goes on.
TEST_F(qoActionsOutputsTest, AStopWhileTheStartIsQueuedLeavesNothingRunning)
{
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputDiskFile, Path("gate.quill").c_str()),
		Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/k") });
	qoNoteCatcher observer;
	Actions()->AddObserver(observer.ObserverID());
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobRecording, nullptr, observer.ObserverID()), 0);
	ASSERT_TRUE(qoWaitAtGate(kWaitMillis));
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobBroadcast, nullptr, observer.ObserverID()), 0);
	EXPECT_TRUE(Actions()->IsOutputTypeStarting(qoActions::kJobBroadcast));

	EXPECT_EQ(Actions()->StopOutputsOfType(qoActions::kJobBroadcast, nullptr), 0);
	EXPECT_FALSE(Actions()->IsOutputTypeBusy(qoActions::kJobBroadcast));
	qoOpenGate();
	ASSERT_TRUE(observer.WaitFor(5, kWaitMillis));
	const std::vector<qoHeard> heard = { { kQueued, ids[0] }, { kQueued, ids[1] }, { kStopped, ids[1] },
		{ kStarted, ids[0] }, { kRunning, ids[0] } };
	EXPECT_EQ(observer.Heard(), heard);
	ASSERT_EQ(Actions()->StopOutputsOfType(qoActions::kJobRecording, nullptr), 0);
	EXPECT_FALSE(noted("QuillFormat:start " + std::to_string(ids[1])));
	EXPECT_FALSE(Actions()->HasRunningOutputs());
}

// A broadcast that connects holds no lock of the main thread's: the
// statistics answer -1 at once, and a stop cancels the connect instead of
// waiting for it; the output never runs.
TEST_F(qoActionsOutputsTest, AStopDuringTheConnectCancelsIt)
{
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/gate/k") });
	qoNoteCatcher observer;
	Actions()->AddObserver(observer.ObserverID());
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobBroadcast, nullptr, observer.ObserverID()), 0);
	ASSERT_TRUE(qoWaitAtGate(kWaitMillis));
	bOutputStatistics statistics;
	EXPECT_EQ(Actions()->GetOutputStatistics(&statistics), -1);

	EXPECT_EQ(Actions()->StopOutputsOfType(qoActions::kJobBroadcast, nullptr), 0);
	EXPECT_TRUE(noted("QuillFormat:cancel " + std::to_string(ids[0])));
	ASSERT_TRUE(observer.WaitFor(2, kWaitMillis));
	const std::vector<qoHeard> heard = { { kQueued, ids[0] }, { kStopped, ids[0] } };
	EXPECT_EQ(observer.Heard(), heard);
	// Ending the session waits for the job thread, which heard its cancel.
	fSession.reset();
	EXPECT_FALSE(noted("QuillFormat:start " + std::to_string(ids[0])));
	EXPECT_EQ(observer.Heard(), heard);
}

TEST_F(qoActionsOutputsTest, ToggleBroadcastCommandFindsTheOutputByItsNumber)
{
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/a") });
	const std::string good = "cmd_broadcast_toggle_" + std::to_string(ids[0]);
	const struct {
		std::string command;
		bool found;
	} cases[] = {
		{ good, true },
		{ "cmd_broadcast_toggle_0", false },
		{ "cmd_broadcast_toggle_-3", false },
		{ "cmd_broadcast_toggle_x", false },
		{ good + "x", false },
		{ "cmd_broadcast_toggle_" + std::to_string(ids[0] + 1000), false },
		{ "cmd_something_" + std::to_string(ids[0]), false },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		zRecord out("untouched");
		EXPECT_EQ(Actions()->ToggleBroadcastCommand(out, c.command.c_str()), c.found);
		EXPECT_EQ(moOutputAccessor(out).OutputUniqueID(), c.found ? ids[0] : 0u);
	}
}

}  // namespace

namespace {

int32_t count_notes(const std::string& note)
{
	const std::vector<std::string> notes = bFormatNotes();
	return int32_t(std::count(notes.begin(), notes.end(), note));
}

// Starts and stops of broadcasts from this thread while the job thread
// runs them: once a recording queued last has started (jobs run in
// order), what runs is what the last request asked for, and the writer
// started each broadcast once more than it stopped it, or as often.
TEST_F(qoActionsOutputsTest, ConcurrentStartsAndStopsEndAsTheLastRequestAsked)
{
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/a"),
		Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/b"), Output(kMoOutputDiskFile, Path("barrier.quill").c_str()) });
	qoNoteCatcher observer;
	uint32_t seed = 12345;
	bool started = false;
	for (int32_t i = 0; i < 300; i++) {
		seed = seed * 1103515245 + 12345;
		started = (seed >> 16) % 2 == 0;
		if (started)
			EXPECT_EQ(Actions()->StartOutputsOfType(qoActions::kJobBroadcast, nullptr, observer.ObserverID()), 0);
		else
			Actions()->StopOutputsOfType(qoActions::kJobBroadcast, nullptr);
		if ((seed >> 20) % 4 == 0)
			std::this_thread::yield();
	}
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobRecording, nullptr, observer.ObserverID()), 0);
	const auto barrier = [&] {
		for (const qoHeard& heard : observer.Heard()) {
			if (heard.id == ids[2] && heard.what == kStarted)
				return true;
		}
		return false;
	};
	for (int32_t waited = 0; !barrier() && waited < kWaitMillis / 10; waited++)
		observer.WaitFor(observer.Heard().size() + 1, 10);
	ASSERT_TRUE(barrier());
	EXPECT_EQ(Actions()->IsOutputTypeBusy(qoActions::kJobBroadcast), started);
	EXPECT_FALSE(Actions()->IsOutputTypeStarting(qoActions::kJobBroadcast));
	for (uint32_t id : { ids[0], ids[1] }) {
		SCOPED_TRACE(id);
		const std::string suffix = " " + std::to_string(id);
		EXPECT_EQ(count_notes("QuillFormat:start" + suffix) - count_notes("QuillFormat:stop" + suffix),
			started ? 1 : 0);
	}
}

}  // namespace

namespace {

// The broadcast panel's pop-up: its first item, then a separator and one
// item per enabled broadcast whose command names it; a type with no
// enabled output keeps the first item alone.
TEST_F(qoActionsOutputsTest, TheOutputMenuListsTheEnabledOutputsOfTheType)
{
	zRecord* disabled = Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/off");
	moOutputAccessor(*disabled).SetOutputEnabled(false);
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/a"),
		disabled, Output(kMoOutputDiskFile, Path("rec.quill").c_str()) });
	for (int32_t jobType : { qoActions::kJobBroadcast, qoActions::kJobOther }) {
		SCOPED_TRACE(jobType);
		zRecord menu("menu");
		menu.AddChild(new zRecord("first"));
		menu.AddChild(new zRecord("stale"));
		Actions()->BuildOutputMenu(menu, jobType, {});
		if (jobType != qoActions::kJobBroadcast) {
			EXPECT_EQ(menu.ChildCount(), 1);
			continue;
		}
		ASSERT_EQ(menu.ChildCount(), 3);
		eMenuRecord items(menu);
		EXPECT_STREQ(items.Item_Title(1, ""), "---");
		EXPECT_EQ(std::string(items.Item_Command(2, "")), "cmd_broadcast_toggle_" + std::to_string(ids[0]));
		EXPECT_NE(std::string(items.Item_Title(2, "")).find("Quill rtmp://127.0.0.1/live/a"), std::string::npos);
	}
}

// An older document keeps one simple output, stored disabled, under its
// preset: its outputs count and start as the output window shows them,
// each enabled, and the document stays as it was.
TEST_F(qoActionsOutputsTest, AnOlderDocumentsSimpleOutputStartsAsTheWindowShowsIt)
{
	zRecord simple("outputs");
	for (zRecord* output : { Output(kMoOutputDiskFile, Path("simple.quill").c_str()),
			 Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/simple") }) {
		moOutputAccessor(*output).SetOutputEnabled(false);
		output->RemoveID(kMoOutPresetName);
		simple.AddChild(output);
	}
	qoDocument* document = fSession->Document();
	document->SetOutputSettings("Quill writer", simple);
	document->SetDirty(false);
	EXPECT_EQ(Actions()->CountEnabledOutputs(qoActions::kJobRecording), 1);
	EXPECT_EQ(Actions()->CountEnabledOutputs(qoActions::kJobBroadcast), 1);

	qoNoteCatcher requester;
	Actions()->AddObserver(requester.ObserverID());
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobRecording, nullptr, requester.ObserverID()), 0);
	ASSERT_TRUE(requester.WaitFor(3, kWaitMillis));
	std::vector<uint32_t> heard;
	for (const qoHeard& note : requester.Heard())
		heard.push_back(note.what);
	EXPECT_EQ(heard, (std::vector<uint32_t>{ kQueued, kStarted, kRunning }));
	EXPECT_TRUE(Actions()->IsOutputTypeBusy(qoActions::kJobRecording));
	EXPECT_FALSE(Actions()->IsOutputTypeBusy(qoActions::kJobBroadcast));
	EXPECT_EQ(Actions()->StopOutputsOfType(qoActions::kJobRecording, nullptr), 0);
	EXPECT_TRUE(document->HasOutputPreset());
	EXPECT_FALSE(document->HasAdvancedOutput());
	EXPECT_FALSE(document->IsDirty());
}

}  // namespace

namespace {

// Closing the session while a broadcast connects ends the connect rather
// than waiting for the server.
TEST_F(qoActionsOutputsTest, ClosingTheSessionDuringAConnectDoesNotWaitForIt)
{
	const std::vector<uint32_t> ids = SetOutputs({ Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/gate/k") });
	ASSERT_EQ(Actions()->StartOutputsOfType(qoActions::kJobBroadcast, nullptr, 0), 0);
	ASSERT_TRUE(qoWaitAtGate(kWaitMillis));
	auto closed = std::async(std::launch::async, [this] { fSession.reset(); });
	const bool inTime = closed.wait_for(std::chrono::milliseconds(kWaitMillis)) == std::future_status::ready;
	qoOpenGate();  // lets a session that waited end all the same
	closed.wait();
	EXPECT_TRUE(inTime);
	EXPECT_TRUE(noted("QuillFormat:cancel " + std::to_string(ids[0])));
	EXPECT_FALSE(noted("QuillFormat:start " + std::to_string(ids[0])));
}

}  // namespace
