#include "x11TestServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clPicture.h"
#include "moMediaKeys.h"
#include "roOGLBufferGroup.h"
#include "roOGLExternalDisplay.h"
#include "roOGLOutputView.h"
#include "roOGLTestSupport.h"
#include "roOGLVideoRenderer.h"
#include "roPlatform.h"
#include "roTestHostView.h"
#include "xRef.h"
#include "zGLDisplay.h"
#include "zString.h"

// Xlib last: its macros (None, Bool, Status) clash with GoogleTest's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Two monitors side by side: the main one on the left, the side one on the
// right, each as large as the view.
constexpr int32_t kOGLExternalDisplayWidth = 320, kOGLExternalDisplayHeight = 240;
constexpr const char* kServerVariable = "Z_ENGINE_TEST_EXTERNAL_SERVER";
// The child's answer when the server the parent started and reached
// cannot be reached from the child: a failure like any other.
constexpr int kServerUnreachable = 77;
constexpr uint32_t kFillColour = 0x2040C0;

bool ExitedWell(int status)
{
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The child's checks: each failure says what went wrong and gives a code
// of its own.
#define CHILD_CHECK(condition, code) \
	do { \
		if (!(condition)) { \
			std::fprintf(stderr, "failed: %s\n", #condition); \
			return code; \
		} \
	} while (0)

// The windows of the server at the side monitor's place, as `xwininfo`
// lists the whole tree.
int CountWindowsOnSideMonitor()
{
	FILE* pipe = popen("xwininfo -root -tree", "re");
	if (pipe == nullptr)
		return -1;
	const std::string geometry = std::to_string(kOGLExternalDisplayWidth) + "x" + std::to_string(kOGLExternalDisplayHeight) + "+" + std::to_string(kOGLExternalDisplayWidth) + "+0";
	int count = 0;
	char line[512];
	while (std::fgets(line, sizeof(line), pipe) != nullptr) {
		if (std::strstr(line, geometry.c_str()) != nullptr)
			count++;
	}
	return pclose(pipe) == 0 ? count : -1;
}

// The side monitor's area of the screen, B, G, R, X bytes a pixel, top row first.
std::vector<uint8_t> GrabSideMonitor(Display* x)
{
	std::vector<uint8_t> grab;
	XImage* image = XGetImage(x, DefaultRootWindow(x), kOGLExternalDisplayWidth, 0, kOGLExternalDisplayWidth, kOGLExternalDisplayHeight, AllPlanes, ZPixmap);
	if (image == nullptr)
		return grab;
	grab.resize(size_t(kOGLExternalDisplayWidth) * kOGLExternalDisplayHeight * 4);
	for (int32_t y = 0; y < kOGLExternalDisplayHeight; y++) {
		for (int32_t x0 = 0; x0 < kOGLExternalDisplayWidth; x0++) {
			const unsigned long pixel = XGetPixel(image, x0, y);
			uint8_t* p = grab.data() + (size_t(y) * kOGLExternalDisplayWidth + x0) * 4;
			p[0] = uint8_t(pixel);
			p[1] = uint8_t(pixel >> 8);
			p[2] = uint8_t(pixel >> 16);
			p[3] = 255;
		}
	}
	XDestroyImage(image);
	return grab;
}

bool SameColours(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
	if (a.size() != b.size() || a.empty())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		if (i % 4 != 3 && std::abs(int(a[i]) - int(b[i])) > tolerance)
			return false;
	}
	return true;
}

// The grab until it equals the expected picture or the deadline passes: the
// picture reaches the server on EGL's own connection, which our requests do
// not wait for.
bool SideMonitorShows(Display* x, const std::vector<uint8_t>& expected)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	do {
		if (SameColours(GrabSideMonitor(x), expected, 1))
			return true;
	} while (std::chrono::steady_clock::now() < deadline);
	return false;
}

std::vector<uint8_t> Filled(uint32_t rgb)
{
	std::vector<uint8_t> picture(size_t(kOGLExternalDisplayWidth) * kOGLExternalDisplayHeight * 4);
	for (size_t i = 0; i < picture.size(); i += 4) {
		picture[i] = uint8_t(rgb);
		picture[i + 1] = uint8_t(rgb >> 8);
		picture[i + 2] = uint8_t(rgb >> 16);
		picture[i + 3] = 255;
	}
	return picture;
}

// A hosted view with a picture of four coloured quarters and a gradient,
// composed as a render program composes.
struct HostedView {
	xRef<roOGLBufferGroup> group;
	xRef<roTestHostView> host;
	xRef<roOGLOutputView> view;
	xRef<roOGLTexture> frame;

	void Reset()
	{
		frame.Reset();
		view.Reset();
		host.Reset();
		group.Reset();
	}

	int Make()
	{
		roBufferGroup* made = nullptr;
		roPlatform::CreateVideoBufferGroup(&made, 0);
		group = xRef<roOGLBufferGroup>(static_cast<roOGLBufferGroup*>(made));
		CHILD_CHECK(group->Open() == 0, 20);
		host = xRef<roTestHostView>(new roTestHostView);
		moMediaRecord format = OGLFormat(kOGLExternalDisplayWidth, kOGLExternalDisplayHeight, 'rgba');
		roMediaBuffer* buffer = nullptr;
		CHILD_CHECK(group->CreateOutputDevice(static_cast<roXIDOutputView_oglmac*>(host.Get()), &format, 0, &buffer) == 0, 21);
		view = xRef<roOGLOutputView>(static_cast<roOGLOutputView*>(buffer));
		frame = xRef<roOGLTexture>(static_cast<roOGLTexture*>(group->NewFrame(OGLFormat(kOGLExternalDisplayWidth, kOGLExternalDisplayHeight, 'rgb '), 1, 0)));
		auto* pixels = static_cast<uint8_t*>(frame->LockPixels());
		const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
		for (int32_t y = 0; y < kOGLExternalDisplayHeight; y++) {
			for (int32_t x0 = 0; x0 < kOGLExternalDisplayWidth; x0++) {
				uint8_t* p = pixels + size_t(y) * rowBytes + x0 * 4;
				p[0] = uint8_t(x0 < kOGLExternalDisplayWidth / 2 ? 40 : 220);
				p[1] = uint8_t(y < kOGLExternalDisplayHeight / 2 ? 60 : 200);
				p[2] = uint8_t(x0 / 2 + y / 3);
				p[3] = 255;
			}
		}
		frame->UnlockPixels();
		return 0;
	}

	int Compose()
	{
		view->WillRenderSources();
		view->DidRenderSources();
		view->SetRenderParams(mo_time_rec{});
		frame->CommitPixels();
		view->ClearPixels();
		roFrameRef in;
		in.frame = frame.Get();
		roFrameRef out;
		out.frame = view.Get();
		CHILD_CHECK(view->GetProgramRenderer()->Render(&in, 1, &out, 1, nullptr) == 0, 22);
		view->DidComposite(0);
		return 0;
	}

	// The view's snapshot, decoded: B, G, R, A bytes, top row first.
	std::vector<uint8_t> Snapshot()
	{
		std::vector<uint8_t> decoded;
		const std::string path = "/tmp/roOGLExternal_" + std::to_string(getpid()) + ".png";
		clPicture picture;
		uint32_t* pixels = nullptr;
		uint32_t rowBytes = 0;
		if (view->Snapshot(path.c_str()) == 0 && picture.ReadFromFile(path.c_str()) == 0 &&
			picture.LockPixels(&pixels, &rowBytes) == 0) {
			decoded.resize(size_t(kOGLExternalDisplayWidth) * kOGLExternalDisplayHeight * 4);
			for (int32_t y = 0; y < kOGLExternalDisplayHeight; y++)
				std::memcpy(decoded.data() + size_t(y) * kOGLExternalDisplayWidth * 4, reinterpret_cast<uint8_t*>(pixels) + size_t(y) * rowBytes, kOGLExternalDisplayWidth * 4);
			picture.UnlockPixels();
		}
		std::remove(path.c_str());
		return decoded;
	}
};

roXIExternalDisplay* ExternalOf(roOGLOutputView* view)
{
	roXIExternalDisplay* external = nullptr;
	view->QueryInterface(kroXIExternalDisplay, (void**)&external);
	return external;
}

// In a fresh copy of the program whose display is the server's.
int ShowOnTheSideMonitor()
{
	zGLDisplay* display = nullptr;
	if (zGLDisplay::Open(&display) != 0 || display->Kind() != zGLDisplayKind::kX11) {
		std::fprintf(stderr, "no display of the server %s\n", std::getenv("DISPLAY"));
		return kServerUnreachable;
	}
	Display* x = XOpenDisplay(nullptr);
	CHILD_CHECK(x != nullptr, 2);
	HostedView hosted;
	if (int err = hosted.Make(); err != 0)
		return err;
	xRef<roXIExternalDisplay> external(ExternalOf(hosted.view.Get()));
	CHILD_CHECK(external, 3);

	zString name;
	int32_t id = 0;
	CHILD_CHECK(external->GetDisplay(0, &name, nullptr) == -22, 4);
	CHILD_CHECK(external->GetDisplay(0, &name, &id) == 0, 5);
	CHILD_CHECK(std::strcmp(name, "SIDE") == 0 && id != 0, 6);
	int32_t again = 0;
	CHILD_CHECK(external->GetDisplay(0, nullptr, &again) == 0 && again == id, 7);
	CHILD_CHECK(external->GetDisplay(1, &name, &again) == -1 && external->GetDisplay(-1, &name, &again) == -1, 8);
	CHILD_CHECK(external->ActivateDisplay(0) == -22, 9);
	CHILD_CHECK(external->ActivateDisplay(id ^ 0x40000) == -1, 10);
	CHILD_CHECK(CountWindowsOnSideMonitor() == 0, 11);

	// Presents while inactive leave the screen as it was.
	x11FillRoot(x, x11Rect{kOGLExternalDisplayWidth, 0, kOGLExternalDisplayWidth, kOGLExternalDisplayHeight}, kFillColour);
	if (int err = hosted.Compose(); err != 0)
		return err;
	hosted.view->Flush();
	XSync(x, False);
	CHILD_CHECK(SameColours(GrabSideMonitor(x), Filled(kFillColour), 0), 12);

	// Activating twice leaves one window, which shows the view's picture.
	CHILD_CHECK(external->ActivateDisplay(id) == 0, 13);
	CHILD_CHECK(external->ActivateDisplay(id) == 0, 14);
	CHILD_CHECK(hosted.view->GetExternalDisplay()->IsActive(), 15);
	CHILD_CHECK(CountWindowsOnSideMonitor() == 1, 16);
	if (int err = hosted.Compose(); err != 0)
		return err;
	hosted.view->Flush();
	const std::vector<uint8_t> snapshot = hosted.Snapshot();
	CHILD_CHECK(!snapshot.empty(), 17);
	CHILD_CHECK(SideMonitorShows(x, snapshot), 18);

	// Deactivated: the window goes, and presents draw nothing any more.
	CHILD_CHECK(external->DeactivateDisplay() == 0, 19);
	CHILD_CHECK(CountWindowsOnSideMonitor() == 0, 30);
	x11FillRoot(x, x11Rect{kOGLExternalDisplayWidth, 0, kOGLExternalDisplayWidth, kOGLExternalDisplayHeight}, kFillColour);
	hosted.view->Flush();
	XSync(x, False);
	CHILD_CHECK(SameColours(GrabSideMonitor(x), Filled(kFillColour), 0), 31);

	// Active when the view goes: the window goes with it.
	CHILD_CHECK(external->ActivateDisplay(id) == 0, 32);
	external.Reset();
	hosted.Reset();
	CHILD_CHECK(CountWindowsOnSideMonitor() == 0, 33);
	XCloseDisplay(x);
	return 0;
}

// A display opened surfaceless (no server when it opened) can make no
// window surface: activation fails and leaves no window behind.
int FailWithoutAWindowSurface()
{
	const std::string server = std::getenv("DISPLAY");
	unsetenv("DISPLAY");
	zGLDisplay* display = nullptr;
	CHILD_CHECK(zGLDisplay::Open(&display) == 0 && display->Kind() != zGLDisplayKind::kX11, 40);
	setenv("DISPLAY", server.c_str(), 1);
	HostedView hosted;
	if (int err = hosted.Make(); err != 0)
		return err;
	xRef<roXIExternalDisplay> external(ExternalOf(hosted.view.Get()));
	CHILD_CHECK(external, 41);
	int32_t id = 0;
	CHILD_CHECK(external->GetDisplay(0, nullptr, &id) == 0, 42);
	CHILD_CHECK(external->ActivateDisplay(id) == -1, 43);
	CHILD_CHECK(!hosted.view->GetExternalDisplay()->IsActive(), 44);
	CHILD_CHECK(CountWindowsOnSideMonitor() == 0, 45);
	return 0;
}

int ListNothingWithOneMonitor()
{
	xRef<roOGLExternalDisplay> external(new roOGLExternalDisplay);
	zString name;
	int32_t id = 7;
	CHILD_CHECK(external->GetDisplay(0, &name, &id) == -1 && id == 7, 50);
	return 0;
}

// Starts the server (with the two monitors where asked) in the parent and
// runs body in a child whose display is that server. Monitors a client
// defines live as long as its connection, which the parent keeps.
void RunWithServer(bool twoMonitors, int (*body)())
{
	std::unique_ptr<x11TestServer> server;
	x11TestDisplay control;
	if (std::getenv(kServerVariable) == nullptr) {
		X11_REQUIRE_XVFB();
		server = std::make_unique<x11TestServer>();
		ASSERT_TRUE(server->Start(twoMonitors ? 2 * kOGLExternalDisplayWidth : kOGLExternalDisplayWidth, kOGLExternalDisplayHeight));
		control = x11OpenTestDisplay(*server);
		ASSERT_TRUE(control);
		if (twoMonitors) {
			x11SetTestMonitor(control.get(), "MAIN", x11Rect{0, 0, kOGLExternalDisplayWidth, kOGLExternalDisplayHeight}, true, true);
			x11SetTestMonitor(control.get(), "SIDE", x11Rect{kOGLExternalDisplayWidth, 0, kOGLExternalDisplayWidth, kOGLExternalDisplayHeight}, false, false);
		}
		setenv(kServerVariable, server->Name(), 1);
	}
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			setenv("DISPLAY", std::getenv(kServerVariable), 1);
			std::exit(body());
		},
		ExitedWell, "");
	unsetenv(kServerVariable);
}

TEST(roOGLExternalDisplayDeathTest, ShowsTheViewFullScreenOnTheSecondMonitorInOneWindow)
{
	RunWithServer(true, ShowOnTheSideMonitor);
}

TEST(roOGLExternalDisplayDeathTest, ActivationFailsAndLeavesNoWindowWithoutAWindowSurface)
{
	RunWithServer(true, FailWithoutAWindowSurface);
}

TEST(roOGLExternalDisplayDeathTest, OneMonitorListsNothing)
{
	RunWithServer(false, ListNothingWithOneMonitor);
}

}  // namespace
