// Icons rendered through the theater snapshot: the icon maker builds a
// file asset's sample scene in the icon model and the snapshot renders it
// into a 180 x 120 picture of the memory display group, one icon per
// iteration (items_per_second is icons a second). The sources are the
// benchmark mold's renderers, which draw nothing of their own, so this is
// the cost of the scene and the pass, not of decoding.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../drox/bench_molds.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "qoPictureCache.h"
#include "qoPictureRef.h"
#include "qoSnapshotIconMaker.h"
#include "roMemoryDisplayGroup.h"
#include "roMoldRegistry.h"
#include "roTheater.h"
#include "roTheaterSnapshot.h"
#include "zObserverHandler.h"

namespace {

void BM_RenderIcon(benchmark::State& state)
{
	boot_once();
	zObserverHandler handler("main");
	roMoldRegistry molds;
	molds.AddMold(new BenchMold);
	auto assets = std::make_unique<bAssetManager>(&molds, &handler);
	auto theater = std::make_unique<roTheater>(0, 1000000);
	auto model = std::make_unique<bShotModel>(assets.get(), nullptr, theater.get());
	zRecord quad;
	quad.SetCString(kKeyType, "scene");
	quad.SetInt32(kKeyMediaType, kMediaScene);
	quad.SetCString(kKeyUniqueID, "one_quad");
	int32_t quadID = 0;
	assets->AddPrivateAsset(quad, &quadID);
	zRecord clip;
	clip.SetCString(kKeyType, "file");
	clip.SetCString(kKeyUrl, "/media/clip.mov");
	int32_t clipID = 0;
	assets->AddAsset(clip, &clipID, nullptr, false);
	auto* group = new roMemoryDisplayGroup;
	{
		roTheaterSnapshot snapshot(group, 1, quadID);
		qoPictureCache cache;
		auto* audio = new qoPictureRef(new clPicture);
		auto* noIcon = new qoPictureRef(new clPicture);
		{
			qoSnapshotIconMaker maker(assets.get(), model.get(), &snapshot, &cache, audio, noIcon);
			for (auto _ : state) {
				qoPictureRef* icon = nullptr;
				int32_t kind = 0;
				if (maker.Build(clipID, true, true, &icon, &kind) != 0)
					state.SkipWithError("no icon");
				if (icon != nullptr)
					icon->Release();
			}
		}
		audio->Release();
		noIcon->Release();
	}
	group->Release();
	state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RenderIcon)->Unit(benchmark::kMicrosecond);
