#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "roPixelConverterVImage.h"
#include "roPixelConverterVector.h"

// The pixel converters on full HD frames beside libswscale doing the same
// work on the same frames: an opaque 32-bit frame into '2vuy', and a frame
// scaled to 1280 x 720.

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kScaledWidth = 1280, kScaledHeight = 720;

// One opaque BGRA frame of noise, with a row of slack after it for
// libswscale's whole vector steps. Read as '2vuy' it is two frames of noise.
struct Frames {
	int32_t rowBytes = kWidth * 4;
	std::vector<uint8_t> rgb;
	Frames() : rgb(size_t(kWidth) * 4 * (kHeight + 1))
	{
		std::mt19937 random(1);
		for (size_t i = 0; i < rgb.size(); ++i)
			rgb[i] = i % 4 == 3 ? 255 : uint8_t(random());
	}
};

const Frames& frames()
{
	static const Frames shared;
	return shared;
}

template <typename Converter>
void BM_RGBAToYUV(benchmark::State& state)
{
	Converter converter;
	const Frames& f = frames();
	std::vector<uint8_t> yuv(size_t(kWidth) * 2 * kHeight);
	for (auto _ : state) {
		converter.RGBAToYUV(f.rgb.data(), f.rowBytes, kWidth, kHeight,
			zRect(0, 0, kWidth - 1, kHeight - 1), yuv.data(), kWidth * 2, kWidth, kHeight,
			zPoint(0, 0));
		benchmark::DoNotOptimize(yuv.data());
	}
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_RGBAToYUV_swscale(benchmark::State& state)
{
	const Frames& f = frames();
	std::vector<uint8_t> yuv(size_t(kWidth) * 2 * (kHeight + 1));
	SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight,
		AV_PIX_FMT_UYVY422, SWS_BILINEAR, nullptr, nullptr, nullptr);
	const uint8_t* in[] = { f.rgb.data() };
	const int inRowBytes[] = { f.rowBytes };
	uint8_t* out[] = { yuv.data() };
	const int outRowBytes[] = { kWidth * 2 };
	for (auto _ : state) {
		sws_scale(context, in, inRowBytes, 0, kHeight, out, outRowBytes);
		benchmark::DoNotOptimize(yuv.data());
	}
	sws_freeContext(context);
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <typename Converter>
void BM_ScaleRGB(benchmark::State& state)
{
	Converter converter;
	const Frames& f = frames();
	std::vector<uint8_t> scaled(size_t(kScaledWidth) * 4 * kScaledHeight);
	for (auto _ : state) {
		converter.ScaleRGB(f.rgb.data(), kWidth, kHeight, f.rowBytes, scaled.data(), kScaledWidth,
			kScaledHeight, kScaledWidth * 4);
		benchmark::DoNotOptimize(scaled.data());
	}
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Argument: the libswscale filter (SWS_BILINEAR is the same kind of tent
// filter as ours; SWS_FAST_BILINEAR its quickest).
void BM_ScaleRGB_swscale(benchmark::State& state)
{
	const Frames& f = frames();
	std::vector<uint8_t> scaled(size_t(kScaledWidth) * 4 * (kScaledHeight + 1));
	SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kScaledWidth,
		kScaledHeight, AV_PIX_FMT_BGRA, int(state.range(0)), nullptr, nullptr, nullptr);
	const uint8_t* in[] = { f.rgb.data() };
	const int inRowBytes[] = { f.rowBytes };
	uint8_t* out[] = { scaled.data() };
	const int outRowBytes[] = { kScaledWidth * 4 };
	for (auto _ : state) {
		sws_scale(context, in, inRowBytes, 0, kHeight, out, outRowBytes);
		benchmark::DoNotOptimize(scaled.data());
	}
	sws_freeContext(context);
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <typename Converter>
void BM_Scale2vuy(benchmark::State& state)
{
	Converter converter;
	const Frames& f = frames();
	std::vector<uint8_t> scaled(size_t(kScaledWidth) * 2 * kScaledHeight);
	for (auto _ : state) {
		converter.Scale2vuy(f.rgb.data(), kWidth, kHeight, kWidth * 2, scaled.data(), kScaledWidth,
			kScaledHeight, kScaledWidth * 2);
		benchmark::DoNotOptimize(scaled.data());
	}
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Scale2vuy_swscale(benchmark::State& state)
{
	const Frames& f = frames();
	std::vector<uint8_t> scaled(size_t(kScaledWidth) * 2 * (kScaledHeight + 1));
	SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_UYVY422, kScaledWidth,
		kScaledHeight, AV_PIX_FMT_UYVY422, int(state.range(0)), nullptr, nullptr, nullptr);
	const uint8_t* in[] = { f.rgb.data() };
	const int inRowBytes[] = { kWidth * 2 };
	uint8_t* out[] = { scaled.data() };
	const int outRowBytes[] = { kScaledWidth * 2 };
	for (auto _ : state) {
		sws_scale(context, in, inRowBytes, 0, kHeight, out, outRowBytes);
		benchmark::DoNotOptimize(scaled.data());
	}
	sws_freeContext(context);
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_RGBAToYUV, roPixelConverterVImage)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RGBAToYUV, roPixelConverterVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBAToYUV_swscale)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ScaleRGB, roPixelConverterVImage)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ScaleRGB, roPixelConverterVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleRGB_swscale)->Arg(SWS_BILINEAR)->Arg(SWS_FAST_BILINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scale2vuy, roPixelConverterVImage)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scale2vuy, roPixelConverterVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale2vuy_swscale)->Arg(SWS_BILINEAR)->Arg(SWS_FAST_BILINEAR)->Unit(benchmark::kMillisecond);
