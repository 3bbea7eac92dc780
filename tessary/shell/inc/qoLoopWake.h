#pragma once
#include <mutex>

#include "zRunLoop.h"

// Lets another thread end the run-loop wait of a request thread: a change
// made on a loop from another thread ends its RunOnce. The request thread
// attaches its loop before it waits and detaches it before it ends (the
// loop dies with the thread); Wake from any thread in between.
class qoLoopWake {
public:
	void Attach(zRunLoop* loop);  // the request thread, its own loop
	void Detach();                // the request thread
	void Wake();                  // any thread

private:
	std::mutex fLock;
	zRunLoop* fLoop = nullptr;  // guarded by fLock
	zRunLoopID fTimer = 0;      // guarded by fLock: armed to wake
};
