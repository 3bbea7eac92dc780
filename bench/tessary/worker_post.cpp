// What a Post costs while the worker is busy and 1,000 jobs wait: a
// request equal to a waiting one (the duplicate test finds it and adds
// nothing), and a new job without a key (queued at the tail).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "moPilt.h"
#include "qoWorkerThread.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);

constexpr int kQueued = 1000;
char gKeys[kQueued];

struct Gate {
	std::mutex lock;
	std::condition_variable opened;
	bool open = false;
};

void hold_worker(void* object, const void*)
{
	auto* gate = static_cast<Gate*>(object);
	std::unique_lock<std::mutex> hold(gate->lock);
	gate->opened.wait(hold, [gate] { return gate->open; });
}

void icon_job(void*, const void*)
{
}

template <bool kDuplicate>
void BM_Post(benchmark::State& state)
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
	Gate gate;
	qoWorkerThread worker;
	worker.Post(hold_worker, &gate, nullptr, false);
	for (char& key : gKeys)
		worker.Post(icon_job, nullptr, &key, false);
	int next = 0;
	for (auto _ : state) {
		if (kDuplicate)
			worker.Post(icon_job, nullptr, &gKeys[next++ % kQueued], false);
		else
			worker.Post(icon_job, nullptr, nullptr, false);
	}
	{
		std::lock_guard<std::mutex> hold(gate.lock);
		gate.open = true;
	}
	gate.opened.notify_all();
	worker.Stop();
}

}  // namespace

BENCHMARK(BM_Post<true>)->Name("BM_PostEqualToAWaitingJob")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Post<false>)->Name("BM_PostNewJob")->Unit(benchmark::kMicrosecond);
