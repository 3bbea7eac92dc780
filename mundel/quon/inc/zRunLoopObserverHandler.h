#pragma once
#include <atomic>
#include <cstdint>

#include "zObserverHandler.h"
#include "zRunLoop.h"

// A handler pumped by a thread's run loop: posting a record wakes that
// loop through an eventfd source (at most one wake pending at a time), and
// the loop's thread delivers the queue. The GUI's handler named "main" is
// one of these on zRunLoop::Main(), so its observers run on the main
// thread. Never Run: the loop is its deliverer.
class zRunLoopObserverHandler : public zObserverHandler {
public:
	// Registers with loop (which must outlive the handler). zerr_failed
	// when the wake descriptor or the source cannot be made.
	static int32_t Create(const char* name, zRunLoop* loop, zRunLoopObserverHandler** outHandler);
	// Unregisters from the loop, waiting for a drain in progress on
	// another thread, then deletes what is still queued.
	~zRunLoopObserverHandler() override;

	void SignalQueue() override;

	// Records delivered per wake at most; the rest wait for the next turn
	// of the loop, so timers and other sources are not starved.
	static constexpr int32_t kMaxPerWake = 256;

private:
	zRunLoopObserverHandler(const char* name, zRunLoop* loop, int wakeFd);
	void drain();

	zRunLoop* const fLoop;
	const int fWakeFd;
	zRunLoopID fSourceID = 0;
	std::atomic<bool> fWakePending{false};  // a wake is written and not yet taken
};
