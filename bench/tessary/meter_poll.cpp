// The GUI thread's work on each 66 ms tick of the playback panel's
// meters: the binder reads one source's levels from the mixer's volume
// interface and sets the left and right meters. The meters and the volume
// interface are stand-ins that only store and answer, so the figure is the
// binder's own cost (its lock, the lookups and the dB conversions). The
// empty loop beside it is the floor of the timing itself.
#include <benchmark/benchmark.h>

#include <atomic>

#include "ewGridInterfaces.h"
#include "qoAudioMeterBinder.h"
#include "roAudioInterfaces.h"

namespace {

class StoringMeter : public ewAudioMeter_XI {
public:
	int32_t AddRef() override { return ++fCount; }
	int32_t Release() override { return --fCount; }
	void Reset() override { fLevel.store(1.0); }
	void SetLevel(double level) override { fLevel.store(level); }

	std::atomic<int32_t> fCount{1};
	std::atomic<double> fLevel{1.0};
};

class ToneVolume : public roXIVolume {
public:
	int32_t QueryInterface(const char*, void** out) override
	{
		if (out != nullptr)
			*out = nullptr;
		return -1;
	}
	int32_t AddRef() override { return ++fCount; }
	int32_t Release() override { return --fCount; }
	void SetGainDB(double) override {}
	void SetFaderPosition(double) override {}
	double GetGainDB() override { return 0.0; }
	int32_t GetSourceLevels(int32_t, float* outLeft, float* outRight) override
	{
		*outLeft = -6.0f;
		*outRight = -6.1f;
		return 0;
	}
	void SetMute(bool) override {}
	bool GetMute() override { return false; }

	std::atomic<int32_t> fCount{1};
};

void BM_MeterTick(benchmark::State& state)
{
	StoringMeter left;
	StoringMeter right;
	ToneVolume volume;
	qoAudioMeterBinder binder;
	binder.Add(&volume, 935, &left, &right);
	for (auto _ : state)
		binder.Update();
	benchmark::DoNotOptimize(left.fLevel.load());
}
BENCHMARK(BM_MeterTick);

void BM_EmptyTick(benchmark::State& state)
{
	std::atomic<int32_t> ticks{0};
	for (auto _ : state)
		ticks.fetch_add(1, std::memory_order_relaxed);
	benchmark::DoNotOptimize(ticks.load());
}
BENCHMARK(BM_EmptyTick);

}  // namespace
