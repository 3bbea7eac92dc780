// One tick of a live program of 6 layers: Build (read lock, evaluation,
// operations, format adaptation) plus Execute (frames from the pool,
// source pass, composing, frames back). The renderers and the display do
// no drawing and the frames are tiny, so the figure is the engine's own
// overhead per tick; with a cue thread it adds the hand-over to it.
#include <benchmark/benchmark.h>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "ro3DSceneRenderer.h"
#include "roEngineModule.h"
#include "roMediaBuffer.h"
#include "roMemoryDisplayGroup.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);

constexpr int32_t kLayers = 6;
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 36;

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

void small_video(zRecord* format)
{
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetInt32(kMoWidth, kWidth);
	format->SetInt32(kMoHeight, kHeight);
	format->SetUInt32(kMoColourSpace, 'rgb ');
}

class IdleSource : public roRenderer {
public:
	uint32_t Type() override { return 'Ridl'; }
	bool DrawsSource() override { return true; }
	int64_t Timescale() override { return 600; }
	int64_t Duration() override { return 600 * 3600; }
	int32_t GetFormat(zRecord* format, int32_t) override
	{
		small_video(format);
		return 0;
	}
};

class IdleScene : public ro3DSceneRenderer {
public:
	uint32_t Type() override { return 'R3DS'; }
};

class IdleView : public roMediaBuffer {
public:
	IdleView() : fScene(new IdleScene) {}
	roRenderer* GetVideoTargetRenderer() override
	{
		fScene->AddRef();
		return fScene;
	}

protected:
	~IdleView() override { fScene->Release(); }

private:
	IdleScene* fScene;
};

void BM_BuildExecuteSixLayers(benchmark::State& state)
{
	boot_once();
	roTheater theater(0, 1000000);
	roRendererCache cache;
	theater.LockWrite();
	for (int32_t layer = 0; layer < kLayers; layer++) {
		cache.Add(new IdleSource, 101 + layer, 0, false);
		const int32_t group = theater.AddEvent(roTheater::kTypeGroup, theater.GetMainSceneID(), nullptr, 0, 0, 0);
		const int32_t source = theater.AddEvent(roTheater::kTypeSource, group, nullptr, 101 + layer, 0, 0);
		theater.SetEventAction(source, 0, 10000000, roTheater::kActionLoop);
	}
	theater.UnlockWrite();
	auto* group = new roMemoryDisplayGroup;
	auto* view = new IdleView;
	moMediaRecord format;
	small_video(&format);
	view->Allocate(format, 1);
	{
		roRenderProgram program(group, view, &theater, &cache, 0, 0);
		if (state.range(0) != 0)
			program.StartCueThread(0);
		mo_time_rec tick;
		for (auto _ : state) {
			tick.media_time += 33333;
			tick.tick_sequence++;
			program.SetRenderParams(tick);
			if (program.Build(0, 0) != 0 || program.Execute() != 0) {
				state.SkipWithError("the pass failed");
				break;
			}
		}
	}
	view->Release();
	group->Release();
	cache.Clear();
}
BENCHMARK(BM_BuildExecuteSixLayers)->Arg(0)->ArgName("cue")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildExecuteSixLayers)->Arg(1)->ArgName("cue")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
