// The main window's tick in a working studio, on an Xvfb of the
// benchmark's own with Qt on xcb and the video views' OpenGL on Mesa's
// llvmpipe through EGL: the real "glimova_pro_gui" with the widget kinds,
// the preview and the live program both shown and drawing, the master
// audio group shown with its two meters bound to the session's audio
// output (ALSA's null PCM), 500 media assets in the document, and a
// recording running (H.264 and AAC through the movie plug-in into a file),
// so every tick updates the meters, the broadcast panel's statistics and
// outputs, and the icon service.
//
// Ours: the window's own ticker for a run of a few seconds; each tick's
// handler time (p50, p99, max) and the spread of the intervals between
// ticks, |interval - period| (p50, p99, max), all in microseconds.
// Beside it: the same window, its ticker stopped, and an empty precise
// QTimer at the same period for the same time; the views and the
// recording go on, so the spread it shows is the event loop's and the
// machine's own, the floor ours sits on.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bAssetManager.h"
#include "bExportPresets.h"
#include "bPacedProgram.h"
#include "eSash.h"
#include "jigManager.h"
#include "main_window_kit.h"
#include "moFiles.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qomShotGlass.h"
#include "qomWindowGlass.h"
#include "zTestPaths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunSeconds = 8;
constexpr int kAssets = 500;
constexpr const char* kPreset = "Bench recording";

int64_t now_micros()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

// The main window's glass with each tick's start and handler time kept
// while recording.
class TimedMainGlass : public qomWindowGlass {
public:
	using qomWindowGlass::qomWindowGlass;
	void Ticker_Tick(int64_t milliseconds) override
	{
		const int64_t begin = now_micros();
		qomWindowGlass::Ticker_Tick(milliseconds);
		if (!fRecording)
			return;
		fStarts.push_back(begin);
		fDurations.push_back(now_micros() - begin);
	}
	void StopTicking() { Ticker_Stop(); }

	bool fRecording = false;
	std::vector<int64_t> fStarts;
	std::vector<int64_t> fDurations;
};

// The recording studio, made once for the program; its reports are
// delivered by the runs' pump.
struct Studio : MainWindowStudio {
	~Studio() override;
	bool Open(std::string* problem);
	bool StartRecording(std::string* problem);
	// Runs Qt's loop for the time, delivering the session's reports.
	void RunFor(int seconds)
	{
		QTimer pump;
		QObject::connect(&pump, &QTimer::timeout, [this] { Pump(); });
		pump.start(5);
		QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
		QApplication::exec();
	}

	fs::path folder;
	jigManager* plugins = nullptr;  // lives as long as the process
	TimedMainGlass* timed = nullptr;
	int period = 0;  // the window ticker's, in milliseconds
};

// The recording's file goes with its folder once the session has ended.
Studio::~Studio()
{
	if (timed != nullptr)
		session->Actions()->StopOutputsOfType(qoActions::kJobRecording, nullptr);
	Close();
	std::error_code ignored;
	if (!folder.empty())
		fs::remove_all(folder, ignored);
}

bool Studio::Open(std::string* problem)
{
	if (!Start(problem))
		return false;
	plugins = new jigManager;
	plugins->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
	moFiles::LoadAddons(*plugins);
	folder = fs::temp_directory_path() / ("bench-main-tick-" + std::to_string(getpid()));
	fs::create_directories(folder);
	MainWindowPlan plan;
	plan.reports = MainWindowReports::kPumped;
	if (!OpenSession(plan, problem))
		return false;

	// 500 one-colour clips; the first is a shot, live and in the preview.
	for (int i = 0; i < kAssets; i++) {
		const std::string url = "/media/clip" + std::to_string(i) + ".mov";
		AddColourClip(url.c_str(), 0xFF000000u | uint32_t(i * 0x010305));
		int32_t id = 0;
		if (i == 0) {
			session->Document()->AddMediaToLayer('norm', url.c_str(), &id);
			session->Actions()->PreviewAsset(id, 'norm');
			session->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
		} else {
			session->Document()->AssetManager()->AddMediaFile(url.c_str(), nullptr, &id, nullptr);
		}
	}
	zRecord encoder = bPacedEncoder(640, 360);
	bExportPresets::Default().DeletePreset(kPreset);
	bExportPresets::Default().AddPreset(kPreset, &encoder, nullptr);
	zRecord outputs("outputs");
	auto* output = new zRecord("output");
	moOutputAccessor accessor(*output);
	accessor.SetOutputType(kMoOutputDiskFile);
	accessor.SetOutputEnabled(true);
	accessor.SetURL((folder / "recording.mov").c_str());
	accessor.SetPresetName(kPreset);
	outputs.AddChild(output);
	session->Document()->SetAdvancedOutput(outputs);
	Pump();

	const bool opened = OpenWindow(
		[this](eSash& main) {
			timed = new TimedMainGlass(purse, session.get(), qomNewShotsPanel(session.get()));
			main.EmbedGlass(timed);
			return timed;
		},
		problem);
	if (!opened)
		return false;
	clocks->StartClocks(0);
	timed->TogglePreview(1, true);
	timed->ToggleMasterAudio(1);
	sash->HandleCommand("cmd_save_to_disk_toggle");
	return StartRecording(problem);
}

// The recording started, and the window's own period, which the ticks of
// a short first run tell.
bool Studio::StartRecording(std::string* problem)
{
	const int64_t deadline = now_micros() + 20'000'000;
	while (now_micros() < deadline && !session->Actions()->HasRunningOutputs()) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
		Pump();
	}
	if (!session->Actions()->HasRunningOutputs()) {
		*problem = "the recording did not start";
		return false;
	}
	timed->fRecording = true;
	RunFor(1);
	timed->fRecording = false;
	std::vector<int64_t> apart;
	for (size_t k = 1; k < timed->fStarts.size(); k++)
		apart.push_back(timed->fStarts[k] - timed->fStarts[k - 1]);
	if (apart.empty()) {
		*problem = "the window does not tick";
		return false;
	}
	std::sort(apart.begin(), apart.end());
	period = apart[apart.size() / 2] > 50'000 ? 1000 / 15 : 1000 / 30;
	timed->fStarts.clear();
	timed->fDurations.clear();
	return true;
}

Studio* gStudio = nullptr;

double at(std::vector<double>& sorted, double fraction)
{
	if (sorted.empty())
		return 0;
	return sorted[size_t(fraction * double(sorted.size() - 1))];
}

// p50, p99 and max of the values, and of |interval - period| of the stamps.
void report(benchmark::State& state, std::vector<double> times, const std::vector<int64_t>& stamps, int period)
{
	std::vector<double> spread;
	for (size_t k = 1; k < stamps.size(); k++)
		spread.push_back(std::fabs(double(stamps[k] - stamps[k - 1] - int64_t(period) * 1000)));
	std::sort(times.begin(), times.end());
	std::sort(spread.begin(), spread.end());
	state.counters["ticks"] = double(stamps.size());
	state.counters["period_ms"] = period;
	if (!times.empty()) {
		state.counters["tick_p50_us"] = at(times, 0.5);
		state.counters["tick_p99_us"] = at(times, 0.99);
		state.counters["tick_max_us"] = times.back();
	}
	state.counters["jitter_p50_us"] = at(spread, 0.5);
	state.counters["jitter_p99_us"] = at(spread, 0.99);
	state.counters["jitter_max_us"] = spread.empty() ? 0 : spread.back();
}

void BM_MainWindowTick(benchmark::State& state)
{
	TimedMainGlass* glass = gStudio->timed;
	for (auto _ : state) {
		glass->fStarts.clear();
		glass->fDurations.clear();
		glass->fRecording = true;
		gStudio->RunFor(kRunSeconds);
		glass->fRecording = false;
	}
	std::vector<double> times(glass->fDurations.begin(), glass->fDurations.end());
	report(state, times, glass->fStarts, gStudio->period);
}
BENCHMARK(BM_MainWindowTick)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EmptyQTimerBeside(benchmark::State& state)
{
	gStudio->timed->StopTicking();
	std::vector<int64_t> stamps;
	std::vector<double> times;
	for (auto _ : state) {
		QTimer timer;
		timer.setTimerType(Qt::PreciseTimer);
		QObject::connect(&timer, &QTimer::timeout, [&] {
			const int64_t begin = now_micros();
			stamps.push_back(begin);
			times.push_back(double(now_micros() - begin));
		});
		timer.start(gStudio->period);
		gStudio->RunFor(kRunSeconds);
	}
	report(state, times, stamps, gStudio->period);
}
BENCHMARK(BM_EmptyQTimerBeside)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
	return RunInStudio(argc, argv, "main_window_tick", &gStudio);
}
