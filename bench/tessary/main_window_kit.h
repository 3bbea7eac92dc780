#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bFakeApp.h"
#include "bTestFakes.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eWindowManager_qt.h"
#include "qoClockController.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "roBufferGroup.h"
#include "roMoldRegistry.h"
#include "x11TestServer.h"
#include "xRef.h"
#include "zObserverHandler.h"

class eSash;
class eWindow;
class qomWindowGlass;

// Where the session's reports are delivered.
enum class MainWindowReports {
	kMainLoop,  // the window manager's main handler, drained on Qt's loop as in the program
	kPumped,    // the studio's own handler, delivered only by Pump
};

// What a benchmark's studio is made with.
struct MainWindowPlan {
	int32_t frameRate = 0;  // the display clocks' rate, as the controller takes it
	MainWindowReports reports = MainWindowReports::kMainLoop;
	// The molds' own assets (their transitions and filters) join the document.
	bool moldAssets = false;
};

// The studio the main window's benchmarks run in, made once for the
// program: the GL layer binds to the display it opens first. It is built as
// the program builds it: an Xvfb of its own with Qt on xcb and the video
// views' OpenGL on Mesa's llvmpipe through EGL, the OpenGL video group,
// ALSA's null PCM as the audio output, a document with the single-quad
// scene its shots are drawn on and the document's session, then the real
// "glimova_pro_gui" window with the widget kinds and the video views.
// A benchmark's studio derives from it. Main thread only.
struct MainWindowStudio {
	MainWindowStudio();
	virtual ~MainWindowStudio();
	// The server, the modules, Qt on the server and the window manager.
	// False with the problem.
	bool Start(std::string* problem);
	// The groups, the clocks, the document and its session, attached to the
	// application. Extra molds are added to `molds` before. False with the
	// problem.
	bool OpenSession(const MainWindowPlan& plan, std::string* problem);
	// Closes the window and ends the session, the groups, Qt and the
	// modules, in that order; once, whoever calls it first.
	void Close();
	// Delivers the reports waiting in the studio's own handler.
	void Pump();
	// A clip under the url whose one stream paints the colour (0xAARRGGBB).
	void AddColourClip(const char* url, uint32_t paint);
	// The main window, its main glass embedded by `embed` in its sash, moved
	// to the screen's corner and shown. False with the problem.
	bool OpenWindow(const std::function<qomWindowGlass*(eSash&)>& embed, std::string* problem);

	x11TestServer server;
	char name[10] = "bench";
	char platformSwitch[10] = "-platform";
	char platform[4] = "xcb";
	char* argv[4] = {name, platformSwitch, platform, nullptr};
	int argc = 3;
	bool booted = false;
	bool qtStarted = false;
	zObserverHandler pumped{"main"};  // the reports' with MainWindowReports::kPumped
	roMoldRegistry molds;
	bFakeMold* files = nullptr;  // held by molds
	xRef<roBufferGroup> video;
	xRef<roBufferGroup> audio;
	std::unique_ptr<qoClockController> clocks;
	std::unique_ptr<qoDocumentSession> session;
	qoPrefsApp app;
	bFakeApp library;
	eResources resources;
	ePurse purse;
	ePhoenix phoenix;
	std::unique_ptr<eWindowManager_qt> manager;
	eWindow* window = nullptr;
	eSash* sash = nullptr;            // the window's
	qomWindowGlass* glass = nullptr;  // the sash owns it
};

// A benchmark program's main: opens its studio (Studio::Open(std::string*)),
// runs the benchmarks asked for in it, which find it through `current`,
// and closes it. 1 when the studio does not open, saying why under the
// program's name.
template <class Studio>
int RunInStudio(int argc, char** argv, const char* program, Studio** current)
{
	benchmark::Initialize(&argc, argv);
	int result = 0;
	{
		Studio studio;
		std::string problem;
		if (!studio.Open(&problem)) {
			std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
			result = 1;
		} else {
			*current = &studio;
			benchmark::RunSpecifiedBenchmarks();
			*current = nullptr;
		}
	}
	benchmark::Shutdown();
	return result;
}
