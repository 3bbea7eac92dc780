#include "rukSampleThread.h"

#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

rukSampleThread::rukSampleThread(int32_t observerID, zSignal* signal)
	: fSignal(signal != nullptr ? signal : zSignal::Factory()), fObserverID(observerID)
{
}

void rukSampleThread::Control(uint32_t state)
{
	// The exchange tells one caller that the thread was idle, so two
	// starts in a row wake it once.
	if (fState.exchange(state, std::memory_order_acq_rel) != kStart)
		fSignal->Signal();
}

int32_t rukSampleThread::Main(int32_t, const char**)
{
	for (;;) {
		fSignal->Wait();
		for (;;) {
			const uint32_t state = fState.load(std::memory_order_acquire);
			if (state == kQuit)
				return 0;
			if (state == kStop)
				break;
			auto note = new zRecord();
			note->SetUInt32(kVarWhat, kProgress);
			zObserverHandler::PostNotification(fObserverID, note, kVarWhat);
			zThread::MicroSleep(kSleepMicros);
		}
	}
}
