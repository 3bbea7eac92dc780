#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OGLImplementation_egl.h"
#include "gvBufferPool.h"
#include "xRef.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zGLFramebuffer.h"

namespace {

using Rect = OGLImplementation_egl::BufferRect;

// One view's implementation with its contexts made as the engine's output
// view makes them: a backing of 64 x 48, drawn on its engine context.
struct View {
	xRef<OGLImplementation_egl> implementation;
	zGLContext* engine = nullptr;  // the implementation's
};

class gvImplementationTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		zGLDisplay* display = nullptr;
		ASSERT_EQ(zGLDisplay::Open(&display), 0);
		ASSERT_EQ(display->ChooseConfig(&fConfig), 0);
	}

	View Make(const zRect& frame, int32_t flags = 0)
	{
		View view{ xRef<OGLImplementation_egl>(new OGLImplementation_egl) };
		view.implementation->SetViewFrame(frame);
		EXPECT_EQ(view.implementation->InitializeContext(64, 48, flags, &view.engine, fConfig), 0);
		EXPECT_NE(view.engine, nullptr);
		return view;
	}

	// The backing cleared to one colour on the engine's context, as the
	// engine draws into it.
	static void Paint(View& view, float red, float green, float blue)
	{
		zGLCurrentScope scope(view.engine);
		ASSERT_EQ(scope.Result(), 0);
		glClearColor(red, green, blue, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glFinish();
	}

	// Every pixel of a framebuffer as 0xAARRGGBB, rows from the bottom,
	// read on the given context.
	static std::vector<uint32_t> PixelsOf(zGLContext* context, GLuint texture, int32_t width, int32_t height)
	{
		std::vector<uint32_t> pixels(size_t(width) * size_t(height));
		zGLCurrentScope scope(context);
		if (scope.Result() != 0)
			return {};
		// The context's own binding (a view's backing) is put back after.
		GLint bound = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
		GLuint framebuffer = 0;
		glGenFramebuffers(1, &framebuffer);
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
		glPixelStorei(GL_PACK_ALIGNMENT, 4);
		glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
		glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
		glDeleteFramebuffers(1, &framebuffer);
		return pixels;
	}

	EGLConfig fConfig = nullptr;
};

TEST_F(gvImplementationTest, InitializeRefusesWithoutConfigOrTwice)
{
	xRef<OGLImplementation_egl> bare(new OGLImplementation_egl);
	zGLContext* context = nullptr;
	EXPECT_EQ(bare->InitializeContext(64, 48, 0, &context, nullptr), -1);
	EXPECT_EQ(context, nullptr);
	EXPECT_EQ(bare->GetDisplayPBuffer(), 0u);

	View view = Make(zRect(0, 0, 99, 59));
	EXPECT_NE(view.implementation->InitializeContext(64, 48, 0, &context, fConfig), 0);
	EXPECT_NE(view.implementation->GetDisplayPBuffer(), 0u);
	float width = 0, height = 0;
	view.implementation->GetPBufferSize(&width, &height);
	EXPECT_EQ(width, 64);
	EXPECT_EQ(height, 48);
	xRef<roXIDisplay> display;
	ASSERT_EQ(view.implementation->QueryInterface(kroXIDisplay, reinterpret_cast<void**>(display.Out())), 0);
	xRef<roXIDOutputView_oglmac> output;
	ASSERT_EQ(view.implementation->QueryInterface(kroXIDOutputView_oglmac, reinterpret_cast<void**>(output.Out())),
		0);
}

// Every context shares with the GL layer's main context, which lives for
// the process: a texture drawn on one view's engine context is read on
// another view's, and views made after the first has gone share as well.
TEST_F(gvImplementationTest, ViewsShareTheirTexturesWhicheverGoesFirst)
{
	auto first = std::make_unique<View>(Make(zRect(0, 0, 99, 59)));
	Paint(*first, 1, 0, 0);
	View second = Make(zRect(0, 0, 49, 29));
	const std::vector<uint32_t> pixels = PixelsOf(second.engine, first->implementation->GetDisplayPBuffer(), 64, 48);
	ASSERT_EQ(pixels.size(), 64u * 48u);
	EXPECT_EQ(pixels[0], 0xffff0000u);
	EXPECT_EQ(pixels.back(), 0xffff0000u);
	first.reset();
	Paint(second, 0, 0, 1);
	View third = Make(zRect(0, 0, 49, 29));
	EXPECT_EQ(PixelsOf(third.engine, second.implementation->GetDisplayPBuffer(), 64, 48)[0], 0xff0000ffu)
		<< "the first view took no shared root with it";
}

// The backing is stretched onto the window (here its stand-in) inside the
// inset, 1 pixel in at the left and top and 8 at the right and bottom.
TEST_F(gvImplementationTest, DrawStretchesTheBackingInsideTheInset)
{
	View view = Make(zRect(0, 0, 99, 59));
	EXPECT_EQ(view.implementation->GetBufferRect(), (Rect{ 1, 8, 91, 51 }));
	float content[4] = {};
	view.implementation->Get3DContentFrame(content);
	EXPECT_EQ(content[0], 1);
	EXPECT_EQ(content[1], 1);
	EXPECT_EQ(content[2], 91);
	EXPECT_EQ(content[3], 51);
	Paint(view, 0, 1, 0);
	{
		zGLCurrentScope scope(view.engine);
		view.implementation->DrawContext();
		EXPECT_TRUE(view.engine->IsCurrent()) << "the caller's context stays";
	}
	zGLFramebuffer* window = view.implementation->WindowStandIn();
	ASSERT_NE(window, nullptr) << "no X server: a framebuffer stands in for the window";
	const std::vector<uint32_t> pixels =
		PixelsOf(view.implementation->GetScreenContext(), window->Texture(), window->Width(), window->Height());
	ASSERT_EQ(pixels.size(), 100u * 60u);
	auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * 100 + size_t(x)]; };
	EXPECT_EQ(at(0, 30), 0xff000000u) << "left inset";
	EXPECT_EQ(at(1, 30), 0xff00ff00u);
	EXPECT_EQ(at(91, 30), 0xff00ff00u);
	EXPECT_EQ(at(92, 30), 0xff000000u) << "right inset";
	EXPECT_EQ(at(50, 7), 0xff000000u) << "bottom inset";
	EXPECT_EQ(at(50, 8), 0xff00ff00u);
	EXPECT_EQ(at(50, 58), 0xff00ff00u);
	EXPECT_EQ(at(50, 59), 0xff000000u) << "top inset";
}

// Requests add 2, draws resize while the counter says so: one request
// makes the next two draws resize. Before each draw the view is one pixel
// wider, so a draw that resized shows the new width.
struct ResizeCase {
	const char* name;
	const char* steps;    // R: request, D: draw
	const char* resized;  // per draw: 1 when it resized
};
const ResizeCase kResizeCases[] = {
	{ "no request", "DD", "00" },
	{ "one request", "RDDD", "110" },
	{ "two requests", "RRDDDDD", "11110" },
	{ "a request between draws", "RDRDDDD", "11110" },
};

TEST_F(gvImplementationTest, ResizeRequestsAsTheCounterSays)
{
	for (const ResizeCase& c : kResizeCases) {
		SCOPED_TRACE(c.name);
		View view = Make(zRect(0, 0, 99, 59));
		std::string resized;
		int32_t width = 100;
		for (const char* step = c.steps; *step != '\0'; step++) {
			if (*step == 'R') {
				view.implementation->RequestResize();
				continue;
			}
			width++;
			view.implementation->SetViewFrame(zRect(0, 0, width - 1, 59));
			view.implementation->DrawContext();
			resized += view.implementation->GetBufferRect().width == width - 9 ? '1' : '0';
		}
		EXPECT_EQ(resized, c.resized);
		EXPECT_EQ(view.implementation->PendingResizes(), 0);
	}
}

struct RectCase {
	const char* name;
	zRect frame;
	bool inset;
	Rect rect;
};
const RectCase kRectCases[] = {
	{ "inset", zRect(0, 0, 99, 59), true, { 1, 8, 91, 51 } },
	{ "no inset", zRect(0, 0, 99, 59), false, { 0, 0, 100, 60 } },
	{ "nine wide: empty", zRect(0, 0, 8, 59), true, { 1, 8, 0, 51 } },
	{ "eight wide: left alone", zRect(0, 0, 7, 59), true, { 1, 8, 91, 51 } },
	{ "eight high: left alone", zRect(0, 0, 99, 7), true, { 1, 8, 91, 51 } },
	{ "eight wide without inset", zRect(0, 0, 7, 59), false, { 0, 0, 8, 60 } },
};

TEST_F(gvImplementationTest, BufferRectangleFollowsTheFrame)
{
	for (const RectCase& c : kRectCases) {
		SCOPED_TRACE(c.name);
		View view = Make(zRect(0, 0, 99, 59));
		view.implementation->SetInset(c.inset);
		view.implementation->RequestResize();
		view.implementation->DrawContext();
		view.implementation->SetViewFrame(c.frame);
		view.implementation->DrawContext();
		EXPECT_EQ(view.implementation->GetBufferRect(), c.rect);
	}
}

TEST_F(gvImplementationTest, SwapIntervalFollowsTheDisplayFlags)
{
	View view = Make(zRect(0, 0, 99, 59), roXIDisplay::kFlagSyncToRefresh);
	EXPECT_TRUE(view.implementation->IsVsyncRequested());
	view.implementation->DrawContext();
	EXPECT_TRUE(view.implementation->IsVsyncApplied());
	view.implementation->ChangeDisplayFlags(2, 2);
	view.implementation->DrawContext();
	EXPECT_FALSE(view.implementation->IsVsyncRequested()) << "clear goes after set";
	EXPECT_FALSE(view.implementation->IsVsyncApplied());
	view.implementation->ChangeDisplayFlags(1, 0);
	EXPECT_FALSE(view.implementation->IsVsyncRequested()) << "other flags are no vsync";
}

// A picture given as A, R, G, B bytes shows pixel for pixel; rows longer
// than the picture keep their padding out of it.
TEST(gvHeadless, CommitShowsTheBytesPixelForPixel)
{
	xRef<OGLImplementation_egl> view(new OGLImplementation_egl);
	constexpr int32_t kWidth = 3, kHeight = 2, kRowBytes = 16;
	void* buffer = nullptr;
	ASSERT_EQ(view->GetHeadlessRGBADisplayBuffer(kWidth, kHeight, kRowBytes, &buffer), 0);
	ASSERT_NE(buffer, nullptr);
	auto* bytes = static_cast<uint8_t*>(buffer);
	for (int32_t y = 0; y < kHeight; y++) {
		for (int32_t x = 0; x < kWidth; x++) {
			uint8_t* p = bytes + y * kRowBytes + x * 4;
			p[0] = uint8_t(0x80 + x);       // A
			p[1] = uint8_t(0x10 * (y + 1));  // R
			p[2] = uint8_t(0x40 + x * 3);   // G
			p[3] = uint8_t(0xc0 + y);       // B
		}
	}
	EXPECT_EQ(view->ImageCounter(), 0);
	view->CommitHeadlessRGBADisplayBuffer(buffer);
	QImage image;
	EXPECT_EQ(view->GetImage(&image), 1);
	ASSERT_EQ(image.format(), QImage::Format_ARGB32);
	ASSERT_EQ(image.width(), kWidth);
	ASSERT_EQ(image.height(), kHeight);
	for (int32_t y = 0; y < kHeight; y++) {
		for (int32_t x = 0; x < kWidth; x++) {
			SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
			EXPECT_EQ(image.pixel(x, y), qRgba(0x10 * (y + 1), 0x40 + x * 3, 0xc0 + y, 0x80 + x));
		}
	}
	view->CommitHeadlessRGBADisplayBuffer(buffer);  // committed already: ignored, not turned again
	view->CommitHeadlessRGBADisplayBuffer(nullptr);
	EXPECT_EQ(view->ImageCounter(), 1);
	EXPECT_EQ(image.pixel(0, 0), qRgba(0x10, 0x40, 0xc0, 0x80));
}

struct BufferCase {
	const char* name;
	int32_t width;
	int32_t height;
	int32_t rowBytes;
	int32_t result;
};
const BufferCase kBufferCases[] = {
	{ "ok", 4, 4, 16, 0 },
	{ "no width", 0, 4, 16, -22 },
	{ "negative height", 4, -1, 16, -22 },
	{ "rows too short", 4, 4, 15, -22 },
	{ "beyond the largest picture", 65536, 65536, 262144, -22 },
	{ "row bytes that overflow 32 bits", 1, 1 << 20, 1 << 20, -22 },
};

TEST(gvHeadless, BuffersOfABadSizeAreRefused)
{
	auto pool = std::make_shared<gvBufferPool>();
	for (const BufferCase& c : kBufferCases) {
		SCOPED_TRACE(c.name);
		void* buffer = &buffer;
		EXPECT_EQ(pool->Take(c.width, c.height, c.rowBytes, &buffer), c.result);
		EXPECT_EQ(buffer != nullptr, c.result == 0);
		if (buffer != nullptr) {
			gvBufferPool::Geometry geometry;
			ASSERT_EQ(pool->Claim(buffer, &geometry), 0);
			gvBufferPool::Wrap(pool, buffer, geometry);  // the image goes at once, giving the buffer back
		}
	}
}

// Buffers come back to the pool with the last copy of their image: a
// steady stream of pictures of one size allocates only a few.
TEST(gvHeadless, BuffersAreReused)
{
	xRef<OGLImplementation_egl> view(new OGLImplementation_egl);
	for (int32_t i = 0; i < 50; i++) {
		void* buffer = nullptr;
		ASSERT_EQ(view->GetHeadlessRGBADisplayBuffer(32, 16, 128, &buffer), 0);
		std::memset(buffer, 0xff, 128 * 16);
		view->CommitHeadlessRGBADisplayBuffer(buffer);
	}
	EXPECT_EQ(view->ImageCounter(), 50);
	QImage kept;
	view->GetImage(&kept);
	EXPECT_EQ(kept.pixel(31, 15), 0xffffffffu);
}

// A render thread commits while the main thread paints: the painter's
// copy of the image keeps its buffer until it has been drawn.
TEST(gvHeadless, CommitsWhileTheMainThreadPaints)
{
	xRef<OGLImplementation_egl> view(new OGLImplementation_egl);
	constexpr int32_t kFrames = 200;
	std::atomic<bool> done{ false };
	std::thread render([&] {
		for (int32_t i = 0; i < kFrames; i++) {
			void* buffer = nullptr;
			if (view->GetHeadlessRGBADisplayBuffer(64, 32, 256, &buffer) != 0)
				break;
			std::memset(buffer, i & 0xff, 256 * 32);
			view->CommitHeadlessRGBADisplayBuffer(buffer);
		}
		done.store(true);
	});
	QImage canvas(64, 32, QImage::Format_ARGB32);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	int32_t paints = 0;
	while (!done.load() && std::chrono::steady_clock::now() < deadline) {
		QImage image;
		view->GetImage(&image);
		QPainter painter(&canvas);
		if (!image.isNull())
			painter.drawImage(canvas.rect(), image);
		paints++;
	}
	render.join();
	EXPECT_TRUE(done.load()) << "the render thread did not finish";
	EXPECT_EQ(view->ImageCounter(), kFrames);
	EXPECT_GT(paints, 0);
}

}  // namespace
