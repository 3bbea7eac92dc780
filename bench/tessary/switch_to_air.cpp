// From the main window's "cmd_switch_go" to the first frame on air that
// shows the new shot, for a cut, a one-second dissolve of the filter
// renderer and the built-in one-second smooth transition, with the display
// clock at 30 and 60 Hz. The command's
// handler asks the session's actions for an asynchronous switch of the
// normal layer with the document's transition and duration, which is the
// call made here; the take runs on the session's worker. The live program
// is composed by the session's own ticker set into a hostless output view
// of the OpenGL group (llvmpipe without a display), and after every tick
// the ticker reads the view's picture back as the output consumers do and
// looks at its centre. Each shot paints one colour; the first frame whose
// centre has left the old shot's colour is the frame that shows the new
// one (in a dissolve, the first blended frame). Requests fall at a random
// phase of the display period; the period is reported beside as the floor
// a display can reach. "frames" counts the display ticks from the request
// to that frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
#include "bTestFakes.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "roBufferGroup.h"
#include "roCoreImageFilterRenderer.h"
#include "roEngineModule.h"
#include "roMediaBuffer.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "roResources.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

using Clock = std::chrono::steady_clock;

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

constexpr int32_t kWidth = 640, kHeight = 480;
// The shots' colours (0x00RRGGBB); every channel differs.
constexpr uint32_t kColours[2] = {0x2080C0, 0xE0F040};
// A channel further than this from the old colour shows the new shot.
constexpr int kNoise = 2;

void boot_once()
{
	static const bool booted = [] {
		unsetenv("DISPLAY");
		zBoot::Startup();
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		return true;
	}();
	(void)booted;
}

bool differs(uint32_t a, uint32_t b)
{
	for (int shift : {16, 8, 0}) {
		if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > kNoise)
			return true;
	}
	return false;
}

// The live ticker: after each tick it reads the frame back and reports the
// first one whose centre has left the colour it was told to leave.
class AirTicker : public qoTicker {
public:
	using qoTicker::qoTicker;
	~AirTicker() override { Stop(); }

	void Tick(const mo_time_rec& time) override
	{
		qoTicker::Tick(time);
		int32_t bytes = 0;
		if (GetTarget()->ReadOutput(fPixels.data(), int32_t(fPixels.size() * 4), &bytes) != 0)
			return;
		const uint32_t centre = fPixels[size_t(kHeight / 2) * kWidth + kWidth / 2] & 0xffffff;
		std::lock_guard<std::mutex> hold(fLock);
		fTicks = time.tick_sequence;
		fCentre = centre;
		if (fWaiting && differs(centre, fLeaving)) {
			fWaiting = false;
			fShown = Clock::now();
			fShownTick = time.tick_sequence;
			fChanged.notify_all();
		}
		fChanged.notify_all();
	}

	// Waits until a frame shows this colour at its centre.
	bool WaitForColour(uint32_t colour)
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, std::chrono::seconds(5), [&] { return !differs(fCentre, colour); });
	}
	// From now, the first frame that leaves the colour; answers the tick
	// count now.
	int64_t Expect(uint32_t leaving)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fLeaving = leaving;
		fWaiting = true;
		return fTicks;
	}
	// The time and tick of that frame; false after five seconds.
	bool WaitShown(Clock::time_point* when, int64_t* tick)
	{
		std::unique_lock<std::mutex> hold(fLock);
		if (!fChanged.wait_for(hold, std::chrono::seconds(5), [&] { return !fWaiting; }))
			return false;
		*when = fShown;
		*tick = fShownTick;
		return true;
	}

private:
	std::vector<uint32_t> fPixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);  // the ticker's thread
	std::mutex fLock;
	std::condition_variable fChanged;
	int64_t fTicks = 0;         // guarded by fLock
	uint32_t fCentre = 0;       // guarded by fLock
	uint32_t fLeaving = 0;      // guarded by fLock
	bool fWaiting = false;      // guarded by fLock
	Clock::time_point fShown;   // guarded by fLock
	int64_t fShownTick = 0;     // guarded by fLock
};

// A session over the OpenGL group with two one-colour shots, the first
// on air, and its live program ticking into a hostless output view.
struct Studio {
	zObserverHandler handler{"main"};
	roMoldRegistry molds;
	xRef<roBufferGroup> group;
	std::unique_ptr<qoClockController> clocks;
	std::unique_ptr<qoDocumentSession> session;
	xRef<roMediaBuffer> output;
	AirTicker* ticker = nullptr;  // the set's
	std::unique_ptr<qoTickerSet> tickers;
	int32_t shots[2] = {};

	~Studio()
	{
		if (clocks != nullptr)
			clocks->StopClocks();
		tickers.reset();
		session.reset();
		clocks.reset();
	}

	const char* Start(int32_t rate)
	{
		auto* files = new bFakeMold("file");
		molds.AddMold(files);
		molds.AddMold(roCoreImageFilterMold_New());
		if (roPlatform::CreateVideoBufferGroup(group.Out(), 0) != 0 || group->Open() != 0)
			return "no OpenGL group";
		clocks = std::make_unique<qoClockController>(group.Get(), nullptr, rate == 60 ? -1 : 0);
		auto document = std::make_unique<qoDocument>();
		if (document->Init(group.Get(), &molds, &handler) != 0)
			return "no document";
		document->SetAspectRatioType('ntsc');
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t quadID = 0;
		document->AssetManager()->AddAsset(quad, &quadID, nullptr, true);
		document->AssetManager()->AddMoldAssets(nullptr);
		session = std::make_unique<qoDocumentSession>(clocks.get(), std::move(document), &handler,
			std::make_unique<qoAssetIconService>(), nullptr);
		const char* urls[2] = {"/media/first.mov", "/media/second.mov"};
		for (int i = 0; i < 2; i++) {
			bFakeStream stream;
			stream.colourSpace = 'rgb ';
			stream.width = 720;
			stream.height = 480;
			stream.paint = 0xFF000000 | kColours[i];
			files->SetStreams(urls[i], {stream});
			if (session->Document()->AddMediaToLayer('norm', urls[i], &shots[i]) != 0)
				return "no shot";
		}
		session->Actions()->PreviewAsset(shots[0], 'norm');
		session->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);

		moMediaRecord format(kMoTypeVideo);
		format.SetInt32(kMoWidth, kWidth);
		format.SetInt32(kMoHeight, kHeight);
		if (group->CreateOutputDevice(nullptr, &format, 0, output.Out()) != 0 || !output)
			return "no output view";
		tickers = std::make_unique<qoTickerSet>(
			[this](roRenderProgram* program, roMediaBuffer* target, moClock* clock, const char* name) {
				ticker = new AirTicker(program, target, clock, name);
				return ticker;
			});
		moSystemClock* display = clocks->CurrentClock();
		if (tickers->Create(group.Get(), output.Get(), nullptr, nullptr, session->Document()->LiveModel(), display,
				nullptr, 0, 0)
				!= 0
			|| ticker == nullptr)
			return "no live ticker";
		tickers->Start(qoClockController::kClockPriority, "master3d ticker", qoCueThread::kNone);
		clocks->StartClocks(0);
		if (!ticker->WaitForColour(kColours[0]))
			return "the first shot never went on air";
		return nullptr;
	}
	void Pump()
	{
		while (handler.ObserveOneMessage() == 0) {
		}
	}
};

// The document's transition for each value of range(1).
constexpr const char* kTransitions[] = {"-- CUT --", "CIDissolveTransition", "-- SMOOTH --"};

// range(0): the display rate; range(1): the transition's index.
void BM_SwitchGoToAir(benchmark::State& state)
{
	boot_once();
	const int32_t rate = int32_t(state.range(0));
	const char* transition = kTransitions[state.range(1)];
	Studio studio;
	if (const char* failed = studio.Start(rate)) {
		state.SkipWithError(failed);
		return;
	}
	qoDocument* document = studio.session->Document();
	document->SetCurrentTransition(transition);
	document->SetTransitionDuration(1000000);
	const auto period = std::chrono::nanoseconds(1000000000 / rate);
	std::mt19937 random(7);
	std::uniform_int_distribution<int64_t> phase(0, period.count());
	std::vector<double> millis;
	double frames = 0;
	int onAir = 0;
	for (auto _ : state) {
		const int next = 1 - onAir;
		studio.session->Actions()->PreviewAsset(studio.shots[next], 'norm');
		studio.Pump();
		std::this_thread::sleep_for(std::chrono::nanoseconds(phase(random)));
		const int64_t tickBefore = studio.ticker->Expect(kColours[onAir]);
		const auto requested = Clock::now();
		studio.session->Actions()->Switch('norm', false, 0, qoActions::kModeAsync, -1);
		Clock::time_point shown;
		int64_t tick = 0;
		if (!studio.ticker->WaitShown(&shown, &tick)) {
			state.SkipWithError("the new shot never went on air");
			break;
		}
		const double seconds = std::chrono::duration<double>(shown - requested).count();
		state.SetIterationTime(seconds);
		millis.push_back(seconds * 1000);
		frames += double(tick - tickBefore);
		// The next take starts from a program that shows only the new shot.
		if (!studio.ticker->WaitForColour(kColours[next])) {
			state.SkipWithError("the transition never ended");
			break;
		}
		onAir = next;
	}
	if (millis.empty())
		return;
	std::sort(millis.begin(), millis.end());
	state.counters["p50_ms"] = millis[millis.size() / 2];
	state.counters["p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
	state.counters["frames"] = frames / double(millis.size());
	state.counters["period_ms"] = std::chrono::duration<double, std::milli>(period).count();
}

BENCHMARK(BM_SwitchGoToAir)
	->ArgNames({"hz", "transition"})
	->ArgsProduct({{30, 60}, {0, 1, 2}})
	->UseManualTime()
	->Iterations(30)
	->Unit(benchmark::kMillisecond);

}  // namespace
