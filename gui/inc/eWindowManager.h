#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eCmd16ID.h"
#include "eOSData.h"
#include "eSashData.h"
#include "eWindowInfoStore.h"
#include "eWindowTable.h"
#include "zRect.h"
#include "zString.h"

class eApp;
class eHiero_OSConduit;
class eWindow;
class zObserver;
class zObserverHandler;
class zRecord;
struct ePurse;

// What the remote-access events hold on to: made on first use, kept for
// the manager's life. It carries the object the message loop hands over.
class eRPC {
public:
	virtual ~eRPC() = default;
};

// The scripting face of the application: its windows by index and its
// commands.
class eHiero_RukApp {
public:
	virtual ~eHiero_RukApp() = default;
	virtual eHiero_OSConduit* Hiero_OSConduit() = 0;
	virtual int32_t Hiero_Get(zString* out, const char* name) = 0;
	virtual int32_t Hiero_Set(zString* oldOut, const char* name, const char* value) = 0;
	// The first open window, whatever the name; -1 and null when none.
	virtual int32_t Hiero_FindWindow(eWindow** out, const char* name) = 0;
	virtual int32_t Hiero_WindowCount(int32_t& count) = 0;
	virtual int32_t Hiero_WindowByIndex(eWindow** out, int32_t index) = 0;
	virtual int32_t Hiero_IndexForWindow(eWindow& window, int32_t& index) = 0;
	// Routes the record's "command" for its "window_id": 0 when handled.
	virtual int32_t Hiero_ExecuteCommand(zRecord& record) = 0;
	virtual int32_t Hiero_ExecuteAppCommand(const char* command) = 0;
};

// Every open window of the program: it numbers them (from 1, never twice),
// routes commands from a window up its parents to the application, keeps
// the saved window information per window class, and runs close sessions,
// in which windows are asked one by one whether they may close and one
// refusal cancels the session. It owns the sash table, whose changes
// reach it on the main thread, and the main-thread handler "main", which
// has no thread: the platform loop drains it (spin_observe).
//
// The platform half (window kinds, the loop, timers) provides the
// operations left pure. Everything runs on the main thread except
// KickMainMessageLoop and posting to the main-thread handler.
class eWindowManager : public eHiero_RukApp {
public:
	// The platform layer's manager (eGuiPlatform); the recording fake
	// without one.
	static eWindowManager* Factory(eApp* app, ePurse& purse);

	// Adds the application (may be null) as an observer of "main".
	eWindowManager(eApp* app, ePurse& purse);
	// Windows still open or closing are closed and deleted.
	~eWindowManager() override;
	eWindowManager(const eWindowManager&) = delete;
	eWindowManager& operator=(const eWindowManager&) = delete;

	// Scripting.
	eHiero_OSConduit* Hiero_OSConduit() override;
	int32_t Hiero_Get(zString*, const char*) override { return 0; }
	int32_t Hiero_Set(zString*, const char*, const char*) override { return 0; }
	int32_t Hiero_FindWindow(eWindow** out, const char* name) override;
	int32_t Hiero_WindowCount(int32_t& count) override;
	int32_t Hiero_WindowByIndex(eWindow** out, int32_t index) override;
	int32_t Hiero_IndexForWindow(eWindow& window, int32_t& index) override;
	int32_t Hiero_ExecuteCommand(zRecord& record) override;
	int32_t Hiero_ExecuteAppCommand(const char* command) override;

	// Builds a window from its element (style word, "rect", parent, title
	// looked up), numbers it and builds its menu bar from menuBar. Null
	// when the platform makes none.
	eWindow* NewWindow(const zRecord& element, const zRecord& menuBar, int32_t parentID);
	// Platform: makes the window over its menu-bar record; the manager
	// numbers it.
	virtual eWindow* NewWindow(const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
		eWindow* parent) = 0;

	// The window table.
	int32_t WindowCount() const { return fWindows.Count(); }
	eWindow* WindowByIdx(int32_t index) const { return fWindows.At(index); }
	eWindow* WindowByID(int32_t windowID) const;  // null for 0 or unknown
	int32_t ForemostWindowID();  // the first open window that is foremost; 0
	int32_t MainEventLoop() { return MessageLoop(); }
	zObserverHandler* MainEventLoop_ObserverHandler() const { return fMainHandler.get(); }
	eSashData* SashData() { return &fSashData; }
	eCmd16ID* CommandTable() { return &fCommands; }
	eApp* App() const { return fApp; }

	// Forwarding by window ID; an unknown ID does nothing or answers as said.
	int32_t MakeWindowForemost(int32_t windowID);  // -1 unknown
	bool IsWindowForemost(int32_t windowID);
	int32_t CloseWindow(int32_t windowID);  // 0 unknown
	void DisableResizeForWindow(int32_t windowID, bool disabled);
	virtual int32_t Snapshot(int32_t windowID, zRect& rect, const char* fileName, bool wholeWindow);
	zRect WindowRect(int32_t windowID);  // all 0 unknown
	zRect WindowContentRect(int32_t windowID);
	void RequestResizeBy(int32_t windowID, const zRect& by);
	void SetWindowMinMax(int32_t windowID, const zRect& minMax);
	void SetWindowTitle(int32_t windowID, const zString& title);
	void SetWindowContentRect(int32_t windowID, const zRect& rect);
	virtual void PositionWindow(uint32_t how, int32_t windowID, int32_t againstID);
	void SetWindowDocumentInfo(int32_t windowID, const char* path);
	bool GetWindowCurrentDocumentLocation(int32_t windowID, zString& out);
	void SetWindowAsDirty(int32_t windowID, bool dirty);
	int32_t Menu_CopyForWindowID(int32_t windowID, zRecord& out);  // -1 unknown
	int32_t Keymap_GetForWindowID(int32_t windowID, zRecord& out);

	// To every window.
	virtual void SwitchLanguage(const char* language);
	void Prefs_Changed(zRecord& prefs);
	void SetLiveWindowResizing(bool live);
	virtual void ForceAllWindowsToNotBeDirty();
	void Menu_Reload();

	// Commands: the window, its parents, then the application (asked
	// once); true as soon as one handled it. A null or empty command is
	// handled without asking anyone. An unknown ID starts at the
	// application.
	virtual bool Cmd_Execute(eWindow* window, const char* command);
	bool Cmd_Execute(int32_t windowID, const char* command);
	void Cmd_TriggerByID(eWindow* window, int16_t commandNumber);
	bool Cmd_Status(const char* command, bool& enabled, bool& checked);
	virtual void Menu_RebuildItem(zRecord& item, const char* name, const char* command);
	// The keymap command of a key with no menu item, posted to the
	// window-manager observer with the window's ID: true when the window's
	// keymap has one.
	bool PostKeyCommand(int32_t windowID, const char* key, int32_t modifiers);

	void SetSashOwner(int32_t sashID, int32_t windowID) { fSashData.SetWindowID(sashID, windowID); }

	// Window information.
	virtual void GetWindowInformation(zRecord& out, int32_t windowID);
	int32_t FindWindowByMatchingInformation(const zRecord& info);  // the ID or 0
	void AppendWindowClassInfo(const zRecord& info);
	void GetWindowClassInfo(zRecord& out, const std::vector<int32_t>& classes);
	void SetWindowInfoForClass(eWindow* window, int32_t windowClass);
	const eWindowInfoStore& WindowClassInfo() const { return fClassInfo; }

	// Closing. CloseWindow: 0 when finalized, -1 when the window went to
	// the closing list.
	int32_t CloseWindow(eWindow* window);
	virtual void AttemptCloseWindow(int32_t windowID);
	void Quit_Request();
	// 0, or -1 (no session) for an unknown window.
	int32_t WinClose_StartSession(int32_t windowID, bool quit);
	void WinClose_WindowReponse(int32_t windowID, bool canClose);
	// Finalizes closing windows from the head of the list while their
	// Close succeeds; true when none is left (a pending quit then goes on).
	bool remove_deleted_windows();
	int32_t ClosingCount() const { return int32_t(fClosing.size()); }
	int32_t SessionCount() const { return int32_t(fSessions.size()); }

	void SetRPC(eRPC* rpc);  // takes it; the previous one is deleted
	eRPC* GetRPC() const { return fRPC.get(); }

	// Delivers what "main" holds, then polls the closing windows: only
	// from the outermost protected entry, or while tracking. With
	// onlyWhenTracking, nothing unless tracking.
	void spin_observe(bool onlyWhenTracking);
	// The observer of the sash table (and of keymap commands); 0 before
	// the first window.
	int32_t WinMgrObserverID() const;
	// Safe from any thread: the open windows, and whether a record may
	// have been posted to "main" since the last drain began.
	int32_t OpenWindowCount() const { return fOpenCount.load(); }
	bool MainQueueMayHoldRecords() const { return fMainQueued.load(); }

	// The system's word that the application is open: with the wait
	// flag set by the run, the platform calls the application's
	// documents-loaded hook through here once, whether an open-application
	// or open-documents request comes first. OpenDocuments opens each path
	// in order until one fails, then makes the same once-only call.
	void SetWaitForOS(bool wait) { fWaitForOS = wait; }
	bool WaitsForOS() const { return fWaitForOS; }
	void call_os_done_loading_documents();
	void OpenDocuments(const std::vector<std::string>& paths);

	// Platform.
	virtual void QuitEventLoop() {}
	virtual void KickMainMessageLoop(bool force) = 0;
	virtual void ForceAppModal_Begin() {}
	virtual void ForceAppModal_End() {}
	virtual void GetOSData(int32_t windowID, eOSData& out) = 0;
	virtual void StartTickerForWindow(int32_t windowID, int32_t milliseconds) = 0;
	virtual void StopTickerForWindow(int32_t windowID) = 0;
	virtual void StartOneShotForWindow(int32_t windowID, int32_t milliseconds) = 0;
	virtual void StopOneShotForWindow(int32_t windowID) = 0;
	virtual int32_t OSDoAppModalLoop(eWindow*, bool*, bool) { return -1; }
	virtual int32_t OSEnableAllWindows(bool) { return -1; }
	virtual int32_t OSGetForemostWindowID() { return 0; }
	virtual void StartOneShotForApp(int32_t id, int32_t milliseconds) = 0;
	virtual int32_t GetScreenRectForWindow(zRect&, int32_t) { return -1; }
	virtual int32_t GetOSDesktopRect(zRect&) { return -1; }
	virtual void SetWindowsAppIconResource(int) {}
	virtual int32_t MessageLoop() = 0;
	// The window leaves the open list; its information is kept for its
	// class.
	virtual void prepare_close(eWindow* window);

protected:
	// Platform: frees what waits for its time after a drain.
	virtual void release_queued_windows() {}
	// Removes the application from "main"; platform destructors whose
	// loop may still deliver call it first.
	void detach_app();

private:
	class Observer;
	class MainHandler;
	struct CloseSession {
		bool quit = false;
		std::vector<int32_t> pending;  // the next to ask first
		std::vector<int32_t> yes;      // in order of answering
		std::vector<int32_t> no;
	};

	void add_below(CloseSession& session, int32_t windowID);
	void send_next(CloseSession* session);
	void end_session(CloseSession* session);
	void finalize(eWindow* window);
	void quit_response(bool proceed);
	void append_information(zRecord& out, int32_t windowID);

	eApp* const fApp;  // not owned
	eSashData fSashData;
	std::unique_ptr<zObserverHandler> fMainHandler;
	std::unique_ptr<Observer> fObserver;  // from the first window
	std::unique_ptr<eHiero_OSConduit> fConduit;
	eCmd16ID fCommands;
	ePurse& fPurse;
	eWindowTable fWindows;
	std::unique_ptr<eRPC> fRPC;
	std::vector<eWindow*> fClosing;  // owned; Close asked to be polled again
	eWindowInfoStore fClassInfo;
	bool fQuitPending = false;
	bool fWaitForOS = false;
	bool fDocumentsLoaded = false;  // the hook was called; never cleared
	std::vector<std::unique_ptr<CloseSession>> fSessions;
	std::atomic<int32_t> fOpenCount{0};  // mirrors the window table for other threads
	std::atomic<bool> fMainQueued{false};
};
