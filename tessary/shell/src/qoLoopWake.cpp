/*
 * Wakes a run loop through a timer that Attach adds and at once disarms; Wake rearms it with no
 * delay, and does nothing before Attach or after Detach.
 */
#include "qoLoopWake.h"

void qoLoopWake::Attach(zRunLoop* loop)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (loop->AddTimer(0, 0, [](zRunLoopID) {}, &fTimer) == 0) {
		loop->DisarmTimer(fTimer);
		fLoop = loop;
	}
}

void qoLoopWake::Detach()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fLoop != nullptr)
		fLoop->Remove(fTimer);
	fLoop = nullptr;
}

void qoLoopWake::Wake()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fLoop != nullptr)
		fLoop->RearmTimer(fTimer, 0);
}
