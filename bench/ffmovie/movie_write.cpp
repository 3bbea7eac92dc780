// Recording 1920x1080 at 30 fps from '2vuy' frames to H.264 in a movie
// file through the movie-format plug-in (x264, veryfast, tuned for low
// latency, its automatic thread count), beside the ffmpeg program encoding
// the same raw frames the same way:
//   ffmpeg -f rawvideo -pix_fmt uyvy422 -s 1920x1080 -r 30 -i - -c:v libx264
//          -preset veryfast -tune zerolatency -pix_fmt yuv420p f.mov
// Both convert '2vuy' to 4:2:0 with the bicubic converter. "fps" is frames
// encoded per second of wall time, "cores" the processor time spent per
// second of wall time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "jigManager.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "xRef.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int kFrames = 300;
constexpr int64_t kTimescale = 600;

void load_plugins()
{
	static const bool loaded = [] {
		zBoot::Startup();
		auto* manager = new jigManager;  // lives as long as the process
		manager->LoadFromPath(Z_PLUGINS_DIR);
		moFiles::LoadAddons(*manager);
		return true;
	}();
	(void)loaded;
}

// Ten frames of moving bars, used in turn.
std::vector<std::vector<uint8_t>> test_frames()
{
	std::vector<std::vector<uint8_t>> frames(10, std::vector<uint8_t>(size_t(kWidth) * 2 * kHeight));
	for (size_t f = 0; f < frames.size(); f++) {
		for (int32_t y = 0; y < kHeight; y++) {
			uint8_t* row = frames[f].data() + size_t(y) * kWidth * 2;
			for (int32_t x = 0; x < kWidth * 2; x += 4) {
				const uint8_t luma = uint8_t((((x / 2) + int(f) * 24) / 240) * 28 + 16 + (y & 7));
				row[x] = uint8_t(128 + (y / 135) * 8);
				row[x + 1] = luma;
				row[x + 2] = uint8_t(128 - (x / 480) * 4);
				row[x + 3] = luma;
			}
		}
	}
	return frames;
}

double process_seconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double children_seconds()
{
	rusage usage{};
	getrusage(RUSAGE_CHILDREN, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
		double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_PluginRecordH264(benchmark::State& state)
{
	load_plugins();
	const auto frames = test_frames();
	double cpu = 0;
	for (auto _ : state) {
		const double cpuStart = process_seconds();
		xRef<moMovie> movie;
		moFiles::CreateMovieWithName(movie.Out(), "QuickTime");
		zRecord tracks;
		auto* track = new moMediaRecord(kMoTypeVideo);
		track->SetBool(kMoEnabled, true);
		track->SetCString(kMoCodecName, "H.264");
		track->SetInt32(kMoWidth, kWidth);
		track->SetInt32(kMoHeight, kHeight);
		track->SetFloat(kMoFPS, 30.0f);
		track->SetInt64(kMoTimescale, kTimescale);
		tracks.AddChild(track);
		if (movie->CreateStreams(tracks) < 0) {
			state.SkipWithError("no streams");
			return;
		}
		xRef<moStream> video;
		movie->GetWriteStreamForType(kMoTypeVideo, video.Out());
		moMediaRecord format(*video->CreationFormat());
		format.SetInt32(kMoColourSpace, int32_t('2vuy'));
		format.SetInt32(kMoBytesPerRow, kWidth * 2);
		video->SetFormat(format);
		zRecord output;
		moOutputAccessor accessor(output);
		accessor.SetOutputType(kMoOutputDiskFile);
		accessor.SetOutputEnabled(true);
		accessor.SetURL("/tmp/bench_movie_write_plugin.mov");
		zRecord result;
		movie->UpdateOutput(accessor, nullptr, result, kMoOutputAdd);
		zRecord extra;
		for (int i = 0; i < kFrames; i++) {
			auto& frame = frames[size_t(i) % frames.size()];
			video->WriteSample(const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()), i * kTimescale / 30, 1,
				kTimescale / 30, extra);
		}
		movie->FinishWriting();
		cpu += process_seconds() - cpuStart;
	}
	state.counters["fps"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
	state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PluginRecordH264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_FfmpegRecordH264(benchmark::State& state)
{
	const auto frames = test_frames();
	double cpu = 0;
	for (auto _ : state) {
		const double cpuStart = children_seconds();
		FILE* pipe = popen("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt uyvy422 -s 1920x1080 -r 30 -i - "
						   "-c:v libx264 -preset veryfast -tune zerolatency -pix_fmt yuv420p "
						   "/tmp/bench_movie_write_ffmpeg.mov",
			"w");
		for (int i = 0; i < kFrames && pipe != nullptr; i++) {
			auto& frame = frames[size_t(i) % frames.size()];
			fwrite(frame.data(), 1, frame.size(), pipe);
		}
		if (pipe == nullptr || pclose(pipe) != 0)
			state.SkipWithError("ffmpeg failed");
		cpu += children_seconds() - cpuStart;
	}
	state.counters["fps"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
	state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FfmpegRecordH264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
