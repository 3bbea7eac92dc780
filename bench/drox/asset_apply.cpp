// What the asset manager's Apply costs the program: every shot of a
// document of 50, 200 or 1000 shots shows a file that went missing (a
// layer of three channels, one of them the missing file), and Apply
// re-points them all to a replacement under the theater's write lock
// (bShotModel::ReassignAssets). Beside it a stand-in of the "master3d
// ticker" takes the theater's read lock once per frame at 30 frames a
// second, as a render pass does, and counts the frames it could not start
// on time for the lock. Counters: the lock's hold (hold_ms and
// longest_hold_ms), the frames missed (missed_frames), the ticker's
// longest wait for its read lock and its frame period (period_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bAssetManager.h"
#include "bench_molds.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "roMoldRegistry.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::microseconds kFramePeriod{33333};

int32_t add_file(bAssetManager& manager, const std::string& url)
{
	zRecord description;
	description.SetCString(kKeyType, "file");
	description.SetCString(kKeyUrl, url.c_str());
	int32_t asset = 0;
	manager.AddAsset(description, &asset, nullptr, false);
	return asset;
}

// A document whose shots each show the missing file on one channel of
// three, and the two replacements Apply alternates between.
struct Document {
	explicit Document(int32_t shots)
	{
		boot_once();
		molds.AddMold(new BenchMold);
		manager = std::make_unique<bAssetManager>(&molds, &handler);
		theater = std::make_unique<roTheater>(0, 1000000);
		model = std::make_unique<bShotModel>(manager.get(), nullptr, theater.get());
		replacements[0] = add_file(*manager, "/media/missing.mov");
		replacements[1] = add_file(*manager, "/media/found.mov");
		for (int32_t s = 0; s < shots; s++) {
			bShotAccessor shot;
			model->NewShot(&shot, false);
			bLayerAccessor layer;
			shot.find_layer(&layer, kLayerNormal, true);
			for (int32_t c = 1; c <= 3; c++) {
				const int32_t asset =
					c == 1 ? replacements[0] : add_file(*manager, "/media/clip" + std::to_string(s * 10 + c) + ".mov");
				bChannelAccessor channel;
				layer.find_channel(&channel, c, true);
				model->SetChannelSource(asset, &channel, 6);
			}
		}
	}

	// Apply's step under the lock; the pair alternates so every run
	// re-points every shot.
	void apply(int32_t run)
	{
		const std::vector<std::pair<int32_t, int32_t>> pairs = {
			{replacements[run & 1], replacements[(run + 1) & 1]}};
		std::vector<int32_t> changed;
		model->LockWrite();
		model->ReassignAssets(pairs, &changed);
		model->UnlockWrite();
	}

	zObserverHandler handler{"main"};
	roMoldRegistry molds;
	std::unique_ptr<bAssetManager> manager;
	std::unique_ptr<roTheater> theater;
	std::unique_ptr<bShotModel> model;
	int32_t replacements[2] = {};
};

// Ticks on a fixed schedule. A tick whose read lock is given only after
// the next tick was due has missed the frames in between; a tick that is
// late because the machine woke it late (not for the lock) counts none.
class Ticker {
public:
	explicit Ticker(roTheater& theater) : fTheater(theater), fThread([this] { run(); }) {}
	~Ticker()
	{
		fStop = true;
		fThread.join();
	}
	int64_t Missed() const { return fMissed.load(); }
	double LongestWaitMillis() const { return double(fLongestWait.load()) / 1000.0; }

private:
	void run()
	{
		auto due = Clock::now() + kFramePeriod;
		while (!fStop.load()) {
			std::this_thread::sleep_until(due);
			const auto asked = Clock::now();
			fTheater.LockRead();
			const auto given = Clock::now();
			fTheater.UnlockRead();
			const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(given - asked);
			fLongestWait = std::max<int64_t>(fLongestWait.load(), wait.count());
			const int64_t late = (given - due) / kFramePeriod;
			if (wait > std::chrono::milliseconds(1))
				fMissed += late;
			due += kFramePeriod * (late + 1);
		}
	}

	roTheater& fTheater;
	std::atomic<bool> fStop{false};
	std::atomic<int64_t> fMissed{0};
	std::atomic<int64_t> fLongestWait{0};  // microseconds
	std::thread fThread;
};

void BM_ApplyReassign(benchmark::State& state)
{
	Document document(int32_t(state.range(0)));
	Ticker ticker(*document.theater);
	double longest = 0;
	double total = 0;
	int32_t run = 0;
	for (auto _ : state) {
		const auto start = Clock::now();
		document.apply(run++);
		const double held = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
		longest = std::max(longest, held);
		total += held;
		// The operator's pace: the ticker runs between two applies.
		std::this_thread::sleep_for(kFramePeriod);
	}
	state.counters["hold_ms"] = total / double(state.iterations());
	state.counters["longest_hold_ms"] = longest;
	state.counters["missed_frames"] = double(ticker.Missed());
	state.counters["ticker_longest_wait_ms"] = ticker.LongestWaitMillis();
	state.counters["period_ms"] = std::chrono::duration<double, std::milli>(kFramePeriod).count();
	state.counters["shots"] = double(state.range(0));
}

}  // namespace

BENCHMARK(BM_ApplyReassign)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
