// From "cmd_switch_go" in the real main window to the first live frame
// that shows the new shot, for a cut, the filter renderer's one-second
// dissolve and the built-in one-second smooth transition, with the display
// clock at 30 and 60 Hz.
//
// The studio is built as the program builds it: the "glimova_pro_gui"
// window with the widget kinds and the video views on an Xvfb of the
// benchmark's own (Qt on xcb, the views' OpenGL on Mesa's llvmpipe through
// EGL), its glasses embedded by the main window's opener, the session's
// reports delivered by the window manager's main handler on Qt's loop, the
// preview shown, ALSA's null PCM as the audio output. The document holds two
// shots, each a source that paints one colour; the second waits in the
// preview. The benchmark presses and releases the mouse on the window's Go
// button, which sends the command as a click of the operator does; the
// command's road (the button's record, the sash, the main glass, the
// session's actions and worker, the live model, the live ticker) is the
// program's own.
//
// The live view is read back through the read-out recordings use: a
// consumer attached to the live ticker is handed every rendered frame and
// reads the view's picture out at once, on the ticker's thread. The first frame whose centre
// has left the old shot's colour is the frame that shows the new shot (in a
// dissolve, the first blended frame). Presses fall at a random phase of the
// display period; the period is reported beside as the floor a display can
// reach. "frames" are the times in display periods; "ticks" counts the
// display ticks from the press to that frame; "take_ms" is the time from
// the press to the take running on the session's worker; "live_fps" is
// the rate at which the live view rendered meanwhile (below the display
// rate when its ticker cannot keep up and skips ticks). The first take
// after a transition was chosen is left out of the figures and given
// alone as "first_ms": it builds what the transition draws with.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "eCommon_qt.h"
#include "eSash.h"
#include "main_window_kit.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "qoActions.h"
#include "qoClockController.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTickerSet.h"
#include "qomWindowGlass.h"
#include "roCoreImageFilterRenderer.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "roResources.h"
#include "zTestPaths.h"

namespace {

using Clock = std::chrono::steady_clock;

// The shots' colours (0x00RRGGBB); every channel differs.
constexpr uint32_t kColours[2] = {0x2080C0, 0xE0F040};
// A channel further than this from a colour has left it.
constexpr int kNoise = 2;
constexpr uint32_t kColourSpaceRGB = 'rgb ';
constexpr std::chrono::seconds kDeadline(10);
// The window's first frame on a loaded machine or a sanitizer build.
constexpr std::chrono::seconds kFirstFrameDeadline(60);
// The document's transition for each value of range(1).
constexpr const char* kTransitions[] = {"-- CUT --", "CIDissolveTransition", "-- SMOOTH --"};
constexpr int64_t kTransitionMicros = 1000000;
// Frames of a restarted display clock before the first take.
constexpr int64_t kSettleFrames = 10;

bool differs(uint32_t a, uint32_t b)
{
	for (int shift : {16, 8, 0}) {
		if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > kNoise)
			return true;
	}
	return false;
}

// The live ticker's consumer: handed every rendered frame on the ticker's
// thread, under the ticker's lock, it reads the view's picture back and
// looks at its centre. The main thread says what it waits for (a frame
// that leaves a colour, or one that shows it) and runs Qt's loop meanwhile;
// the frame that answers ends that loop.
class AirWatch : public roMediaConsumer {
public:
	// The target's read-out is set up already, rowBytes wide.
	AirWatch(roMediaBuffer* target, int32_t rowBytes, int32_t height)
		: fTarget(target), fRowPixels(rowBytes / 4), fHeight(height),
		  fPixels(size_t(fRowPixels) * size_t(height))
	{
	}

	bool NeedsSample(int64_t) override { return true; }
	int32_t PushSample(int64_t, const mo_time_rec& tick) override
	{
		int32_t bytes = 0;
		const int32_t result = fTarget->ReadOutput(fPixels.data(), int32_t(fPixels.size() * 4), &bytes);
		if (result != 0)
			return result;
		const uint32_t centre = fPixels[size_t(fHeight / 2) * fRowPixels + size_t(fRowPixels / 2)] & 0xffffff;
		const Clock::time_point now = Clock::now();
		std::lock_guard<std::mutex> hold(fLock);
		fTicks = tick.tick_sequence;
		fCentre = centre;
		fFrames++;
		if (fAwaited == Awaited::kNothing || !met_locked())
			return 0;
		fAwaited = Awaited::kNothing;
		fMet = now;
		fMetTick = tick.tick_sequence;
		// Posting the quit only queues an event; it is done under the lock
		// so that the loop cannot end and go between the check and the post.
		if (fLoop != nullptr)
			QMetaObject::invokeMethod(fLoop, &QEventLoop::quit, Qt::QueuedConnection);
		return 0;
	}

	// From now, the first frame whose centre leaves the colour; answers
	// the last tick seen.
	int64_t ExpectLeaving(uint32_t colour) { return expect(Awaited::kLeaving, colour); }
	// From now, the first frame whose centre shows the colour.
	void ExpectShowing(uint32_t colour) { expect(Awaited::kShowing, colour); }
	// From now, the count-th frame, whatever it shows.
	void ExpectFrames(int64_t count)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fAwaited = Awaited::kFrames;
		fFramesWanted = fFrames + count;
	}
	// Runs Qt's loop until the awaited frame came; false after the deadline.
	bool Await(std::chrono::seconds deadline = kDeadline)
	{
		QEventLoop loop;
		QTimer::singleShot(std::chrono::milliseconds(deadline), &loop, &QEventLoop::quit);
		{
			std::lock_guard<std::mutex> hold(fLock);
			if (fAwaited == Awaited::kNothing)
				return true;
			fLoop = &loop;
		}
		loop.exec();
		std::lock_guard<std::mutex> hold(fLock);
		fLoop = nullptr;
		return fAwaited == Awaited::kNothing;
	}
	// The time and tick of the awaited frame, once Await answered true.
	Clock::time_point MetAt()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fMet;
	}
	int64_t MetTick()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fMetTick;
	}
	int64_t Frames()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fFrames;
	}

private:
	enum class Awaited { kNothing, kLeaving, kShowing, kFrames };

	int64_t expect(Awaited awaited, uint32_t colour)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fAwaited = awaited;
		fColour = colour;
		// A frame already showing the colour answers at once.
		if (awaited == Awaited::kShowing && fFrames > 0 && met_locked()) {
			fAwaited = Awaited::kNothing;
			fMet = Clock::now();
			fMetTick = fTicks;
		}
		return fTicks;
	}
	bool met_locked() const
	{
		if (fAwaited == Awaited::kFrames)
			return fFrames >= fFramesWanted;
		const bool left = differs(fCentre, fColour);
		return fAwaited == Awaited::kLeaving ? left : !left;
	}

	roMediaBuffer* const fTarget;  // the live view's, held by its display glass
	const int32_t fRowPixels;
	const int32_t fHeight;
	std::vector<uint32_t> fPixels;  // the ticker's thread
	std::mutex fLock;
	Awaited fAwaited = Awaited::kNothing;  // guarded by fLock
	uint32_t fColour = 0;                  // guarded by fLock
	QEventLoop* fLoop = nullptr;           // guarded by fLock; the main thread's, while it waits
	int64_t fTicks = 0;                    // guarded by fLock
	int64_t fFrames = 0;                   // guarded by fLock
	int64_t fFramesWanted = 0;             // guarded by fLock
	uint32_t fCentre = 0;                  // guarded by fLock
	Clock::time_point fMet;                // guarded by fLock
	int64_t fMetTick = 0;                  // guarded by fLock
};

// The studio with the live view read back, made once for the program.
struct Studio : MainWindowStudio {
	~Studio() override;
	bool Open(std::string* problem);
	bool WatchLive(std::string* problem);
	// Runs Qt's loop for the time.
	void RunFor(std::chrono::milliseconds time)
	{
		QEventLoop loop;
		QTimer::singleShot(time, Qt::PreciseTimer, &loop, &QEventLoop::quit);
		loop.exec();
	}

	QWidget* go = nullptr;                 // the Go button's widget
	qoTickerSet* liveTickers = nullptr;
	roMediaBuffer* liveTarget = nullptr;
	std::unique_ptr<AirWatch> watch;
	std::atomic<int64_t> takenMicros{0};  // steady-clock time of the last take
	int32_t shots[2] = {};
	int onAir = 0;
};

Studio::~Studio()
{
	if (watch != nullptr) {
		liveTickers->SetStartTime(kMoTypeVideo, nullptr, -1);
		liveTarget->EndReadOutput();
	}
	Close();
}

// The studio at 30 Hz with the filter renderer's transitions, the two
// shots (the first live, the second in the preview) and the main window
// as the program's opener embeds its glasses, its preview shown.
bool Studio::Open(std::string* problem)
{
	roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
	molds.AddMold(roCoreImageFilterMold_New());
	MainWindowPlan plan;
	plan.frameRate = 30;
	plan.moldAssets = true;
	if (!Start(problem) || !OpenSession(plan, problem))
		return false;
	const char* urls[2] = {"/media/first.mov", "/media/second.mov"};
	for (int i = 0; i < 2; i++) {
		AddColourClip(urls[i], 0xFF000000u | kColours[i]);
		if (session->Document()->AddMediaToLayer('norm', urls[i], &shots[i]) != 0) {
			*problem = "a shot was not made";
			return false;
		}
	}
	for (int i : {1, 0}) {
		if (session->Document()->AssetManager()->FindByUniqueId(kTransitions[i]) == 0) {
			*problem = std::string("the document has no ") + kTransitions[i];
			return false;
		}
	}
	session->Actions()->PreviewAsset(shots[0], 'norm');
	session->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
	session->Actions()->PreviewAsset(shots[1], 'norm');
	session->Actions()->SetTakeWatcher([this](const qoActions::TakeArgs&) {
		takenMicros.store(std::chrono::duration_cast<std::chrono::microseconds>(
			Clock::now().time_since_epoch()).count());
	});
	clocks->StartClocks(0);
	clocks->StartPreviewClock();
	const bool opened = OpenWindow(
		[this](eSash& main) { return qomEmbedMainWindowGlasses(main, session.get(), nullptr, nullptr); }, problem);
	if (!opened)
		return false;
	glass->TogglePreview(1, true);
	auto* button = dynamic_cast<eCommon_qt*>(sash->ViewFindByName("qom_go"));
	go = button != nullptr ? qobject_cast<QPushButton*>(button->Control().GetMacControl()) : nullptr;
	if (go == nullptr) {
		*problem = "the window has no Go button";
		return false;
	}
	return WatchLive(problem);
}

// The consumer on the live ticker, reading the live view in RGB at its
// own size, as a recording's consumer that asks for RGB sets it up.
bool Studio::WatchLive(std::string* problem)
{
	qoDisplayGlass* live = glass->LiveDisplay();
	liveTickers = live != nullptr ? live->GetTickerSet() : nullptr;
	liveTarget = live != nullptr ? live->GetOutputBuffer() : nullptr;
	if (liveTickers == nullptr || liveTarget == nullptr || liveTickers->GetVideoTicker() == nullptr) {
		*problem = "the live view was not bound";
		return false;
	}
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, liveTarget->AsInt32(kMoWidth, 0));
	format.SetInt32(kMoHeight, liveTarget->AsInt32(kMoHeight, 0));
	format.SetUInt32(kMoColourSpace, kColourSpaceRGB);
	format.SetBytesPerRowBasedOnFormat();
	const int32_t rowBytes = format.AsInt32(kMoBytesPerRow, 0);
	const int32_t height = format.AsInt32(kMoHeight, 0);
	if (rowBytes <= 0 || height <= 0 || liveTarget->SetOutputFormat(&format) != 0) {
		*problem = "the live view cannot be read back";
		return false;
	}
	watch = std::make_unique<AirWatch>(liveTarget, rowBytes, height);
	liveTickers->SetStartTime(kMoTypeVideo, watch.get(), -1);
	watch->ExpectShowing(kColours[0]);
	if (!watch->Await(kFirstFrameDeadline)) {
		*problem = watch->Frames() == 0 ? "the live view was never read back" : "the first shot never went on air";
		return false;
	}
	return true;
}

Studio* gStudio = nullptr;

int64_t micros_of(Clock::time_point time)
{
	return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

double at(const std::vector<double>& sorted, double fraction)
{
	return sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
}

// One take as the operator makes it: the other shot into the preview, the
// Go button pressed at the phase, then the wait for the frame that shows
// it and for the end of the transition. Null, or what went wrong.
struct Take {
	double millis = 0;      // the press to the frame that shows the new shot
	double takeMillis = 0;  // the press to the take on the session's worker
	int64_t ticks = 0;      // display ticks from the press to that frame
};
const char* take(Studio& studio, std::chrono::milliseconds phase, Take* out)
{
	const int next = 1 - studio.onAir;
	studio.session->Actions()->PreviewAsset(studio.shots[next], 'norm');
	studio.RunFor(phase);
	const int64_t tickBefore = studio.watch->ExpectLeaving(kColours[studio.onAir]);
	studio.takenMicros.store(0);
	const Clock::time_point pressed = Clock::now();
	QTest::mouseClick(studio.go, Qt::LeftButton);
	if (!studio.watch->Await())
		return "the new shot never went on air";
	out->millis = std::chrono::duration<double, std::milli>(studio.watch->MetAt() - pressed).count();
	out->ticks = studio.watch->MetTick() - tickBefore;
	const int64_t taken = studio.takenMicros.load();
	out->takeMillis = taken != 0 ? double(taken - micros_of(pressed)) / 1000 : 0;
	// The next take starts from a program that shows only the new shot.
	studio.watch->ExpectShowing(kColours[next]);
	if (!studio.watch->Await())
		return "the transition never ended";
	studio.onAir = next;
	return nullptr;
}

// range(0): the display rate; range(1): the transition's index.
void BM_MainWindowGoToAir(benchmark::State& state)
{
	Studio& studio = *gStudio;
	const int32_t rate = int32_t(state.range(0));
	// The rate as the preferences give it; a new one restarts the display
	// clock, so a few frames of the new clock come first.
	studio.clocks->SetFrameRate(rate == 60 ? -1 : rate);
	studio.watch->ExpectFrames(kSettleFrames);
	if (!studio.watch->Await()) {
		state.SkipWithError("the live view stopped at the new rate");
		return;
	}
	qoDocument* document = studio.session->Document();
	document->SetCurrentTransition(kTransitions[state.range(1)]);
	document->SetTransitionDuration(kTransitionMicros);
	const auto period = std::chrono::duration<double, std::milli>(1000.0 / rate);
	std::mt19937 random(7);
	std::uniform_int_distribution<int> phase(0, int(period.count()));
	// The first take with a newly chosen transition builds what it draws
	// with; it is reported on its own.
	Take first;
	if (const char* failed = take(studio, std::chrono::milliseconds(phase(random)), &first)) {
		state.SkipWithError(failed);
		return;
	}
	std::vector<double> millis;
	std::vector<double> takeMillis;
	double ticks = 0;
	const int64_t framesBefore = studio.watch->Frames();
	const Clock::time_point began = Clock::now();
	for (auto _ : state) {
		Take one;
		if (const char* failed = take(studio, std::chrono::milliseconds(phase(random)), &one)) {
			state.SkipWithError(failed);
			break;
		}
		state.SetIterationTime(one.millis / 1000);
		millis.push_back(one.millis);
		takeMillis.push_back(one.takeMillis);
		ticks += double(one.ticks);
	}
	const double liveSeconds = std::chrono::duration<double>(Clock::now() - began).count();
	const double liveFrames = double(studio.watch->Frames() - framesBefore);
	if (millis.empty())
		return;
	std::sort(millis.begin(), millis.end());
	std::sort(takeMillis.begin(), takeMillis.end());
	state.counters["p50_ms"] = at(millis, 0.5);
	state.counters["p99_ms"] = at(millis, 0.99);
	state.counters["p50_frames"] = at(millis, 0.5) / period.count();
	state.counters["p99_frames"] = at(millis, 0.99) / period.count();
	state.counters["ticks"] = ticks / double(millis.size());
	state.counters["period_ms"] = period.count();
	state.counters["take_ms"] = at(takeMillis, 0.5);
	state.counters["first_ms"] = first.millis;
	state.counters["live_fps"] = liveFrames / liveSeconds;
}

BENCHMARK(BM_MainWindowGoToAir)
	->ArgNames({"hz", "transition"})
	// Grouped by rate: a change of rate restarts the display clock.
	->Args({30, 0})
	->Args({30, 1})
	->Args({30, 2})
	->Args({60, 0})
	->Args({60, 1})
	->Args({60, 2})
	->UseManualTime()
	->Iterations(30)
	->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
	return RunInStudio(argc, argv, "main_window_air", &gStudio);
}
