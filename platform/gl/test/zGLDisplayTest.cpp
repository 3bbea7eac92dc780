#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "zErrors.h"
#include "zGLCapabilities.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zGLTestThread.h"

// Threads racing to open it first all get the same display.
TEST(zGLDisplay, IsOneForTheProcess)
{
	constexpr int kThreads = 4;
	zGLDisplay* seen[kThreads] = {};
	RunOnThreads(kThreads, [&seen](int i) { EXPECT_EQ(zGLDisplay::Open(&seen[i]), 0); });

	zGLDisplay* display = nullptr;
	ASSERT_EQ(zGLDisplay::Open(&display), 0);
	ASSERT_NE(display, nullptr);
	for (zGLDisplay* other : seen)
		EXPECT_EQ(other, display);
	EXPECT_NE(display->Handle(), EGL_NO_DISPLAY);
	ASSERT_NE(display->MainContext(), nullptr);
	EXPECT_FALSE(display->MainContext()->IsCurrent());
	EXPECT_EQ(zGLDisplay::Open(nullptr), zerr_bad_argument);
}

namespace {

// Runs in a fresh copy of the test program, where the display is not open
// yet; says what went wrong on stderr.
int OpenWithSoftwareAskedFor()
{
	setenv("TambSoftware3D", "1", 1);
	zGLDisplay* display = nullptr;
	if (int32_t err = zGLDisplay::Open(&display); err < 0) {
		std::fprintf(stderr, "open: %d\n", err);
		return 1;
	}
	if (display->Kind() != zGLDisplayKind::kSoftwareDevice) {
		std::fprintf(stderr, "display kind %d\n", int(display->Kind()));
		return 2;
	}
	zGLContext* context = nullptr;
	if (zGLContext::Create(&context) < 0 || context->MakeCurrent() < 0) {
		std::fprintf(stderr, "no context\n");
		return 3;
	}
	std::unique_ptr<zGLContext> hold(context);
	zGLCapabilities caps;
	if (zGLCapabilities::Query(&caps) < 0 || !caps.IsSoftware()) {
		std::fprintf(stderr, "renderer \"%s\"\n", caps.Renderer().c_str());
		return 4;
	}
	return 0;
}

}  // namespace

// The variable is read when the display opens, once per process.
TEST(zGLDisplayDeathTest, SoftwareVariableChoosesTheSoftwareRenderer)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(std::exit(OpenWithSoftwareAskedFor()), testing::ExitedWithCode(0), "");
}
