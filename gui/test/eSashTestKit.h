/*
 * Drives one sash in a unit test through fake platform pieces, with no real window or dialog
 * behind it. The fixture builds the sash and its views, attaches it to the fake window and runs
 * its message queue by hand, so nothing is delivered until the test pumps. Fake dialogs, made
 * through the process-wide hooks, and log glasses write what happens to them into one shared list
 * of strings, which a test takes and compares. The sash has to be deleted while the data, handler
 * and window it was given still exist.
 */
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "eDialogGlass.h"
#include "eFilePanel.h"
#include "eGlass.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindowDialog.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTableTestKit.h"

// A platform window as the sash sees it: fixed platform data and the
// sash's view lock passed straight through.
class eFakeOSWindow : public eOSData_Provider {
public:
	explicit eFakeOSWindow(bool inWindow = true) : fInWindow(inWindow) {}
	// Only the first word is written; the others keep what the caller had in them.
	void OSData(eOSData* out) override { out->words[0] = fInWindow ? 0x1000 : 0; }
	void GUI_LockWrite() override { fSash->table_lock(true); }
	void GUI_UnlockWrite() override { fSash->table_unlock(true); }
	void GUI_LockRead() override { fSash->table_lock(false); }
	void GUI_UnlockRead() override { fSash->table_unlock(false); }

	// The lock calls go through this pointer without a check, so it must be set before the window
	// is attached to a sash.
	eSash* fSash = nullptr;

private:
	bool fInWindow;
};

// A window-modal dialog that records its life in a shared log.
class eFakeDialog : public eWindowDialog {
public:
	eFakeDialog(int32_t id, std::vector<std::string>& log) : fID(id), fLog(log) {}
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override
	{
		// The count is kept in a local because fRefs is gone after delete this. The decrement is
		// atomic, so exactly one caller sees 0 and frees the dialog.
		const int32_t count = --fRefs;
		if (count == 0) {
			fLog.push_back("free " + std::to_string(fID));
			delete this;
		}
		return count;
	}
	int32_t DialogID() const override { return fID; }
	uint32_t DialogType() const override { return fType; }
	void Configure(uint32_t type, const char*, const eDialogOptions&) override { fType = type; }
	void ConfigureCustom(uint32_t, const char*, const char*, const char*, eDialogGlass* glass,
		const zRecord*) override
	{
		fType = kCustom;
		// The glass is freed at once, so a test that hands one over must not use it after this
		// call.
		delete glass;
	}
	void Start() override { fLog.push_back("start " + std::to_string(fID)); }
	void Finished() override { fLog.push_back("finished " + std::to_string(fID)); }

private:
	// Starts at 1 for whoever made the dialog: one Release with no AddRef frees it.
	std::atomic<int32_t> fRefs{1};
	const int32_t fID;
	uint32_t fType = 0;
	std::vector<std::string>& fLog;
};

// A file panel that opens when asked and ends when the test says.
class eFakeFilePanel : public eFilePanel {
public:
	using eFilePanel::eFilePanel;
	int32_t OpenFile(const zRecord& request, const char*, const char*, const char*) override { return open(request); }
	int32_t SaveFile(const zRecord& request, const char*, const char*, const char*) override { return open(request); }
	int32_t OpenDir(const zRecord& request, const char*, const char*, const char*) override { return open(request); }
	// Plays the user's answer. The outcome is stored and the panel marked closed before the
	// notification goes out, so a receiver finds both already settled.
	void Finish(uint32_t outcome)
	{
		eFilePanelRecord::SetType(*GetNotificationRecord(), outcome);
		SetPanelOpen(false);
		SendNotification();
	}

private:
	// Returns 0 with the panel still open; the outcome comes only when the test calls Finish.
	int32_t open(const zRecord& request)
	{
		AssignTemplate(request);
		SetPanelOpen(true);
		return 0;
	}
};

// The process-wide hooks the sash calls, pointed at one test's log.
struct eFakePlatformHooks {
	// The hook lambdas capture nothing and reach the test through these statics, so only one
	// instance may be alive at a time: a second would redirect the first one's log, and either
	// destructor clears it for both.
	static inline std::vector<std::string>* gLog = nullptr;
	static inline int32_t gNextID = 0;
	static inline std::atomic<int> gBeeps{0};

	explicit eFakePlatformHooks(std::vector<std::string>& log)
	{
		gLog = &log;
		// The factory increments before use, so the first dialog of each test has ID 101.
		gNextID = 100;
		gBeeps = 0;
		eSash::SetBeepHook([] { gBeeps++; });
		eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
			return new eFakeDialog(++gNextID, *gLog);
		});
		eFilePanel::SetPlatformMaker([](int32_t observerID, const eOSData* owner) -> eFilePanel* {
			return new eFakeFilePanel(observerID, owner);
		});
	}
	~eFakePlatformHooks()
	{
		// The hooks are withdrawn before gLog is cleared, since the dialog factory dereferences
		// it.
		eFilePanel::SetPlatformMaker(nullptr);
		eSash::SetBeepHook(nullptr);
		eSash::SetDialogFactory(nullptr);
		gLog = nullptr;
	}
};

// A glass that logs every hook as "<name> <hook>" and answers as told.
class eLogGlass : public eGlass {
public:
	eLogGlass(ePurse& purse, const char* name, std::vector<std::string>& log)
		: eGlass(purse), fName(name), fLog(log)
	{
	}
	void InstallHandlers() override { add("install"); }
	void RemoveHandlers() override { add("remove"); }
	bool HandleCommand(const char* command) override
	{
		// Each command is logged, but only the one equal to fTakes is reported as handled.
		add(std::string("command ") + command);
		return fTakes == command;
	}
	bool handle_Default(uint32_t, zRecord*, zRecord*, zRecord*) override
	{
		add("default");
		return fTakesDefault;
	}
	void Ticker_Tick(int64_t) override { add("tick"); }
	void OneShot_Fire() override { add("fire"); }
	void Activate(bool active) override { add(active ? "active" : "inactive"); }
	int32_t State_CloseRequest() override
	{
		add("close?");
		// When deferring, it returns 0 without calling State_CloseResponse, which leaves the
		// request unanswered; otherwise the answer is given from inside the request.
		return fDefers ? 0 : State_CloseResponse(fAgrees);
	}
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override
	{
		add("alert " + std::to_string(question) + " " + std::to_string(button) + (checked ? " checked" : ""));
	}
	void WindowModalRequest_Response(int32_t question, int32_t button, const char* text) override
	{
		add("request " + std::to_string(question) + " " + std::to_string(button) + " " + text);
	}

	// Glasses called from two threads share one log.
	static inline std::mutex gLogMutex;

	std::string fTakes;
	bool fTakesDefault = false;
	bool fAgrees = true;
	bool fDefers = false;

private:
	void add(const std::string& what)
	{
		// TakeLog holds the same mutex while it empties the list.
		std::lock_guard<std::mutex> hold(gLogMutex);
		fLog.push_back(fName + " " + what);
	}

	std::string fName;
	std::vector<std::string>& fLog;
};

// One sash over a small view tree (root > "box" > "ok" and "name"), its
// sash-table record observed, its own messages pumped by the test.
class eSashFixture : public ::testing::Test {
protected:
	eSashFixture()
	{
		// Observing starts before the sash is added, so that the table's notes have somewhere to
		// go from the first change on.
		fSashData.Observe(fTableNotes.ID(0));
		fSashID = fSashData.AddSash();
		fSash = eSash::Factory(fPurse, &fSashData, fSashID, zRecord());
		auto* box = new eView(fPurse);
		box->SetName("box");
		auto* ok = new eView(fPurse);
		ok->SetName("ok");
		auto* name = new eView(fPurse);
		name->SetName("name");
		box->AddChildView(ok);
		box->AddChildView(name);
		fSash->CreateHierarchy(box);
		fHandler.AddObserver(fSash);
		// Must precede AttachToWindow, because the window's lock calls use this pointer.
		fWindow.fSash = fSash;
		fSash->AttachToWindow(&fWindow);
		// Messages and table notes caused by the setup are used up here, so a test sees only what
		// it causes itself.
		Pump();
		fTableNotes.Take();
	}
	~eSashFixture() override
	{
		// The handler must let go of the sash before it is deleted, and the observer ID can be
		// read only while the sash exists.
		fHandler.RemoveObserver(fSash->ObserverID());
		delete fSash;
	}

	eLogGlass* Embed(const char* name)
	{
		auto* glass = new eLogGlass(fPurse, name, fLog);
		fSash->EmbedGlass(glass);
		return glass;
	}
	// Delivers what is queued for the sash.
	void Pump()
	{
		// Runs until no message is left, which includes messages posted by the handling of earlier
		// ones.
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}
	void PostToSash(uint32_t what, zRecord* message)
	{
		message->SetUInt32(kVarWhat, what);
		// On failure the assertion returns from this helper only: the queue isn't pumped and the
		// calling test goes on.
		ASSERT_EQ(zObserverHandler::PostNotification(fSash->ObserverID(), message), 0);
		Pump();
	}
	std::vector<std::string> TakeLog()
	{
		std::lock_guard<std::mutex> hold(eLogGlass::gLogMutex);
		std::vector<std::string> taken;
		// The swap leaves fLog empty, so each call returns just the entries since the last one.
		taken.swap(fLog);
		return taken;
	}

	// Declared first because fHooks is built from it, and so destroyed last, after the members
	// that may still log.
	std::vector<std::string> fLog;
	eFakePlatformHooks fHooks{fLog};
	ePurse fPurse;
	zTestObservers fTableNotes{1};
	eSashData fSashData;
	int32_t fSashID = 0;
	eFakeOSWindow fWindow;
	zObserverHandler fHandler{"sash tests"};
	eSash* fSash = nullptr;
};
