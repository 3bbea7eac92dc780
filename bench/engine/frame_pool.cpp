#include <benchmark/benchmark.h>

#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "roBufferGroup.h"
#include "roEngineModule.h"
#include "roMediaFrame.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

class IdleRenderer : public roRenderer {
public:
	uint32_t Type() override { return 'Ridl'; }
};

// One Find per render entry of every frame: a lookup under the read lock.
void BM_CacheFind(benchmark::State& state)
{
	boot_once();
	roRendererCache cache;
	const int32_t entries = static_cast<int32_t>(state.range(0));
	for (int32_t id = 1; id <= entries; id++)
		cache.Add(new IdleRenderer, id, 0, false);
	int32_t id = 0;
	for (auto _ : state) {
		roRenderer* found = nullptr;
		benchmark::DoNotOptimize(cache.Find(id % entries + 1, &found));
		id++;
	}
	cache.Clear();
}
BENCHMARK(BM_CacheFind)->Arg(4)->Arg(64);

// A program's two passes over the pool: take the frames, give them back.
// Once the pool holds them, no pass allocates.
void BM_PoolPasses(benchmark::State& state)
{
	boot_once();
	auto* group = new roBufferGroup;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 1280);
	format.SetInt32(kMoHeight, 720);
	format.SetInt32(kMoBytesPerRow, 5120);
	const int32_t frames = static_cast<int32_t>(state.range(0));
	std::vector<roMediaFrame*> taken(frames);
	for (auto _ : state) {
		group->BeginPass();
		for (int32_t i = 0; i < frames; i++)
			group->GetFrame(format, 1, i + 1, 1000 + i, &taken[i], 7);
		group->EndPass();
		group->BeginPass();
		for (roMediaFrame* frame : taken)
			group->ReleaseFrame(frame, false);
		group->EndPass();
	}
	group->Release();
}
BENCHMARK(BM_PoolPasses)->Arg(8)->Arg(32);

}  // namespace
