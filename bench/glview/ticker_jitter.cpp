// The regularity of a ticker on a real clock at 30 and 60 ticks a second:
// the interval between its presents (p50, p99, max, in microseconds) and
// the ticks it missed, idle and with 8 threads spinning beside it. The run
// lasts TICKER_JITTER_SECONDS (10 by default; the figures in the issue
// note come from 600). The ticker and its clock run at priority class 1,
// round-robin at 63 where real-time scheduling is allowed: compare with
// cyclictest at the same period and priority, run beside it
// (cyclictest --policy=rr -p 63 -i 33333 -D 600 -q -m).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "moSystemClock.h"
#include "qoTicker.h"
#include "roBufferGroup.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "xRef.h"
#include "zThread.h"
#include "zTime.h"

namespace {

// A target that notes when each present came and which tick it was.
class StampTarget : public roMediaBuffer {
public:
	void Flush() override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStamps.push_back(zTime::MicroNow());
	}
	void SetRenderParams(const mo_time_rec& time) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fLastSequence > 0 && time.tick_sequence > fLastSequence + 1)
			fMissed += time.tick_sequence - fLastSequence - 1;
		fLastSequence = time.tick_sequence;
	}
	std::mutex fLock;
	std::vector<int64_t> fStamps;
	int64_t fLastSequence = 0;
	int64_t fMissed = 0;
};

// Hands the tick to the target, builds nothing.
class EmptyProgram : public roRenderProgram {
public:
	EmptyProgram(roBufferGroup* group, StampTarget* target, roTheater* theater, roRendererCache* renderers)
		: roRenderProgram(group, target, theater, renderers, 0, 0), fTarget(target)
	{
	}
	int32_t Build(int32_t, int32_t) override
	{
		fTarget->SetRenderParams(fTime);
		return 0;
	}
	int32_t Execute() override { return 0; }
	void Keep(const mo_time_rec& time) { fTime = time; }

private:
	StampTarget* fTarget;
	mo_time_rec fTime{};
};

// Keeps the program's copy of each tick for its Build.
class StampTicker : public qoTicker {
public:
	StampTicker(EmptyProgram* program, roMediaBuffer* target, moClock* clock)
		: qoTicker(program, target, clock, "video ticker"), fProgram(program)
	{
	}
	void Tick(const mo_time_rec& time) override
	{
		fProgram->Keep(time);
		qoTicker::Tick(time);
	}
	~StampTicker() override { Stop(); }

private:
	EmptyProgram* fProgram;
};

void BM_TickerJitter(benchmark::State& state)
{
	const double rate = double(state.range(0));
	const int32_t busy = int32_t(state.range(1));
	const char* seconds = std::getenv("TICKER_JITTER_SECONDS");
	const int64_t runMicros = int64_t(seconds != nullptr ? std::atof(seconds) : 10.0) * 1000000;
	for (auto _ : state) {
		std::atomic<bool> stop{ false };
		std::vector<std::thread> spinners;
		for (int32_t i = 0; i < busy; i++)
			spinners.emplace_back([&] {
				volatile uint64_t n = 0;
				while (!stop.load(std::memory_order_relaxed))
					n = n + 1;
			});
		xRef<roBufferGroup> group(new roBufferGroup);
		xRef<StampTarget> target(new StampTarget);
		roTheater theater(0, 1000000);
		roRendererCache renderers;
		{
			EmptyProgram program(group.Get(), target.Get(), &theater, &renderers);
			xRef<moSystemClock> clock(new moSystemClock(rate));
			StampTicker ticker(&program, target.Get(), clock.Get());
			ticker.Start(1, nullptr, false);
			clock->StartTicking(0, "display clock", 1);
			zThread::MicroSleep(uint32_t(runMicros));
			clock->StopTicking();
			ticker.Stop();
		}
		stop.store(true);
		for (std::thread& spinner : spinners)
			spinner.join();
		renderers.Clear();

		std::vector<int64_t> intervals;
		for (size_t i = 1; i < target->fStamps.size(); i++)
			intervals.push_back(target->fStamps[i] - target->fStamps[i - 1]);
		std::sort(intervals.begin(), intervals.end());
		if (intervals.empty()) {
			state.SkipWithError("no ticks");
			return;
		}
		state.counters["p50_us"] = double(intervals[intervals.size() / 2]);
		state.counters["p99_us"] = double(intervals[intervals.size() * 99 / 100]);
		state.counters["max_us"] = double(intervals.back());
		state.counters["missed"] = double(target->fMissed);
		state.counters["ticks"] = double(target->fStamps.size());
	}
}
BENCHMARK(BM_TickerJitter)
	->Args({ 30, 0 })
	->Args({ 30, 8 })
	->Args({ 60, 0 })
	->Args({ 60, 8 })
	->Iterations(1)
	->Unit(benchmark::kSecond)
	->UseRealTime();

}  // namespace
