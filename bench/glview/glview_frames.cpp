// The video view's costs per frame on llvmpipe, without a display: the
// engine's backing drawn onto the window (its stand-in) for two 1280 x 720
// views, and the headless path at 1280 x 720 (the picture read back from
// the GPU, committed, painted by the view), against the 33 ms frame of a
// 30 Hz display. Allocations count the buffers the pool had to make.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <vector>

#include "OGLImplementation_egl.h"
#include "xRef.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zGLFramebuffer.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

const bool gNoDisplay = [] {
	unsetenv("DISPLAY");
	return true;
}();

struct View {
	xRef<OGLImplementation_egl> implementation{ new OGLImplementation_egl };
	zGLContext* engine = nullptr;
};

bool make_view(View* view)
{
	zGLDisplay* display = nullptr;
	EGLConfig config = nullptr;
	if (zGLDisplay::Open(&display) != 0 || display->ChooseConfig(&config) != 0)
		return false;
	view->implementation->SetViewFrame(zRect(0, 0, kWidth - 1, kHeight - 1));
	return view->implementation->InitializeContext(kWidth, kHeight, 0, &view->engine, config) == 0;
}

void BM_DrawAndSwapTwoViews(benchmark::State& state)
{
	View views[2];
	for (View& view : views) {
		if (!make_view(&view)) {
			state.SkipWithError("no GL views");
			return;
		}
	}
	for (auto _ : state) {
		for (View& view : views) {
			zGLCurrentScope scope(view.engine);
			glClearColor(0.2f, 0.4f, 0.6f, 1);
			glClear(GL_COLOR_BUFFER_BIT);
			view.implementation->DrawContext();
			view.implementation->SwapContext();
		}
	}
}
BENCHMARK(BM_DrawAndSwapTwoViews)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HeadlessFrame(benchmark::State& state)
{
	View view;
	if (!make_view(&view)) {
		state.SkipWithError("no GL view");
		return;
	}
	QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
	int64_t frames = 0;
	for (auto _ : state) {
		void* buffer = nullptr;
		if (view.implementation->GetHeadlessRGBADisplayBuffer(kWidth, kHeight, kWidth * 4, &buffer) != 0) {
			state.SkipWithError("no buffer");
			return;
		}
		{
			// The picture read back as A, R, G, B bytes.
			zGLCurrentScope scope(view.engine);
			glClearColor(0.2f, 0.4f, 0.6f, 1);
			glClear(GL_COLOR_BUFFER_BIT);
			glPixelStorei(GL_PACK_ALIGNMENT, 4);
			glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, buffer);
		}
		view.implementation->CommitHeadlessRGBADisplayBuffer(buffer);
		QImage image;
		view.implementation->GetImage(&image);
		QPainter painter(&canvas);
		painter.drawImage(canvas.rect(), image);
		frames++;
	}
	state.counters["frame_budget_ms"] = 1000.0 / 30;
	state.counters["frames"] = double(frames);
	state.counters["allocations_per_s"] =
		benchmark::Counter(double(view.implementation->BufferAllocations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
