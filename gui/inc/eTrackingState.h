#pragma once
#include <atomic>
#include <cstdint>

class eWindowManager;

// Whether a view runs its own mouse-tracking loop: while it does, queued
// main-thread notifications are delivered even from nested handlers.
class eTrackingState {
public:
	virtual ~eTrackingState() = default;

	void Start() { fDepth.fetch_add(1); }
	void Stop() { fDepth.fetch_sub(1); }
	bool IsTracking() const { return fDepth.load() > 0; }
	// For code that runs its own tracking loop: lets queued notifications
	// through once. The base does nothing.
	virtual void RunTrackingMessageLoop() {}

private:
	std::atomic<int32_t> fDepth{0};
};

// The application's tracking state: it drains the main-thread queue
// through the window manager, once the application has made one.
class eApp_TrackingState : public eTrackingState {
public:
	void SetWindowManager(eWindowManager* manager) { fManager = manager; }  // main thread
	void RunTrackingMessageLoop() override;

private:
	eWindowManager* fManager = nullptr;  // not owned
};
