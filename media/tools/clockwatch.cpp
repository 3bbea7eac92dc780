// clockwatch [seconds]: runs a 60 Hz system clock for the given time (10 s
// unless told) with three watchers: a fast one that only notes the time,
// and two slow ones whose handlers take 45 ms (one slot) and 25 ms (two
// slots). Prints the ticks each handled and skipped, and a histogram of
// lateness: how long after the clock's due wake-up time each tick reached
// its handler. Runs the clock in real time where the process may (unset
// Z_NO_REALTIME, run as root or with CAP_SYS_NICE). The line "clock"
// is the clock thread's own lateness on waking, as cyclictest measures.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "moClock.h"
#include "moSystemClock.h"
#include "zBoot.h"
#include "zThread.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

void report(const char* name, std::vector<int64_t> lateness, int64_t handled, int64_t skipped);

class LatenessWatcher : public moClockWatcher {
public:
	LatenessWatcher(const char* name, uint32_t workMicros) : fName(name), fWorkMicros(workMicros)
	{
		fLateness.reserve(4096);
	}
	~LatenessWatcher() override { Stop(); }

	// The watcher's thread only, until Stop.
	void Tick(const mo_time_rec& time) override
	{
		const int64_t now = zTime::MicroNow();
		if (fLateness.size() < fLateness.capacity())
			fLateness.push_back(now - time.scheduled_time);
		if (fLastSequence > 0 && time.tick_sequence > fLastSequence + 1)
			fSkipped += time.tick_sequence - fLastSequence - 1;
		fLastSequence = time.tick_sequence;
		if (fWorkMicros > 0)
			zThread::MicroSleep(fWorkMicros);
	}

	void Report() const { report(fName, fLateness, int64_t(fLateness.size()), fSkipped); }

private:
	const char* fName;
	const uint32_t fWorkMicros;
	std::vector<int64_t> fLateness;  // microseconds, one per tick handled
	int64_t fLastSequence = 0;
	int64_t fSkipped = 0;
};

int64_t percentile(const std::vector<int64_t>& sorted, double fraction)
{
	if (sorted.empty())
		return 0;
	const size_t index = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size() - 1) + 0.5));
	return sorted[index];
}

// Notes, on the clock's thread, how late it woke for each tick.
class LatenessClock : public moSystemClock {
public:
	LatenessClock() : moSystemClock(60.0) { fLateness.reserve(4096); }

	void ProduceTime(const mo_time_rec& time, moTickDelivery delivery) override
	{
		if (fLateness.size() < fLateness.capacity())
			fLateness.push_back(zTime::MicroNow() - time.scheduled_time);
		moSystemClock::ProduceTime(time, delivery);
	}
	// After StopTicking.
	void Report() const { report("clock", fLateness, int64_t(fLateness.size()), 0); }

private:
	~LatenessClock() override { StopTicking(); }

	std::vector<int64_t> fLateness;  // the clock thread's until it stops
};

void report(const char* name, std::vector<int64_t> sorted, int64_t handled, int64_t skipped)
{
	std::sort(sorted.begin(), sorted.end());
	std::printf("%-6s handled %lld ticks, skipped %lld; lateness us: min %lld median %lld p99 %lld max %lld\n",
		name, (long long)handled, (long long)skipped, (long long)(sorted.empty() ? 0 : sorted.front()),
		(long long)percentile(sorted, 0.5), (long long)percentile(sorted, 0.99),
		(long long)(sorted.empty() ? 0 : sorted.back()));
	static const int64_t kBounds[] = {25, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};
	size_t from = 0;
	for (int64_t bound : kBounds) {
		const size_t to = size_t(std::lower_bound(sorted.begin(), sorted.end(), bound) - sorted.begin());
		std::printf("    < %6lld us %6zu\n", (long long)bound, to - from);
		from = to;
	}
	std::printf("   >= %6lld us %6zu\n", (long long)kBounds[std::size(kBounds) - 1], sorted.size() - from);
}

}  // namespace

int main(int argc, char** argv)
{
	std::signal(SIGPIPE, SIG_IGN);
	const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
	if (seconds <= 0 || seconds > 3600) {
		std::fprintf(stderr, "usage: clockwatch [seconds, 1 to 3600]\n");
		return 2;
	}
	zTrace::Initialize("clockwatch_trace_log.txt");
	zBoot::Startup();
	{
		LatenessWatcher fast("fast", 0);
		LatenessWatcher slow1("slow1", 45000);
		LatenessWatcher slow2("slow2", 25000);
		LatenessClock* clock = new LatenessClock;
		moClockWatcher* const watchers[] = {&fast, &slow1, &slow2};
		for (moClockWatcher* watcher : watchers)
			clock->AddWatcher(watcher);
		fast.Start(2, "fast watcher", false);
		slow1.Start(0, "slow watcher 1", false);
		slow2.Start(0, "slow watcher 2", true);
		if (clock->StartTicking(0, "display clock", 0) == nullptr) {
			std::fprintf(stderr, "clockwatch: the clock thread could not start\n");
			for (moClockWatcher* watcher : watchers)
				clock->RemoveWatcher(watcher);
			clock->Release();
			zBoot::Shutdown();
			return 1;
		}
		const int64_t end = zTime::MicroNow() + int64_t(seconds) * 1000000;
		zThread::MicroSleepUntil(end);
		clock->StopTicking();
		for (moClockWatcher* watcher : watchers) {
			clock->RemoveWatcher(watcher);
			watcher->Stop();
		}
		std::printf("60 Hz for %d s\n", seconds);
		clock->Report();
		clock->Release();
		fast.Report();
		slow1.Report();
		slow2.Report();
	}
	zBoot::Shutdown();
	return 0;
}
