// Finishing an hour's recording: the movie, written in fragments of a
// second (as the movie-format plug-in writes a recording), made a plain
// movie with its index after the media.
// Ours: ffFlattenMovie rewrites it in place, reading the 3,600 fragments'
// headers and writing the index, each write synced to the disk before the
// next; no sample moves.
// The anchor, the ffmpeg program, copies every packet into a new plain
// movie, as a finish by remuxing would:
//   ffmpeg -benchmark -i fragmented.mov -map 0 -c copy -copyts f.mov
// The movie is an hour of 640x360 H.264 at 30 fps (about 2 Mbit/s) with
// 44.1 kHz AAC, made once per run by ffmpeg from a minute of pictures and
// tone looped sixty times; each iteration copies it (untimed) and
// finishes the copy. The file is in the page cache, as a recording just
// ended mostly is: where its start has left the cache, ours reads each
// fragment's header from the disk (a few seconds for an hour on a slow
// disk); the anchor reads and writes every byte in any case.
// "s" is the wall time of one finish; "MB" the movie's size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_ffmpeg.h"
#include "ffFlatMovie.h"

namespace {

constexpr const char* kFragmentFlags =
	"-movflags +frag_keyframe+empty_moov+delay_moov+default_base_moof+skip_trailer -frag_duration 1000000";

// The run's folder, with the hour's fragmented movie made in it; removed
// when the run ends.
struct MovieFolder {
	MovieFolder()
	{
		std::string pattern = "/tmp/bench_movie_finish_XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			return;
		made = pattern;
		const std::string minute = made + "/minute.mov";
		const ffmpegRun seed = run_ffmpeg("-f lavfi -i testsrc2=s=640x360:r=30:d=60 -f lavfi -i sine=r=44100:d=60 "
			"-c:v libx264 -preset veryfast -b:v 2M -g 60 -c:a aac -shortest " + minute);
		const ffmpegRun looped = run_ffmpeg("-stream_loop 59 -i " + minute + " -map 0 -c copy " + kFragmentFlags +
			" " + made + "/hour.mov");
		if (seed.wallSeconds >= 0 && looped.wallSeconds >= 0)
			path = made;
	}
	~MovieFolder()
	{
		std::error_code ignored;
		if (!made.empty())
			std::filesystem::remove_all(made, ignored);
	}
	std::string made;
	std::string path;  // empty when the movie could not be made
};

const std::string& movie_folder()
{
	static const MovieFolder folder;
	return folder.path;
}

bool copy_movie(const std::string& from, const std::string& to)
{
	std::error_code error;
	std::filesystem::remove(to, error);
	return std::filesystem::copy_file(from, to, error);
}

void BM_FinishInPlace(benchmark::State& state)
{
	const std::string& folder = movie_folder();
	if (folder.empty()) {
		state.SkipWithError("ffmpeg could not make the movie");
		return;
	}
	const std::string path = folder + "/finished.mov";
	for (auto _ : state) {
		state.PauseTiming();
		if (!copy_movie(folder + "/hour.mov", path)) {
			state.SkipWithError("the movie could not be copied");
			return;
		}
		const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
		// A recording's media are on the disk when it ends, but for the
		// last two seconds (the writer syncs them as it goes): the finish
		// syncs its index and header, not the copy's gigabyte.
		fdatasync(descriptor);
		state.ResumeTiming();
		const int32_t result = ffFlattenMovie(descriptor);
		state.PauseTiming();
		close(descriptor);
		state.ResumeTiming();
		if (result != 0) {
			state.SkipWithError("the movie was not finished");
			return;
		}
	}
	state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
}

void BM_RemuxAnchor(benchmark::State& state)
{
	const std::string& folder = movie_folder();
	if (folder.empty()) {
		state.SkipWithError("ffmpeg could not make the movie");
		return;
	}
	for (auto _ : state) {
		const ffmpegRun run = run_ffmpeg("-i " + folder + "/hour.mov -map 0 -c copy -copyts " + folder + "/remuxed.mov");
		if (run.wallSeconds < 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
		state.SetIterationTime(run.wallSeconds);
	}
	state.counters["MB"] = double(std::filesystem::file_size(folder + "/remuxed.mov")) / 1e6;
}

BENCHMARK(BM_FinishInPlace)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_RemuxAnchor)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
