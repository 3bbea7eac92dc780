#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roOGLBufferGroup.h"
#include "roOGLTexture.h"
#include "roOGLVideoRenderer.h"
#include "roPlatform.h"
#include "xRef.h"
#include "zGLContext.h"

// A ticker's work on a full HD picture a source wrote: the picture copied
// into the frame (the writer's part), uploaded, drawn by the copy renderer
// into a render target and finished (fenced and waited for), for '2vuy'
// and BGRA ('rgb ') frames, with one and two ticker threads each on a
// context and frames of its own. Read "ms/frame" as the time of one frame
// on one ticker, "fps" as frames per second of all tickers together.
//
// The outside anchor is mpv playing the same raw 1080p clip as fast as it
// can (scripts/bench-ogl-upload.sh runs both): it also uploads each frame
// and draws it once, converting 4:2:2 in a shader.

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

roOGLBufferGroup* group()
{
	static roOGLBufferGroup* shared = [] {
		roBufferGroup* made = nullptr;
		roPlatform::CreateVideoBufferGroup(&made, 0);
		made->Open();
		return static_cast<roOGLBufferGroup*>(made);
	}();
	return shared;
}

moMediaRecord format(uint32_t colourSpace)
{
	moMediaRecord record(kMoTypeVideo);
	record.SetInt32(kMoWidth, kWidth);
	record.SetInt32(kMoHeight, kHeight);
	record.SetUInt32(kMoColourSpace, colourSpace);
	return record;
}

void upload_and_draw(benchmark::State& state, uint32_t colourSpace)
{
	zGLContext* made = nullptr;
	if (zGLContext::Create(&made) != 0) {
		state.SkipWithError("no context");
		return;
	}
	std::unique_ptr<zGLContext> context(made);
	context->MakeCurrent();
	{
		xRef<roOGLTexture> source(static_cast<roOGLTexture*>(group()->NewFrame(format(colourSpace), 1, 0)));
		xRef<roOGLTexture> target(static_cast<roOGLTexture*>(
			group()->NewFrame(format('RGBA'), 1, roOGLTexture::kFlagTargetOnly)));
		xRef<roOGLCopyRenderer> renderer(new roOGLCopyRenderer);
		std::vector<uint8_t> picture(size_t(source->DataSize()));
		std::mt19937 random(1);
		for (uint8_t& byte : picture)
			byte = uint8_t(random());
		roFrameRef in;
		in.frame = source.Get();
		roFrameRef out;
		out.frame = target.Get();
		const auto start = std::chrono::steady_clock::now();
		for (auto _ : state) {
			std::memcpy(source->LockPixels(), picture.data(), picture.size());
			source->UnlockPixels();
			source->CommitPixels();
			target->BeginRendering(0);
			renderer->Render(&in, 1, &out, 1, nullptr);
			target->EndRendering();
			benchmark::DoNotOptimize(target->FinishAndGetTexture());
		}
		const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
		state.counters["ticker_ms"] = benchmark::Counter(spent.count() / double(state.iterations()),
			benchmark::Counter::kAvgThreads);
		state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	}
	zGLContext::ClearCurrent();
}

void BM_Upload2vuy(benchmark::State& state)
{
	upload_and_draw(state, '2vuy');
}

void BM_UploadBGRA(benchmark::State& state)
{
	upload_and_draw(state, 'rgb ');
}

BENCHMARK(BM_Upload2vuy)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadBGRA)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
