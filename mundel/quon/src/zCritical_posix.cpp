#include "zCritical.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "zSpinWait.h"

namespace {

// Mode 1 counts contenders in an atomic word: the first to arrive takes
// the lock without the mutex; every release that finds contenders hands
// the lock over to exactly one of them by raising fHandOffs. A contender
// first spins for a hand-off, then sleeps on the condition; a release
// takes the mutex only when someone sleeps. Other modes use the mutex.
class zCritical_pthread final : public zCritical {
public:
	explicit zCritical_pthread(uint8_t mode);
	~zCritical_pthread() override;

	void Begin() override;
	void End() override;

private:
	bool owned_by_caller() const;
	bool take_hand_off();
	void wait_for_hand_off();
	void take_ownership();

	pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
	// Compared by every caller, written only by the owner, cleared on the
	// final End: a thread finds its own identity here only while it holds
	// the lock, since its own last store is the newest it can read.
	std::atomic<pthread_t> fOwner{};
	int32_t fDepth = 0;                    // touched by the owner only
	pthread_cond_t fCondition;             // mode 1 only
	std::atomic<int32_t> fContenders{0};   // mode 1: holders + takers
	std::atomic<int32_t> fHandOffs{0};     // mode 1: not yet taken up
	std::atomic<int32_t> fSleepers{0};     // mode 1: changed under fMutex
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
	if (fContenders.fetch_add(1, std::memory_order_acq_rel) != 0)
		wait_for_hand_off();
	take_ownership();
}

bool zCritical_pthread::take_hand_off()
{
	int32_t handOffs = fHandOffs.load();
	while (handOffs > 0) {
		if (fHandOffs.compare_exchange_weak(handOffs, handOffs - 1, std::memory_order_acquire))
			return true;
	}
	return false;
}

void zCritical_pthread::wait_for_hand_off()
{
	for (int i = 0; i < kSpinsBeforeSleep; i++) {
		if (take_hand_off())
			return;
		spin_pause();
	}
	// A sleeper counts itself before it looks for a hand-off; a release
	// raises fHandOffs before it looks for sleepers (both sequentially
	// consistent), so one of the two always sees the other.
	pthread_mutex_lock(&fMutex);
	fSleepers.fetch_add(1);
	while (!take_hand_off())
		pthread_cond_wait(&fCondition, &fMutex);
	fSleepers.fetch_sub(1);
	pthread_mutex_unlock(&fMutex);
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
	fHandOffs.fetch_add(1);
	if (fSleepers.load() > 0) {
		pthread_mutex_lock(&fMutex);
		pthread_cond_signal(&fCondition);
		pthread_mutex_unlock(&fMutex);
	}
}

}  // namespace

zCritical* zCritical::Factory(uint8_t mode)
{
	return new zCritical_pthread(mode);
}
