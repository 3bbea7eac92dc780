#include "x11TestServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "roOGLBufferGroup.h"
#include "roOGLOutputView.h"
#include "roOGLTestSupport.h"
#include "roOGLVideoRenderer.h"
#include "roPlatform.h"
#include "roTestHostView.h"
#include "xRef.h"
#include "zGLDisplay.h"

// Xlib last: its macros (None, Bool, Status) clash with GoogleTest's.
#include <X11/Xlib.h>

namespace {

constexpr int32_t kOGLOutputViewWindowWidth = 320, kOGLOutputViewWindowHeight = 240;
constexpr const char* kOGLOutputViewWindowServerVariable = "Z_ENGINE_TEST_X_SERVER";
// The child's answer when the server the parent started and reached
// cannot be reached from the child: its display is then surfaceless and
// the window cannot be checked, a failure like any other.
constexpr int kOGLOutputViewWindowServerUnreachable = 77;

bool OGLOutputViewWindowExitedWell(int status)
{
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The screen dumped by xwd (converted to raw BGRA by ImageMagick) against
// the bytes ReadOutput gave: 0 when equal within 1, 10 when not (yet).
int32_t CompareScreen(const std::vector<uint8_t>& read)
{
	const std::string dump = "/tmp/roOGLViewWindow_" + std::to_string(getpid()) + ".bgra";
	const std::string command = "xwd -root -silent | convert xwd:- -depth 8 bgra:" + dump;
	if (std::system(command.c_str()) != 0)
		return 8;
	std::ifstream file(dump, std::ios::binary);
	std::vector<uint8_t> shown((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	std::remove(dump.c_str());
	if (shown.size() != read.size())
		return 9;
	for (size_t i = 0; i < read.size(); i++) {
		if (i % 4 != 3 && std::abs(int(shown[i]) - int(read[i])) > 1)
			return 10;
	}
	return 0;
}

// In a fresh copy of the program whose display is the server's: a hosted
// view shows a composed picture in an X window covering the screen; the
// screen dumped by xwd (converted to raw BGRA by ImageMagick) equals what
// ReadOutput gives. Says on stderr what went wrong.
int ShowInAWindowAndCompare()
{
	zGLDisplay* display = nullptr;
	if (zGLDisplay::Open(&display) != 0 || display->Kind() != zGLDisplayKind::kX11) {
		std::fprintf(stderr, "no display of the server %s\n", std::getenv("DISPLAY"));
		return kOGLOutputViewWindowServerUnreachable;
	}
	Display* x = XOpenDisplay(nullptr);
	if (x == nullptr)
		return 2;
	XSetWindowAttributes attributes{};
	attributes.override_redirect = True;
	const Window window = XCreateWindow(x, DefaultRootWindow(x), 0, 0, kOGLOutputViewWindowWidth, kOGLOutputViewWindowHeight, 0, CopyFromParent,
		InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
	XMapWindow(x, window);
	XSync(x, False);

	roBufferGroup* made = nullptr;
	roPlatform::CreateVideoBufferGroup(&made, 0);
	xRef<roOGLBufferGroup> group(static_cast<roOGLBufferGroup*>(made));
	if (group->Open() != 0)
		return 3;
	EGLSurface surface = eglCreatePlatformWindowSurfaceEXT(display->Handle(), group->GetEGLConfig(), (void*)&window, nullptr);
	if (surface == EGL_NO_SURFACE)
		return 4;
	xRef<roTestHostView> host(new roTestHostView);
	host->AttachWindow(surface);
	moMediaRecord format = OGLFormat(kOGLOutputViewWindowWidth, kOGLOutputViewWindowHeight, 'rgba');
	roMediaBuffer* buffer = nullptr;
	if (group->CreateOutputDevice(static_cast<roXIDOutputView_oglmac*>(host.Get()), &format, 0, &buffer) != 0)
		return 5;
	xRef<roOGLOutputView> view(static_cast<roOGLOutputView*>(buffer));

	// A picture of four coloured quarters and a gradient, drawn into the
	// view as a render program draws.
	xRef<roOGLTexture> frame(static_cast<roOGLTexture*>(group->NewFrame(OGLFormat(kOGLOutputViewWindowWidth, kOGLOutputViewWindowHeight, 'rgb '), 1, 0)));
	auto* pixels = static_cast<uint8_t*>(frame->LockPixels());
	const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	for (int32_t y = 0; y < kOGLOutputViewWindowHeight; y++) {
		for (int32_t x0 = 0; x0 < kOGLOutputViewWindowWidth; x0++) {
			uint8_t* p = pixels + size_t(y) * rowBytes + x0 * 4;
			p[0] = uint8_t(x0 < kOGLOutputViewWindowWidth / 2 ? 40 : 220);
			p[1] = uint8_t(y < kOGLOutputViewWindowHeight / 2 ? 60 : 200);
			p[2] = uint8_t(x0 / 2 + y / 3);
			p[3] = 255;
		}
	}
	frame->UnlockPixels();
	view->WillRenderSources();
	view->DidRenderSources();
	view->SetRenderParams(mo_time_rec{});
	frame->CommitPixels();
	view->ClearPixels();
	roFrameRef in;
	in.frame = frame.Get();
	roFrameRef out;
	out.frame = view.Get();
	if (view->GetProgramRenderer()->Render(&in, 1, &out, 1, nullptr) != 0)
		return 6;
	view->DidComposite(0);
	view->Flush();
	XSync(x, False);

	moMediaRecord rgb = OGLFormat(kOGLOutputViewWindowWidth, kOGLOutputViewWindowHeight, 'rgb ');
	rgb.SetInt32(kMoBytesPerRow, kOGLOutputViewWindowWidth * 4);
	std::vector<uint8_t> read(size_t(kOGLOutputViewWindowWidth) * kOGLOutputViewWindowHeight * 4);
	int32_t bytes = 0;
	if (view->SetOutputFormat(&rgb) != 0 || view->ReadOutput(read.data(), int32_t(read.size()), &bytes) != 0)
		return 7;
	view->EndReadOutput();

	// The picture reaches the server on the display's own connection, which
	// our XSync does not wait for: the screen is dumped again until it
	// shows the picture or the deadline passes.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	int32_t result = 0;
	do {
		result = CompareScreen(read);
	} while (result == 10 && std::chrono::steady_clock::now() < deadline);
	if (result != 0)
		return result;
	view.Reset();
	host.Reset();
	eglDestroySurface(display->Handle(), surface);
	XCloseDisplay(x);
	return 0;
}

}  // namespace

TEST(roOGLOutputViewWindowDeathTest, WindowShowsWhatReadOutputGives)
{
	// The child runs this body again from the start: it finds the server
	// the parent started in the environment and starts none of its own.
	std::unique_ptr<x11TestServer> server;
	if (std::getenv(kOGLOutputViewWindowServerVariable) == nullptr) {
		X11_REQUIRE_XVFB();
		server = std::make_unique<x11TestServer>();
		ASSERT_TRUE(server->Start(kOGLOutputViewWindowWidth, kOGLOutputViewWindowHeight));
		setenv(kOGLOutputViewWindowServerVariable, server->Name(), 1);
	}
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Only the child, whose display is not open yet, reads $DISPLAY.
	EXPECT_EXIT(
		{
			setenv("DISPLAY", std::getenv(kOGLOutputViewWindowServerVariable), 1);
			std::exit(ShowInAWindowAndCompare());
		},
		OGLOutputViewWindowExitedWell, "");
	unsetenv(kOGLOutputViewWindowServerVariable);
}
