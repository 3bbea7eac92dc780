#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "zRunLoop.h"

// What the idler polls: a started video stream that takes its device's
// ready pictures without blocking.
class wiIdleClient {
public:
	virtual ~wiIdleClient() = default;
	virtual void Idle() = 0;
};

// The one idle timer of every video capture session: a repeating 1/60 s
// timer on the main thread's run loop that calls each client in the order
// they were added, so video is delivered on the main thread. The timer is
// made with the first client and lives until CloseDefault.
//
// Add, Remove, PauseIdling and ResumeIdling are safe from any thread and
// from inside Idle; the lock they take is held through each idle pass, so
// once Remove returns that client is not called again. A client must not
// call Remove from another thread while holding something its Idle waits
// for.
class wiIdler {
public:
	static constexpr int64_t kIntervalMicros = 1'000'000 / 60;

	// The process's idler, made on first use; null when the main loop
	// cannot be made.
	static wiIdler* Default();
	// Removes the timer and forgets the idler (module shutdown).
	static void CloseDefault();

	// 0, -22 without client, -1 when the timer cannot be made.
	int32_t AddGrabber(wiIdleClient* client);
	// Removes the client's first entry; nothing when it has none.
	void RemoveGrabber(wiIdleClient* client);
	void PauseIdling();
	void ResumeIdling();

	~wiIdler();

private:
	wiIdler() = default;
	void idle();

	std::recursive_mutex fLock;
	std::vector<wiIdleClient*> fClients;  // guarded by fLock
	zRunLoopID fTimer = 0;                // guarded by fLock; 0 before the first client
	bool fIdling = true;                  // guarded by fLock
};
