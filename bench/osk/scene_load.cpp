// The time a scene file takes to load when its keys come in ascending or
// in descending time order: the camera's first four channels with N keys
// each (4N keys in all), read from a file as the document's scene cache
// reads it. The two orders should cost about the same and grow as
// N log N; a loader that puts each key in place as it comes pays N² for
// the descending file. The scene cache holds its lock only to insert the
// loaded scene, but the ticker that asked for it waits this long.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "soLightWaveScene.h"

namespace {

constexpr int kChannels = 4;

enum class Order { kAscending, kDescending };

// The scene file of the case, written once into the temporary folder.
std::string scene_file(int keys, Order order)
{
	const std::string path = (std::filesystem::temp_directory_path() /
		("bench_scene_load_" + std::to_string(getpid()) + "_" + std::to_string(keys) +
			(order == Order::kAscending ? "_up.lws" : "_down.lws"))).string();
	if (std::filesystem::exists(path))
		return path;
	std::string text = "LWSC\n3\n\nAddCamera\n";
	char line[96];
	for (int channel = 0; channel < kChannels; channel++) {
		text += "Channel " + std::to_string(channel) + "\n{ Envelope\n  " + std::to_string(keys) + "\n";
		for (int k = 0; k < keys; k++) {
			const int at = order == Order::kAscending ? k : keys - 1 - k;
			std::snprintf(line, sizeof(line), "  Key %d %.3f 0 0 0 0 0 0 0\n", (at * 7 + channel) % 11, at / 30.0);
			text += line;
		}
		text += "}\n";
	}
	std::ofstream(path, std::ios::binary) << text;
	return path;
}

void load(benchmark::State& state, Order order)
{
	const int keys = int(state.range(0));
	const std::string path = scene_file(keys, order);
	for (auto _ : state) {
		soLightWaveScene scene(nullptr, nullptr);
		if (scene.Load(path.c_str(), 0) != 0 || scene.CameraState().envelopes[0] == nullptr ||
			scene.CameraState().envelopes[0]->KeyCount() != keys) {
			state.SkipWithError("the scene did not load");
			break;
		}
	}
	state.SetComplexityN(int64_t(keys) * kChannels);
	state.counters["keys"] = double(keys) * kChannels;
	std::remove(path.c_str());
}

void BM_LoadAscendingKeys(benchmark::State& state)
{
	load(state, Order::kAscending);
}

void BM_LoadDescendingKeys(benchmark::State& state)
{
	load(state, Order::kDescending);
}

}  // namespace

BENCHMARK(BM_LoadAscendingKeys)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LoadDescendingKeys)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();
