// The live program beside 0, 1 and 2 transition previews, on llvmpipe
// without a display. The program: the document's live model at its size
// (720 x 480) through a ticker set on a 60 Hz clock at the system's
// default priority, as the main window's live view. Each preview as the
// transition editor sets one up: a private theater and shot model over the
// document's assets and scenes, an output of 400 x 300, a ticker set
// started as "transition" at priority 1 on a 60 Hz clock of its own
// ("transition display clock", priority 1), and the first effect
// transition run again and again for 2.5 s. The outputs are hostless (no
// window presents them) and the shots hold no pictures: what is measured
// is the composing of the program and of the transitions.
//
// Counters over TRANSITION_PREVIEW_SECONDS (5 by default): frames per
// second rendered by the program and by each preview, the program's ticks
// that were dropped (a tick that came while the last one was still being
// rendered), and each thread's CPU (utime + stime of
// /proc/self/task/*/stat) in percent of one processor, by thread name.
//
// The anchor is ffmpeg's cross-fade on two 400 x 300 stills at 60 fps for
// 2.5 s, as fast as it can (it has no clock to wait for): frames per
// second of its own wall time ("rtime" of -benchmark) and its CPU per
// frame ("utime").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "moSystemClock.h"
#include "qoDocument.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "roBufferGroup.h"
#include "roCoreImageFilterRenderer.h"
#include "roEngineModule.h"
#include "roMediaBuffer.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "roResources.h"
#include "roTheater.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zTestPaths.h"
#include "zThread.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

constexpr int64_t kPreviewMicros = 2500000;
constexpr double kRate = 60.0;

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

// Counts the ticks it renders and the ticks its clock dropped meanwhile.
class CountingTicker : public qoTicker {
public:
	using qoTicker::qoTicker;
	~CountingTicker() override { Stop(); }
	void Tick(const mo_time_rec& time) override
	{
		if (fLast > 0 && time.tick_sequence > fLast + 1)
			fDropped.fetch_add(time.tick_sequence - fLast - 1);
		fLast = time.tick_sequence;
		qoTicker::Tick(time);
		fRendered.fetch_add(1);
	}
	std::atomic<int64_t> fRendered{ 0 };
	std::atomic<int64_t> fDropped{ 0 };

private:
	int64_t fLast = 0;  // the ticker's thread
};

// One output with its ticker set on a clock of its own.
struct Display {
	xRef<roMediaBuffer> output;
	xRef<moSystemClock> clock{ new moSystemClock(kRate) };
	CountingTicker* ticker = nullptr;  // the set's
	std::unique_ptr<qoTickerSet> tickers;

	bool Attach(roBufferGroup* group, bShotModel* model, int32_t width, int32_t height)
	{
		moMediaRecord format(kMoTypeVideo);
		format.SetInt32(kMoWidth, width);
		format.SetInt32(kMoHeight, height);
		if (group->CreateOutputDevice(nullptr, &format, 0, output.Out()) != 0 || !output)
			return false;
		tickers = std::make_unique<qoTickerSet>(
			[this](roRenderProgram* program, roMediaBuffer* target, moClock* clock, const char* name) {
				ticker = new CountingTicker(program, target, clock, name);
				return ticker;
			});
		tickers->Create(group, output.Get(), nullptr, nullptr, model, clock.Get(), nullptr, 0, 0);
		return ticker != nullptr;
	}
	void Start(uint8_t priority, const char* tickerName, const char* clockName)
	{
		tickers->Start(priority, tickerName, qoCueThread::kNone);
		clock->StartTicking(0, clockName, priority);
	}
	void Stop()
	{
		clock->StopTicking();
		tickers.reset();
	}
	int64_t MediaTime() const
	{
		mo_time_rec time;
		clock->GetTime(time);
		return time.media_time;
	}
};

// A new shot with an overlay layer taken on the normal layer, with the
// transition over the program when one is given.
void take(bShotModel& model, int64_t time, int64_t duration, int32_t transition)
{
	bShotAccessor incoming;
	model.LockWrite();
	const bool made = model.NewShot(&incoming, true) == 0;
	if (made) {
		bLayerAccessor layer;
		incoming.FindOverlayLayer(&layer, true);
	}
	model.UnlockWrite();
	if (!made)
		return;
	bTakeEntry table[kTakeEntryCount];
	table[kLayerNormal - 1].kind = kLayerNormal;
	table[kLayerNormal - 1].shot = &incoming;
	model.Take(time, duration, table, transition, nullptr);
}

// A private theater and model that runs the transition again and again.
struct Preview {
	explicit Preview(qoDocument& document) : model(document.AssetManager(), document.SceneAssetSource(), &theater)
	{
	}
	roTheater theater{ 0, 1000000 };
	bShotModel model;
	Display display;
};

// Each thread's CPU time in clock ticks, summed by thread name.
std::map<std::string, int64_t> thread_cpu()
{
	std::map<std::string, int64_t> ticks;
	for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
		std::ifstream in(task.path() / "stat");
		std::string line;
		std::getline(in, line);
		const size_t open = line.find('(');
		const size_t close = line.rfind(')');
		if (open == std::string::npos || close == std::string::npos)
			continue;
		std::istringstream rest(line.substr(close + 2));
		std::string field;
		int64_t utime = 0;
		int64_t stime = 0;
		for (int i = 3; i <= 15 && rest >> field; i++) {
			if (i == 14)
				utime = std::atoll(field.c_str());
			if (i == 15)
				stime = std::atoll(field.c_str());
		}
		ticks[line.substr(open + 1, close - open - 1)] += utime + stime;
	}
	return ticks;
}

int32_t first_effect_transition(bAssetManager* assets)
{
	for (int32_t n = 0; n < assets->AssetCount(0); n++) {
		const int32_t id = assets->AssetIdAt(n, 0);
		int32_t kind = 0;
		if (assets->GetMediaType(id, &kind) == 0 && kind == kMediaEffectTransition)
			return id;
	}
	return 0;
}

void BM_LiveWithPreviews(benchmark::State& state)
{
	boot_once();
	const int previews = int(state.range(0));
	const char* seconds = std::getenv("TRANSITION_PREVIEW_SECONDS");
	const int64_t runMicros = int64_t((seconds != nullptr ? std::atof(seconds) : 5.0) * 1e6);
	roBufferGroup* made = nullptr;
	if (roPlatform::CreateVideoBufferGroup(&made, 0) != 0 || made == nullptr) {
		state.SkipWithError("no OpenGL group");
		return;
	}
	xRef<roBufferGroup> group(made);
	zObserverHandler handler("main");
	roMoldRegistry molds;
	molds.AddMold(roCoreImageFilterMold_New());
	auto document = std::make_unique<qoDocument>();
	if (group->Open() != 0 || document->Init(group.Get(), &molds, &handler) != 0) {
		state.SkipWithError("no document");
		return;
	}
	document->SetAspectRatioType('ntsc');
	zRecord quad;
	quad.SetCString(kKeyType, "scene");
	quad.SetCString(kKeyUniqueID, "one_quad");
	quad.SetInt32(kKeyMediaType, kMediaScene);
	quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
	int32_t quadID = 0;
	document->AssetManager()->AddAsset(quad, &quadID, nullptr, true);
	document->AssetManager()->AddMoldAssets(nullptr);
	const int32_t transition = first_effect_transition(document->AssetManager());
	int32_t width = 0;
	int32_t height = 0;
	document->AspectRatioSize(&width, &height);

	for (auto _ : state) {
		Display live;
		if (!live.Attach(group.Get(), document->LiveModel(), width, height)) {
			state.SkipWithError("no live output");
			return;
		}
		std::vector<std::unique_ptr<Preview>> running;
		for (int i = 0; i < previews; i++) {
			auto preview = std::make_unique<Preview>(*document);
			if (!preview->display.Attach(group.Get(), &preview->model, 400, 300)) {
				state.SkipWithError("no preview output");
				return;
			}
			running.push_back(std::move(preview));
		}
		take(*document->LiveModel(), live.MediaTime(), 0, 0);
		const std::map<std::string, int64_t> before = thread_cpu();
		live.Start(4, "video ticker", "live display clock");
		for (auto& preview : running)
			preview->display.Start(1, "transition", "transition display clock");
		const int64_t start = live.MediaTime();
		int64_t nextRun = 0;
		while (live.MediaTime() - start < runMicros) {
			if (live.MediaTime() - start >= nextRun) {
				for (auto& preview : running)
					take(preview->model, preview->display.MediaTime(), kPreviewMicros, transition);
				nextRun += kPreviewMicros + 100000;
			}
			zThread::MicroSleep(20000);
		}
		const std::map<std::string, int64_t> after = thread_cpu();
		const double wall = double(live.MediaTime() - start) / 1e6;
		state.counters["live_fps"] = double(live.ticker->fRendered.load()) / wall;
		state.counters["live_dropped"] = double(live.ticker->fDropped.load());
		double previewFrames = 0;
		for (auto& preview : running)
			previewFrames += double(preview->display.ticker->fRendered.load());
		if (previews > 0)
			state.counters["preview_fps"] = previewFrames / double(previews) / wall;
		const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
		for (const auto& [name, ticks] : after) {
			const auto found = before.find(name);
			const int64_t used = ticks - (found != before.end() ? found->second : 0);
			if (used > 0)
				state.counters["cpu% " + name] = 100.0 * double(used) / ticksPerSecond / wall;
		}
		for (auto& preview : running)
			preview->display.Stop();
		live.Stop();
	}
}
BENCHMARK(BM_LiveWithPreviews)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Anchor_ffmpeg_xfade_400x300(benchmark::State& state)
{
	const std::string command = "ffmpeg -hide_banner -nostdin -loglevel info -benchmark"
		" -f lavfi -i color=c=red:s=400x300:r=60:d=2.5 -f lavfi -i color=c=blue:s=400x300:r=60:d=2.5"
		" -filter_complex \"[0][1]xfade=transition=fade:duration=2.5:offset=0,fps=60\" -f null - 2>&1";
	constexpr double kFrames = 150;
	for (auto _ : state) {
		FILE* pipe = popen(command.c_str(), "r");
		double rtime = -1;
		double utime = -1;
		char line[512];
		while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
			if (const char* at = std::strstr(line, "rtime="))
				rtime = std::atof(at + 6);
			if (const char* at = std::strstr(line, "utime="))
				utime = std::atof(at + 6);
		}
		if (pipe == nullptr || pclose(pipe) != 0 || rtime <= 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
		state.SetIterationTime(rtime);
		state.counters["fps"] = kFrames / rtime;
		state.counters["cpu_ms_per_frame"] = utime * 1000 / kFrames;
	}
}
BENCHMARK(BM_Anchor_ffmpeg_xfade_400x300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
