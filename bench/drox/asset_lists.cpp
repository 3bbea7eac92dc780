// What an asset change costs the id lists: UpdateAsset on one asset of
// many, with every list's criteria tested against it. The lists are like
// the windows' media panels: media types alone, "or" groups of types, and
// types with a name text. One folded text comparison is measured apart.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "zBabel.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

zRecord list_criteria(int32_t n)
{
	zRecord criteria;
	switch (n % 3) {
	case 0:
		criteria.SetInt32(kKeyMediaType, kMediaShot);
		break;
	case 1:
		criteria.SetInt32(kKeyFilterOperator, kFilterOr);
		for (int32_t type : { kMediaShot, kMediaBlankShot, kMediaScene }) {
			auto* child = new zRecord;
			child->SetInt32(kKeyMediaType, type);
			criteria.AddChild(child);
		}
		break;
	default:
		criteria.SetInt32(kKeyMediaType, kMediaShot);
		criteria.SetCString(kKeyName, ("take " + std::to_string(n % 10)).c_str());
		break;
	}
	return criteria;
}

void BM_UpdateAsset(benchmark::State& state)
{
	boot_once();
	const int32_t lists = int32_t(state.range(0));
	const int32_t assets = int32_t(state.range(1));
	auto manager = std::make_unique<bAssetManager>(nullptr, nullptr);
	int32_t middle = 0;
	for (int32_t i = 0; i < assets; i++) {
		zRecord description;
		description.SetInt32(kKeyMediaType, i % 4 == 0 ? kMediaBlankShot : kMediaShot);
		description.SetCString(kKeyName, ("Take " + std::to_string(i % 10) + " of the day").c_str());
		int32_t id = 0;
		manager->AddAsset(description, &id, nullptr, false);
		if (i == assets / 2 + 1)  // a shot, which the typed lists hold
			middle = id;
	}
	std::vector<bAssetList*> handles;
	for (int32_t n = 0; n < lists; n++)
		handles.push_back(manager->NewFilledList(list_criteria(n)));

	// Each update moves the asset in or out of the lists with a name.
	zRecord changes[2];
	changes[0].SetCString(kKeyName, "Take 3 of the day");
	changes[1].SetCString(kKeyName, "Take 4 of the day");
	int32_t turn = 0;
	for (auto _ : state)
		manager->UpdateAsset(middle, changes[turn++ & 1]);
	for (bAssetList* list : handles)
		list->Release();
	state.counters["lists"] = lists;
	state.counters["assets"] = assets;
}

constexpr uint32_t kFolded = kBabelContains | kBabelIgnoreCase | kBabelIgnoreDiacritics;

// Text beyond ASCII is decomposed, stripped of its marks and case-folded.
void BM_FoldedContainment(benchmark::State& state)
{
	boot_once();
	for (auto _ : state)
		benchmark::DoNotOptimize(zBabel::Compare("Take 3 of the Holiday at the Café Royal", "CAFE", kFolded));
}

void BM_FoldedContainmentASCII(benchmark::State& state)
{
	boot_once();
	for (auto _ : state)
		benchmark::DoNotOptimize(zBabel::Compare("Take 3 of the Holiday at the Cafe Royal", "CAFE", kFolded));
}

}  // namespace

BENCHMARK(BM_UpdateAsset)->ArgsProduct({ { 10, 50 }, { 1000, 10000 } })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldedContainment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldedContainmentASCII)->Unit(benchmark::kMicrosecond);
