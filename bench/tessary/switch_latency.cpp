// From an asynchronous switch request to the first presented frame that
// shows the new shot, at a display rate of 30 and 60 Hz: a presenting
// thread ticks on the monotonic clock at the display's period, and each
// tick renders by holding the theater's read lock for a share of the
// period, then presents what the live model has on the normal layer. The
// request goes to the session's worker (front of its queue), whose take
// waits for the render's read lock. Requests fall at a random phase of the
// period; the display's own period is reported beside as the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bModule.h"
#include "bShotModel.h"
#include "moPilt.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoShotFactory.h"
#include "roBufferGroup.h"
#include "roEngineModule.h"
#include "roMoldRegistry.h"
#include "roTheater.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"

namespace {

using Clock = std::chrono::steady_clock;

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

// The share of each period the render holds the read lock.
constexpr double kRenderShare = 0.5;

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

// Ticks at the period; reports the first presented frame that shows the
// shot waited for.
class Presenter {
public:
	Presenter(bShotModel* live, std::chrono::nanoseconds period) : fLive(live), fPeriod(period)
	{
		fThread = std::thread([this] { run(); });
	}
	~Presenter()
	{
		fStop = true;
		fThread.join();
	}

	// Waits for the shot; the time from the request to its first
	// presented frame, or a negative time after two seconds.
	std::chrono::nanoseconds WaitFor(int32_t shot, Clock::time_point requested)
	{
		std::unique_lock<std::mutex> hold(fLock);
		fPresented = Clock::time_point();
		fRequested = requested;
		fWanted = shot;
		if (!fShown.wait_for(hold, std::chrono::seconds(2), [this] { return fPresented != Clock::time_point(); }))
			return std::chrono::nanoseconds(-1);
		return fPresented - fRequested;
	}

private:
	void run()
	{
		auto next = Clock::now();
		const auto render = std::chrono::duration_cast<std::chrono::nanoseconds>(fPeriod * kRenderShare);
		while (!fStop) {
			next += fPeriod;
			std::this_thread::sleep_until(next);
			fLive->Theater()->LockRead();
			const auto until = Clock::now() + render;
			while (Clock::now() < until) {
			}
			fLive->Theater()->UnlockRead();
			const int32_t shown = fLive->ShotOnLayer(kLayerNormal);
			std::lock_guard<std::mutex> hold(fLock);
			if (fWanted != 0 && shown == fWanted) {
				fWanted = 0;
				fPresented = Clock::now();
				fShown.notify_all();
			}
		}
	}

	bShotModel* fLive;
	const std::chrono::nanoseconds fPeriod;
	std::atomic<bool> fStop{ false };
	std::mutex fLock;
	std::condition_variable fShown;
	int32_t fWanted = 0;               // guarded by fLock
	Clock::time_point fRequested;      // guarded by fLock
	Clock::time_point fPresented;      // guarded by fLock
	std::thread fThread;
};

void BM_SwitchToPresentedFrame(benchmark::State& state)
{
	boot_once();
	const auto period = std::chrono::nanoseconds(1000000000 / state.range(0));
	zObserverHandler handler("main");
	roMoldRegistry molds;
	xRef<roBufferGroup> group(new roBufferGroup);
	auto document = std::make_unique<qoDocument>();
	if (document->Init(group.Get(), &molds, &handler) != 0) {
		state.SkipWithError("the document did not start");
		return;
	}
	qoDocumentSession session(nullptr, std::move(document), &handler, std::make_unique<qoAssetIconService>(),
		nullptr);
	qoDocument* doc = session.Document();
	int32_t shots[2] = {};
	int32_t assets[2] = {};
	for (int i = 0; i < 2; i++)
		qoShotFactory::NewShot(doc->AssetManager(), doc->LiveModel(), &shots[i], &assets[i], kLayerNormal, true,
			false);
	Presenter presenter(doc->LiveModel(), period);
	std::mt19937 random(7);
	std::uniform_int_distribution<int64_t> phase(0, period.count());
	std::vector<double> millis;
	int next = 0;
	for (auto _ : state) {
		std::this_thread::sleep_for(std::chrono::nanoseconds(phase(random)));
		session.Actions()->PreviewAsset(assets[next], 'norm');
		const auto requested = Clock::now();
		session.Actions()->Switch('norm', false, 0, qoActions::kModeAsync, 0);
		const auto latency = presenter.WaitFor(shots[next], requested);
		if (latency.count() < 0) {
			state.SkipWithError("the switch was never presented");
			break;
		}
		const double seconds = std::chrono::duration<double>(latency).count();
		state.SetIterationTime(seconds);
		millis.push_back(seconds * 1000);
		next = 1 - next;
	}
	if (millis.empty())
		return;
	std::sort(millis.begin(), millis.end());
	state.counters["p50_ms"] = millis[millis.size() / 2];
	state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
	state.counters["period_ms"] = std::chrono::duration<double, std::milli>(period).count();
}

BENCHMARK(BM_SwitchToPresentedFrame)->Arg(30)->Arg(60)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
