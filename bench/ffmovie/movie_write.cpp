// Recording 1920x1080 at 30 fps from '2vuy' frames to H.264 in a movie
// file, 300 frames cycling through ten pictures held in memory.
// Ours: the movie-format plug-in, given each frame with WriteSample,
// converts it to 4:2:0 with the bicubic converter and encodes it with
// x264 as the plug-in always does: preset veryfast, tuned for low latency,
// Main profile, a key frame every 60 frames (two seconds), no B-frames,
// requested key frames as IDR, its automatic thread count (x264 slices,
// one thread per core).
// The anchor, the ffmpeg program, does the same: it reads the ten pictures
// once from a file and cycles them with its loop filter (no pipe, no
// reading per frame), converts with the same bicubic converter and encodes
// with the plug-in's x264 settings into a QuickTime movie (the option
// string x264 stores in both files is the same; a track without a bit rate
// at the normal quality is x264's constant rate factor 27):
//   ffmpeg -benchmark -f rawvideo -pix_fmt uyvy422 -s 1920x1080 -r 30 -i frames.uyvy
//     -vf loop=loop=29:size=10:start=0 -sws_flags bicubic -c:v libx264
//     -preset veryfast -tune zerolatency -profile:v main -g 60 -bf 0 -forced-idr 1
//     -crf 27 -threads 0 -pix_fmt yuv420p f.mov
// Its time is the wall time it reports for its own work ("rtime"), without
// starting the process or opening the input; ours includes making the movie
// and its stream and finishing the file. "fps" is frames encoded per second
// of wall time, "cpu_s" the processor time spent per recording (the
// anchor's includes its start-up). Each run writes its movies into a new
// folder under /tmp, named in the plug-in's label, to be compared there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_ffmpeg.h"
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
#include "zTestPaths.h"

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
		manager->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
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

// A folder of this run's own: a recording never replaces an existing
// file, so each iteration writes a new one there and what a run leaves is
// its own, never an earlier run's.
std::string run_folder()
{
	static const std::string folder = [] {
		char name[] = "/tmp/bench_movie_write_XXXXXX";
		return mkdtemp(name) != nullptr ? std::string(name) : std::string();
	}();
	return folder;
}

double process_seconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The ten pictures as one raw file for the ffmpeg program.
bool write_frames(const std::vector<std::vector<uint8_t>>& frames, const char* path)
{
	FILE* file = std::fopen(path, "wb");
	if (file == nullptr)
		return false;
	bool written = true;
	for (const auto& frame : frames)
		written = written && std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
	return std::fclose(file) == 0 && written;
}

void BM_PluginRecordH264(benchmark::State& state)
{
	load_plugins();
	const auto frames = test_frames();
	if (run_folder().empty()) {
		state.SkipWithError("no folder for the recordings");
		return;
	}
	double cpu = 0;
	int run = 0;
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
		const std::string path = run_folder() + "/plugin_" + std::to_string(run++) + ".mov";
		accessor.SetURL(path.c_str());
		zRecord result;
		if (movie->UpdateOutput(accessor, nullptr, result, kMoOutputAdd) < 0) {
			state.SkipWithError("the recording did not start");
			return;
		}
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
	state.SetLabel(run_folder());
}
BENCHMARK(BM_PluginRecordH264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_FfmpegRecordH264(benchmark::State& state)
{
	if (run_folder().empty()) {
		state.SkipWithError("no folder for the recordings");
		return;
	}
	const std::string framesPath = run_folder() + "/frames.uyvy";
	if (!write_frames(test_frames(), framesPath.c_str())) {
		state.SkipWithError("cannot write the frames");
		return;
	}
	const std::string arguments = std::string("-f rawvideo -pix_fmt uyvy422 -s 1920x1080 -r 30 -i ") + framesPath +
		" -vf loop=loop=29:size=10:start=0 -sws_flags bicubic -c:v libx264 -preset veryfast -tune zerolatency"
		" -profile:v main -g 60 -bf 0 -forced-idr 1 -crf 27 -threads 0 -pix_fmt yuv420p " + run_folder() +
		"/ffmpeg.mov";
	double cpu = 0;
	for (auto _ : state) {
		const ffmpegRun run = run_ffmpeg(arguments);
		if (run.wallSeconds < 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
		state.SetIterationTime(run.wallSeconds);
		cpu += run.cpuSeconds;
	}
	state.counters["fps"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
	state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FfmpegRecordH264)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
