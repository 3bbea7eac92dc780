#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roOGLBufferGroup.h"
#include "roOGLOutputView.h"
#include "roPlatform.h"
#include "roResources.h"
#include "roXIDisplay.h"
#include "xCUnknown.h"
#include "xRef.h"
#include "zGLContext.h"
#include "zGLFramebuffer.h"
#include "zGLScope.h"
#include "zTestPaths.h"

// An output's media consumer reading a composed 1920 x 1080 view back:
// into '2vuy' synchronously (ReadOutput) and asynchronously (each frame
// started, the previous one finished, two buffers taking turns), and into
// 'rgb '. Time is the milliseconds of one frame; "stall_ms" the time the
// consumer's thread spends inside the calls.
//
// The outside anchor is libswscale doing the same conversion on the
// processor, single-threaded, as ffmpeg runs it:
//   ffmpeg -f rawvideo -pix_fmt bgra -s 1920x1080 -i f.raw
//     -pix_fmt uyvy422 -f null - -benchmark

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

// A host view without a window: the backing the view composes into.
class BenchHost : public xCObject<roXIDOutputView_oglmac> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIDOutputView_oglmac))
			return GetInterface(static_cast<roXIDOutputView_oglmac*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t InitializeContext(int32_t width, int32_t height, int32_t, zGLContext** outContext, EGLConfig) override
	{
		zGLContext* context = nullptr;
		if (zGLContext::Create(&context) != 0)
			return -1;
		fContext.reset(context);
		zGLCurrentScope scope(context);
		zGLFramebuffer* backing = nullptr;
		if (zGLFramebuffer::Create(width, height, GL_TEXTURE_RECTANGLE, &backing) != 0)
			return -1;
		fBacking.reset(backing);
		fBacking->Bind();
		// A picture with detail in every pixel: a gradient of both axes.
		glBegin(GL_QUADS);
		glColor3f(1, 0, 0);
		glVertex2f(-1, -1);
		glColor3f(0, 1, 0);
		glVertex2f(1, -1);
		glColor3f(0, 0, 1);
		glVertex2f(1, 1);
		glColor3f(1, 1, 1);
		glVertex2f(-1, 1);
		glEnd();
		glFinish();
		*outContext = context;
		return 0;
	}
	GLuint GetDisplayPBuffer() override { return fBacking->Texture(); }
	zGLContext* GetScreenContext() override { return nullptr; }
	void Get3DContentFrame(float*) override {}
	void SetContextBufferRectToFrame() override {}
	void SetViewportBasedOnTotalFrame() override {}
	void SetPBufferBlittedToDisplay(bool) override {}
	void GetPBufferSize(float* outWidth, float* outHeight) override
	{
		*outWidth = kWidth;
		*outHeight = kHeight;
	}
	void MakeContextVisible() override {}
	void DrawContext() override {}
	void SwapContext() override {}
	void LockContext() override {}
	void UnlockContext() override {}

protected:
	~BenchHost() override
	{
		zGLCurrentScope scope(fContext.get());
		fBacking.reset();
	}

private:
	std::unique_ptr<zGLContext> fContext;
	std::unique_ptr<zGLFramebuffer> fBacking;
};

struct Setup {
	xRef<roBufferGroup> group;
	xRef<BenchHost> host;
	xRef<roOGLOutputView> view;

	explicit Setup(uint32_t colourSpace)
	{
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		roPlatform::CreateVideoBufferGroup(group.Out(), 0);
		group->Open();
		host.Reset(new BenchHost);
		moMediaRecord format(kMoTypeVideo);
		format.SetInt32(kMoWidth, kWidth);
		format.SetInt32(kMoHeight, kHeight);
		roMediaBuffer* made = nullptr;
		group->CreateOutputDevice(static_cast<roXIDOutputView_oglmac*>(host.Get()), &format, 0, &made);
		view.Reset(static_cast<roOGLOutputView*>(made));
		format.SetUInt32(kMoColourSpace, colourSpace);
		format.SetInt32(kMoBytesPerRow, colourSpace == 'rgb ' ? kWidth * 4 : kWidth * 2);
		view->SetOutputFormat(&format);
	}
};

void read_sync(benchmark::State& state, uint32_t colourSpace)
{
	Setup setup(colourSpace);
	std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 4);
	int32_t bytes = 0;
	for (auto _ : state) {
		if (setup.view->ReadOutput(buffer.data(), int32_t(buffer.size()), &bytes) != 0) {
			state.SkipWithError("read failed");
			break;
		}
	}
	// A synchronous read stalls the consumer for all of its time.
	state.counters["stall_ms"] = benchmark::Counter(double(state.iterations()) / 1000,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Read2vuy(benchmark::State& state)
{
	read_sync(state, '2vuy');
}

void BM_ReadRGB(benchmark::State& state)
{
	read_sync(state, 'rgb ');
}

// Frame n is started, then frame n - 1 finished: the GPU's copy of one
// overlaps the consumer's work on the other.
void BM_Read2vuyAsync(benchmark::State& state)
{
	Setup setup('2vuy');
	std::vector<uint8_t> buffers[2] = { std::vector<uint8_t>(size_t(kWidth) * kHeight * 2),
		std::vector<uint8_t>(size_t(kWidth) * kHeight * 2) };
	int32_t ids[2] = {};
	int32_t bytes = 0;
	int64_t frame = 0;
	std::chrono::duration<double, std::milli> stall{};
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		std::vector<uint8_t>& next = buffers[frame % 2];
		if (setup.view->BeginReadOutput(next.data(), int32_t(next.size()), &bytes, &ids[frame % 2]) != 0) {
			state.SkipWithError("start failed");
			break;
		}
		if (frame > 0)
			setup.view->FinishReadOutput(buffers[(frame - 1) % 2].data(), ids[(frame - 1) % 2]);
		stall += std::chrono::steady_clock::now() - start;
		frame++;
	}
	if (frame > 0)
		setup.view->FinishReadOutput(buffers[(frame - 1) % 2].data(), ids[(frame - 1) % 2]);
	state.counters["stall_ms"] = frame > 0 ? stall.count() / double(frame) : 0;
}

BENCHMARK(BM_Read2vuy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read2vuyAsync)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRGB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
