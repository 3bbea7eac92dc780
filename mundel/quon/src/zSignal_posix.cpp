#include "zSignal.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>

namespace {

// fCount is waiters minus remembered signals. A Signal that finds a
// sleeper leaves a wake-up for it in fWakeUps, so a sleeper tells a real
// hand-over from a spurious wake-up of the condition.
class zSignal_pthread final : public zSignal {
public:
	zSignal_pthread();
	~zSignal_pthread() override;

	void Wait() override;
	int32_t Wait(int64_t timeoutMicros) override;
	void Signal() override;

private:
	pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
	pthread_cond_t fCondition;
	int32_t fCount = 0;    // guarded by fMutex
	int32_t fWakeUps = 0;  // guarded by fMutex
};

timespec deadline_after(int64_t micros)
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	int64_t nanos = now.tv_nsec + (micros % 1000000) * 1000;
	now.tv_sec += static_cast<time_t>(micros / 1000000 + nanos / 1000000000);
	now.tv_nsec = static_cast<long>(nanos % 1000000000);
	return now;
}

zSignal_pthread::zSignal_pthread()
{
	pthread_condattr_t attr;
	pthread_condattr_init(&attr);
	pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
	pthread_cond_init(&fCondition, &attr);
	pthread_condattr_destroy(&attr);
}

zSignal_pthread::~zSignal_pthread()
{
	pthread_cond_destroy(&fCondition);
	pthread_mutex_destroy(&fMutex);
}

void zSignal_pthread::Wait()
{
	pthread_mutex_lock(&fMutex);
	if (fCount++ >= 0) {
		while (fWakeUps == 0)
			pthread_cond_wait(&fCondition, &fMutex);
		fWakeUps--;
	}
	pthread_mutex_unlock(&fMutex);
}

int32_t zSignal_pthread::Wait(int64_t timeoutMicros)
{
	pthread_mutex_lock(&fMutex);
	if (fCount < 0) {
		fCount++;
		pthread_mutex_unlock(&fMutex);
		return 0;
	}
	if (timeoutMicros <= 0) {
		pthread_mutex_unlock(&fMutex);
		return -1;
	}
	fCount++;
	const timespec deadline = deadline_after(timeoutMicros);
	int err = 0;
	while (fWakeUps == 0 && err != ETIMEDOUT)
		err = pthread_cond_timedwait(&fCondition, &fMutex, &deadline);
	int32_t result = 0;
	if (fWakeUps > 0)
		fWakeUps--;  // a Signal that raced with the time-out is ours
	else {
		fCount--;
		result = -1;
	}
	pthread_mutex_unlock(&fMutex);
	return result;
}

void zSignal_pthread::Signal()
{
	pthread_mutex_lock(&fMutex);
	if (fCount-- > 0) {
		fWakeUps++;
		pthread_cond_signal(&fCondition);
	}
	pthread_mutex_unlock(&fMutex);
}

}  // namespace

zSignal* zSignal::Factory()
{
	return new zSignal_pthread();
}
