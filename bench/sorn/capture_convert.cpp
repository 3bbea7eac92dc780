/*
 * Times picture format conversion and audio resampling as separate benchmark cases. Each picture
 * case builds one Planes from its width and height arguments, converts the same source planes
 * again and again into the same destination, and reports through set_counters, so the figures
 * compare directly. Allocation, filling and converter set-up happen before the timed loop. The
 * audio case has its own buffers and reports only the time per call.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiAudioConverter.h"
#include "wiYUV420.h"

// The capture library's 4:2:0 to '2vuy' conversion of decoded HDV
// pictures beside libswscale's yuv420p to uyvy422 (the same byte layout)
// on the same planes, one thread each, no scaling: libswscale runs its
// unscaled packing path. The blending conversion also deinterlaces and has
// no libswscale counterpart. And the audio converter as the audio capture
// renderer calls it: 1024 frames of 44.1 kHz float stereo out of 48 kHz
// 16-bit stereo capture, per call.

namespace {

struct Planes {
	int32_t width;
	int32_t height;
	int32_t strides[3];
	int32_t dstStride;
	std::unique_ptr<uint8_t, decltype(&std::free)> y{nullptr, &std::free};
	std::unique_ptr<uint8_t, decltype(&std::free)> cb{nullptr, &std::free};
	std::unique_ptr<uint8_t, decltype(&std::free)> cr{nullptr, &std::free};
	std::unique_ptr<uint8_t, decltype(&std::free)> dst{nullptr, &std::free};
	std::unique_ptr<uint8_t, decltype(&std::free)> line{nullptr, &std::free};

	Planes(int32_t w, int32_t h) : width(w), height(h)
	{
		// Strides are rounded up to multiples of 64, which also keeps the allocation sizes below
		// multiples of the alignment, as aligned_alloc requires. A width of 1440 gives 1472 for
		// luma, 768 for chroma and 2880 for the packed rows, which already fit.
		strides[0] = (w + 63) & ~63;
		strides[1] = strides[2] = (w / 2 + 63) & ~63;
		dstStride = (2 * w + 63) & ~63;
		// A spare row each: libswscale reads whole vector steps past the
		// last row.
		y.reset(fill(size_t(strides[0]) * (h + 1)));
		cb.reset(fill(size_t(strides[1]) * (h / 2 + 1)));
		cr.reset(fill(size_t(strides[2]) * (h / 2 + 1)));
		dst.reset(static_cast<uint8_t*>(std::aligned_alloc(64, size_t(dstStride) * h)));
		// One packed row of working space, passed on only by BM_SornBlend.
		line.reset(static_cast<uint8_t*>(std::aligned_alloc(64, size_t(dstStride))));
	}
	static uint8_t* fill(size_t bytes)
	{
		auto* data = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
		// The fixed seed gives the same bytes in every run, so the converters compared see
		// identical input.
		std::mt19937 random(3);
		for (size_t i = 0; i < bytes; i++)
			data[i] = uint8_t(random());
		return data;
	}
};

void set_counters(benchmark::State& state, int32_t w, int32_t h)
{
	state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()),
		benchmark::Counter::kIsRate);
	// Counts the packed output at two bytes per pixel, without row padding: 1440x1080 makes
	// 3110400 bytes per iteration.
	state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 2);
}

void BM_SornPlain(benchmark::State& state)
{
	Planes p(int32_t(state.range(0)), int32_t(state.range(1)));
	for (auto _ : state) {
		yuv420p_to_422_packed_vec(p.y.get(), p.cb.get(), p.cr.get(), p.dst.get(), p.width,
			p.height, p.strides, p.dstStride);
		// Forces the compiler to treat the written pictures as used, so it cannot drop the stores.
		benchmark::ClobberMemory();
	}
	set_counters(state, p.width, p.height);
}

void BM_SornBlend(benchmark::State& state)
{
	Planes p(int32_t(state.range(0)), int32_t(state.range(1)));
	for (auto _ : state) {
		yuv420p_to_422_packed_blend_vec(p.y.get(), p.cb.get(), p.cr.get(), p.dst.get(), p.width,
			p.height, p.strides, p.dstStride, p.line.get());
		benchmark::ClobberMemory();
	}
	set_counters(state, p.width, p.height);
}

void BM_SwscaleYUV420PToUYVY422(benchmark::State& state)
{
	Planes p(int32_t(state.range(0)), int32_t(state.range(1)));
	SwsContext* context = sws_getContext(p.width, p.height, AV_PIX_FMT_YUV420P, p.width, p.height,
		AV_PIX_FMT_UYVY422, SWS_POINT, nullptr, nullptr, nullptr);
	if (context == nullptr) {
		state.SkipWithError("no libswscale context");
		return;
	}
	const uint8_t* const source[3] = {p.y.get(), p.cb.get(), p.cr.get()};
	uint8_t* const target[1] = {p.dst.get()};
	const int targetStride[1] = {p.dstStride};
	for (auto _ : state) {
		sws_scale(context, source, p.strides, 0, p.height, target, targetStride);
		benchmark::ClobberMemory();
	}
	sws_freeContext(context);
	set_counters(state, p.width, p.height);
}

void BM_AudioConverter(benchmark::State& state)
{
	moMediaRecord in(kMoTypeAudio);
	in.SetInt32(kMoSampleRate, 48000);
	in.SetInt32(kMoChannels, 2);
	in.SetInt32(kMoBitsPerSample, 16);
	moMediaRecord out(kMoTypeAudio);
	out.SetInt32(kMoSampleRate, 44100);
	out.SetInt32(kMoChannels, 2);
	out.SetInt32(kMoBitsPerSample, 32);
	std::unique_ptr<wiAudioConverter> converter(wiAudioConverter::Factory());
	if (converter->Init(in, out) != 0) {
		state.SkipWithError("Init failed");
		return;
	}
	constexpr int32_t kFrames = 1024;
	// 1024 output frames take 48000 / 44100 * 1024 = 1114.56 input frames, rounded to 1115; 80
	// spare frames bring the buffer to 1195.
	const int32_t samples = int32_t(48000.0 / 44100.0 * kFrames + 0.5) + 80;
	std::vector<int16_t> input(size_t(samples) * 2, 1000);
	std::vector<float> output(size_t(kFrames) * 2);
	for (auto _ : state) {
		// The sizes are in bytes, 4 per 16-bit stereo frame and 8 per float stereo frame: 4460 for
		// the nominal input, 4780 for the whole input buffer and 8192 for the output. One
		// converter serves all iterations, so any state it keeps carries over between calls.
		const int32_t err = converter->Convert(input.data(), output.data(), (samples - 80) * 4,
			samples * 4, kFrames * 8, nullptr);
		benchmark::DoNotOptimize(err);
	}
}

void sizes(benchmark::internal::Benchmark* b)
{
	// Each pair arrives as range(0) and range(1), width then height. Both must be even, since
	// Planes halves them for chroma.
	b->Args({1440, 1080})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_SornPlain)->Apply(sizes);
BENCHMARK(BM_SornBlend)->Apply(sizes);
BENCHMARK(BM_SwscaleYUV420PToUYVY422)->Apply(sizes);
BENCHMARK(BM_AudioConverter)->Unit(benchmark::kMicrosecond);
