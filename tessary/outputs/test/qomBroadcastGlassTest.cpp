#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bKeys.h"
#include "bOutputManager.h"
#include "eMenuRecord.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoOutputActions.h"
#include "qoOutputsTestSupport.h"
#include "qomBroadcastTestKit.h"
#include "zFormat.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

constexpr int32_t kBroadcast = qoActions::kJobBroadcast;
constexpr int32_t kRecording = qoActions::kJobRecording;

// The output jobs as the panel sees them: outputs by id and job type that
// start (and stay starting until the test says they run) and stop at
// once; every call that changes something logged as a line.
class RecordingActions : public qoOutputActions {
public:
	enum class State { kIdle, kStarting, kRunning };
	struct Output {
		uint32_t id;
		int32_t jobType;
		State state = State::kIdle;
	};

	void AddObserver(int32_t observerID) override { fObservers.push_back(observerID); }
	int32_t StartOutputsOfType(int32_t jobType, zRecord* error, int32_t) override
	{
		fCalls.push_back("start type " + std::to_string(jobType));
		if (fStartResult != 0)
			return fail(fStartResult, error);
		for (Output& output : fOutputs) {
			if (output.jobType == jobType && output.state == State::kIdle)
				output.state = State::kStarting;
		}
		return 0;
	}
	int32_t StartOutput(const moOutputAccessor& output, zRecord* error, int32_t) override
	{
		fCalls.push_back("start " + std::to_string(output.OutputUniqueID()));
		if (fStartResult != 0)
			return fail(fStartResult, error);
		if (Output* found = find(output.OutputUniqueID()))
			found->state = State::kStarting;
		return 0;
	}
	int32_t StopOutputsOfType(int32_t jobType, zRecord* error) override
	{
		fCalls.push_back("stop type " + std::to_string(jobType));
		if (fStopResult != 0)
			return fail(fStopResult, error);
		for (Output& output : fOutputs) {
			if (output.jobType == jobType)
				output.state = State::kIdle;
		}
		return 0;
	}
	int32_t StopOutput(moOutputAccessor& output, zRecord*) override
	{
		fCalls.push_back("stop " + std::to_string(output.OutputUniqueID()));
		if (Output* found = find(output.OutputUniqueID()))
			found->state = State::kIdle;
		return 0;
	}
	bool IsOutputTypeBusy(int32_t jobType) override
	{
		return std::any_of(fOutputs.begin(), fOutputs.end(),
			[&](const Output& o) { return o.jobType == jobType && o.state != State::kIdle; });
	}
	bool IsOutputTypeStarting(int32_t jobType) override
	{
		return std::any_of(fOutputs.begin(), fOutputs.end(),
			[&](const Output& o) { return o.jobType == jobType && o.state == State::kStarting; });
	}
	bool IsOutputBusy(const moOutputAccessor& output) override
	{
		const Output* found = find(output.OutputUniqueID());
		return found != nullptr && found->state != State::kIdle;
	}
	bool IsOutputStarting(const moOutputAccessor& output) override
	{
		const Output* found = find(output.OutputUniqueID());
		return found != nullptr && found->state == State::kStarting;
	}
	bool ToggleBroadcastCommand(zRecord& out, const char* command) override
	{
		unsigned id = 0;
		char rest = 0;
		return std::sscanf(command, "cmd_broadcast_toggle_%u%c", &id, &rest) == 1 && GetOutputByID(out, id);
	}
	bool GetOutputByID(zRecord& out, uint32_t uniqueID) override
	{
		const Output* found = find(uniqueID);
		if (found == nullptr)
			return false;
		out.SetUInt32(kKeyUniqueID, uniqueID);
		moOutputAccessor(out).SetOutputType(found->jobType == kBroadcast ? kMoOutputNetworkStream : kMoOutputDiskFile);
		return true;
	}
	void DescribeOutputError(int32_t code, zRecord& record) override
	{
		record.SetCString("first_error", ("failed " + std::to_string(code)).c_str());
		record.SetCString("second_error", "at the server");
	}
	bool OutputReconnectsOnError(uint32_t, int32_t) override { return fReconnects; }
	int32_t CountEnabledOutputs(int32_t jobType) override
	{
		return int32_t(std::count_if(fOutputs.begin(), fOutputs.end(),
			[&](const Output& o) { return o.jobType == jobType; }));
	}
	int32_t GetOutputStatistics(bOutputStatistics* out) override
	{
		*out = fStatistics;
		return fStatisticsResult;
	}
	void BuildOutputMenu(zRecord& menu, int32_t jobType, const std::vector<uint32_t>& reconnecting) override
	{
		fMenuReconnecting = reconnecting;
		for (const Output& output : fOutputs) {
			if (output.jobType == jobType)
				eMenuRecord(menu).Item_Add(std::to_string(output.id).c_str(), false,
					("cmd_broadcast_toggle_" + std::to_string(output.id)).c_str(), nullptr, zRecord::kAppend);
		}
	}

	Output* find(uint32_t id)
	{
		for (Output& output : fOutputs) {
			if (output.id == id)
				return &output;
		}
		return nullptr;
	}
	void Set(uint32_t id, State state) { find(id)->state = state; }
	qoStrings Take()
	{
		qoStrings taken;
		taken.swap(fCalls);
		return taken;
	}

	std::vector<Output> fOutputs;
	qoStrings fCalls;
	std::vector<int32_t> fObservers;
	int32_t fStartResult = 0;
	int32_t fStopResult = 0;
	bool fReconnects = true;
	int32_t fStatisticsResult = -1;
	bOutputStatistics fStatistics;
	std::vector<uint32_t> fMenuReconnecting;

private:
	int32_t fail(int32_t result, zRecord* error)
	{
		if (error != nullptr)
			DescribeOutputError(result, *error);
		return result;
	}
};

int64_t gBroadcastNowMicros = 0;
int64_t test_clock()
{
	return gBroadcastNowMicros;
}

// The panel of a session's document in its window, on the recording
// actions, host, window bar and keep-awake hold, and the test's clock.
class qomBroadcastGlassTest : public qoOutputsFixture {
protected:
	static constexpr uint32_t kNetwork = 7;
	static constexpr uint32_t kFile = 9;

	void SetUp() override
	{
		qoOutputsFixture::SetUp();
		qoAskedDialog::gAsked.clear();
		eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
			return new qoAskedDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
		});
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eStaticText", [](ePurse& purse, const char*, const zRecord& description) -> eView* {
			return new eView(purse, description);
		});
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("Z_APP_RESOURCES_DIR", "broadcast_gui.xml").c_str()), "pro"), 0);
		// Cases of a table run one after another in one test.
		fActions = RecordingActions();
		fActions.fOutputs = {{kNetwork, kBroadcast}, {kFile, kRecording}};
		fHost = qoRecordingHost();
		fHolds->clear();
		gBroadcastNowMicros = 100000000;
	}
	void TearDown() override
	{
		fWindow.reset();
		qoOutputsFixture::TearDown();
	}

	// The document gets outputs to toggle unless the test says otherwise.
	void Open(bool configured = true)
	{
		if (configured)
			SetOutputs({Output(kMoOutputNetworkStream, "rtmp://127.0.0.1/live/a")});
		fWindow = std::make_unique<qoPanelWindow>(fPurse, fPhoenix, &fBar);
		fPanel = new qomBroadcastGlass(fPurse, fSession.get(), fActions, fHost,
			std::make_unique<qoRecordingAwake>(fHolds));
		fPanel->SetClock(test_clock);
		fWindow->fSash->EmbedGlass(fPanel);
		fWindow->Pump();
	}
	void Post(uint32_t what, zRecord* message)
	{
		message->SetUInt32(kVarWhat, what);
		ASSERT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), message), 0);
		fWindow->Pump();
	}
	void Note(uint32_t what, uint32_t id)
	{
		auto* note = new zRecord();
		note->SetUInt32(kKeyUniqueID, id);
		Post(what, note);
	}
	void StreamError(uint32_t networkID)
	{
		auto* note = new zRecord();
		note->SetInt32("error", -1102);
		note->SetInt32("network_unique_id", int32_t(networkID));
		Post(qomBroadcastGlass::kNoteStreamError, note);
	}
	void Answer(int32_t dialogID, uint32_t question, int32_t button)
	{
		auto* answer = new zRecord();
		answer->SetInt32(kRukDialogId, dialogID);
		answer->SetInt32(kRukDialogWhat, int32_t(question));
		answer->SetInt32(kRukButton, button);
		Post('DlgW', answer);
	}
	bool LightOn(const char* name)
	{
		eView* light = fWindow->fSash->ViewFindByName(name);
		return light != nullptr && light->IsVisible(false);
	}
	std::string Title(const char* name)
	{
		eView* view = fWindow->fSash->ViewFindByName(name);
		return view != nullptr ? view->AsCString('titl', "<none>") : "<no view>";
	}
	// The close answer the window last heard: 1 yes, 0 no, -1 none.
	int32_t CloseAnswer()
	{
		int32_t answer = -1;
		for (const zTestNote& note : fWindow->fTableNotes.Take()) {
			if (note.NewValues()->ExistsID(kRukCanClose))
				answer = note.NewValues()->AsBool(kRukCanClose, false) ? 1 : 0;
		}
		return answer;
	}
	bool MenuItemChecked(uint32_t id)
	{
		zRecord item;
		const std::string command = "cmd_broadcast_toggle_" + std::to_string(id);
		item.SetCString(kRukCommand, command.c_str());
		fPanel->Menu_RebuildItem(item, nullptr, command.c_str());
		return eMenuRecord(item).IsChecked(false);
	}

	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fHooks{fDialogLog};
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoBroadcastTestTexts fTexts;
	RecordingActions fActions;
	qoRecordingHost fHost;
	qoRecordingBar fBar;
	std::shared_ptr<std::vector<bool>> fHolds = std::make_shared<std::vector<bool>>();
	std::unique_ptr<qoPanelWindow> fWindow;
	qomBroadcastGlass* fPanel = nullptr;  // the window's
};

}  // namespace

// Without outputs to toggle, either toggle opens the output settings at
// its page instead of starting anything; with outputs it starts them.
TEST_F(qomBroadcastGlassTest, WithoutOutputsATogglesOpensTheOutputSettings)
{
	struct Case {
		const char* what;
		bool configured;
		bool enabled;
		const char* command;
		qoStrings opened;
		qoStrings calls;
	};
	const Case cases[] = {
		{"no outputs in the document", false, true, "cmd_broadcast_toggle", {"output window 0 empty"}, {}},
		{"no outputs, recording", false, true, "cmd_save_to_disk_toggle", {"output window 1 empty"}, {}},
		{"outputs, none of the type enabled", true, false, "cmd_broadcast_toggle", {"output window 0 configured"},
			{}},
		{"outputs", true, true, "cmd_broadcast_toggle", {}, {"start type 1"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		if (!c.enabled)
			fActions.fOutputs.clear();
		Open(c.configured);
		EXPECT_TRUE(fWindow->fSash->HandleCommand(c.command));
		EXPECT_EQ(fHost.Take(), c.opened);
		EXPECT_EQ(fActions.Take(), c.calls);
		EXPECT_TRUE(qoAskedDialog::gAsked.empty());
		TearDown();
	}
}

// While the broadcast connects its light blinks with a 500 ms half-period
// from the last change; once it runs the light stays on. The bar shows
// the broadcast on, and the machine is kept awake until it stops.
TEST_F(qomBroadcastGlassTest, TheLightBlinksWhileTheBroadcastConnectsThenStaysOn)
{
	Open();
	ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_broadcast_toggle"));
	EXPECT_TRUE(LightOn("qom_broadcasting_led"));
	EXPECT_EQ(fBar.Image("cmd_broadcast_toggle"), "broadcast_on.png");
	EXPECT_FALSE(fHost.fResizing);
	EXPECT_EQ(*fHolds, std::vector<bool>{true});

	struct Tick {
		int64_t millis;
		bool on;
	};
	const Tick connecting[] = {{1000, true}, {1499, true}, {1500, false}, {1999, false}, {2000, true}, {2500, false}};
	for (const Tick& tick : connecting) {
		fPanel->Ticker_Tick(tick.millis);
		EXPECT_EQ(LightOn("qom_broadcasting_led"), tick.on) << tick.millis;
	}
	fActions.Set(kNetwork, RecordingActions::State::kRunning);
	Note(qoActions::kNoteRunning, kNetwork);
	const Tick running[] = {{2600, true}, {3100, true}, {3600, true}, {4100, true}};
	for (const Tick& tick : running) {
		fPanel->Ticker_Tick(tick.millis);
		EXPECT_EQ(LightOn("qom_broadcasting_led"), tick.on) << tick.millis;
	}
	EXPECT_FALSE(LightOn("qom_recording_led"));

	ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_broadcast_toggle"));
	EXPECT_EQ(fActions.Take(), (qoStrings{"start type 1", "stop type 1"}));
	EXPECT_FALSE(LightOn("qom_broadcasting_led"));
	EXPECT_EQ(fBar.Image("cmd_broadcast_toggle"), "broadcast_off.png");
	EXPECT_TRUE(fHost.fResizing);
	EXPECT_EQ(*fHolds, (std::vector<bool>{true, false}));
}

// The bar's toggles show the outputs in the window the document opens
// in: the studio's bar for every document but a service one, whose
// window has the service's own buttons.
TEST_F(qomBroadcastGlassTest, TheBarShowsTheOutputsOnTheItemsOfTheDocumentsWindow)
{
	struct Case {
		uint32_t type;
		const char* broadcast;
		const char* record;
	};
	const Case cases[] = {
		{0, "cmd_broadcast_toggle", "cmd_save_to_disk_toggle"},
		{qoDocument::kTypeServicePro, "cmd_broadcast_toggle", "cmd_save_to_disk_toggle"},
		{qoDocument::kTypeService, "cmd_glimova_broadcast", "cmd_glimova_record"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		SetUp();
		fBar.fImages.clear();
		fSession->Document()->SetDocumentType(c.type);
		Open();
		ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_broadcast_toggle"));
		ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_save_to_disk_toggle"));
		EXPECT_EQ(fBar.Image(c.broadcast), "broadcast_on.png");
		EXPECT_EQ(fBar.Image(c.record), "save_to_disk_on.png");
		TearDown();
	}
}

// A dropped broadcast whose stream comes back by itself is stopped and
// restarted silently, at least a second apart, with its menu entry
// checked and its light on until it starts; a failed restart is tried
// again unheard.
TEST_F(qomBroadcastGlassTest, ADroppedBroadcastIsRestartedSilentlyUntilItStarts)
{
	Open();
	fActions.Set(kNetwork, RecordingActions::State::kRunning);
	StreamError(kNetwork);
	EXPECT_EQ(fActions.Take(), qoStrings{"stop 7"});
	EXPECT_EQ(fPanel->RestartCount(), 1);
	EXPECT_TRUE(MenuItemChecked(kNetwork));
	EXPECT_TRUE(LightOn("qom_broadcasting_led"));
	zRecord menu;
	menu.SetCString(kRukName, "menu_NetworkBroadcast");
	fPanel->Menu_RebuildItem(menu, "menu_NetworkBroadcast", nullptr);
	EXPECT_EQ(fActions.fMenuReconnecting, std::vector<uint32_t>{kNetwork});

	fPanel->RefreshOutputs();
	EXPECT_EQ(fActions.Take(), qoStrings{"start 7"});
	gBroadcastNowMicros += 500000;
	fPanel->RefreshOutputs();
	EXPECT_TRUE(fActions.Take().empty());
	fActions.Set(kNetwork, RecordingActions::State::kIdle);
	Note(qoActions::kNoteFailed, kNetwork);
	gBroadcastNowMicros += 499999;
	fPanel->RefreshOutputs();
	EXPECT_TRUE(fActions.Take().empty());
	gBroadcastNowMicros += 1;
	fPanel->RefreshOutputs();
	EXPECT_EQ(fActions.Take(), qoStrings{"start 7"});
	EXPECT_TRUE(MenuItemChecked(kNetwork));

	fActions.Set(kNetwork, RecordingActions::State::kRunning);
	Note(qoActions::kNoteStarted, kNetwork);
	EXPECT_EQ(fPanel->RestartCount(), 0);
	gBroadcastNowMicros += 5000000;
	fPanel->RefreshOutputs();
	EXPECT_TRUE(fActions.Take().empty());
	EXPECT_TRUE(LightOn("qom_broadcasting_led"));
	EXPECT_TRUE(qoAskedDialog::gAsked.empty());
}

// Choosing the entry of an output waiting for its restart cancels the
// restart; one whose restart was already asked for is stopped as well,
// so it does not come back.
TEST_F(qomBroadcastGlassTest, ChoosingTheEntryCancelsTheRestart)
{
	for (const bool asked : {false, true}) {
		SCOPED_TRACE(asked ? "restart asked for" : "restart pending");
		SetUp();
		Open();
		fActions.Set(kNetwork, RecordingActions::State::kRunning);
		StreamError(kNetwork);
		if (asked)
			fPanel->RefreshOutputs();
		fActions.Take();
		ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_broadcast_toggle_7"));
		EXPECT_EQ(fActions.Take(), asked ? qoStrings{"stop 7"} : qoStrings{});
		EXPECT_EQ(fPanel->RestartCount(), 0);
		EXPECT_FALSE(MenuItemChecked(kNetwork));
		EXPECT_FALSE(LightOn("qom_broadcasting_led"));
		gBroadcastNowMicros += 2000000;
		fPanel->RefreshOutputs();
		EXPECT_TRUE(fActions.Take().empty());
		EXPECT_EQ(fHolds->back(), false);
		TearDown();
	}
}

// An output that does not come back by itself is reported with the texts
// of its failure; "edit" opens the output settings at the page of the
// last toggle.
TEST_F(qomBroadcastGlassTest, AFailureThatDoesNotReconnectIsShownAndEditOpensItsPage)
{
	struct Case {
		const char* what;
		bool streamError;  // else a recording that fails to start
		const char* opened;
	};
	const Case cases[] = {
		{"a dropped broadcast", true, "output window 0 configured"},
		{"a recording that does not start", false, "output window 1 configured"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		Open();
		fActions.fReconnects = false;
		if (c.streamError) {
			fActions.Set(kNetwork, RecordingActions::State::kRunning);
			StreamError(kNetwork);
			EXPECT_EQ(fActions.Take(), qoStrings{"stop 7"});
		} else {
			fActions.fStartResult = -1001;
			ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_save_to_disk_toggle"));
		}
		EXPECT_EQ(fPanel->RestartCount(), 0);
		ASSERT_EQ(qoAskedDialog::gAsked.size(), 1u);
		const auto& [dialog, options] = qoAskedDialog::gAsked[0];
		EXPECT_EQ(options.which, qomBroadcastGlass::kAlertOutputError);
		EXPECT_STREQ(options.message.String(), c.streamError ? "failed -1102" : "failed -1001");
		EXPECT_STREQ(options.secondMessage.String(), "at the server");
		EXPECT_STREQ(options.buttons[0].String(), "dialog_ok");
		EXPECT_STREQ(options.buttons[2].String(), "edit");
		fHost.Take();
		Answer(dialog, qomBroadcastGlass::kAlertOutputError, eDialogOptions::kButtonThird);
		EXPECT_EQ(fHost.Take(), qoStrings{c.opened});
		TearDown();
	}
}

// Closing while recording asks first: OK stops and closes, Cancel keeps
// everything; a stop that fails keeps the close waiting for its alert.
TEST_F(qomBroadcastGlassTest, ClosingWhileRecordingAsksFirst)
{
	struct Case {
		const char* what;
		int32_t button;
		int32_t stopResult;
		qoStrings calls;
		int32_t answer;
		bool recording;
	};
	const Case cases[] = {
		{"OK", eDialogOptions::kButtonFirst, 0, {"stop type 0"}, 1, false},
		{"Cancel", eDialogOptions::kButtonSecond, 0, {}, 0, true},
		{"OK, the stop fails", eDialogOptions::kButtonFirst, -1253, {"stop type 0"}, -1, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		Open();
		fActions.fStopResult = c.stopResult;
		fActions.Set(kFile, RecordingActions::State::kRunning);
		fWindow->fSash->State_CloseRequest();
		EXPECT_EQ(CloseAnswer(), -1);
		ASSERT_EQ(qoAskedDialog::gAsked.size(), 1u);
		const auto [dialog, options] = qoAskedDialog::gAsked[0];
		EXPECT_EQ(options.which, qomBroadcastGlass::kAlertClose);
		EXPECT_STREQ(options.message.String(), "app_ask_close_broadcast");
		EXPECT_STREQ(options.buttons[0].String(), "dialog_stop_broadcast");
		EXPECT_STREQ(options.buttons[1].String(), "dialog_cancel");
		Answer(dialog, qomBroadcastGlass::kAlertClose, c.button);
		EXPECT_EQ(fActions.Take(), c.calls);
		EXPECT_EQ(CloseAnswer(), c.answer);
		EXPECT_EQ(fActions.IsOutputTypeBusy(kRecording), c.recording);
		if (c.stopResult != 0) {
			ASSERT_EQ(qoAskedDialog::gAsked.size(), 2u);
			EXPECT_EQ(qoAskedDialog::gAsked[1].second.which, qomBroadcastGlass::kAlertOutputError);
			Answer(qoAskedDialog::gAsked[1].first, qomBroadcastGlass::kAlertOutputError, eDialogOptions::kButtonFirst);
			EXPECT_EQ(CloseAnswer(), 1);
		}
		TearDown();
	}
	// With nothing running the window closes at once.
	SetUp();
	Open();
	fWindow->fSash->State_CloseRequest();
	EXPECT_EQ(CloseAnswer(), 1);
	EXPECT_TRUE(qoAskedDialog::gAsked.empty());
}

// One update a second: frame rates as written without ".00" (none when
// not measured), bytes a second as kilobits; an update that comes late
// keeps the old rates and starts counting from then. Translations are
// filled by the checked formatter.
TEST_F(qomBroadcastGlassTest, TheStatisticsLine)
{
	fTexts.fTexts = {{"output_time", "%s"}, {"output_cpu", "%.1f %n%s"}, {"output_fps", "%s"},
		{"output_datarate", "%d"}};
	Open();
	fActions.fStatisticsResult = 0;
	fActions.fStatistics.elapsedText = "00:00:01";
	fActions.fStatistics.cpuPercent = 12.5f;
	fPanel->UpdateStatistics();  // the first update starts the count
	EXPECT_EQ(Title("qom_timeclock"), "00:00:01");
	EXPECT_EQ(Title("qom_cpu"), "12.5 %n%s");

	struct Case {
		int64_t afterMicros;
		float fps;
		int32_t bytesPerSecond;
		const char* shownFps;
		const char* shownRate;
	};
	const Case cases[] = {
		{1000000, 30.0f, 125000, "30", "1000"},
		{999000, 29.97f, 250000, "29.97", "2000"},
		{1001000, 0.0f, 124, "", "0"},
		{1000000, -1.0f, 1000, "", "8"},
		{1000000, 29.5f, 1000, "29.50", "8"},
		{500000, 60.0f, 9000, "29.50", "8"},    // too early: nothing changes
		{1600000, 60.0f, 9000, "29.50", "8"},   // late: the rates stay
		{1100000, 25.0f, 12500, "25", "100"},  // a second after the late one, within the slack
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.shownFps);
		gBroadcastNowMicros += c.afterMicros;
		fActions.fStatistics.framesPerSecond = c.fps;
		fActions.fStatistics.dataRate = c.bytesPerSecond;
		fPanel->UpdateStatistics();
		EXPECT_EQ(Title("qom_fps"), c.shownFps);
		EXPECT_EQ(Title("qom_datarate"), c.shownRate);
	}
	// Without statistics (a broadcast still connects) nothing changes.
	fActions.fStatisticsResult = -1;
	fActions.fStatistics.elapsedText = "00:00:09";
	gBroadcastNowMicros += 1000000;
	fPanel->UpdateStatistics();
	EXPECT_EQ(Title("qom_timeclock"), "00:00:01");
}

// The menus: each gets its toggle first and the outputs of its kind; the
// toggles' titles say what a choice does.
TEST_F(qomBroadcastGlassTest, TheMenusListTheOutputsAndNameTheToggles)
{
	Open();
	zRecord menu;
	menu.SetCString(kRukCommand, "cmd_menu");
	fPanel->Menu_RebuildItem(menu, "menu_RecordToDisk", nullptr);
	eMenuRecord record(menu);
	ASSERT_EQ(menu.ChildCount(), 2);
	EXPECT_STREQ(record.Item_Command(0, ""), "cmd_save_to_disk_toggle");
	EXPECT_STREQ(record.Item_Command(1, ""), "cmd_broadcast_toggle_9");
	EXPECT_FALSE(menu.ExistsID(kRukCommand));
	EXPECT_TRUE(fActions.fMenuReconnecting.empty());

	zRecord toggle;
	fPanel->Menu_RebuildItem(toggle, nullptr, "cmd_broadcast_toggle");
	EXPECT_STREQ(eMenuRecord(toggle).Title(""), "output_start_all");
	fActions.Set(kNetwork, RecordingActions::State::kStarting);
	fPanel->Menu_RebuildItem(toggle, nullptr, "cmd_broadcast_toggle");
	EXPECT_STREQ(eMenuRecord(toggle).Title(""), "output_stop_all");
	// A starting output's entry is dimmed and not yet checked.
	zRecord entry;
	fPanel->Menu_RebuildItem(entry, nullptr, "cmd_broadcast_toggle_7");
	EXPECT_TRUE(eMenuRecord(entry).IsDimmed(false));
	EXPECT_FALSE(eMenuRecord(entry).IsChecked(true));
	zRecord stop;
	fPanel->Menu_RebuildItem(stop, nullptr, "cmd_stop_export");
	EXPECT_TRUE(eMenuRecord(stop).IsDimmed(false));

	EXPECT_TRUE(fWindow->fSash->HandleCommand("cmd_edit_encoder"));
	EXPECT_TRUE(fWindow->fSash->HandleCommand("cmd_export"));
	EXPECT_TRUE(fWindow->fSash->HandleCommand("cmd_advanced_export"));
	EXPECT_EQ(fHost.Take(),
		(qoStrings{"encoder details <none>", "output window 0 configured", "output window 1 configured"}));
}

// Every key the panel shows has an English text, and the statistics'
// texts take the values the panel fills them with.
TEST(qomBroadcastTexts, EnglishTextsCoverThePanelsKeys)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, zTestPath("Z_APP_RESOURCES_DIR", "patois_broadcast_en.xml").c_str()), 0);
	const zRecord* english = file.Child(0);
	ASSERT_NE(english, nullptr);
	EXPECT_STREQ(english->AsCString("id", ""), "en");
	auto text = [english](const char* key) -> std::string {
		for (const zRecord* entry : english->Children()) {
			if (std::strcmp(entry->AsCString(kVarXMLTag, ""), key) == 0)
				return entry->AsCString("s", "");
		}
		return "";
	};
	for (const char* key : {"broadcast_panel_title", "windowbar_broadcast", "windowbar_record", "qom_on_air",
			 "qom_recording", "menu_ToggleBroadcast", "menu_ToggleRecord", "menu_Export", "menu_AdvancedExport", "output_start_all", "output_stop_all",
			 "output_start_one", "output_stop_one", "output_stop_reconnecting", "output_connecting_to",
			 "app_ask_close_broadcast", "dialog_stop_broadcast", "edit"})
		EXPECT_NE(text(key), "") << key;
	EXPECT_STREQ(zFormatChecked(text("output_time").c_str(), {"00:01:05"}).String(), "00:01:05");
	EXPECT_STREQ(zFormatChecked(text("output_cpu").c_str(), {23.4}).String(), "CPU 23%");
	EXPECT_STREQ(zFormatChecked(text("output_fps").c_str(), {"29.97"}).String(), "29.97 fps");
	EXPECT_STREQ(zFormatChecked(text("output_datarate").c_str(), {int32_t(1000)}).String(), "1000 kbit/s");
}
