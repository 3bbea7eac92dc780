#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roCoreImageFilterRenderer.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roFilterLibrary.h"
#include "roMediaBuffer.h"
#include "roOGLBufferGroup.h"
#include "roOGLSLRenderer.h"
#include "roOGLTexture.h"
#include "roPlatform.h"
#include "xRef.h"
#include "zGLContext.h"
#include "zRecord.h"
#include "zTestPaths.h"

// The effects at 1280 x 720 on the context's renderer (llvmpipe here):
// two pictures A and B already in textures, one Render into a target
// frame of the group, finished with glFinish. Time is the milliseconds of
// one frame. Blur Fade and the dissolve at progress 0.5, the page curl at
// 0.4, the Gaussian blur (a one-filter chain) at its default radius 10
// (sigma 10, taps out to 3 sigma).
//
// The outside anchor is FFmpeg on the same frames (raw BGRA, 100 of each):
//   ffmpeg -benchmark -f rawvideo -pix_fmt bgra -s 1280x720 -i a.raw
//     -f rawvideo -pix_fmt bgra -s 1280x720 -i b.raw
//     -filter_complex "[0][1]xfade=transition=fade:duration=4:offset=0" -f null -
//   ffmpeg -benchmark ... -i a.raw -vf gblur=sigma=10:steps=6 -f null -

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

class BenchView : public roMediaBuffer {
public:
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (name != nullptr && std::strcmp(name, kroXICoreImageManager) == 0)
			return fManager->QueryInterface(name, out);
		return roMediaBuffer::QueryInterface(name, out);
	}

	roFilterLibrary fLibrary;
	xRef<roCoreImageManager> fManager{ new roCoreImageManager(&fLibrary) };
};

roOGLTexture* picture(roOGLBufferGroup* group, uint32_t seed, uint32_t flags)
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, kWidth);
	format.SetInt32(kMoHeight, kHeight);
	format.SetUInt32(kMoColourSpace, 'RGBA');
	auto* frame = static_cast<roOGLTexture*>(group->NewFrame(format, 1, int32_t(flags)));
	if (frame == nullptr || flags != 0)
		return frame;
	const int32_t row = frame->AsInt32(kMoBytesPerRow, 0) / 4;
	auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
	for (int32_t y = 0; y < kHeight; y++)
		for (int32_t x = 0; x < kWidth; x++)
			pixels[y * row + x] = 0xFF000000u | uint32_t((x + seed) & 0xFF) << 16 | uint32_t((y * 3 + seed) & 0xFF) << 8
				| uint32_t(((x / 32 + y / 32) & 1) * 200 + seed);
	frame->UnlockPixels();
	return frame;
}

// Runs one renderer on A (and B) into a target frame.
void run(benchmark::State& state, roRenderer* renderer, bool twoInputs, float progress, zRecord* layer)
{
	roBufferGroup* made = nullptr;
	roPlatform::CreateVideoBufferGroup(&made, 0);
	xRef<roOGLBufferGroup> group(static_cast<roOGLBufferGroup*>(made));
	zGLContext* raw = nullptr;
	if (group->Open() != 0 || zGLContext::Create(&raw) != 0 || raw->MakeCurrent() != 0) {
		state.SkipWithError("no OpenGL context");
		return;
	}
	std::unique_ptr<zGLContext> context(raw);
	{
		xRef<roOGLTexture> a(picture(group.Get(), 0, 0));
		xRef<roOGLTexture> b(picture(group.Get(), 90, 0));
		xRef<roOGLTexture> target(picture(group.Get(), 0, roOGLTexture::kFlagTargetOnly));
		xRef<BenchView> view(new BenchView);
		roFrameRef inputs[2];
		inputs[0].frame = a.Get();
		inputs[0].format = a.Get();
		inputs[0].eventRecord = layer;
		inputs[1].frame = b.Get();
		inputs[1].format = b.Get();
		roFrameRef output;
		output.frame = target.Get();
		output.format = target.Get();
		zRecord transition("event");
		roRenderContext render;
		render.progress = progress;
		render.ownerRecord = twoInputs ? &transition : nullptr;
		render.outputTarget = view.Get();
		for (auto _ : state) {
			target->BeginRendering(1);
			const int32_t result = renderer->Render(inputs, twoInputs ? 2 : 1, &output, 1, &render);
			glFinish();
			target->EndRendering();
			if (result != 0) {
				state.SkipWithError("the render failed");
				break;
			}
		}
	}
	zGLContext::ClearCurrent();
}

void BM_BlurFade(benchmark::State& state)
{
	xRef<roOGLSLRenderer> renderer(new roOGLSLRenderer);
	renderer->SetProgramPath(zTestPath("Z_ENGINE_RESOURCES", "blur.glsl").c_str());
	run(state, renderer.Get(), true, 0.5f, nullptr);
}

xRef<roCoreImageFilterRenderer> filter_renderer(const char* name)
{
	xRef<roCoreImageFilterRenderer> renderer(new roCoreImageFilterRenderer(name));
	renderer->SetResourcePaths(zTestPath("Z_ENGINE_RESOURCES", "filters.glsl").c_str(), zTestPath("Z_ENGINE_RESOURCES", "CIShading.tiff").c_str());
	return renderer;
}

void BM_Dissolve(benchmark::State& state)
{
	run(state, filter_renderer("CIDissolveTransition").Get(), true, 0.5f, nullptr);
}

void BM_PageCurl(benchmark::State& state)
{
	run(state, filter_renderer("CIPageCurlTransition").Get(), true, 0.4f, nullptr);
}

void BM_GaussianBlur(benchmark::State& state)
{
	zRecord layer("event");
	auto* filterEvent = new zRecord("event");
	filterEvent->SetInt32(kRoFieldEventType, 7);
	auto* list = new zRecord("filter_list");
	auto* blur = new zRecord("filter");
	roFilterAccessor(blur).SetNameAndType("CIGaussianBlur", "CIGaussianBlur");
	list->AddChild(blur);
	filterEvent->AddChild(list);
	layer.AddChild(filterEvent);
	run(state, filter_renderer("").Get(), false, 0.0f, &layer);
}

}  // namespace

BENCHMARK(BM_BlurFade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dissolve)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
