#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "eWindowManager.h"

class QKeyEvent;
class QObject;
class QTimer;
class eWindow_qt;

// The window manager on Qt: the main loop is QApplication::exec, and a
// record posted to "main" from any thread kicks it with a custom event to
// a hidden receiver, which drains the queue. At most one unforced kick is
// pending; forced kicks and kicks while no window is open always post,
// and none is posted while more than kMaxPendingKicks wait. A kick that is
// not posted leaves the kick flag at 0, so the next one posts.
//
// Keys pressed in a framework window are watched, never taken: the
// focused control still gets them, and the window's keymap is asked for a
// command of keys without a menu item. Modifier presses and releases
// reach the application's ModifierKeysModified. The menu-rebuild event
// posted to the application has every window rebuild all its menus. While the application
// is forced modal, input to framework windows is refused with a beep.
//
// Every entry from Qt into framework code goes through Protect, so only
// the outermost one delivers the queue: Qt runs posted events inside
// nested exec loops too (modal boxes), and a notification must not be
// handled in the middle of another handler unless a view is tracking.
//
// Main thread (the QApplication's thread), except KickMainMessageLoop.
class eWindowManager_qt : public eWindowManager {
public:
	static constexpr int32_t kMaxPendingKicks = 150;

	eWindowManager_qt(eApp* app, ePurse& purse);
	~eWindowManager_qt() override;

	using eWindowManager::NewWindow;
	eWindow* NewWindow(const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
		eWindow* parent) override;
	void KickMainMessageLoop(bool force) override;
	int32_t MessageLoop() override;
	void QuitEventLoop() override;
	void GetOSData(int32_t windowID, eOSData& out) override;
	void StartTickerForWindow(int32_t windowID, int32_t milliseconds) override;
	void StopTickerForWindow(int32_t windowID) override;
	void StartOneShotForWindow(int32_t windowID, int32_t milliseconds) override;
	void StopOneShotForWindow(int32_t windowID) override;
	void StartOneShotForApp(int32_t id, int32_t milliseconds) override;
	int32_t GetScreenRectForWindow(zRect& out, int32_t windowID) override;
	void ForceAppModal_Begin() override { fForceAppModal.fetch_add(1); }
	void ForceAppModal_End() override { fForceAppModal.fetch_sub(1); }

	// Runs an entry from Qt inside event protection, then drains: fully
	// when it was the outermost entry, else only while tracking.
	template <class F>
	void Protect(F&& entry)
	{
		const bool outermost = enter();
		entry();
		leave(outermost);
	}

	// Kick events posted and not yet handled; the kick flag.
	int32_t PendingKicks() const { return fPendingKicks.load(); }
	int32_t KickFlag() const { return fKickFlag.load(); }
	int64_t KicksPosted() const { return fKicksPosted.load(); }  // since construction

private:
	class Receiver;
	class KeyWatcher;
	friend class Receiver;
	friend class KeyWatcher;

	bool enter();
	void leave(bool outermost);
	void key_event(eWindow_qt& window, const QKeyEvent& event);
	void rebuild_all_menus();
	void kick_arrived();
	void start_timer(std::map<int32_t, QTimer*>& timers, int32_t windowID, int32_t milliseconds, bool repeat);
	void stop_timer(std::map<int32_t, QTimer*>& timers, int32_t windowID);

	std::unique_ptr<Receiver> fReceiver;
	std::unique_ptr<KeyWatcher> fKeyWatcher;
	std::atomic<int32_t> fKickFlag{0};
	std::atomic<int32_t> fPendingKicks{0};
	std::atomic<int64_t> fKicksPosted{0};
	std::atomic<int32_t> fForceAppModal{0};
	std::map<int32_t, QTimer*> fTickers;   // by window ID, owned
	std::map<int32_t, QTimer*> fOneShots;  // by window ID, owned
	QTimer* fAppOneShot = nullptr;         // owned
};
