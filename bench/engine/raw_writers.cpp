#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "roChromaKeyer.h"

// The chroma key panel's raw frame files: a 1920x1080 'ARGB' frame as a
// binary PPM and a 720x486 '2vuy' frame as a field-ordered YUV file, each
// written to a new file of a temporary folder (the writers refuse an
// existing name, so the file is removed between iterations, outside the
// timing). Throughput counts the bytes of the file.
//
// The anchors: the ffmpeg program writes the same frames to files of the
// same formats, 200 times over one frame held by its loop filter, one file
// per frame (image2 with the ppm encoder, and the rawvideo muxer into one
// file for YUV). Their figure is the file bytes over ffmpeg's own wall time
// ("rtime" of -benchmark), which leaves out starting the process.

namespace {

namespace fs = std::filesystem;

constexpr int kAnchorFrames = 200;

// The program's own folder, removed at exit.
struct Folder {
	Folder() : path(fs::temp_directory_path() / ("raw_writers-" + std::to_string(getpid())))
	{
		fs::create_directories(path);
	}
	~Folder()
	{
		std::error_code ignored;
		fs::remove_all(path, ignored);
	}
	const fs::path path;
};

fs::path folder()
{
	static const Folder made;
	return made.path;
}

// A frame whose neighbouring pixels and rows all differ.
std::vector<uint32_t> pattern(int width, int height)
{
	std::vector<uint32_t> words(size_t(width) * size_t(height));
	for (size_t i = 0; i < words.size(); i++)
		words[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
	return words;
}

template <typename Writer>
void write_frames(benchmark::State& state, uint32_t format, int width, int height, int64_t fileBytes, Writer write)
{
	std::vector<uint32_t> pixels = pattern(width, height);
	roKeyImage image;
	const int32_t rowBytes = format == 'argb' ? width * 4 : width * 2;
	image.Set(format, width, height, pixels.data(), rowBytes);
	const std::string path = (folder() / (format == 'argb' ? "frame.ppm" : "frame.yuv")).string();
	for (auto _ : state) {
		if (write(image, path.c_str()) != 1) {
			state.SkipWithError("the writer failed");
			break;
		}
		state.PauseTiming();
		if (fs::file_size(path) != uint64_t(fileBytes))
			state.SkipWithError("unexpected file size");
		fs::remove(path);
		state.ResumeTiming();
	}
	state.SetBytesProcessed(state.iterations() * fileBytes);
}

void BM_PPM_1920x1080(benchmark::State& state)
{
	const int64_t header = int64_t(std::strlen("P6\n#.\n1920 1080\n255\n"));
	write_frames(state, 'argb', 1920, 1080, header + 1920 * 1080 * 3, ARGB_Write_PPM);
}
BENCHMARK(BM_PPM_1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YUV_720x486(benchmark::State& state)
{
	write_frames(state, 'uyvy', 720, 486, 720 * 486 * 2, UYVY_Write_YUV);
}
BENCHMARK(BM_YUV_720x486)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg's "rtime" in seconds from its -benchmark line; -1 when missing.
double ffmpeg_rtime(const std::string& arguments)
{
	const std::string command = "ffmpeg -hide_banner -nostdin -loglevel info -benchmark " + arguments + " 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return -1;
	double rtime = -1;
	char line[512];
	while (std::fgets(line, sizeof line, pipe) != nullptr) {
		if (const char* at = std::strstr(line, "rtime="))
			rtime = std::atof(at + 6);
	}
	return pclose(pipe) == 0 ? rtime : -1;
}

void anchor(benchmark::State& state, const char* pixelFormat, int width, int height, int bytesPerPixel,
	const std::string& output, int64_t fileBytes)
{
	const std::vector<uint32_t> pixels = pattern(width, height);
	const std::string input = (folder() / (std::string("anchor.") + pixelFormat)).string();
	FILE* file = std::fopen(input.c_str(), "wb");
	std::fwrite(pixels.data(), size_t(bytesPerPixel), size_t(width) * size_t(height), file);
	std::fclose(file);
	const std::string size = std::to_string(width) + "x" + std::to_string(height);
	double seconds = 0;
	for (auto _ : state) {
		const double rtime = ffmpeg_rtime(std::string("-f rawvideo -pix_fmt ") + pixelFormat + " -s " + size + " -i "
			+ input + " -vf loop=loop=" + std::to_string(kAnchorFrames - 1) + ":size=1:start=0 " + output);
		if (rtime <= 0) {
			state.SkipWithError("ffmpeg failed");
			break;
		}
		seconds += rtime;
		state.SetIterationTime(rtime / kAnchorFrames);
	}
	if (seconds > 0)
		state.counters["MB/s"] = double(fileBytes) * kAnchorFrames * double(state.iterations()) / seconds / 1e6;
}

void BM_Anchor_ffmpeg_PPM_1920x1080(benchmark::State& state)
{
	const std::string files = (folder() / "ffmpeg_%03d.ppm").string();
	anchor(state, "bgra", 1920, 1080, 4, "-c:v ppm -f image2 -y " + files, 17 + 1920 * 1080 * 3);
}
BENCHMARK(BM_Anchor_ffmpeg_PPM_1920x1080)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Anchor_ffmpeg_YUV_720x486(benchmark::State& state)
{
	const std::string file = (folder() / "ffmpeg.yuv").string();
	anchor(state, "uyvy422", 720, 486, 2, "-f rawvideo -pix_fmt uyvy422 -y " + file, 720 * 486 * 2);
}
BENCHMARK(BM_Anchor_ffmpeg_YUV_720x486)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
