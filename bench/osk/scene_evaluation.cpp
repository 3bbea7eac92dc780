// The time one scene evaluation takes: every object of a 20-object scene
// with an envelope of N keys on each of its 17 channels, evaluated at a
// time between keys, as the renderer does once per object and frame. No
// outside program does this job; the figure is set against the 16.7 ms
// tick of a 60 Hz output.
#include <benchmark/benchmark.h>

#include <string>

#include "soLightWaveScene.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"

namespace {

constexpr int kObjects = 20;

void BM_EvaluateScene(benchmark::State& state)
{
	const int keys = int(state.range(0));
	std::string text;
	for (int object = 0; object < kObjects; object++) {
		text += "LoadObjectLayer 1 Objects/Q" + std::to_string(object) + ".lwo\nShowObject 6 0\n";
		for (int channel = 0; channel < 17; channel++) {
			text += "Channel " + std::to_string(channel) + "\n{ Envelope\n";
			for (int k = 0; k < keys; k++)
				text += "Key " + std::to_string((k * 7 + channel) % 11) + " " + std::to_string(k) + " 0 0 0 0 0 0 0\n";
			text += "}\n";
		}
	}
	soOGLObjectLibrary library(true);
	soLightWaveScene scene(library.TextureSet(), &library);
	if (scene.LoadText(text.data(), text.size(), "bench.lws", kSoOGLLibraryKind) != 0 || scene.ObjectCount() != kObjects) {
		state.SkipWithError("the scene did not load");
		return;
	}
	float time = 0.37f;
	soObjectTransform transform;
	soObjectInfo info;
	for (auto _ : state) {
		for (int object = 0; object < kObjects; object++)
			scene.Object(object, time, false, &transform, &info, nullptr);
		benchmark::DoNotOptimize(transform);
		time += 0.61f;
		if (time > float(keys - 1))
			time -= float(keys - 1);
	}
	state.counters["objects"] = kObjects;
	state.counters["keys"] = keys;
}

}  // namespace

BENCHMARK(BM_EvaluateScene)->Arg(2)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
