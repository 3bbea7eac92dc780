// Notifications per second through a handler: a batch of records posted
// from the benchmark thread, then delivered by the handler's own thread or
// pumped on the posting thread. Each record is a fresh zRecord with its
// message code, as senders make them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "zBenchObservers.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr int kBatch = 1000;

void post_batch(int32_t observerID)
{
	for (int i = 0; i < kBatch; ++i) {
		auto* note = new zRecord();
		note->SetUInt32(kVarWhat, 'tick');
		zObserverHandler::PostNotification(observerID, note);
	}
}

void BM_OwnThreadHandler(benchmark::State& state)
{
	zBenchBoot();
	zObserverHandler handler("bench");
	handler.Run("bench handler");
	zBenchCountingObserver observer;
	handler.AddObserver(&observer);
	int64_t expected = 0;
	for (auto _ : state) {
		post_batch(observer.ObserverID());
		expected += kBatch;
		while (observer.fCount.load(std::memory_order_acquire) < expected)
			std::this_thread::yield();
	}
	state.SetItemsProcessed(expected);
	observer.RemoveFromOwner();
	handler.Stop();
}
BENCHMARK(BM_OwnThreadHandler)->UseRealTime();

void BM_PumpedHandler(benchmark::State& state)
{
	zBenchBoot();
	zObserverHandler handler("bench");
	zBenchCountingObserver observer;
	handler.AddObserver(&observer);
	int64_t expected = 0;
	for (auto _ : state) {
		post_batch(observer.ObserverID());
		while (handler.ObserveOneMessage() == 0) {
		}
		expected += kBatch;
	}
	state.SetItemsProcessed(expected);
	observer.RemoveFromOwner();
}
BENCHMARK(BM_PumpedHandler);

}  // namespace
