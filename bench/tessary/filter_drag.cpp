// A ten-second slider drag at 60 Hz (600 changes; a quarter and four times
// as many show how it grows) in the filter panel of
// a layer with 3 filters of 10 parameters each: what each change costs
// (the views read into the filter, the list stored with undo, as the
// panel's ParamChanged does), how much the shot's undo history holds
// afterwards (entries, and bytes as XML), and what one undo back to the
// mark before the drag costs. The same drag on the channel's opacity,
// whose changes since a mark are recorded once, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bModule.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "ePurse.h"
#include "eView.h"
#include "moPilt.h"
#include "qoCoreImageBinder.h"
#include "roCoreImageFilterRenderer.h"
#include "roEngineModule.h"
#include "roFilterAccessor.h"
#include "roMoldRegistry.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zGUIAccessor.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zUndo.h"
#include "zXML.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

constexpr int kFilters = 3;
constexpr int kParameters = 10;
constexpr int kDragSteps = 600;  // 10 s at 60 Hz; shorter and longer drags show the growth
constexpr int32_t kMark = 'mark';

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

std::string parameter_name(int n)
{
	return "inputP" + std::to_string(n);
}

// A shot with an overlay layer and channel A in a theater of its own,
// its edits recorded on one undo history.
struct Scene {
	Scene()
	{
		molds.AddMold(roCoreImageFilterMold_New());
		assets = std::make_unique<bAssetManager>(&molds, &handler);
		assets->AddMoldAssets(nullptr);
		theater = std::make_unique<roTheater>(0, 1000000);
		model = std::make_unique<bShotModel>(assets.get(), nullptr, theater.get());
		model->NewShot(&shot, false);
		shot.Attach(shot.GetRecordID(), theater.get(), roEventAccessor::kLockPerCall, &undo);
		shot.find_layer(&layer, kLayerOverlay, true);
		layer.Attach(layer.GetRecordID(), theater.get(), roEventAccessor::kLockPerCall, &undo);
		layer.FindChannelA(&channel, true);
		channel.Attach(channel.GetRecordID(), theater.get(), roEventAccessor::kLockPerCall, &undo);
	}
	~Scene()
	{
		model.reset();
		theater.reset();
		assets.reset();
	}

	int Entries()
	{
		int count = 0;
		for (zRecord* entry : undo.UndoStack())
			count += zUndo::IsMarkEntry(entry) ? 0 : 1;
		return count;
	}
	double Bytes()
	{
		double bytes = 0;
		for (zRecord* entry : undo.UndoStack()) {
			zBuffer buffer;
			if (zXML::RecordToBuffer(&buffer, entry, zXML::kOptAttributes, false, false) == 0)
				bytes += buffer.Length();
		}
		return bytes;
	}

	zObserverHandler handler{ "bench" };
	roMoldRegistry molds;
	std::unique_ptr<bAssetManager> assets;
	std::unique_ptr<roTheater> theater;
	std::unique_ptr<bShotModel> model;
	zUndo undo;
	bShotAccessor shot;
	bLayerAccessor layer;
	bChannelAccessor channel;
};

template <class Clock = std::chrono::steady_clock>
double seconds_since(typename Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FilterSliderDrag(benchmark::State& state)
{
	boot_once();
	ePurse purse;
	const int kSteps = int(state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		Scene scene;
		qoCoreImageBinder binder(*scene.model, *scene.assets, "cmd_filter_", false);
		zRecord list;
		for (int f = 0; f < kFilters; f++)
			binder.AddFilter(scene.shot, scene.layer, list, "Colour", "cmd_filter_CIColorControls");
		zRecord description;
		eView container(purse);
		for (int p = 0; p < kParameters; p++) {
			const std::string name = parameter_name(p);
			zGUIAccessor(&description).SetSlider(name.c_str(), name.c_str(), 0.0f, 1.0f, 0.5f);
			for (int f = 0; f < kFilters; f++)
				roFilterAccessor(list.Child(uint32_t(f))).SetFloatParameter(name.c_str(), 0.5f);
			auto* slider = new eView(purse);
			slider->SetName(name.c_str());
			slider->SetFloat(kRukValue, 0.5f);
			container.AddChildView(slider);
		}
		binder.StoreFilterList(scene.shot, scene.layer, list);
		scene.undo.MakeUndoEmpty();
		scene.undo.Mark(kMark);
		eView* dragged = container.ChildByName(parameter_name(3).c_str(), false);
		zRecord* filter = list.Child(1);
		state.ResumeTiming();

		const auto start = std::chrono::steady_clock::now();
		for (int step = 0; step < kSteps; step++) {
			dragged->SetFloat(kRukValue, float(step) / kSteps);
			binder.ReadParamViews(&container, description, *filter);
			binder.StoreFilterList(scene.shot, scene.layer, list);
		}
		const double changes = seconds_since(start);

		state.PauseTiming();
		const double entries = scene.Entries();
		const double bytes = scene.Bytes();
		state.ResumeTiming();
		const auto undoStart = std::chrono::steady_clock::now();
		scene.shot.Undo(kMark, true);
		const double undo = seconds_since(undoStart);
		state.PauseTiming();
		state.counters["undo_entries"] = entries;
		state.counters["undo_bytes"] = bytes;
		state.counters["us_per_change"] = changes * 1e6 / kSteps;
		state.counters["ms_undo"] = undo * 1e3;
		state.ResumeTiming();
	}
}

void BM_OpacitySliderDrag(benchmark::State& state)
{
	boot_once();
	const int kSteps = int(state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		Scene scene;
		scene.undo.MakeUndoEmpty();
		scene.undo.Mark(kMark);
		state.ResumeTiming();

		const auto start = std::chrono::steady_clock::now();
		for (int step = 0; step < kSteps; step++) {
			scene.theater->LockWrite();
			roObjectAccessor object;
			if (scene.channel.GetObjectAccessor(&object) == 0)
				object.SetOpacity(float(step) / kSteps);
			scene.theater->UnlockWrite();
		}
		const double changes = seconds_since(start);

		state.PauseTiming();
		const double entries = scene.Entries();
		const double bytes = scene.Bytes();
		state.ResumeTiming();
		const auto undoStart = std::chrono::steady_clock::now();
		scene.channel.Undo(kMark, true);
		const double undo = seconds_since(undoStart);
		state.PauseTiming();
		state.counters["undo_entries"] = entries;
		state.counters["undo_bytes"] = bytes;
		state.counters["us_per_change"] = changes * 1e6 / kSteps;
		state.counters["ms_undo"] = undo * 1e3;
		state.ResumeTiming();
	}
}

}  // namespace

BENCHMARK(BM_FilterSliderDrag)
	->Arg(kDragSteps / 4)
	->Arg(kDragSteps)
	->Arg(kDragSteps * 4)
	->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpacitySliderDrag)
	->Arg(kDragSteps / 4)
	->Arg(kDragSteps)
	->Arg(kDragSteps * 4)
	->Unit(benchmark::kMillisecond);
