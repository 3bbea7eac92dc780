#include "zCritical.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

namespace {

// Mode 1 counts contenders in an atomic word: the first to arrive takes
// the lock without the mutex; later arrivals sleep until a release hands
// the lock over to exactly one of them. Other modes use the mutex itself.
class zCritical_pthread final : public zCritical {
public:
	explicit zCritical_pthread(uint8_t mode);
	~zCritical_pthread() override;

	void Begin() override;
	void End() override;

private:
	bool owned_by_caller() const;
	void take_ownership();

	pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
	// Compared by every caller, written only by the owner, cleared on the
	// final End: a thread finds its own identity here only while it holds
	// the lock, since its own last store is the newest it can read.
	std::atomic<pthread_t> fOwner{};
	int32_t fDepth = 0;                    // touched by the owner only
	pthread_cond_t fCondition;             // mode 1 only
	std::atomic<int32_t> fContenders{0};   // mode 1: holders + takers
	int32_t fHandOffs = 0;                 // mode 1, guarded by fMutex:
	                                       // hand-offs not yet taken up
};

zCritical_pthread::zCritical_pthread(uint8_t mode) : zCritical(mode)
{
	if (fMode == 1)
		pthread_cond_init(&fCondition, nullptr);
}

zCritical_pthread::~zCritical_pthread()
{
	if (fMode == 1)
		pthread_cond_destroy(&fCondition);
	pthread_mutex_destroy(&fMutex);
}

bool zCritical_pthread::owned_by_caller() const
{
	return pthread_equal(fOwner.load(std::memory_order_relaxed), pthread_self());
}

void zCritical_pthread::take_ownership()
{
	if (fDepth != 0) {
		std::printf("zCritical %p: taken with stale depth %d (owner %lu)\n",
			static_cast<void*>(this), fDepth,
			static_cast<unsigned long>(fOwner.load(std::memory_order_relaxed)));
	}
	fDepth = 1;
	fOwner.store(pthread_self(), std::memory_order_relaxed);
}

void zCritical_pthread::Begin()
{
	if (owned_by_caller()) {
		fDepth++;
		return;
	}
	if (fMode != 1) {
		pthread_mutex_lock(&fMutex);
		take_ownership();
		return;
	}
	if (fContenders.fetch_add(1, std::memory_order_acq_rel) != 0) {
		pthread_mutex_lock(&fMutex);
		while (fHandOffs == 0)
			pthread_cond_wait(&fCondition, &fMutex);
		fHandOffs--;
		pthread_mutex_unlock(&fMutex);
	}
	take_ownership();
}

void zCritical_pthread::End()
{
	if (--fDepth > 0)
		return;
	fOwner.store(pthread_t{}, std::memory_order_relaxed);
	if (fMode != 1) {
		pthread_mutex_unlock(&fMutex);
		return;
	}
	if (fContenders.fetch_sub(1, std::memory_order_acq_rel) <= 1)
		return;
	// Someone is queued (or about to queue): hand the lock to one of them.
	pthread_mutex_lock(&fMutex);
	fHandOffs++;
	pthread_cond_signal(&fCondition);
	pthread_mutex_unlock(&fMutex);
}

}  // namespace

zCritical* zCritical::Factory(uint8_t mode)
{
	return new zCritical_pthread(mode);
}
