#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "zRunLoop.h"

#include "vnRemoteControlInterface.h"
#include "zRecord.h"

class vnController;

// The remote menus of the presenter: the snapshot executor calls both
// operations on the HTTP server's thread; the work runs on the main thread,
// which owns the focus, the device list and the windows, while the server
// thread waits. The work travels as a timer of the main thread's run loop,
// which the GUI's event loop pumps. The exchange record is touched by the server thread only
// before and after that wait, and by the main thread only during it.
//
// At quit the main thread calls Cancel before it stops the server: a call
// waiting for the main thread then fails at once, so the server thread can
// end while the main thread waits for it.
class vnRemoteControl_qt : public vnRemoteControlInterface {
public:
	// The "id" of the screen entries; no application class can equal it.
	static constexpr const char* kScreenDeviceID = "loxeran.screendevice";

	// The controller is not owned and must outlive the remote control or
	// cancel it first. Made on the main thread, with one reference.
	explicit vnRemoteControl_qt(vnController* controller);
	vnRemoteControl_qt(const vnRemoteControl_qt&) = delete;
	vnRemoteControl_qt& operator=(const vnRemoteControl_qt&) = delete;

	// Server thread. zerr_unavailable once cancelled.
	int32_t GetMenus(zRecord& reply) override;
	// Server thread. 1 when the choice was applied; zerr_unavailable once
	// cancelled.
	int32_t SetSourceFromMenuItem(zRecord& item) override;

	// Main thread: pending and later calls fail instead of waiting.
	void Cancel();

private:
	~vnRemoteControl_qt() override;
	int32_t run_on_main_thread(std::function<void(vnController&)> work);

	vnController* fController;      // guarded by fLock; null once cancelled
	zRecord fExchange;              // see above
	std::mutex fLock;
	zRunLoopID fPendingTimer = 0;     // guarded by fLock: the main loop's timer of the call waiting, 0 for none
	std::condition_variable fDone;
	uint64_t fCallsStarted = 0;     // guarded by fLock
	uint64_t fCallsDone = 0;        // guarded by fLock
};
