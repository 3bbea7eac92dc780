// What a take costs the program: the theater's write lock is held while
// five shots (each a layer of three channels of two media items: video
// and audio) go on air at once, under a main scene of 100 to 10,000
// further events, which the take searches for media already playing.
// BM_Take times the whole take with its shots already primed (priming's
// renderer look-ups are then cache hits), an upper bound of the lock's
// hold. BM_PassWait times a render pass's read lock while another thread
// takes shots without pause: the wait of the next pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bAssetManager.h"
#include "bench_molds.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "roMoldRegistry.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

// A document with two sets of five shots and a main scene of extra events.
struct Studio {
	explicit Studio(int32_t events)
	{
		boot_once();
		molds.AddMold(new BenchMold);
		manager = std::make_unique<bAssetManager>(&molds, &handler);
		theater = std::make_unique<roTheater>(0, 1000000);
		model = std::make_unique<bShotModel>(manager.get(), nullptr, theater.get());
		theater->LockWrite();
		int32_t filler = 0;
		theater->AddEvent(roTheater::kTypeOpaque, theater->GetMainSceneID(), &filler, 0, 0, 0);
		for (int32_t i = 0; i < events; i++)
			theater->AddEvent(roTheater::kTypeSource, filler, nullptr, 900000 + i, 0, 0);
		theater->UnlockWrite();
		for (int32_t set = 0; set < 2; set++) {
			for (int32_t s = 0; s < 5; s++)
				make_shot(&shots[set][s], set * 100 + s);
		}
	}

	void make_shot(bShotAccessor* shot, int32_t n)
	{
		model->NewShot(shot, false);
		bLayerAccessor layer;
		shot->find_layer(&layer, kLayerNormal, true);
		for (int32_t c = 1; c <= 3; c++) {
			zRecord description;
			description.SetCString(kKeyType, "file");
			description.SetCString(kKeyUrl, ("/media/clip" + std::to_string(n * 10 + c) + ".mov").c_str());
			int32_t asset = 0;
			manager->AddAsset(description, &asset, nullptr, false);
			bChannelAccessor channel;
			layer.find_channel(&channel, c, true);
			model->SetChannelSource(asset, &channel, 6);
		}
		model->PrimeShot(shot);
	}

	int32_t take(int32_t set)
	{
		bTakeEntry table[kTakeEntryCount];
		for (int32_t k = 0; k < kTakeEntryCount; k++)
			table[k] = bTakeEntry{ k + 1, &shots[set][k], 0, false };
		return model->Take(++time, 0, table, 0, nullptr);
	}

	zObserverHandler handler{ "main" };
	roMoldRegistry molds;
	std::unique_ptr<bAssetManager> manager;
	std::unique_ptr<roTheater> theater;
	std::unique_ptr<bShotModel> model;
	bShotAccessor shots[2][5];
	int64_t time = 1000;
};

void BM_Take(benchmark::State& state)
{
	Studio studio(int32_t(state.range(0)));
	int32_t set = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(studio.take(set++ & 1));
	state.counters["events"] = double(state.range(0));
}

void BM_PassWait(benchmark::State& state)
{
	Studio studio(int32_t(state.range(0)));
	std::atomic<bool> stop{ false };
	std::thread taking([&] {
		for (int32_t set = 0; !stop.load(); set++)
			studio.take(set & 1);
	});
	double longest = 0;
	double total = 0;
	for (auto _ : state) {
		const auto asked = std::chrono::steady_clock::now();
		studio.theater->LockRead();
		const auto held = std::chrono::steady_clock::now();
		studio.theater->UnlockRead();
		const double wait = std::chrono::duration<double, std::micro>(held - asked).count();
		longest = std::max(longest, wait);
		total += wait;
		// A pass's own work: the taker gets the lock in between.
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	stop = true;
	taking.join();
	state.counters["longest_wait_us"] = longest;
	state.counters["mean_wait_us"] = total / double(state.iterations());
	state.counters["events"] = double(state.range(0));
}

}  // namespace

BENCHMARK(BM_Take)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassWait)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(2000);
