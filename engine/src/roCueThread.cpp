#include "roCueThread.h"

#include "zCritical.h"
#include "zSignal.h"
#include "zTime.h"

namespace {

void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}

}  // namespace

roCueThread::roCueThread(uint8_t priority)
	: fPoolLock(zCritical::Factory(1)), fLock(zCritical::Factory(1)), fWake(zSignal::Factory()),
	  fDone(zSignal::Factory())
{
	fThread = zThread::Factory("roCueThread", this, 0, priority == 0 ? 6 : priority);
}

roCueThread::~roCueThread()
{
	if (fThread != nullptr) {
		fRunning = false;
		fWake->Signal();
		fThread->WaitForExit();
		delete fThread;
	}
	for (Cue* cue : fPool)
		delete cue;
	delete fPoolLock;
	delete fLock;
	delete fWake;
	delete fDone;
}

int32_t roCueThread::Enqueue(Callback callback, void* argument)
{
	if (fThread == nullptr || callback == nullptr)
		return 0;
	Cue* cue = take_free_cue();
	if (cue == nullptr)
		return 0;
	int32_t serial;
	{
		zCriticalLocker locker(fLock);
		cue->callback = callback;
		cue->argument = argument;
		cue->serial = fNextSerial;
		if (fQueue.Append(cue) == nullptr)
			serial = 0;
		else
			serial = fNextSerial++;
	}
	if (serial == 0) {
		return_cue(cue);
		return 0;
	}
	fPending.fetch_add(1);
	fWake->Signal();
	return serial;
}

void roCueThread::WaitUntilDrained()
{
	while (fPending.load() > 0) {
		spin_until_done_signalled();
		fDone->Wait();
		fFinishedSeen++;
		fPending.fetch_sub(1);
	}
}

// A cue of a render pass mostly ends within microseconds of the queuing
// thread's own half of the pass, where going to sleep would add a thread
// wake-up to every pass: the queuing thread watches for the end a short
// while first. The wait that follows then returns at once; a longer cue
// is waited for asleep as before.
void roCueThread::spin_until_done_signalled()
{
	constexpr int64_t kSpinMicros = 50;
	constexpr int kPausesPerClockRead = 64;
	const int64_t deadline = zTime::MicroNow() + kSpinMicros;
	for (int pauses = 0; fFinished.load(std::memory_order_acquire) == fFinishedSeen; pauses++) {
		if (pauses % kPausesPerClockRead == 0 && zTime::MicroNow() >= deadline)
			return;
		pause_briefly();
	}
}

int32_t roCueThread::Main(int32_t, const char**)
{
	while (fRunning) {
		fWake->Wait();
		if (!fRunning)
			break;
		Cue* cue = nullptr;
		{
			zCriticalLocker locker(fLock);
			if (fQueue.First() != nullptr)
				cue = fQueue.RemoveEntry(fQueue.First());
			fCurrent = cue;
			fCurrentSerial = cue != nullptr ? cue->serial : 0;
		}
		if (cue == nullptr)
			continue;
		cue->callback(cue->argument);
		{
			zCriticalLocker locker(fLock);
			fCurrent = nullptr;
			fCurrentSerial = 0;
		}
		return_cue(cue);
		fFinished.fetch_add(1, std::memory_order_release);
		fDone->Signal();
	}
	return 0;
}

roCueThread::Cue* roCueThread::take_free_cue()
{
	zCriticalLocker locker(fPoolLock);
	for (Cue* cue : fPool) {
		if (!cue->inUse) {
			cue->inUse = true;
			return cue;
		}
	}
	Cue* cue = new Cue{nullptr, nullptr, 0, true};
	if (fPool.Append(cue) == nullptr) {
		delete cue;
		return nullptr;
	}
	return cue;
}

void roCueThread::return_cue(Cue* cue)
{
	zCriticalLocker locker(fPoolLock);
	cue->inUse = false;
}
