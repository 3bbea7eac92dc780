// The codec catalogue's build, which the first export settings editor of a
// process waits for, beside the ffmpeg program listing its encoders on the
// same machine. The program's time is the whole process: start-up, loading
// its libraries and printing the list; the catalogue walks the same
// encoder list in process and describes the few it offers.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "mgCodecCatalogue.h"

namespace {

void BM_CatalogueBuild(benchmark::State& state)
{
	for (auto _ : state) {
		mgCodecCatalogue catalogue = mgCodecCatalogue::Build();
		benchmark::DoNotOptimize(catalogue.Entries().data());
	}
	state.counters["entries"] = double(mgCodecCatalogue::Build().Entries().size());
}
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMillisecond);

// Anchor: "ffmpeg -hide_banner -encoders", the list read to its end.
void BM_FFmpegEncodersListing(benchmark::State& state)
{
	for (auto _ : state) {
		FILE* pipe = popen("ffmpeg -hide_banner -encoders 2>/dev/null", "r");
		if (pipe == nullptr) {
			state.SkipWithError("ffmpeg does not start");
			return;
		}
		char buffer[65536];
		while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
		}
		if (pclose(pipe) != 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
	}
}
BENCHMARK(BM_FFmpegEncodersListing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
