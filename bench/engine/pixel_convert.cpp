/*
 * Times the same pixel work done by two converter classes and by libswscale: 32-bit to '2vuy',
 * scaling, and splitting and packing planes. The benchmark templates take the converter as a
 * parameter, so both classes run through identical loops and must share method signatures and a
 * default constructor. Each benchmark fetches the shared read-only noise frame and sets up its
 * output and its converter or context before the loop, which leaves the pixel calls as the timed
 * work. Conversion and scaling report source pixels as items, while splitting and packing report
 * bytes of one '2vuy' frame.
 */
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
// work on the same frames, single-threaded on both sides: an opaque 32-bit
// frame into '2vuy'; '2vuy' scaled to 1280 x 720 and to 960 x 540 and
// 32-bit to 640 x 360; '2vuy' split into planes and packed again.
//
// Scaling: ours is a tent filter whose support widens with the reduction,
// which is what libswscale's SWS_BILINEAR does; SWS_FAST_BILINEAR is its
// quickest filter. An exact halving of '2vuy' on the vector converter
// decimates instead of filtering, which SWS_POINT (nearest pixel) matches.
// Split and pack are libswscale's unscaled UYVY422 <-> YUV422P copies.

namespace {

// The width has to be even, because '2vuy' keeps two pixels in four bytes and Planes halves it for
// chroma. For the chroma rows to stay multiples of 64 bytes it must also be a multiple of 128:
// 1920 = 15 x 128, giving 960 = 15 x 64.
constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kScaledWidth = 1280, kScaledHeight = 720;

// One opaque BGRA frame of noise, with a row of slack after it for
// libswscale's whole vector steps. Read as '2vuy' it is two frames of noise.
struct Frames {
	int32_t rowBytes = kWidth * 4;
	std::vector<uint8_t> rgb;
	// 7,680 bytes x 1,081 rows = 8,302,080 bytes. A '2vuy' frame takes 3,840 x 1,080 = 4,147,200,
	// so two of them fit in front of the slack row.
	Frames() : rgb(size_t(kWidth) * 4 * (kHeight + 1))
	{
		// The fixed seed gives the same bytes on every run, so timings of separate runs compare
		// like with like.
		std::mt19937 random(1);
		// Byte 3 of each pixel is alpha in BGRA order, hence the constant 255. Read as '2vuy',
		// that same byte is the second luma sample of a pixel pair.
		for (size_t i = 0; i < rgb.size(); ++i)
			rgb[i] = i % 4 == 3 ? 255 : uint8_t(random());
	}
};

// Built on the first call and then kept, so the repeated calls the benchmark library makes to find
// an iteration count do not generate the noise again. Callers fetch it before their timed loop; a
// first call inside one would be timed too. The frame is const because all benchmarks read the
// same one.
const Frames& frames()
{
	static const Frames shared;
	return shared;
}

// Converts the whole frame with no offset, from rows of 7,680 bytes into tightly packed rows of
// 3,840.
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
		// Marks the output as used, so that the compiler cannot drop the work as having no effect.
		benchmark::DoNotOptimize(yuv.data());
	}
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The libswscale counterpart: equal source and destination sizes, so only the pixel format
// changes. UYVY422 is the byte order of '2vuy'.
void BM_RGBAToYUV_swscale(benchmark::State& state)
{
	const Frames& f = frames();
	std::vector<uint8_t> yuv(size_t(kWidth) * 2 * (kHeight + 1));
	// Created once outside the loop, since libswscale prepares its filters and tables here and
	// that cost is not part of converting a frame.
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

// Arguments: destination width and height.
template <typename Converter>
void BM_ScaleRGB(benchmark::State& state)
{
	Converter converter;
	const Frames& f = frames();
	const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
	std::vector<uint8_t> scaled(size_t(width) * 4 * height);
	for (auto _ : state) {
		converter.ScaleRGB(f.rgb.data(), kWidth, kHeight, f.rowBytes, scaled.data(), width, height,
			width * 4);
		benchmark::DoNotOptimize(scaled.data());
	}
	// Counts source pixels, not destination pixels: 2,073,600 per pass whatever the output size,
	// so rates for different sizes share one base.
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Arguments: destination width and height, libswscale filter.
void BM_ScaleRGB_swscale(benchmark::State& state)
{
	const Frames& f = frames();
	const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
	// The extra row is slack for vector writes past the picture; at 1280 wide it adds 5,120 bytes.
	std::vector<uint8_t> scaled(size_t(width) * 4 * (height + 1));
	SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, width, height,
		AV_PIX_FMT_BGRA, int(state.range(2)), nullptr, nullptr, nullptr);
	const uint8_t* in[] = { f.rgb.data() };
	const int inRowBytes[] = { f.rowBytes };
	uint8_t* out[] = { scaled.data() };
	const int outRowBytes[] = { width * 4 };
	for (auto _ : state) {
		sws_scale(context, in, inRowBytes, 0, kHeight, out, outRowBytes);
		benchmark::DoNotOptimize(scaled.data());
	}
	sws_freeContext(context);
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Reads the noise as '2vuy' by passing rows of kWidth * 2 bytes in place of f.rowBytes, so only
// the first half of the buffer's picture is used. Destination widths should be even, as pixels
// come in pairs.
template <typename Converter>
void BM_Scale2vuy(benchmark::State& state)
{
	Converter converter;
	const Frames& f = frames();
	const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
	std::vector<uint8_t> scaled(size_t(width) * 2 * height);
	for (auto _ : state) {
		converter.Scale2vuy(f.rgb.data(), kWidth, kHeight, kWidth * 2, scaled.data(), width,
			height, width * 2);
		benchmark::DoNotOptimize(scaled.data());
	}
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Scale2vuy_swscale(benchmark::State& state)
{
	const Frames& f = frames();
	const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
	std::vector<uint8_t> scaled(size_t(width) * 2 * (height + 1));
	SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_UYVY422, width, height,
		AV_PIX_FMT_UYVY422, int(state.range(2)), nullptr, nullptr, nullptr);
	// The same first '2vuy' frame that the converters scale, with the same 3,840-byte rows.
	const uint8_t* in[] = { f.rgb.data() };
	const int inRowBytes[] = { kWidth * 2 };
	uint8_t* out[] = { scaled.data() };
	const int outRowBytes[] = { width * 2 };
	for (auto _ : state) {
		sws_scale(context, in, inRowBytes, 0, kHeight, out, outRowBytes);
		benchmark::DoNotOptimize(scaled.data());
	}
	sws_freeContext(context);
	state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The planes of one full HD '2vuy' frame, rows of 64-byte multiples as the
// engine lays out its planes, with a row of slack for libswscale.
struct Planes {
	// Full-width luma rows and half-width chroma rows, with every row kept: 4:2:2 halves chroma
	// only horizontally. No padding is needed, as 1920 = 30 x 64 and 960 = 15 x 64.
	int32_t yRowBytes = kWidth;
	int32_t chromaRowBytes = kWidth / 2;
	std::vector<uint8_t> y, cb, cr;
	Planes()
		: y(size_t(kWidth) * (kHeight + 1)), cb(size_t(kWidth / 2) * (kHeight + 1)),
		  cr(size_t(kWidth / 2) * (kHeight + 1))
	{
	}
};

constexpr int64_t kFrame2vuyBytes = int64_t(kWidth) * 2 * kHeight;

// Splits the same frame into the same planes on every pass. The converter call takes Cr before Cb,
// unlike the plane order libswscale uses below.
template <typename Converter>
void BM_Split(benchmark::State& state)
{
	Converter converter;
	const Frames& f = frames();
	Planes p;
	for (auto _ : state) {
		converter.YUV422ToPlanar(f.rgb.data(), kWidth, kHeight, kWidth * 2, p.y.data(), p.cr.data(),
			p.cb.data(), p.yRowBytes, p.chromaRowBytes, p.chromaRowBytes);
		benchmark::DoNotOptimize(p.y.data());
	}
	state.SetBytesProcessed(state.iterations() * kFrame2vuyBytes);
}

template <typename Converter>
void BM_Pack(benchmark::State& state)
{
	Converter converter;
	const Frames& f = frames();
	Planes p;
	// An untimed split fills the planes first, so that packing reads picture data and not the
	// zeros the vectors start with.
	converter.YUV422ToPlanar(f.rgb.data(), kWidth, kHeight, kWidth * 2, p.y.data(), p.cr.data(),
		p.cb.data(), p.yRowBytes, p.chromaRowBytes, p.chromaRowBytes);
	std::vector<uint8_t> packed(static_cast<size_t>(kFrame2vuyBytes));
	for (auto _ : state) {
		converter.PlanarToYUV422(p.y.data(), p.cr.data(), p.cb.data(), p.yRowBytes,
			p.chromaRowBytes, p.chromaRowBytes, packed.data(), kWidth, kHeight, kWidth * 2);
		benchmark::DoNotOptimize(packed.data());
	}
	state.SetBytesProcessed(state.iterations() * kFrame2vuyBytes);
}

// Argument: 0 splits UYVY422 into YUV422P, 1 packs it back.
void BM_SplitPack_swscale(benchmark::State& state)
{
	const bool pack = state.range(0) != 0;
	const Frames& f = frames();
	Planes p;
	std::vector<uint8_t> packed(size_t(kFrame2vuyBytes) + size_t(kWidth) * 2);
	SwsContext* context = sws_getContext(kWidth, kHeight,
		pack ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_UYVY422, kWidth, kHeight,
		pack ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUV422P, SWS_POINT, nullptr, nullptr, nullptr);
	const uint8_t* frame[] = { f.rgb.data() };
	// Serves as the source stride when splitting and as the destination stride when packing; both
	// are 3,840 bytes.
	const int frameRowBytes[] = { kWidth * 2 };
	// YUV422P orders its planes Y, Cb, Cr. Swapping the last two would exchange the colour
	// channels without any error.
	uint8_t* planes[] = { p.y.data(), p.cb.data(), p.cr.data() };
	const int planeRowBytes[] = { p.yRowBytes, p.chromaRowBytes, p.chromaRowBytes };
	uint8_t* out[] = { packed.data() };
	for (auto _ : state) {
		if (pack)
			sws_scale(context, planes, planeRowBytes, 0, kHeight, out, frameRowBytes);
		else
			sws_scale(context, frame, frameRowBytes, 0, kHeight, planes, planeRowBytes);
		// Only one of the two outputs is written in a given run, so both are marked as used to
		// cover either direction.
		benchmark::DoNotOptimize(packed.data());
		benchmark::DoNotOptimize(p.y.data());
	}
	sws_freeContext(context);
	state.SetBytesProcessed(state.iterations() * kFrame2vuyBytes);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_RGBAToYUV, roPixelConverterVImage)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RGBAToYUV, roPixelConverterVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBAToYUV_swscale)->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_Scale2vuy, roPixelConverterVImage)->Args({ 1280, 720 })->Args({ 960, 540 })
	->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scale2vuy, roPixelConverterVector)->Args({ 1280, 720 })->Args({ 960, 540 })
	->Unit(benchmark::kMillisecond);
// The third argument reaches sws_getContext as the filter. 1280 x 720 is a reduction by 1.5, and
// 960 x 540 the exact halving, where SWS_POINT stands beside the decimating converter and
// SWS_BILINEAR beside a filtering one.
BENCHMARK(BM_Scale2vuy_swscale)
	->Args({ 1280, 720, SWS_BILINEAR })->Args({ 1280, 720, SWS_FAST_BILINEAR })
	->Args({ 960, 540, SWS_BILINEAR })->Args({ 960, 540, SWS_POINT })
	->Unit(benchmark::kMillisecond);

// 640 x 360 reduces by exactly 3 on both axes, so a widening filter gathers more source pixels per
// output pixel than at 1280 x 720.
BENCHMARK_TEMPLATE(BM_ScaleRGB, roPixelConverterVImage)->Args({ 1280, 720 })->Args({ 640, 360 })
	->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ScaleRGB, roPixelConverterVector)->Args({ 1280, 720 })->Args({ 640, 360 })
	->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleRGB_swscale)
	->Args({ 1280, 720, SWS_BILINEAR })->Args({ 1280, 720, SWS_FAST_BILINEAR })
	->Args({ 640, 360, SWS_BILINEAR })->Args({ 640, 360, SWS_FAST_BILINEAR })
	->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_Split, roPixelConverterVImage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Split, roPixelConverterVector)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Pack, roPixelConverterVImage)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Pack, roPixelConverterVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitPack_swscale)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
