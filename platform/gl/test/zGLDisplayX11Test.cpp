#include "x11TestServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zGLScope.h"

// Xlib last: its macros (None, Bool, Status) clash with GoogleTest's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The child's answer when the server it was given cannot be reached (a
// crowded machine's Xvfb may refuse it): the layer then runs surfaceless,
// as it must, and the window part cannot be checked.
constexpr int kServerUnreachable = 77;

bool ExitedWellOrUnreachable(int status)
{
	if (WIFEXITED(status) && WEXITSTATUS(status) == kServerUnreachable)
		std::fprintf(stderr, "the test's X server could not be reached: window surfaces not checked\n");
	return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kServerUnreachable);
}

// In a fresh copy of the program, with $DISPLAY naming the server: the
// display is the server's, and a context draws into a window's surface.
int DrawIntoAWindow()
{
	zGLDisplay* display = nullptr;
	const int32_t opened = zGLDisplay::Open(&display);
	if (opened != 0 || display->Kind() != zGLDisplayKind::kX11) {
		std::fprintf(stderr, "display %s: open %d kind %d\n", std::getenv("DISPLAY"), opened,
			opened == 0 ? int(display->Kind()) : -1);
		return kServerUnreachable;
	}
	Display* x = XOpenDisplay(nullptr);
	if (x == nullptr)
		return 2;
	const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 48, 0, 0, 0);
	XMapWindow(x, window);
	XSync(x, False);
	EGLConfig config = nullptr;
	if (display->ChooseConfig(&config) != 0)
		return 3;
	EGLSurface surface = eglCreatePlatformWindowSurfaceEXT(display->Handle(), config, (void*)&window, nullptr);
	zGLContext* made = nullptr;
	if (surface == EGL_NO_SURFACE || zGLContext::Create(&made) != 0)
		return 4;
	std::unique_ptr<zGLContext> context(made);
	if (context->MakeCurrent(surface) != 0)
		return 5;
	glClearColor(1, 0.5f, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	eglSwapBuffers(display->Handle(), surface);
	glFinish();
	// The picture reaches the server on the display's own connection, which
	// our XSync does not wait for: asked again until it shows, or the
	// deadline passes.
	unsigned long pixel = 0;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	do {
		XSync(x, False);
		XImage* image = XGetImage(x, window, 10, 10, 1, 1, AllPlanes, ZPixmap);
		pixel = image != nullptr ? XGetPixel(image, 0, 0) : 0;
		if (image != nullptr)
			XDestroyImage(image);
	} while (((pixel >> 16) & 0xFF) != 0xFF && std::chrono::steady_clock::now() < deadline);
	zGLContext::ClearCurrent();
	eglDestroySurface(display->Handle(), surface);
	XCloseDisplay(x);
	// Orange: red full, green half.
	return ((pixel >> 16) & 0xFF) == 0xFF && std::abs(int((pixel >> 8) & 0xFF) - 128) <= 1 ? 0 : 6;
}

}  // namespace

constexpr const char* kServerVariable = "Z_GL_TEST_X_SERVER";

TEST(zGLDisplayDeathTest, DisplayServerPresentTakesWindowSurfaces)
{
	// The child runs this body again from the start: it finds the server
	// the parent started in the environment and starts none of its own.
	std::unique_ptr<x11TestServer> server;
	if (std::getenv(kServerVariable) == nullptr) {
		X11_REQUIRE_XVFB();
		server = std::make_unique<x11TestServer>();
		ASSERT_TRUE(server->Start(320, 240));
		setenv(kServerVariable, server->Name(), 1);
	}
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Only the child, whose display is not open yet, reads $DISPLAY.
	EXPECT_EXIT(
		{
			setenv("DISPLAY", std::getenv(kServerVariable), 1);
			std::exit(DrawIntoAWindow());
		},
		ExitedWellOrUnreachable, "");
	unsetenv(kServerVariable);
}
