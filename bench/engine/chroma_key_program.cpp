// One tick of a live program of 6 layers at 720x480, as the composition
// benchmark, where one layer is a green-screen camera keyed by the
// software chroma key (a new picture every tick, so every tick keys) and
// one is a title that writes its whole picture every tick (the engine has
// no title renderer yet: this stands for its cost). The other four layers
// draw nothing. The figure is the engine's work per tick on the processor
// (the memory display's frames): keying, frame traffic and composing.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "ro3DSceneRenderer.h"
#include "roChromaKeyAccessor.h"
#include "roChromaKeyRenderer.h"
#include "roEngineModule.h"
#include "roFieldIDs.h"
#include "roMediaBuffer.h"
#include "roMediaFrame.h"
#include "roMemoryDisplayGroup.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);

constexpr int32_t kLayers = 6;
constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 480;

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

void video(zRecord* format)
{
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetInt32(kMoWidth, kWidth);
	format->SetInt32(kMoHeight, kHeight);
	format->SetUInt32(kMoColourSpace, 'rgb ');
}

// Draws nothing (kFill 0), a green screen with a grey block once and then
// only a new content time (kCamera), or its whole picture every tick
// (kTitle).
class PaintSource : public roRenderer {
public:
	enum Kind { kIdle, kCamera, kTitle };
	explicit PaintSource(Kind kind) : fKind(kind) {}
	uint32_t Type() override { return 'Rpnt'; }
	bool DrawsSource() override { return true; }
	int64_t Timescale() override { return 600; }
	int64_t Duration() override { return 600 * 3600; }
	int32_t GetFormat(zRecord* format, int32_t) override
	{
		video(format);
		return 0;
	}
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override
	{
		if (fKind == kIdle || count < 1 || outputs[0].frame == nullptr)
			return 0;
		roMediaFrame* frame = outputs[0].frame;
		auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
		const int32_t row = frame->AsInt32(kMoBytesPerRow, kWidth * 4) / 4;
		if (pixels != nullptr && (fKind == kTitle || frame->GetTime() == -1)) {
			fTick++;
			for (int32_t y = 0; y < kHeight; y++)
				for (int32_t x = 0; x < kWidth; x++)
					pixels[y * row + x] = fKind == kTitle ? 0xFF000000u | uint32_t(x + y + fTick)
						: x > 300 && x < 420 ? 0xFF808080u : 0xFF64C864u;
		}
		frame->UnlockPixels();
		frame->SetTime(context != nullptr ? context->mediaTime + 1 : 1);
		return 0;
	}

private:
	Kind fKind;
	uint32_t fTick = 0;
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

// Layer 0 is the camera, keyed when the argument is 1; layer 1 the title.
void BM_SixLayersOneKeyOneTitle(benchmark::State& state)
{
	boot_once();
	roTheater theater(0, 1000000);
	roRendererCache cache;
	theater.LockWrite();
	zRecord* configuration = new zRecord;
	const int32_t configID = theater.Table()->InsertRecord(configuration);
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	params.keyingOn = 1;
	params.modificationCounter = 1;
	roChromaKeyAccessor(configuration).SetSettings(params);
	cache.Add(new roSoftChromaKeyRenderer, 99, 0, false);
	for (int32_t layer = 0; layer < kLayers; layer++) {
		const PaintSource::Kind kind = layer == 0 ? PaintSource::kCamera
			: layer == 1 ? PaintSource::kTitle : PaintSource::kIdle;
		cache.Add(new PaintSource(kind), 101 + layer, 0, false);
		const int32_t group = theater.AddEvent(roTheater::kTypeGroup, theater.GetMainSceneID(), nullptr, 0, 0, 0);
		if (layer == 0 && state.range(0) != 0)
			theater.AddEvent(roTheater::kTypeFilter, group, nullptr, 99, 0, 0);
		const int32_t source = theater.AddEvent(roTheater::kTypeSource, group, nullptr, 101 + layer, 0, 0);
		theater.SetEventAction(source, 0, 10000000, roTheater::kActionLoop);
		if (layer == 0)  // the shot, which holds the source, names its key
			theater.SetEventInt32(group, kRoFieldChromaConfigID, configID);
	}
	theater.UnlockWrite();
	auto* group = new roMemoryDisplayGroup;
	auto* view = new IdleView;
	moMediaRecord format;
	video(&format);
	view->Allocate(format, 1);
	{
		roRenderProgram program(group, view, &theater, &cache, 0, 0);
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
// key 0: the same program with the camera unkeyed, for the key's share.
BENCHMARK(BM_SixLayersOneKeyOneTitle)->Arg(0)->Arg(1)->ArgName("key")->Unit(benchmark::kMillisecond);

}  // namespace
