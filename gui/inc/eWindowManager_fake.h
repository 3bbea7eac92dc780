#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eOSMenuBar.h"
#include "eWindow.h"
#include "eWindowManager.h"

// The framework's platform layer without a display: windows, menu bars
// and the main loop that only record what they are asked, so that the
// whole framework runs and is tested anywhere. Main thread, except the
// kick.

// A menu bar that logs its calls and keeps every keymap entry as a key
// without a menu item, so keymap commands reach the window.
class eOSMenuBar_fake : public eOSMenuBar {
public:
	static eOSMenuBar* Make(const eOSData& data);

	void Build(const zRecord& menuBar, eCmd16ID* commands) override;
	void Install() override { fLog.push_back("install"); }
	void RebuildMenu(const zRecord& menu, int32_t menuID, eCmd16ID* commands) override;
	void AssignKeymap(const zRecord& keymap, zRecord& nonMenuKeys) override;
	void SwitchLanguage(eCmd16ID*) override { fLog.push_back("language"); }

	std::vector<std::string> fLog;
	int32_t fMenuCount = 0;  // menus of the last bar built
};

// A window that keeps its frame and logs what the platform would do into
// its manager's log, each line starting "w<window ID> ".
class eWindow_fake : public eWindow {
public:
	using eWindow::eWindow;

	void OSData(eOSData* out) override;
	void Show(bool shown) override { log(shown ? "show" : "hide"); }
	zRect ContentRect() override { return fFrame; }
	zRect WindowRect() override { return fFrame; }
	void ResizeWindow(const zRect& frame) override { fFrame = frame; }
	void MakeWindowForemost() override { fForemost = true; }
	bool IsWindowForemost() override { return fForemost; }
	void RequestResizeBy(const zRect& by) override;
	void ContentFrameToWindowFrame(zRect* out, const zRect& content) override { *out = content; }
	void WindowFrameToContentFrame(zRect* out, const zRect& window) override { *out = window; }
	const char* platform_id() override { return "linux"; }
	void MoveWindowTo(int32_t left, int32_t top) override;
	void SetWindowTitle(const zString& title) override;
	void SetWindowMinMax(const zRect& minMax) override;
	void DisableResizing(bool disabled) override;
	int32_t Snapshot(zRect& rect, const char* fileName, bool wholeWindow) override;

	bool fForemost = false;

private:
	void log(const std::string& line);
};

// The recording window manager and main loop. It installs the fake menu
// bars when no platform maker is set. The loop runs until
// QuitEventLoop; each kick drains "main" once. A loop that hears nothing
// for the idle limit gives up with -1, so a test that never quits fails
// instead of hanging.
class eWindowManager_fake : public eWindowManager {
public:
	eWindowManager_fake(eApp* app, ePurse& purse);
	~eWindowManager_fake() override;

	using eWindowManager::NewWindow;
	eWindow* NewWindow(const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
		eWindow* parent) override;
	void KickMainMessageLoop(bool force) override;
	void QuitEventLoop() override;
	int32_t MessageLoop() override;
	void GetOSData(int32_t windowID, eOSData& out) override;
	void StartTickerForWindow(int32_t windowID, int32_t milliseconds) override;
	void StopTickerForWindow(int32_t windowID) override;
	void StartOneShotForWindow(int32_t windowID, int32_t milliseconds) override;
	void StopOneShotForWindow(int32_t windowID) override;
	void StartOneShotForApp(int32_t id, int32_t milliseconds) override;
	int32_t GetScreenRectForWindow(zRect& out, int32_t windowID) override;

	void SetIdleLimit(int32_t milliseconds) { fIdleLimitMillis = milliseconds; }
	int32_t KickCount() const { return fKicks.load(); }
	std::vector<std::string> fLog;  // main thread
	zRect fScreen{0, 0, 1919, 1079};

private:
	std::mutex fLoopLock;
	std::condition_variable fWake;
	bool fKicked = false;  // guarded by fLoopLock
	bool fQuit = false;    // guarded by fLoopLock
	std::atomic<int32_t> fKicks{0};
	int32_t fIdleLimitMillis = 10000;
	const bool fOwnsMenuMaker;  // the fake menu bars are made while it lives
	const std::thread::id fMainThread = std::this_thread::get_id();
};
