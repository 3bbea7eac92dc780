#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "x11Rect.h"

class x11Connection;

// Reports the areas of the screen that change: every drawing the X server
// does on the root window or any window over it (XDamage). The reports come
// on a thread of the watcher's own ("x11 damage"), with its own connection,
// in batches of raw rectangles in root-window coordinates; rectangles may
// overlap and repeat.
//
// Start, Stop and the destructor belong to the owner's thread (one at a
// time); IsWatching may be asked from any thread. The callback runs on the
// watcher's thread, never after Stop has returned, and must not call Start
// or Stop.
class x11DamageWatcher {
public:
	using Callback = std::function<void(std::span<const x11Rect> rects)>;

	x11DamageWatcher();
	~x11DamageWatcher();  // stops

	x11DamageWatcher(const x11DamageWatcher&) = delete;
	x11DamageWatcher& operator=(const x11DamageWatcher&) = delete;

	// displayName: as for XOpenDisplay; nullptr means $DISPLAY. Drawing done
	// after Start returns is reported. zerr_bad_state when already started,
	// zerr_unavailable without a server or without XDamage.
	int32_t Start(const char* displayName, Callback callback);

	// Ends the thread and the connection; nothing when not started.
	void Stop();

	// Whether changes are being reported: started and the server still
	// there. When the server goes away the thread ends by itself; Stop must
	// still be called before the next Start.
	bool IsWatching() const { return fWatching.load(std::memory_order_acquire); }

private:
	void run();
	void release_resources();

	std::unique_ptr<x11Connection> fConnection;  // used by the thread while it runs
	Callback fCallback;
	unsigned long fDamage = 0;
	int fEventBase = 0;
	int fWakeFd = -1;  // eventfd written by Stop
	std::thread fThread;
	std::atomic<bool> fWatching{false};
};
