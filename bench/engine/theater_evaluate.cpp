// One evaluation of a theater of 20 shots with 6 layers each, all on
// the program at once: the main scene links to every shot, each layer is
// a source with a looping action and a renderer in the cache. The walk
// runs on every tick of every program.
#include <benchmark/benchmark.h>

#include <vector>

#include "moPilt.h"
#include "roEngineModule.h"
#include "roFieldIDs.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "roTheaterEvaluation.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);

constexpr int32_t kShots = 20;
constexpr int32_t kLayers = 6;

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

class MovieRenderer : public roRenderer {
public:
	uint32_t Type() override { return 'Rmov'; }
	int64_t Timescale() override { return 600; }
	int64_t Duration() override { return 600 * 60; }
};

void BM_EvaluateTheater(benchmark::State& state)
{
	boot_once();
	roTheater theater(0, 1000000);
	roRendererCache cache;
	theater.LockWrite();
	int32_t sourceID = 1;
	for (int32_t s = 0; s < kShots; s++) {
		const int32_t shot = theater.AddEvent(roTheater::kTypeShot, theater.GetListRootID(), nullptr, 0, 0, 0);
		for (int32_t layer = 0; layer < kLayers; layer++) {
			cache.Add(new MovieRenderer, sourceID, 0, false);
			const int32_t event = theater.AddEvent(roTheater::kTypeSource, shot, nullptr, sourceID++, 0, 0);
			theater.SetEventAction(event, 0, 10000000, roTheater::kActionLoop);
			theater.SetEventInt32(event, kRoFieldZorder, kLayers - layer);
		}
		const int32_t link = theater.AddEvent(roTheater::kTypeLink, theater.GetMainSceneID(), nullptr, 0, 0, 0);
		theater.SetEventInt32(link, kRoFieldLinkID, shot);
	}
	theater.UnlockWrite();

	roRenderProgramState program(&theater, &cache, 'vido');
	mo_time_rec tick;
	tick.media_time = 25000000;
	program.SetRenderParameters(tick);
	std::vector<roRenderEntry> entries(256);
	int32_t count = 0;
	theater.LockRead();
	for (auto _ : state) {
		program.Evaluate(entries.data(), int32_t(entries.size()), &count, 0, 0);
		benchmark::DoNotOptimize(entries.data());
	}
	theater.UnlockRead();
	if (count != kShots * kLayers)
		state.SkipWithError("the evaluation did not draw every layer");
	state.SetItemsProcessed(state.iterations() * count);
	cache.Clear();
}
BENCHMARK(BM_EvaluateTheater)->Unit(benchmark::kMicrosecond);

}  // namespace
