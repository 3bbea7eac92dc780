// The foundation's locks against the standard library's and POSIX's, with
// one thread and with several threads on one lock. Benchmark threads are
// marked as foundation threads, as every thread of the system is made by
// zThread; the "Foreign" variant shows a thread that is not.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "zCritical.h"
#include "zCriticalRW.h"
#include "zThread.h"

namespace {

struct Foundation {
	Foundation()
	{
		zThread::Startup();
		zCriticalRW::Startup();
		critical.reset(zCritical::Factory(1));
		rw = std::make_unique<zCriticalRW>();
	}
	std::unique_ptr<zCritical> critical;
	std::unique_ptr<zCriticalRW> rw;
};

Foundation& foundation()
{
	static Foundation f;
	return f;
}

std::recursive_mutex gRecursiveMutex;
std::shared_mutex gSharedMutex;
pthread_rwlock_t gRWLock = PTHREAD_RWLOCK_INITIALIZER;

void BM_zCritical(benchmark::State& state)
{
	zCritical* lock = foundation().critical.get();
	for (auto _ : state) {
		lock->Begin();
		benchmark::ClobberMemory();
		lock->End();
	}
}

void BM_recursive_mutex(benchmark::State& state)
{
	for (auto _ : state) {
		gRecursiveMutex.lock();
		benchmark::ClobberMemory();
		gRecursiveMutex.unlock();
	}
}

void BM_zCriticalRW_Read(benchmark::State& state)
{
	zCriticalRW* lock = foundation().rw.get();
	zThread::TLS_ThreadBegin();
	for (auto _ : state) {
		lock->LockRead();
		benchmark::ClobberMemory();
		lock->UnlockRead();
	}
}

// Runs on a thread of its own, which the foundation did not start: its
// read counts are freed each time it holds no read.
void BM_zCriticalRW_ReadForeign(benchmark::State& state)
{
	zCriticalRW* lock = foundation().rw.get();
	std::thread foreign([&] {
		for (auto _ : state) {
			lock->LockRead();
			benchmark::ClobberMemory();
			lock->UnlockRead();
		}
	});
	foreign.join();
}

void BM_zCriticalRW_ReadReentered(benchmark::State& state)
{
	zCriticalRW* lock = foundation().rw.get();
	zThread::TLS_ThreadBegin();
	lock->LockRead();
	for (auto _ : state) {
		lock->LockRead();
		benchmark::ClobberMemory();
		lock->UnlockRead();
	}
	lock->UnlockRead();
}

void BM_zCriticalRW_Write(benchmark::State& state)
{
	zCriticalRW* lock = foundation().rw.get();
	zThread::TLS_ThreadBegin();
	for (auto _ : state) {
		lock->LockWrite();
		benchmark::ClobberMemory();
		lock->UnlockWrite();
	}
}

void BM_shared_mutex_Read(benchmark::State& state)
{
	for (auto _ : state) {
		gSharedMutex.lock_shared();
		benchmark::ClobberMemory();
		gSharedMutex.unlock_shared();
	}
}

void BM_shared_mutex_Write(benchmark::State& state)
{
	for (auto _ : state) {
		gSharedMutex.lock();
		benchmark::ClobberMemory();
		gSharedMutex.unlock();
	}
}

void BM_pthread_rwlock_Read(benchmark::State& state)
{
	for (auto _ : state) {
		pthread_rwlock_rdlock(&gRWLock);
		benchmark::ClobberMemory();
		pthread_rwlock_unlock(&gRWLock);
	}
}

void BM_pthread_rwlock_Write(benchmark::State& state)
{
	for (auto _ : state) {
		pthread_rwlock_wrlock(&gRWLock);
		benchmark::ClobberMemory();
		pthread_rwlock_unlock(&gRWLock);
	}
}

}  // namespace

BENCHMARK(BM_zCritical)->Threads(1)->Threads(4);
BENCHMARK(BM_recursive_mutex)->Threads(1)->Threads(4);
BENCHMARK(BM_zCriticalRW_Read)->Threads(1)->Threads(4);
BENCHMARK(BM_zCriticalRW_ReadForeign)->Threads(1);
BENCHMARK(BM_zCriticalRW_ReadReentered)->Threads(1);
BENCHMARK(BM_shared_mutex_Read)->Threads(1)->Threads(4);
BENCHMARK(BM_pthread_rwlock_Read)->Threads(1)->Threads(4);
BENCHMARK(BM_zCriticalRW_Write)->Threads(1)->Threads(4);
BENCHMARK(BM_shared_mutex_Write)->Threads(1)->Threads(4);
BENCHMARK(BM_pthread_rwlock_Write)->Threads(1)->Threads(4);
