// What a window pays to show an icon: a quick GetIcon for an asset whose
// picture is cached (a look-up and a reference), and for one whose source
// is not ready (a copy of the 180 x 120 picture with the busy cell blended
// at its centre). The maker paints one colour; rendering through the
// engine is not part of it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "moPilt.h"
#include "qoAssetIconMaker.h"
#include "qoAssetIconService.h"
#include "qoPictureRef.h"
#include "qoWorkerThread.h"
#include "roEngineModule.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zRecord.h"

namespace {

// Constructed during static initialisation, so all four exist before boot_once calls Startup.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

void boot_once()
{
	// A function's static is initialised once, so Startup runs a single time however often the
	// library calls the benchmark, for either argument.
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

// Paints grey; the asset told not ready reports so.
class PaintingMaker : public qoAssetIconMaker {
public:
	using qoAssetIconMaker::qoAssetIconMaker;
	// Zero until the set-up loop stores an asset's ID here. Atomic because the benchmark's thread
	// writes it while render may be reading it on another.
	std::atomic<int32_t> notReady{ 0 };

protected:
	int32_t render(int32_t assetID, const zRecord&, clPicture* picture) override
	{
		if (assetID == notReady)
			return kErrNotReady;
		uint32_t* pixels = nullptr;
		uint32_t rowBytes = 0;
		if (picture->LockPixels(&pixels, &rowBytes) != 0)
			return -1;
		// Rows are stepped by rowBytes, not by the width, since a row may be padded: with 768
		// bytes a row, row 2 starts at pixel 2 * 768 / 4 = 384.
		for (int32_t y = 0; y < picture->Height(); y++) {
			for (int32_t x = 0; x < picture->Width(); x++)
				pixels[size_t(y) * rowBytes / 4 + size_t(x)] = 0xFF808080u;
		}
		picture->UnlockPixels();
		return kKindPicture;
	}
};

void BM_QuickIcon(benchmark::State& state)
{
	boot_once();
	const bool pending = state.range(0) != 0;
	zObserverHandler handler("main");
	auto assets = std::make_unique<bAssetManager>(nullptr, &handler);
	auto theater = std::make_unique<roTheater>(0, 1000000);
	auto model = std::make_unique<bShotModel>(assets.get(), nullptr, theater.get());
	// Declared outside the block so that it outlives the service that is given its address.
	qoWorkerThread worker;
	{
		auto service = std::make_unique<qoAssetIconService>();
		service->Setup(assets.get(), model.get(), model.get(), {});
		auto made = std::make_unique<PaintingMaker>(assets.get(), model.get(), service->Cache(),
			service->AudioPicture(), service->NoIconPicture());
		// Ownership moves to the service below; this plain pointer stays for setting notReady
		// later.
		PaintingMaker* maker = made.get();
		service->SetIconMaker(std::move(made));
		service->SetWorkerThread(&worker);
		std::vector<uint32_t> sheet(192 * 128, 0x80FFFFFFu);
		service->SetBusySheet(sheet.data(), 192 * 4);
		zRecord description;
		description.SetCString(kKeyType, "shot");
		description.SetInt32(kKeyMediaType, kMediaShot);
		description.SetCString(kKeyUniqueID, "camera");
		int32_t camera = 0;
		assets->AddAsset(description, &camera, nullptr, false);
		zRecord live;
		live.SetInt32(kKeyMediaType, kMediaLiveVideo);
		assets->UpdateAsset(camera, live);
		service->RequestIcon(camera);
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		qoPictureRef* icon = nullptr;
		// Cached case: ends at the first icon. Pending case: also needs IsPending, so it goes on
		// past the first icon until the second request is pending. The deadline bounds both.
		while ((icon == nullptr || (pending && !service->IsPending(camera)))
			&& std::chrono::steady_clock::now() < limit) {
			if (icon != nullptr) {
				icon->Release();
				icon = nullptr;
			}
			// The first picture must exist before the asset turns not ready, as the pending case
			// measures a copy of it. The test for zero makes this switch happen once.
			if (pending && maker->notReady == 0 && service->GetIcon(camera, &icon, true) == 0 && icon != nullptr) {
				// Set before the new request, so that the render it causes already answers
				// kErrNotReady.
				maker->notReady = camera;
				service->RequestIcon(camera);
				icon->Release();
				icon = nullptr;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			service->GetIcon(camera, &icon, true);
		}
		// The loop can end still holding a reference from its last GetIcon.
		if (icon != nullptr)
			icon->Release();
		for (auto _ : state) {
			qoPictureRef* shown = nullptr;
			service->GetIcon(camera, &shown, true);
			if (shown == nullptr)
				state.SkipWithError("no icon");
			else
				shown->Release();
		}
		// Stopped while the service, its maker and the sheet still exist; they are destroyed at
		// the end of this block.
		worker.Stop();
	}
	state.SetLabel(pending ? "pending: copy with the busy cell" : "cached");
}

}  // namespace

// Argument 0 times the cached icon, 1 the pending one.
BENCHMARK(BM_QuickIcon)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
