// The main thread's CPU time while the GUI idles under a light, steady
// load, on Qt's offscreen platform: four worker threads each send one
// notification 30 times a second for a few seconds. The framework's road
// (PostNotification to an observer of "main", woken by one pending kick
// event, drained by the receiver) beside the plain Qt road
// (QMetaObject::invokeMethod with a queued call per notification), both
// in this binary, with the same producers, rate, records and duration.
// A row with no producers gives the loop's own idle cost.
//
// Reported per road: the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID,
// user and system) per second of wall time, notifications posted and
// handled, and Qt events posted for them.
#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "eWindowManager_qt.h"
#include "qt_bench_kit.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

constexpr int kProducers = 4;
constexpr auto kPeriod = std::chrono::microseconds(33333);  // 30 Hz
constexpr int kRunMillis = 5000;

int64_t thread_cpu_nanos()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Result {
	double cpuMillisPerSecond = 0;
	int64_t posted = 0;
	int64_t handled = 0;
	int64_t events = 0;
};

// Runs the loop for the set time while each producer calls post at 30 Hz.
template <class Post>
double run_loop(int producers, Post post)
{
	std::atomic<bool> stop{false};
	std::vector<std::thread> threads;
	for (int p = 0; p < producers; p++) {
		threads.emplace_back([&stop, &post] {
			auto next = std::chrono::steady_clock::now();
			while (!stop.load()) {
				post();
				next += kPeriod;
				std::this_thread::sleep_until(next);
			}
		});
	}
	// exit, not quit: quit would first close the open windows.
	QTimer::singleShot(kRunMillis, [] { QCoreApplication::exit(0); });
	const int64_t cpuBefore = thread_cpu_nanos();
	const auto wallBefore = std::chrono::steady_clock::now();
	QApplication::exec();
	const int64_t cpu = thread_cpu_nanos() - cpuBefore;
	const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
	stop.store(true);
	for (std::thread& t : threads)
		t.join();
	QCoreApplication::processEvents();  // what the producers left queued
	return double(cpu) / 1e6 / wallSeconds;
}

class Sink : public zObserver {
public:
	void HandleMessage(uint32_t, zRecord*, zRecord*, zRecord*) override { fHandled++; }
	int64_t fHandled = 0;
};

Result framework_road(eWindowManager_qt& manager, int producers)
{
	Sink sink;
	manager.MainEventLoop_ObserverHandler()->AddObserver(&sink);
	const int32_t id = sink.ObserverID();
	const int64_t kicksBefore = manager.KicksPosted();
	std::atomic<int64_t> posted{0};
	Result result;
	result.cpuMillisPerSecond = run_loop(producers, [id, &posted] {
		posted.fetch_add(1);
		auto* note = new zRecord();
		note->SetInt32('seq#', 1);
		zObserverHandler::PostNotification(id, note);
	});
	result.posted = posted.load();
	result.handled = sink.fHandled;
	result.events = manager.KicksPosted() - kicksBefore;
	sink.RemoveFromOwner();
	return result;
}

Result qt_road(int producers)
{
	QObject receiver;
	std::atomic<int64_t> posted{0};
	int64_t handled = 0;
	Result result;
	result.cpuMillisPerSecond = run_loop(producers, [&] {
		posted.fetch_add(1);
		QMetaObject::invokeMethod(&receiver, [&handled] { handled++; }, Qt::QueuedConnection);
	});
	result.posted = posted.load();
	result.handled = handled;
	result.events = posted.load();
	return result;
}

void print(const char* road, int producers, const Result& r)
{
	std::printf("%-22s producers %d x 30 Hz  main-thread CPU %6.2f ms/s (%5.2f %%)  posted %5lld handled %5lld"
				"  Qt events %5lld\n",
		road, producers, r.cpuMillisPerSecond, r.cpuMillisPerSecond / 10.0, static_cast<long long>(r.posted),
		static_cast<long long>(r.handled), static_cast<long long>(r.events));
}

}  // namespace

int main(int, char** argv)
{
	QtBenchApp app("idle_cpu", argv[0]);
	if (!app.Started())
		return 1;
	{
		QtBenchManager bench(QtBenchWindows::kOne);
		print("idle loop", 0, framework_road(bench.manager, 0));
		print("PostNotification+kick", kProducers, framework_road(bench.manager, kProducers));
		print("invokeMethod queued", kProducers, qt_road(kProducers));
	}
	return 0;
}
