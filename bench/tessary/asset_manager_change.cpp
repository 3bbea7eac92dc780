// What one change of the asset table costs the GUI thread while the asset
// manager dialog is open: a document of 1,000 or 10,000 media assets, the
// dialog over it in the GUI framework's test sash, and one rename of an
// asset per iteration, announced by the table and answered by the dialog
// when the window's handler is pumped. The table's own work (the rename)
// is in the figure too, as the operator pays for both.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../drox/bench_molds.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "eRuk.h"
#include "eWindow.h"
#include "qoAssetIconService.h"
#include "qoAssetManagerGlass.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qoPrefsTestKit.h"
#include "roBufferGroup.h"
#include "roMoldRegistry.h"
#include "xRef.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

void BM_AssetManagerRename(benchmark::State& state)
{
	boot_once();
	qoPrefsKit kit;
	kit.SetUp();
	zObserverHandler handler("document");
	roMoldRegistry molds;
	molds.AddMold(new BenchMold);
	xRef<roBufferGroup> group(new roBufferGroup);
	qoClockController clocks(group.Get(), nullptr, 0);
	auto document = std::make_unique<qoDocument>();
	if (document->Init(group.Get(), &molds, &handler) != 0) {
		state.SkipWithError("the document did not start");
		return;
	}
	qoPrefsApp app;
	auto session = std::make_unique<qoDocumentSession>(&clocks, std::move(document), &handler,
		std::make_unique<qoAssetIconService>(), nullptr);
	session->AttachApplication(&kit.fPurse, &app, nullptr, nullptr);
	bAssetManager* assets = session->Document()->AssetManager();
	const int32_t count = int32_t(state.range(0));
	std::vector<int32_t> ids;
	for (int32_t n = 0; n < count; n++) {
		zRecord description;
		description.SetCString(kKeyType, "file");
		description.SetCString(kKeyUrl, ("/media/clip" + std::to_string(n) + ".mov").c_str());
		int32_t id = 0;
		if (assets->AddAsset(description, &id, nullptr, false) == 0)
			ids.push_back(id);
	}
	{
		qoPrefsWindow window(kit.fPurse, kit.fPhoenix, "asset_manager");
		auto* glass = new qoAssetManagerGlass(kit.fPurse, 0, session.get(), 0);
		window.Embed(glass);
		window.Pump();
		if (glass->WorkingRows().ChildCount() != count) {
			state.SkipWithError("the dialog does not list every asset");
			return;
		}
		size_t next = 0;
		int64_t renames = 0;
		for (auto _ : state) {
			const int32_t id = ids[next];
			next = (next + 1) % ids.size();
			assets->SetAssetName(id, ("renamed " + std::to_string(renames++)).c_str());
			window.Pump();
		}
		state.counters["assets"] = double(count);
		state.SetItemsProcessed(renames);
	}
	session.reset();
	kit.TearDown();
}
BENCHMARK(BM_AssetManagerRename)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
