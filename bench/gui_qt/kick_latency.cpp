// Notifications from worker threads to the GUI's main thread on Qt's
// offscreen platform: the framework's road (PostNotification to an
// observer of "main", woken by one pending kick event, drained by the
// receiver) beside the plain Qt road (QMetaObject::invokeMethod with a
// queued call per notification), both in this binary, each delivering
// the same records in the same numbers with the same producers.
//
// Reported per producer count (1, 4, 16; 100,000 notifications in all):
// latency from posting to handling (p50, p99, max, microseconds), Qt
// events posted per 100,000 notifications, and wall time.
#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "eWindowManager_qt.h"
#include "qt_bench_kit.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

constexpr int kNotifications = 100000;
constexpr zVarID kPostedAt = 'pAt.';

using Clock = std::chrono::steady_clock;

int64_t now_nanos()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Result {
	double p50 = 0;
	double p99 = 0;
	double max = 0;
	double wallMillis = 0;
	int64_t events = 0;
};

Result summarise(std::vector<int64_t>& latencies, int64_t wallNanos, int64_t events)
{
	std::sort(latencies.begin(), latencies.end());
	const auto at = [&](double q) { return double(latencies[size_t(q * double(latencies.size() - 1))]) / 1000.0; };
	return Result{at(0.5), at(0.99), double(latencies.back()) / 1000.0, double(wallNanos) / 1e6, events};
}

// The framework's road. Both roads end the loop with exit, not quit,
// which would first close the open window.
class Sink : public zObserver {
public:
	void HandleMessage(uint32_t, zRecord* message, zRecord*, zRecord*) override
	{
		fLatencies.push_back(now_nanos() - message->AsInt64(kPostedAt, 0));
		if (int(fLatencies.size()) == kNotifications)
			QCoreApplication::exit(0);
	}
	std::vector<int64_t> fLatencies;
};

Result framework_road(eWindowManager_qt& manager, int producers)
{
	Sink sink;
	manager.MainEventLoop_ObserverHandler()->AddObserver(&sink);
	sink.fLatencies.reserve(kNotifications);
	const int64_t kicksBefore = manager.KicksPosted();
	const int32_t id = sink.ObserverID();
	const int64_t start = now_nanos();
	std::vector<std::thread> threads;
	for (int p = 0; p < producers; p++) {
		threads.emplace_back([id, producers] {
			for (int i = 0; i < kNotifications / producers; i++) {
				auto* note = new zRecord();
				note->SetInt64(kPostedAt, now_nanos());
				zObserverHandler::PostNotification(id, note);
			}
		});
	}
	QApplication::exec();
	const int64_t wall = now_nanos() - start;
	for (std::thread& t : threads)
		t.join();
	sink.RemoveFromOwner();
	return summarise(sink.fLatencies, wall, manager.KicksPosted() - kicksBefore);
}

// Qt's road: one queued call per notification.
class Receiver : public QObject {
public:
	void take(int64_t postedAt)
	{
		fLatencies.push_back(now_nanos() - postedAt);
		if (int(fLatencies.size()) == kNotifications)
			QCoreApplication::exit(0);
	}
	std::vector<int64_t> fLatencies;
};

Result qt_road(int producers)
{
	Receiver receiver;
	receiver.fLatencies.reserve(kNotifications);
	const int64_t start = now_nanos();
	std::vector<std::thread> threads;
	for (int p = 0; p < producers; p++) {
		threads.emplace_back([&receiver, producers] {
			for (int i = 0; i < kNotifications / producers; i++) {
				const int64_t postedAt = now_nanos();
				QMetaObject::invokeMethod(&receiver, [&receiver, postedAt] { receiver.take(postedAt); },
					Qt::QueuedConnection);
			}
		});
	}
	QApplication::exec();
	const int64_t wall = now_nanos() - start;
	for (std::thread& t : threads)
		t.join();
	return summarise(receiver.fLatencies, wall, kNotifications);
}

void print(const char* road, int producers, const Result& r)
{
	std::printf("%-22s producers %2d  p50 %9.1f us  p99 %9.1f us  max %9.1f us  events/1e5 %6lld  wall %7.1f ms\n",
		road, producers, r.p50, r.p99, r.max, static_cast<long long>(r.events), r.wallMillis);
}

}  // namespace

int main(int, char** argv)
{
	QtBenchApp app("kick_latency", argv[0]);
	if (!app.Started())
		return 1;
	{
		QtBenchManager bench(QtBenchWindows::kOne);
		for (int producers : {1, 4, 16}) {
			print("PostNotification+kick", producers, framework_road(bench.manager, producers));
			print("invokeMethod queued", producers, qt_road(producers));
		}
	}
	return 0;
}
