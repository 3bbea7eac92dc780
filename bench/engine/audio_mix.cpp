/*
 * Times the mixing, conversion and peak loops of two interchangeable classes, roAudioMixer and
 * roAudioMixerVector, on equal input, so that their figures can be set side by side. Each
 * benchmark is a template on the mixer class: it holds one mixer through MixerRef, makes its
 * buffers before the timed loop and uses them again in every iteration. An item is a stereo frame,
 * so the rates read as frames per second.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "roAudioMixer.h"
#include "roAudioMixerVector.h"

// Mixers are reference counted: the last Release deletes them.
template <typename Mixer>
struct MixerRef {
	// Each MixerRef makes its own mixer and gives up one reference at the end of its scope. An
	// implicit copy would release the same mixer a second time, so keep it a local.
	Mixer& mixer = *new Mixer;
	~MixerRef() { mixer.Release(); }
};

// One tick of program audio at 44,100 Hz and 30 ticks per second.
constexpr int32_t kFrames = 1470;

template <typename Mixer>
void BM_Mix32Into32(benchmark::State& state)
{
	MixerRef<Mixer> ref;
	Mixer& mixer = ref.mixer;
	std::vector<float> source(2 * kFrames, 0.3f), destination(2 * kFrames, 0.0f);
	float left, right;
	for (auto _ : state) {
		mixer.Mix32Into32(source.data(), destination.data(), kFrames, 0.7f, &left, &right);
		benchmark::DoNotOptimize(destination.data());
	}
	// Counts frames, not samples: 1,470 per iteration, though the buffers hold 2,940 interleaved
	// values.
	state.SetItemsProcessed(state.iterations() * kFrames);
}

template <typename Mixer>
void BM_Mix16Into16(benchmark::State& state)
{
	MixerRef<Mixer> ref;
	Mixer& mixer = ref.mixer;
	std::vector<int16_t> source(2 * kFrames, 12000), destination(2 * kFrames, 0);
	int16_t left, right;
	for (auto _ : state) {
		mixer.Mix16Into16(source.data(), destination.data(), kFrames, 0.7f, &left, &right);
		benchmark::DoNotOptimize(destination.data());
	}
	state.SetItemsProcessed(state.iterations() * kFrames);
}

template <typename Mixer>
void BM_Mix16Into32(benchmark::State& state)
{
	MixerRef<Mixer> ref;
	Mixer& mixer = ref.mixer;
	std::vector<int16_t> source(2 * kFrames, 12000);
	std::vector<float> destination(2 * kFrames, 0.0f);
	float left, right;
	for (auto _ : state) {
		mixer.Mix16Into32(source.data(), destination.data(), kFrames, 0.7f, &left, &right);
		benchmark::DoNotOptimize(destination.data());
	}
	state.SetItemsProcessed(state.iterations() * kFrames);
}

template <typename Mixer>
void BM_FloatToInt16(benchmark::State& state)
{
	MixerRef<Mixer> ref;
	Mixer& mixer = ref.mixer;
	// The fixed seed gives both mixer classes the same samples.
	std::mt19937 random(7);
	// The range passes full scale (1.0) on both sides: 0.4 of its width of 2.4, about one sample
	// in six, lies outside, so out-of-range input is part of the measured work.
	std::uniform_real_distribution<float> any(-1.2f, 1.2f);
	std::vector<float> source(2 * kFrames);
	for (float& s : source)
		s = any(random);
	std::vector<int16_t> destination(2 * kFrames);
	for (auto _ : state) {
		mixer.FloatToInt16(source.data(), destination.data(), kFrames);
		benchmark::DoNotOptimize(destination.data());
	}
	state.SetItemsProcessed(state.iterations() * kFrames);
}

template <typename Mixer>
void BM_PeakDB32(benchmark::State& state)
{
	MixerRef<Mixer> ref;
	Mixer& mixer = ref.mixer;
	std::vector<float> block(2 * kFrames, 0.25f);
	float left, right;
	for (auto _ : state) {
		mixer.PeakDB32(block.data(), kFrames, &left, &right);
		// There is no destination buffer here, so the peak itself is what must be kept from being
		// optimised away.
		benchmark::DoNotOptimize(left);
	}
	state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK_TEMPLATE(BM_Mix32Into32, roAudioMixer);
BENCHMARK_TEMPLATE(BM_Mix32Into32, roAudioMixerVector);
BENCHMARK_TEMPLATE(BM_Mix16Into16, roAudioMixer);
BENCHMARK_TEMPLATE(BM_Mix16Into16, roAudioMixerVector);
BENCHMARK_TEMPLATE(BM_Mix16Into32, roAudioMixer);
BENCHMARK_TEMPLATE(BM_Mix16Into32, roAudioMixerVector);
BENCHMARK_TEMPLATE(BM_FloatToInt16, roAudioMixer);
BENCHMARK_TEMPLATE(BM_FloatToInt16, roAudioMixerVector);
BENCHMARK_TEMPLATE(BM_PeakDB32, roAudioMixer);
BENCHMARK_TEMPLATE(BM_PeakDB32, roAudioMixerVector);

// Eight stereo float sources of one tick into the program output, as the
// mixer's Render does it for a busy program. Compare with `sox -m` over
// the same eight sources (see the report of the audio mixer's benchmark).
template <typename Mixer>
void BM_MixEightSourcesIntoOneTick(benchmark::State& state)
{
	MixerRef<Mixer> ref;
	Mixer& mixer = ref.mixer;
	std::mt19937 random(11);
	std::uniform_real_distribution<float> any(-0.5f, 0.5f);
	std::vector<std::vector<float>> sources(8, std::vector<float>(2 * kFrames));
	for (std::vector<float>& source : sources)
		for (float& s : source)
			s = any(random);
	std::vector<float> destination(2 * kFrames);
	float left, right;
	for (auto _ : state) {
		// Each tick starts from silence, otherwise the sums would carry over from one iteration to
		// the next. The clearing is timed with the mixing.
		std::fill(destination.begin(), destination.end(), 0.0f);
		for (const std::vector<float>& source : sources)
			mixer.Mix32Into32(source.data(), destination.data(), kFrames, 0.7f * 0.7f, &left, &right);
		benchmark::DoNotOptimize(destination.data());
	}
	// Each source's frames count, 1,470 * 8 = 11,760 per iteration, which keeps the rate
	// comparable with BM_Mix32Into32.
	state.SetItemsProcessed(state.iterations() * kFrames * 8);
}
BENCHMARK_TEMPLATE(BM_MixEightSourcesIntoOneTick, roAudioMixer);
BENCHMARK_TEMPLATE(BM_MixEightSourcesIntoOneTick, roAudioMixerVector);
