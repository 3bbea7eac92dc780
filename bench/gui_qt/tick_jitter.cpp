// How regularly window tickers tick on Qt's offscreen platform: 1 and 10
// windows, each with a sash whose glass ticks every 16 or 33 ms, all on
// the one main thread, for a few seconds. A tick travels the framework's
// whole road: the sash's ticker request is applied by the window
// manager's observer, a precise QTimer per window fires, the manager's
// protection runs the window's tick, the sash hands it to the glass.
//
// Reported per case: each tick's lateness against the window's schedule
// (whole periods from the earliest schedule point any tick gives, so the
// least late tick is 0), min, mean, p99 and max in
// microseconds, and the spread of the intervals between ticks (p99 and
// max of |interval - period|). Qt restarts a timer's schedule after a
// stall longer than its period, so one stall shows as lateness of every
// later tick; the spread is the figure a stall does not carry forward.
//
// Beside it, when installed, cyclictest with the same interval for
// every thread, one thread per window and the same duration, at normal
// priority: each of its threads sleeps with clock_nanosleep to an
// absolute time and reports how late it woke (min, average, max). That
// is the system's own timer lateness without any event loop, the floor
// ours sits on.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "eGlass.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager_qt.h"
#include "qt_bench_kit.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

constexpr int kRunSeconds = 5;

int64_t now_micros()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

// Keeps the time of every tick.
class StampGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	void Ticker_Tick(int64_t) override { fStamps.push_back(now_micros()); }
	std::vector<int64_t> fStamps;
};

struct Figures {
	double min = 0, mean = 0, p99 = 0, max = 0;
};

Figures figures(std::vector<double>& values)
{
	if (values.empty())
		return {};
	std::sort(values.begin(), values.end());
	double sum = 0;
	for (double v : values)
		sum += v;
	return Figures{values.front(), sum / double(values.size()),
		values[size_t(0.99 * double(values.size() - 1))], values.back()};
}

void run_case(int period, int windows)
{
	QtBenchManager bench;
	ePurse& purse = bench.purse;
	eWindowManager_qt& manager = bench.manager;
	std::vector<eWindow*> opened;
	std::vector<StampGlass*> glasses;
	for (int i = 0; i < windows; i++) {
		zRecord element;
		eWindow* window = manager.NewWindow(element, zRecord(), 0);
		eSash* sash = eSash::Factory(purse, manager.SashData(), manager.SashData()->AddSash(), zRecord());
		sash->CreateHierarchy(new eView(purse));
		manager.MainEventLoop_ObserverHandler()->AddObserver(sash);
		window->InstallSash(sash);
		auto* glass = new StampGlass(purse);
		window->EmbedGlass(glass);
		window->Show(true);
		sash->Ticker_Start(period, glass);
		opened.push_back(window);
		glasses.push_back(glass);
	}
	// exit, not quit: quit would first close the open windows.
	QTimer::singleShot(kRunSeconds * 1000, [] { QCoreApplication::exit(0); });
	QApplication::exec();

	std::vector<double> lateness;
	std::vector<double> spread;
	int64_t ticks = 0;
	for (StampGlass* glass : glasses) {
		const std::vector<int64_t>& s = glass->fStamps;
		ticks += int64_t(s.size());
		if (s.empty())
			continue;
		// The schedule starts at the earliest tick's own schedule point,
		// so no tick counts as early.
		int64_t origin = s[0];
		for (size_t k = 0; k < s.size(); k++)
			origin = std::min(origin, s[k] - int64_t(k) * period * 1000);
		for (size_t k = 0; k < s.size(); k++)
			lateness.push_back(double(s[k] - (origin + int64_t(k) * period * 1000)));
		for (size_t k = 1; k < s.size(); k++)
			spread.push_back(std::fabs(double(s[k] - s[k - 1] - period * 1000)));
	}
	const Figures late = figures(lateness);
	const Figures apart = figures(spread);
	std::printf("tickers %2d ms windows %2d  ticks %5lld  late min %7.0f mean %7.0f p99 %7.0f max %7.0f us"
				"  |interval-period| p99 %6.0f max %6.0f us\n",
		period, windows, static_cast<long long>(ticks), late.min, late.mean, late.p99, late.max, apart.p99,
		apart.max);
	for (eWindow* window : opened)
		manager.CloseWindow(window);
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// cyclictest's summary, one line per thread, when it is installed.
void run_anchor(int period, int threads)
{
	const std::string command = "cyclictest -q -D " + std::to_string(kRunSeconds) + " -i "
		+ std::to_string(period * 1000) + " -d 0 -t " + std::to_string(threads) + " 2>/dev/null";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return;
	char line[256];
	std::printf("cyclictest -i %d -t %d:\n", period * 1000, threads);
	bool any = false;
	while (std::fgets(line, sizeof(line), pipe) != nullptr) {
		std::printf("  %s", line);
		any = true;
	}
	if (pclose(pipe) != 0 || !any)
		std::printf("  (cyclictest did not run)\n");
}

}  // namespace

int main(int argc, char** argv)
{
	QtBenchApp app("tick_jitter", argv[0]);
	if (!app.Started())
		return 1;
	const bool anchor = argc < 2 || std::string(argv[1]) != "--no-anchor";
	for (int period : {16, 33}) {
		for (int windows : {1, 10}) {
			run_case(period, windows);
			if (anchor)
				run_anchor(period, windows);
		}
	}
	return 0;
}
