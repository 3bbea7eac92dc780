// Reading a 1920x1080 H.264 movie through the movie-format plug-in, beside
// the ffmpeg program doing the same work on the same file:
// - decode: every frame into '2vuy' through ReadSample, against
//   "ffmpeg -i f.mov -f rawvideo -pix_fmt uyvy422 -y /dev/null";
// - seek: open the file and read the frame at a random time, against
//   "ffmpeg -ss T -i f.mov -frames:v 1 -f rawvideo -pix_fmt uyvy422".
// Both decoders use FFmpeg's automatic thread count (one per core) and
// the same bicubic converter; the ffmpeg side also pays for starting its
// process (measured apart as BM_FfmpegStart). Times are wall-clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "jigManager.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moPilt.h"
#include "xRef.h"
#include "zBoot.h"
#include "zQuon.h"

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
		manager->LoadFromPath(Z_PLUGINS_DIR);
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

bool run(const std::string& command)
{
	return std::system(command.c_str()) == 0;
}

// The stream of the movie's video track, set to '2vuy' at its own size.
xRef<moStream> open_video(xRef<moMovie>& movie, std::vector<uint8_t>& buffer)
{
	xRef<moStream> stream;
	if (moFiles::LoadFile(movie_path().c_str(), movie.Out()) < 0 || movie->CreateReadStream(0, stream.Out()) < 0)
		return stream;
	moMediaRecord format(*stream->CreationFormat());
	format.SetInt32(kMoColourSpace, int32_t('2vuy'));
	format.SetBytesPerRowBasedOnFormat();
	stream->SetFormat(format);
	buffer.resize(size_t(format.AsInt32(kMoBytesPerRow, 0)) * size_t(format.AsInt32(kMoHeight, 0)));
	return stream;
}

void BM_PluginDecode2vuy(benchmark::State& state)
{
	movie_path();
	std::vector<uint8_t> buffer;
	for (auto _ : state) {
		xRef<moMovie> movie;
		xRef<moStream> stream = open_video(movie, buffer);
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
	}
	state.counters["fps"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PluginDecode2vuy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

void BM_FfmpegDecodeUyvy(benchmark::State& state)
{
	const std::string command = "ffmpeg -nostdin -v error -threads 0 -i " + movie_path() +
		" -f rawvideo -pix_fmt uyvy422 -y /dev/null";
	for (auto _ : state) {
		if (!run(command)) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
	}
	state.counters["fps"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FfmpegDecodeUyvy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// What the ffmpeg program costs before it decodes anything.
void BM_FfmpegStart(benchmark::State& state)
{
	for (auto _ : state)
		run("ffmpeg -nostdin -v error -f lavfi -i nullsrc=s=16x16:d=0.04 -f null - ");
}
BENCHMARK(BM_FfmpegStart)->Unit(benchmark::kMillisecond)->UseRealTime();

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
		run(std::string("ffmpeg -nostdin -v error -threads 0 -ss ") + time + " -i " + movie_path() +
			" -frames:v 1 -f rawvideo -pix_fmt uyvy422 -y /dev/null");
	}
}
BENCHMARK(BM_FfmpegSeek)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
