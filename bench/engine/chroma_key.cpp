#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"

// The software keyer on a synthetic green-screen frame: a green field
// (the default key colour) with a grey square in the middle, keyed with the
// default parameters into premultiplied 32-bit pixels, single-threaded.
// Encodings: 'ARGB' (one pixel per word, converted inline), '4:22' and
// '4:11' ('2vuy' words, two pixels each).
//
// Beside it, ffmpeg's chromakey filter on the same frame (one thread):
//   CHROMA_KEY_DUMP=/tmp/f.yuv ./bench_chroma_key  writes the 1920x1080
//   '2vuy' frame once, then
//   ffmpeg -benchmark -f rawvideo -pix_fmt uyvy422 -s 1920x1080
//     -stream_loop 199 -i /tmp/f.yuv -filter_threads 1
//     -vf format=yuva444p,chromakey=0x64C864:0.1:0.05 -f null -
// keys 200 frames into YUVA; its utime / 200 is the figure per frame.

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

// Writes the full-HD '2vuy' frame for the ffmpeg run when asked.
const bool kDumped = [] {
	const char* path = std::getenv("CHROMA_KEY_DUMP");
	if (path == nullptr)
		return false;
	const std::vector<uint32_t> words = word_frame(1920, 1080);
	FILE* f = std::fopen(path, "wb");
	if (f == nullptr)
		return false;
	const bool written = std::fwrite(words.data(), 4, words.size(), f) == words.size();
	return std::fclose(f) == 0 && written;
}();

}  // namespace

BENCHMARK_CAPTURE(BM_KeyFrame, ARGB, 'ARGB')->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyFrame, 422, '4:22')->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyFrame, 411, '4:11')->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);
