/*
 * Puts the service main window's glass into a test window and controls what it depends on: time,
 * output states, the selected shot and the login. Open() builds the session, the window and both
 * glasses. A test then ticks the glass or sends commands, and Deliver() feeds the commands that
 * the glass triggered back through the window until none is left. Results are read from the
 * counters of the service glass, the commands noted by the switcher glass and the views
 * themselves.
 */
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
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
#include "qoServiceShotsKit.h"
#include "qoShotLayout.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"

// The service main window's glass in a test window before a fake switcher
// glass, with a fake clock, direct ticks and fake output states.

inline constexpr const char* kToggle = "cmd_broadcast_toggle";

// The network and file outputs as the window asks about them.
class OutputStates : public qoOutputActions {
public:
	enum class State { kIdle, kStarting, kRunning };

	void AddObserver(int32_t) override {}
	int32_t StartOutputsOfType(int32_t, zRecord*, int32_t) override { return 0; }
	int32_t StartOutput(const moOutputAccessor&, zRecord*, int32_t) override { return 0; }
	int32_t StopOutputsOfType(int32_t, zRecord*) override { return 0; }
	int32_t StopOutput(moOutputAccessor&, zRecord*) override { return 0; }
	// Starting counts as busy too: kStarting makes both queries true, kRunning just this one.
	bool IsOutputTypeBusy(int32_t jobType) override { return state(jobType) != State::kIdle; }
	bool IsOutputTypeStarting(int32_t jobType) override { return state(jobType) == State::kStarting; }
	bool IsOutputBusy(const moOutputAccessor&) override { return false; }
	bool IsOutputStarting(const moOutputAccessor&) override { return false; }
	bool ToggleBroadcastCommand(zRecord&, const char*) override { return false; }
	bool GetOutputByID(zRecord&, uint32_t) override { return false; }
	void DescribeOutputError(int32_t, zRecord&) override {}
	bool OutputReconnectsOnError(uint32_t, int32_t) override { return false; }
	int32_t CountEnabledOutputs(int32_t) override { return 0; }
	int32_t GetOutputStatistics(bOutputStatistics*) override { return -1; }
	void BuildOutputMenu(zRecord&, int32_t, const std::vector<uint32_t>&) override {}

	// Any job type other than the broadcast one reads the file state.
	State state(int32_t jobType) const { return jobType == qoActions::kJobBroadcast ? fNetwork : fFile; }

	State fNetwork = State::kIdle;
	State fFile = State::kIdle;
};

// The main switcher glass as the service glass meets it, embedded after
// it: it keeps the notes that reach it and takes the commands it owns.
class FakeSwitcherGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	bool handle_Default(uint32_t what, zRecord*, zRecord*, zRecord*) override
	{
		// Notes are kept in order of arrival and none is claimed.
		fNotes.push_back(what);
		return false;
	}
	bool HandleCommand(const char* command) override
	{
		// Noted before the decision, so commands that are turned down show up in the list as well.
		fCommands.push_back(command);
		return std::string(command) == kToggle || std::string(command) == "cmd_switch_go";
	}
	std::vector<uint32_t> fNotes;
	std::vector<std::string> fCommands;
};

// The service glass with its companion features counted.
class CountingGlass : public qoServiceMainGlass {
public:
	using qoServiceMainGlass::qoServiceMainGlass;
	// The call is counted first and reaches the real method only if the test has switched
	// forwarding on; the overrides below work the same way.
	void request_broadcast() override
	{
		fRequests++;
		if (fForwardRequests)
			qoServiceMainGlass::request_broadcast();
	}
	void start_broadcast_outputs() override
	{
		fOutputStarts++;
		if (fForwardOutputs)
			qoServiceMainGlass::start_broadcast_outputs();
	}
	void start_server_recording() override
	{
		fRecordStarts++;
		if (fForwardRecording)
			qoServiceMainGlass::start_server_recording();
	}
	void stop_server_recording() override
	{
		fRecordStops++;
		if (fForwardRecording)
			qoServiceMainGlass::stop_server_recording();
	}
	bool fForwardRequests = false;
	// Governs starting and stopping together, so a recording cannot be started for real and then
	// stopped only in the count.
	bool fForwardRecording = false;
	bool fForwardOutputs = false;
	int fOutputStarts = 0;
	int fRequests = 0;
	int fRecordStarts = 0;
	int fRecordStops = 0;
};

// Time stands still until a test changes this value.
inline int64_t gNowMicros = 0;
inline int64_t fake_clock()
{
	return gNowMicros;
}

class qoServiceMainGlassTest : public qoServiceShotsFixture {
protected:
	void SetUp() override
	{
		qoServiceShotsFixture::SetUp();
		// Ten seconds in microseconds. The variable is shared by the tests of a program, so it is
		// set again for each of them.
		gNowMicros = 10000000;
		EXPECT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "../service/test/testdata/service_main_gui.xml").c_str()), "pro"),
			0);
	}
	void TearDown() override
	{
		// The window goes first because its glass was given the account; then the fixture gives up
		// its own reference.
		fWindow.reset();
		fAccount->Release();
		qoServiceShotsFixture::TearDown();
	}
	void Open(uint32_t documentType = qoDocument::kTypeService, const zRecord* information = nullptr)
	{
		MakeSession(documentType);
		fWindow = std::make_unique<qoGlassWindow>(fPurse, fPhoenix, "service_main_test_gui");
		fGlass = new CountingGlass(fPurse, fSession.get(), nullptr, &fMolds, fAccount, fService);
		// Clock, outputs and selection are in place before embedding, so whatever the glass does
		// while it is embedded already uses the fakes. Window information follows after embedding,
		// but before the switcher glass joins.
		fGlass->SetClock(&fake_clock);
		fGlass->SetOutputActions(&fOutputs);
		fGlass->SetShotSelection([this] { return fSelected; });
		fWindow->Embed(fGlass);
		if (information != nullptr)
			fGlass->SetWindowInformation(*information);
		fSwitcher = new FakeSwitcherGlass(fPurse);
		fWindow->Embed(fSwitcher);
	}
	// What the window does with a command a glass triggered: it comes
	// back to the glasses as a change of the command variable.
	void Deliver()
	{
		// Handling a command may trigger another, so the sash is asked again after each round: if
		// A triggers B, both are delivered before the loop ends. It ends once a round triggers
		// nothing.
		for (std::string command = fWindow->LastCommand(); !command.empty(); command = fWindow->LastCommand())
			DeliverOne(command);
	}
	void DeliverOne(const std::string& command)
	{
		// Cleared before the note is sent; clearing afterwards would wipe out a command triggered
		// while this one is handled.
		fWindow->ForgetCommand();
		auto* note = new zRecord;
		// The note has the form of a change report: the kind in the record itself, the changed
		// variables in its first child.
		note->SetUInt32(kVarWhat, 'Rmod');
		auto* values = new zRecord;
		values->SetCString(kRukCommand, command.c_str());
		note->AddChild(values);
		ASSERT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), note), 0);
		fWindow->Pump();
	}
	void Tick(int64_t millis)
	{
		// The tick is called directly and leaves gNowMicros alone; a test that needs the clock to
		// move on sets it as well.
		fGlass->Ticker_Tick(millis);
		Deliver();
	}
	int Toggles() const { return int(std::count(fSwitcher->fCommands.begin(), fSwitcher->fCommands.end(), kToggle)); }
	std::string Icon(const char* view)
	{
		eView* found = fWindow->fSash->ViewFindByName(view);
		return found != nullptr ? found->AsCString(kRukIcon, "") : "<none>";
	}
	void SetIcon(const char* view, const char* icon)
	{
		// Set without a notification, so the glass does not hear of the change and a test can see
		// whether it later replaces the icon.
		fWindow->fSash->ViewFindByName(view)->SetCString(kRukIcon, icon, kNotifyNever);
	}
	void LogIn()
	{
		zRecord reply;
		// The reply goes straight into the account without a request to a server, and its list of
		// channels is empty.
		ASSERT_TRUE(json_parse(reply, "{\"success\":true,\"sessionId\":\"S3ss10n\",\"channels\":[]}"));
		fAccount->SetLoginReply(reply);
	}
	std::string MenuTitle(const char* command)
	{
		zRecord item;
		// A marker: if the glass leaves the title alone, the result is "unchanged".
		eMenuRecord(item).SetTitle("unchanged");
		fGlass->Menu_RebuildItem(item, "", command);
		return eMenuRecord(item).Title("");
	}
	bool MenuDimmed(const char* command)
	{
		zRecord item;
		fGlass->Menu_RebuildItem(item, "", command);
		// An item that the glass did not touch counts as not dimmed.
		return eMenuRecord(item).IsDimmed(false);
	}

	qoServiceSettings fService;
	// Held by a plain pointer because its life is counted: TearDown() calls Release() and does not
	// delete it.
	qoServiceAccount* fAccount = new qoServiceAccount;
	OutputStates fOutputs;
	int32_t fSelected = 0;
	CountingGlass* fGlass = nullptr;           // the window's
	FakeSwitcherGlass* fSwitcher = nullptr;  // the window's
};

