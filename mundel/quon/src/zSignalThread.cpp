#include "zSignalThread.h"

#include <atomic>

#include "zCritical.h"
#include "zSignal.h"
#include "zThread.h"

// The worker's body: one SignalThread_Work per signal until stopped.
class zSignalThreadMain final : public zThreadMain {
public:
	zSignalThreadMain(zSignalThread* owner, zSignal* signal) : fOwner(owner), fSignal(signal) {}

	// Leaves only right after taking a signal, so the one Stop gives is
	// taken exactly once and never served as work by the next worker:
	// signals given equal the runs plus those still pending.
	int32_t Main(int32_t, const char**) override
	{
		for (;;) {
			fSignal->Wait();
			if (!fRunning.load())
				return 0;
			fOwner->SignalThread_Work();
		}
	}

	void Stop() { fRunning.store(false); }

private:
	zSignalThread* fOwner;
	zSignal* fSignal;
	std::atomic<bool> fRunning{true};
};

zSignalThread::zSignalThread(uint8_t priority)
	: fSignal(zSignal::Factory()), fPriority(priority), fLock(zCritical::Factory(1))
{
}

zSignalThread::~zSignalThread()
{
	SignalThread_Stop();
	delete fSignal;
	delete fLock;
}

void zSignalThread::SignalThread_Start()
{
	zCriticalLocker lock(fLock);
	SignalThread_Stop();
	auto* body = new zSignalThreadMain(this, fSignal);
	fThread = zThread::Factory("rpc renderer", body, kThreadDeleteBody, fPriority);
	if (fThread == nullptr) {
		delete body;
		return;
	}
	fBody = body;
}

void zSignalThread::SignalThread_Stop()
{
	zCriticalLocker lock(fLock);
	if (fThread == nullptr)
		return;
	fBody->Stop();
	fSignal->Signal();
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
	fBody = nullptr;
}

void zSignalThread::SignalThread_Signal()
{
	fSignal->Signal();
}

bool zSignalThread::SignalThread_Running()
{
	zCriticalLocker lock(fLock);
	return fThread != nullptr && fBody != nullptr;
}
