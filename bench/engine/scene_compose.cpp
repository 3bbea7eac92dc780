#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "ro3DSceneRenderer.h"
#include "roOGLBufferGroup.h"
#include "roOGLOutputView.h"
#include "roOGLTexture.h"
#include "roPlatform.h"
#include "roSceneCache.h"
#include "soLightWaveScene.h"
#include "soObjectKeys.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "soTextureSet.h"
#include "xRef.h"
#include "zGLScope.h"
#include "zRecord.h"
#include "zTestPaths.h"

// One tick of a live program of six layers on llvmpipe: six 640 x 360
// 'rgb ' pictures written by their sources and uploaded, then composed by
// the output view's scene renderer into a cleared 1920 x 1080 RGBA view
// (each layer on the one-quad scene, scaled to a third and placed in a
// 3 x 2 grid), and the picture finished. Every blend is in RGB. The time
// is one tick, "fps" ticks a second.
//
// The outside anchor is an FFmpeg graph of six overlay filters blending
// the same six 640 x 360 BGRA pictures in RGB (format=rgb: no conversion
// to YUV and back) on a 1920 x 1080 BGRA background, in the same grid,
// 300 frames. Its sources read the raw pictures from a file each frame,
// where ours write them in memory:
//   IN="-stream_loop -1 -f rawvideo -pix_fmt bgra -s 640x360 -r 30 -i in.bgra"
//   ffmpeg -benchmark -f lavfi -i color=c=black:s=1920x1080:r=30,format=bgra $IN $IN $IN $IN $IN $IN
//     -filter_threads N -filter_complex_threads N
//     -filter_complex "[0][1]overlay=0:180:format=rgb[o1];[o1][2]overlay=640:180:format=rgb[o2];
//     [o2][3]overlay=1280:180:format=rgb[o3];[o3][4]overlay=0:540:format=rgb[o4];
//     [o4][5]overlay=640:540:format=rgb[o5];[o5][6]overlay=1280:540:format=rgb,format=bgra"
//     -frames:v 300 -f null -
// (in.bgra: 60 frames of testsrc2 at 640 x 360 in BGRA). Its figure per
// frame is the wall time ffmpeg reports for its own work ("rtime", which
// leaves out starting the process and opening the inputs) divided by 300.
//
// Both sides run with the same number of drawing threads N: this program
// with LP_NUM_THREADS=N (llvmpipe's rasterising threads; the source writes
// and uploads stay on the calling thread), FFmpeg with the options above
// (the overlays' slices; with more than one input, ffmpeg reads each on a
// thread of its own, outside N).
// Compare at N = 1 and at the machine's core count; unset, llvmpipe takes
// every core.

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kInputWidth = 640, kInputHeight = 360;
constexpr int kLayers = 6;

class QuadCache : public roSceneCache {
public:
	QuadCache(soTextureSet* textures, soObjectLibrary* library)
		: roSceneCache(30), fTextures(textures), fLibrary(library) {}
	soScene* NewScene() override { return new soLightWaveScene(fTextures, fLibrary); }

protected:
	int32_t LoadScene(int32_t, soScene** out) override
	{
		auto* scene = new soLightWaveScene(fTextures, fLibrary);
		if (int32_t err = scene->Load(zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str(), kSoOGLLibraryKind); err != 0) {
			delete scene;
			return err;
		}
		*out = scene;
		return 0;
	}

private:
	soTextureSet* fTextures;
	soObjectLibrary* fLibrary;
};

moMediaRecord format(int32_t width, int32_t height, uint32_t colourSpace)
{
	moMediaRecord record(kMoTypeVideo);
	record.SetInt32(kMoWidth, width);
	record.SetInt32(kMoHeight, height);
	record.SetUInt32(kMoColourSpace, colourSpace);
	return record;
}

void BM_SixLayerProgram(benchmark::State& state)
{
	roBufferGroup* made = nullptr;
	roPlatform::CreateVideoBufferGroup(&made, 0);
	xRef<roOGLBufferGroup> group(static_cast<roOGLBufferGroup*>(made));
	if (group->Open() != 0) {
		state.SkipWithError("no OpenGL");
		return;
	}
	moMediaRecord viewFormat = format(kWidth, kHeight, 'rgba');
	roMediaBuffer* buffer = nullptr;
	if (group->CreateOutputDevice(nullptr, &viewFormat, 0, &buffer) != 0) {
		state.SkipWithError("no view");
		return;
	}
	xRef<roOGLOutputView> view(static_cast<roOGLOutputView*>(buffer));
	xRef<roRenderer> renderer(view->GetVideoTargetRenderer());
	renderer->SetBufferGroup(group.Get());
	roXIOskAssets* assets = nullptr;
	group->QueryInterface(kroXIOskAssets, (void**)&assets);
	auto cache = std::make_unique<QuadCache>(assets->GetTextureSet(), assets->GetObjectLibrary());
	assets->Release();

	std::vector<xRef<roOGLTexture>> frames;
	std::vector<zRecord> layers(kLayers);
	std::vector<roFrameRef> inputs(kLayers);
	for (int i = 0; i < kLayers; i++) {
		frames.emplace_back(static_cast<roOGLTexture*>(group->NewFrame(format(kInputWidth, kInputHeight, 'rgb '), 1, 0)));
		layers[size_t(i)].SetFloatPoint(kSoFieldScale, zFloatPoint(1.0f / 3, 1.0f / 3));
		layers[size_t(i)].SetFloatPoint(kSoFieldPosition, zFloatPoint(-2.4f + 2.4f * float(i % 3), 0.8f - 1.6f * float(i / 3)));
		inputs[size_t(i)].frame = frames.back().Get();
		inputs[size_t(i)].groupOrder = i + 1;
		inputs[size_t(i)].sourceID = 100 + i;
		inputs[size_t(i)].channel = 1;
		inputs[size_t(i)].eventRecord = &layers[size_t(i)];
	}
	roFrameRef output;
	output.frame = view.Get();
	roRenderContext context;
	context.sceneCache = cache.get();
	uint8_t tick = 0;
	for (auto _ : state) {
		tick++;
		for (int i = 0; i < kLayers; i++) {
			auto* pixels = static_cast<uint8_t*>(frames[size_t(i)]->LockPixels());
			std::memset(pixels, tick + i * 30, size_t(kInputWidth) * kInputHeight * 4);
			frames[size_t(i)]->UnlockPixels();
		}
		view->WillRenderSources();
		view->DidRenderSources();
		view->SetRenderParams(mo_time_rec{});
		for (auto& frame : frames)
			frame->CommitPixels();
		view->ClearPixels();
		renderer->Render(inputs.data(), kLayers, &output, 1, &context);
		view->MakeCurrent();
		glFinish();
		view->ClearCurrent();
		view->DidComposite(0);
	}
	state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	{
		zGLCurrentScope scope(view->GetContext());
		cache.reset();
		frames.clear();
	}
	renderer->Stop();
}
BENCHMARK(BM_SixLayerProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
