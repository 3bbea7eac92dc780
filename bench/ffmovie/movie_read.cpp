// Reading a 1920x1080 H.264 movie (10 s at 30 fps, a key frame every 60)
// through the movie-format plug-in, beside the ffmpeg program doing the
// same work on the same file:
// - decode: ours makes the video stream of a movie already loaded, sets it
//   to '2vuy' and reads every frame with ReadSample into one buffer of the
//   caller's; the anchor decodes every frame and converts it to uyvy422
//   into a frame it then drops:
//     ffmpeg -benchmark -threads 0 -i f.mov -pix_fmt uyvy422 -f null -
//   (the null output takes the frame as it is: no copy into a packet, no
//   write).
// - seek: ours jumps to a random time in a stream already open and reads
//   that frame (decoding from the key frame before it); the anchor is
//   given the same time at opening (the index look-up is outside its
//   clock) and decodes to that frame the same way:
//     ffmpeg -benchmark -threads 0 -ss T -i f.mov -frames:v 1 -pix_fmt uyvy422 -f null -
//   BM_PluginOpenAndSeek also loads the movie each time; it has no anchor.
// Both decoders use FFmpeg's automatic thread count (one per core) and the
// bicubic converter. The anchor's time is the wall time ffmpeg reports for
// its own work ("rtime"): starting its process, loading its libraries and
// opening the input are left out, as loading the movie is on our side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_ffmpeg.h"
#include "jigManager.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moPilt.h"
#include "xRef.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);

constexpr int kFrames = 300;   // 10 s at 30 fps
constexpr double kSeconds = 10.0;

const std::string& movie_path()
{
	static const std::string path = [] {
		zBoot::Startup();
		auto* manager = new jigManager;  // lives as long as the process
		manager->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
		moFiles::LoadAddons(*manager);
		const std::string made = "/tmp/bench_movie_read_1080p_g60.mov";
		const std::string command = "test -s " + made + " || ffmpeg -nostdin -v error -y -f lavfi "
			"-i testsrc2=s=1920x1080:r=30:d=10 -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p " + made;
		if (std::system(command.c_str()) != 0)
			std::fprintf(stderr, "cannot make %s\n", made.c_str());
		return made;
	}();
	return path;
}

xRef<moMovie> load_movie()
{
	xRef<moMovie> movie;
	if (moFiles::LoadFile(movie_path().c_str(), movie.Out()) < 0)
		movie.Reset();
	return movie;
}

// The stream of the movie's video track, set to '2vuy' at its own size.
xRef<moStream> video_stream(moMovie* movie, std::vector<uint8_t>& buffer)
{
	xRef<moStream> stream;
	if (movie == nullptr || movie->CreateReadStream(0, stream.Out()) < 0)
		return stream;
	moMediaRecord format(*stream->CreationFormat());
	format.SetInt32(kMoColourSpace, int32_t('2vuy'));
	format.SetBytesPerRowBasedOnFormat();
	stream->SetFormat(format);
	buffer.resize(size_t(format.AsInt32(kMoBytesPerRow, 0)) * size_t(format.AsInt32(kMoHeight, 0)));
	return stream;
}

xRef<moStream> open_video(xRef<moMovie>& movie, std::vector<uint8_t>& buffer)
{
	movie = load_movie();
	return video_stream(movie.Get(), buffer);
}

void BM_PluginDecode2vuy(benchmark::State& state)
{
	movie_path();
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		xRef<moMovie> movie = load_movie();
		const auto start = std::chrono::steady_clock::now();
		xRef<moStream> stream = video_stream(movie.Get(), buffer);
		if (!stream) {
			state.SkipWithError("no stream");
			return;
		}
		const int64_t timescale = stream->Timescale();
		for (int frame = 0; frame < kFrames; frame++) {
			stream->SeekToTime(int64_t(frame) * timescale / 30);
			uint32_t received = 0;
			if (stream->ReadSample(buffer.data(), uint32_t(buffer.size()), &received, 0) < 0) {
				state.SkipWithError("read failed");
				return;
			}
		}
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	state.counters["fps"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PluginDecode2vuy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(5.0);

// Runs ffmpeg and reports its own wall time as the iteration's.
bool time_ffmpeg(benchmark::State& state, const std::string& arguments)
{
	const ffmpegRun run = run_ffmpeg(arguments);
	if (run.wallSeconds < 0) {
		state.SkipWithError("ffmpeg failed");
		return false;
	}
	state.SetIterationTime(run.wallSeconds);
	return true;
}

void BM_FfmpegDecodeUyvy(benchmark::State& state)
{
	const std::string arguments = "-threads 0 -i " + movie_path() + " -pix_fmt uyvy422 -f null -";
	for (auto _ : state) {
		if (!time_ffmpeg(state, arguments))
			return;
	}
	state.counters["fps"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegDecodeUyvy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(5.0);

double random_time(std::mt19937& random)
{
	return std::uniform_real_distribution<double>(0.0, kSeconds - 0.1)(random);
}

void BM_PluginOpenAndSeek(benchmark::State& state)
{
	movie_path();
	std::mt19937 random(7);
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		xRef<moMovie> movie;
		xRef<moStream> stream = open_video(movie, buffer);
		stream->SeekToTime(int64_t(random_time(random) * double(stream->Timescale())));
		uint32_t received = 0;
		if (stream->ReadSample(buffer.data(), uint32_t(buffer.size()), &received, 0) < 0)
			state.SkipWithError("read failed");
	}
}
BENCHMARK(BM_PluginOpenAndSeek)->Unit(benchmark::kMillisecond)->UseRealTime();

// A random seek on a stream already open: what a source pays when the
// operator jumps in a movie that plays.
void BM_PluginSeekOpenStream(benchmark::State& state)
{
	movie_path();
	std::mt19937 random(7);
	std::vector<uint8_t> buffer;
	xRef<moMovie> movie;
	xRef<moStream> stream = open_video(movie, buffer);
	for (auto _ : state) {
		stream->SeekToTime(int64_t(random_time(random) * double(stream->Timescale())));
		uint32_t received = 0;
		if (stream->ReadSample(buffer.data(), uint32_t(buffer.size()), &received, 0) < 0)
			state.SkipWithError("read failed");
	}
}
BENCHMARK(BM_PluginSeekOpenStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegSeek(benchmark::State& state)
{
	std::mt19937 random(7);
	for (auto _ : state) {
		char time[32];
		std::snprintf(time, sizeof time, "%.3f", random_time(random));
		if (!time_ffmpeg(state, std::string("-threads 0 -ss ") + time + " -i " + movie_path() +
				" -frames:v 1 -pix_fmt uyvy422 -f null -"))
			return;
	}
}
BENCHMARK(BM_FfmpegSeek)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
