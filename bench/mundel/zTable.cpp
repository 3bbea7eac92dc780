// How long one setter holds a table's write lock: an int32 setter on a
// record of 50 variables, with 0, 1 and 8 table-wide observers. Their
// handler either drains on its own thread (each post wakes it) or is
// pumped by the benchmark thread while the timer is paused (no wake, no
// frees racing the setter). Only the time between taking and releasing
// the lock counts (two clock reads included); every 1,000 setters the
// timer pauses until the handler has caught up, so the queue stays short.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "zBenchObservers.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

constexpr int kVariables = 50;
constexpr int64_t kCatchUpEvery = 1000;

void wait_for(const std::vector<std::unique_ptr<zBenchCountingObserver>>& observers, int64_t expected)
{
	for (const auto& observer : observers)
		while (observer->fCount.load(std::memory_order_acquire) < expected)
			std::this_thread::yield();
}

void catch_up(zObserverHandler& handler, bool ownThread,
	const std::vector<std::unique_ptr<zBenchCountingObserver>>& observers, int64_t expected)
{
	if (!ownThread)
		while (handler.ObserveOneMessage() == 0) {
		}
	wait_for(observers, expected);
}

void BM_SetterWriteLockHold(benchmark::State& state)
{
	zBenchBoot();
	const bool ownThread = state.range(1) != 0;
	zObserverHandler handler("bench table");
	if (ownThread)
		handler.Run("bench table handler");
	std::vector<std::unique_ptr<zBenchCountingObserver>> observers;
	zTable table("bench", 0);
	table.LockWrite();
	zRecord* record = table.GetRecord(table.InsertRecord(new zRecord));
	for (int i = 0; i < kVariables; i++)
		record->SetInt32(zVarID('v000' + i), i);
	for (int64_t i = 0; i < state.range(0); i++) {
		observers.push_back(std::make_unique<zBenchCountingObserver>());
		handler.AddObserver(observers.back().get());
		table.Observe(observers.back()->ObserverID(), zTable::kAnyRecord, zTable::kAnyVariable);
	}
	table.UnlockWrite();

	int32_t value = kVariables;
	int64_t sets = 0;
	for (auto _ : state) {
		table.LockWrite();
		const auto start = std::chrono::steady_clock::now();
		record->SetInt32(zVarID('v000' + value % kVariables), value);
		const auto end = std::chrono::steady_clock::now();
		table.UnlockWrite();
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
		value++;
		if (++sets % kCatchUpEvery == 0 && !observers.empty()) {
			state.PauseTiming();
			catch_up(handler, ownThread, observers, sets);
			state.ResumeTiming();
		}
	}
	catch_up(handler, ownThread, observers, sets);
	for (const auto& observer : observers)
		handler.RemoveObserver(observer->ObserverID());
	if (ownThread)
		handler.Stop();
}
BENCHMARK(BM_SetterWriteLockHold)
	->ArgNames({"observers", "own_thread"})
	->ArgsProduct({{0, 1, 8}, {1, 0}})
	->UseManualTime();

}  // namespace
