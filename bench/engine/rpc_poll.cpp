// The presenter source's poll thread against canned replies: a small
// python3 server on loopback answers every "SnapshotByDiffs" with the same
// 64 x 48 screen of one JPEG part. At 30 and at 60 polls a second, counts
// the polls made and the process's CPU time over the run (the poll thread
// is the only busy thread). Beside it, curl posting the same call in a
// loop: scripts in the report fetch with
//   curl -s -o /dev/null --data @call.xml http://127.0.0.1:PORT/RPC2
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roRPCRenderer.h"
#include "roRPCTestSupport.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

double CPUSeconds()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
		double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PollRate(benchmark::State& state)
{
	roTestPeerProcess peer("exec python3 \"" + std::string(zTestPath("RPC_PEER_SCRIPT")) + "\" good");
	if (peer.Port() <= 0) {
		state.SkipWithError("no peer");
		return;
	}
	roBufferGroup* group = new roBufferGroup;
	roRPCRenderer::Options options;
	options.url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/RPC2";
	auto* renderer = new roRPCRenderer(options, group, nullptr, nullptr);
	zRecord settings;
	roRPC_SetSettingsRecord(settings, 1, int32_t(state.range(0)));
	renderer->SetSettings(settings);
	renderer->Wake();
	std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first full picture
	for (auto _ : state) {
		const int64_t polls = renderer->PollCount();
		const double cpu = CPUSeconds();
		const auto start = std::chrono::steady_clock::now();
		std::this_thread::sleep_for(std::chrono::seconds(3));
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		state.counters["polls_per_s"] = double(renderer->PollCount() - polls) / seconds;
		state.counters["cpu_percent"] = 100.0 * (CPUSeconds() - cpu) / seconds;
		state.counters["cpu_ms_per_poll"] = 1000.0 * (CPUSeconds() - cpu) / double(std::max<int64_t>(1, renderer->PollCount() - polls));
	}
	renderer->Sleep();
	renderer->Release();
	group->Release();
}

BENCHMARK(BM_PollRate)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
