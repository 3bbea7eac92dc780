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
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OpenGLView_qt.h"
#include "bAssetManager.h"
#include "bExportPresets.h"
#include "bFakeApp.h"
#include "bKeys.h"
#include "bModule.h"
#include "bPacedProgram.h"
#include "bTestFakes.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eRuk.h"
#include "eSash.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "ewPlugin.h"
#include "jigManager.h"
#include "moFiles.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qomShotGlass.h"
#include "qomWindowGlass.h"
#include "roAudioBufferGroup.h"
#include "roBufferGroup.h"
#include "roEngineModule.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "x11TestServer.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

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

// The studio the benchmarks run in, made once for the program.
struct Studio {
	~Studio();
	bool Open(std::string* problem);
	void Pump()
	{
		while (handler.ObserveOneMessage() == 0) {
		}
	}
	// Runs Qt's loop for the time, delivering the session's reports.
	void RunFor(int seconds)
	{
		QTimer pump;
		QObject::connect(&pump, &QTimer::timeout, [this] { Pump(); });
		pump.start(5);
		QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
		QApplication::exec();
	}

	x11TestServer server;
	char name[10] = "bench";
	char platformSwitch[10] = "-platform";
	char platform[4] = "xcb";
	char* argv[4] = {name, platformSwitch, platform, nullptr};
	int argc = 3;
	bool booted = false;
	bool qtStarted = false;
	fs::path folder;
	zObserverHandler handler{"main"};
	roMoldRegistry molds;
	jigManager* plugins = nullptr;  // lives as long as the process
	xRef<roBufferGroup> video;
	xRef<roBufferGroup> audio;
	std::unique_ptr<qoClockController> clocks;
	std::unique_ptr<qoDocumentSession> session;
	qoPrefsApp app;
	bFakeApp library;
	eResources resources;
	ePurse purse;
	ePhoenix phoenix;
	std::unique_ptr<eWindowManager_qt> manager;
	eWindow* window = nullptr;
	TimedMainGlass* glass = nullptr;
	int period = 0;  // the window ticker's, in milliseconds
};

Studio::~Studio()
{
	if (glass != nullptr)
		glass->Session()->Actions()->StopOutputsOfType(qoActions::kJobRecording, nullptr);
	if (manager != nullptr && window != nullptr)
		manager->CloseWindow(window);
	manager.reset();
	if (clocks != nullptr)
		clocks->StopClocks();
	session.reset();
	clocks.reset();
	video.Reset();
	audio.Reset();
	if (qtStarted) {
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		eGuiPlatform_qt::Shutdown();
	}
	if (booted)
		zBoot::Shutdown();
	std::error_code ignored;
	if (!folder.empty())
		fs::remove_all(folder, ignored);
}

bool Studio::Open(std::string* problem)
{
	if (!server.Start(1280, 800)) {
		*problem = "Xvfb did not start";
		return false;
	}
	setenv("DISPLAY", server.Name(), 1);
	setenv("Z_NO_REALTIME", "1", 1);
	zBoot::Startup();
	booted = true;
	eGuiPlatform_qt::Install();
	qtStarted = eGuiPlatform::Initialize(argc, argv) == 0;
	if (!qtStarted) {
		*problem = "Qt did not start on the server";
		return false;
	}
	plugins = new jigManager;
	plugins->LoadFromPath(Z_PLUGINS_DIR);
	moFiles::LoadAddons(*plugins);
	folder = fs::temp_directory_path() / ("bench-main-tick-" + std::to_string(getpid()));
	fs::create_directories(folder);

	auto* files = new bFakeMold("file");
	molds.AddMold(files);
	roBufferGroup* made = nullptr;
	if (roPlatform::CreateVideoBufferGroup(&made, 0) != 0 || made->Open() != 0) {
		*problem = "no OpenGL video group";
		return false;
	}
	video.Reset(made);
	auto* sound = new roAudioBufferGroup("null");
	audio.Reset(sound);
	if (sound->Open() != 0) {
		*problem = "ALSA's null PCM does not open";
		return false;
	}
	clocks = std::make_unique<qoClockController>(video.Get(), audio.Get(), 0);
	auto document = std::make_unique<qoDocument>();
	if (document->Init(video.Get(), &molds, &handler) != 0) {
		*problem = "the document did not start";
		return false;
	}
	document->SetAspectRatioType('ntsc');
	zRecord quad;
	quad.SetCString(kKeyType, "scene");
	quad.SetCString(kKeyUniqueID, "one_quad");
	quad.SetInt32(kKeyMediaType, kMediaScene);
	quad.SetCString(kKeyResolvedPath, Z_OSK_SCENES "/one_quad.lws");
	int32_t quadID = 0;
	if (document->AssetManager()->AddAsset(quad, &quadID, nullptr, true) != 0) {
		*problem = "the scene the shots are drawn on does not load";
		return false;
	}
	session = std::make_unique<qoDocumentSession>(clocks.get(), std::move(document), &handler,
		std::make_unique<qoAssetIconService>(), nullptr);
	resources.SetBasePaths(zString(TESSARY_RESOURCES_DIR), zString(""));
	purse.resources = &resources;
	session->AttachApplication(&purse, &app, &library, nullptr);

	// 500 one-colour clips; the first is a shot, live and in the preview.
	for (int i = 0; i < kAssets; i++) {
		bFakeStream stream;
		stream.colourSpace = 'rgb ';
		stream.width = 720;
		stream.height = 480;
		stream.paint = 0xFF000000u | uint32_t(i * 0x010305);
		const std::string url = "/media/clip" + std::to_string(i) + ".mov";
		files->SetStreams(url.c_str(), {stream});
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

	phoenix.RegisterBuiltInViews();
	for (int32_t i = 0; i < kewKindCount; i++)
		phoenix.RegisterView(kewKinds[i].tag, kewKinds[i].factory);
	phoenix.RegisterView("glview", &OpenGLView_qt::Make);
	if (phoenix.Load(zString(TESSARY_RESOURCES_DIR "/glimova_pro.xml"), "pro") != 0) {
		*problem = "the main window's description does not load";
		return false;
	}
	manager = std::make_unique<eWindowManager_qt>(nullptr, purse);
	zRecord element;
	window = manager->NewWindow(element, zRecord(), 0);
	eView* tree = nullptr;
	if (window == nullptr || phoenix.NewGUI(purse, zString("/app/gui/*[@name='glimova_pro_gui']"), &tree) != 0) {
		*problem = "the main window was not made";
		return false;
	}
	eSash* sash = eSash::Factory(purse, manager->SashData(), manager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(tree);
	manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);
	glass = new TimedMainGlass(purse, session.get(), qomNewShotsPanel(session.get()));
	sash->EmbedGlass(glass);
	QWidget* widget = static_cast<eWindow_qt*>(window)->Widget();
	widget->move(0, 0);
	widget->resize(1200, 760);
	window->Show(true);
	clocks->StartClocks(0);
	glass->TogglePreview(1, true);
	glass->ToggleMasterAudio(1);
	sash->HandleCommand("cmd_save_to_disk_toggle");

	const int64_t deadline = now_micros() + 20'000'000;
	while (now_micros() < deadline && !glass->Session()->Actions()->HasRunningOutputs()) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
		Pump();
	}
	if (!glass->Session()->Actions()->HasRunningOutputs()) {
		*problem = "the recording did not start";
		return false;
	}
	// The window's own period: the ticks of a short first run tell it.
	glass->fRecording = true;
	RunFor(1);
	glass->fRecording = false;
	std::vector<int64_t> apart;
	for (size_t k = 1; k < glass->fStarts.size(); k++)
		apart.push_back(glass->fStarts[k] - glass->fStarts[k - 1]);
	if (apart.empty()) {
		*problem = "the window does not tick";
		return false;
	}
	std::sort(apart.begin(), apart.end());
	period = apart[apart.size() / 2] > 50'000 ? 1000 / 15 : 1000 / 30;
	glass->fStarts.clear();
	glass->fDurations.clear();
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
	TimedMainGlass* glass = gStudio->glass;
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
	gStudio->glass->StopTicking();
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
	benchmark::Initialize(&argc, argv);
	int result = 0;
	{
		Studio studio;
		std::string problem;
		if (!studio.Open(&problem)) {
			std::fprintf(stderr, "main_window_tick: %s\n", problem.c_str());
			result = 1;
		} else {
			gStudio = &studio;
			benchmark::RunSpecifiedBenchmarks();
			gStudio = nullptr;
		}
	}
	benchmark::Shutdown();
	return result;
}
