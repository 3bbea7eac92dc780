#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"

// The software keyer on a synthetic green-screen frame: a green field
// (the default key colour, RGB 100, 200, 100) with a grey square in the
// middle, keyed with the default parameters, on one thread, from the
// source picture into a separate picture of premultiplied 32-bit pixels.
// Encodings: 'ARGB' (one pixel per word, converted to luma and chroma
// inline), '4:22' and '4:11' ('2vuy' words, two pixels each).
//
// The anchors, in the ffmpeg program on one filter thread, key the same
// 1920x1080 frame 200 times, holding it in memory with the loop filter so
// that no file is read per frame. Their figure per frame is the wall time
// ffmpeg reports for its own work ("rtime", which leaves out starting the
// process and opening the input) divided by 200.
//   CHROMA_KEY_DUMP=/tmp/f ./bench_chroma_key  writes the frame once as
//   /tmp/f.bgra (the 'ARGB' words as they lie in memory) and /tmp/f.uyvy
//   (the '2vuy' words).
// - 'ARGB' against colorkey on BGRA: the same pixels in the same order,
//   each keyed on its own with a soft edge and given its alpha; ours tests
//   the pixel's chroma angle, colorkey its RGB distance, and colorkey keeps
//   the colour as it is where ours also premultiplies it.
//   ffmpeg -benchmark -f rawvideo -pix_fmt bgra -s 1920x1080 -i /tmp/f.bgra
//     -filter_threads 1 -vf loop=loop=199:size=1:start=0,colorkey=0x64C864:0.1:0.05 -f null -
// - '4:22' against chromakey on 4:2:2: the nearest outside keyer for
//   luma-chroma input, not the same work: it first converts the frame to
//   4:4:4 with alpha and keys by distance in CbCr, and leaves the result in
//   YUVA where ours converts to 32-bit RGB.
//   ffmpeg -benchmark -f rawvideo -pix_fmt uyvy422 -s 1920x1080 -i /tmp/f.uyvy
//     -filter_threads 1 -vf loop=loop=199:size=1:start=0,format=yuva444p,chromakey=0x64C864:0.1:0.05
//     -f null -

namespace {


uint32_t green_word()
{
	return 98u | 152u << 8 | 91u << 16 | 152u << 24;
}

uint32_t grey_word()
{
	return 128u | 126u << 8 | 128u << 16 | 126u << 24;
}

std::vector<uint32_t> word_frame(long width, long height)
{
	std::vector<uint32_t> words(size_t(width / 2 * height), green_word());
	for (long y = height / 4; y < height * 3 / 4; y++)
		for (long x = width / 8; x < width * 3 / 8; x++)
			words[size_t(y * (width / 2) + x)] = grey_word();
	return words;
}

std::vector<uint32_t> argb_frame(long width, long height)
{
	std::vector<uint32_t> pixels(size_t(width * height), 0xFF64C864);
	for (long y = height / 4; y < height * 3 / 4; y++)
		for (long x = width / 4; x < width * 3 / 4; x++)
			pixels[size_t(y * width + x)] = 0xFF808080;
	return pixels;
}

void BM_KeyFrame(benchmark::State& state, uint32_t encoding)
{
	const long width = state.range(0);
	const long height = state.range(1);
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	params.sourceSampling = encoding;
	roChromaKeyTables tables;
	roChromaKey_BuildTables(params, &tables);
	const bool argb = encoding == 'ARGB';
	const std::vector<uint32_t> source = argb ? argb_frame(width, height) : word_frame(width, height);
	const long sourceBytesPerRow = argb ? width * 4 : width / 2 * 4;
	std::vector<uint32_t> destination(size_t(width * height));
	roChromaKeyer keyer;
	for (auto _ : state) {
		keyer.KeyFrame(params, tables, width, height, source.data(), sourceBytesPerRow,
			destination.data(), width * 4);
		benchmark::DoNotOptimize(destination.data());
	}
}

void BM_BuildTables(benchmark::State& state)
{
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	roChromaKeyTables tables;
	for (auto _ : state) {
		roChromaKey_BuildTables(params, &tables);
		benchmark::DoNotOptimize(tables.keyTable);
	}
}

bool write_file(const std::string& path, const std::vector<uint32_t>& words)
{
	FILE* f = std::fopen(path.c_str(), "wb");
	if (f == nullptr)
		return false;
	const bool written = std::fwrite(words.data(), 4, words.size(), f) == words.size();
	return std::fclose(f) == 0 && written;
}

// Writes the full-HD frames for the ffmpeg runs when asked.
const bool kDumped = [] {
	const char* path = std::getenv("CHROMA_KEY_DUMP");
	if (path == nullptr)
		return false;
	const bool argb = write_file(std::string(path) + ".bgra", argb_frame(1920, 1080));
	return write_file(std::string(path) + ".uyvy", word_frame(1920, 1080)) && argb;
}();

}  // namespace

BENCHMARK_CAPTURE(BM_KeyFrame, ARGB, 'ARGB')->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyFrame, 422, '4:22')->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyFrame, 411, '4:11')->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);
