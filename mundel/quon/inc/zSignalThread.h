#pragma once
#include <cstdint>

class zCritical;
class zSignal;
class zSignalThreadMain;
class zThread;

// A worker thread (named "rpc renderer") that runs SignalThread_Work once
// per SignalThread_Signal. Signals are counted: those given before
// SignalThread_Start are served after it, one given while the work runs
// is served when it returns. Start, Stop and Signal are safe from any
// thread; Work runs on the worker thread only.
//
// A subclass must call SignalThread_Stop in its own destructor: once it is
// destroyed, the worker could no longer call its SignalThread_Work.
class zSignalThread {
public:
	explicit zSignalThread(uint8_t priority);
	virtual ~zSignalThread();
	zSignalThread(const zSignalThread&) = delete;
	zSignalThread& operator=(const zSignalThread&) = delete;

	void SignalThread_Start();   // stops a running worker first
	void SignalThread_Stop();    // returns once the worker has ended
	void SignalThread_Signal();
	bool SignalThread_Running();

	virtual void SignalThread_Work() = 0;

private:
	zThread* fThread = nullptr;           // guarded by fLock
	zSignalThreadMain* fBody = nullptr;   // guarded by fLock; deleted by its thread
	zSignal* fSignal;
	const uint8_t fPriority;
	zCritical* fLock;
};
