// The video view in a real X window: an Xvfb of the program's own, Qt on
// xcb, EGL on the X server, and xdotool as the user's hand. One server for
// the whole program: the GL layer binds to the display it first opens.
#include "x11TestServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "OGLImplementation_egl.h"
#include "OpenGLView_qt.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bSceneAssetSource.h"
#include "bTestFakes.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "eKeyBoard_qt.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "gvKeys.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "roMoldRegistry.h"
#include "roOGLBufferGroup.h"
#include "roOGLOutputView.h"
#include "roPlatform.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zObserverHandler.h"
#include "zTestPaths.h"

// Xlib last: its macros clash with GoogleTest's and Qt's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Bool

extern char** environ;

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

x11TestServer* gServer = nullptr;

// The server and Qt on it, for the whole program; a server that cannot be
// started fails every test.
class gvXEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		ASSERT_TRUE(fServer.Start(640, 480));
		setenv("DISPLAY", fServer.Name(), 1);
		eGuiPlatform_qt::Install();
		ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
		fQtStarted = true;
		gServer = &fServer;
	}
	void TearDown() override
	{
		if (fQtStarted) {
			eGuiPlatform_qt::Shutdown();
			eGuiPlatform::SetLayer(nullptr);
		}
		gServer = nullptr;
	}

private:
	x11TestServer fServer;
	char fName[18] = "glview_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = { fName, fSwitch, fPlatform, nullptr };
	int fArgc = 3;
	bool fQtStarted = false;
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new gvXEnvironment);

// Counts the double clicks it is told of.
class CountingView : public OpenGLView_qt {
public:
	using OpenGLView_qt::OpenGLView_qt;
	int32_t fDoubleClicks = 0;
	int32_t fModifierNotes = 0;

protected:
	void variable_changing(zVarID id, bool before, bool changed) override
	{
		OpenGLView_qt::variable_changing(id, before, changed);
		if (!before && id == kRukDoubleClick)
			fDoubleClicks++;
		if (!before && id == kRukModifiers)
			fModifierNotes++;
	}
};

// One glview of 200 x 150 in a shown window.
class gvXTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(gServer, nullptr) << "no X server";
		fRoot.Initialize(&fWindow);
	}
	void TearDown() override
	{
		for (pid_t pid : fCommands) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}

	CountingView* Show(bool shadow, bool cpuPreview = false)
	{
		zRecord description;
		description.SetBool(kGvShadow, shadow);
		description.SetBool(kGvCpuPreview, cpuPreview);
		auto* view = new CountingView(fPurse, description);
		fRoot.AddChildView(view);
		fRoot.AttachToWindow();
		fRoot.compute_min_max();
		fRoot.SetFrame(zRect(0, 0, 299, 199));
		view->SetFrame(zRect(0, 0, 199, 149));
		fWindow.Widget()->move(0, 0);
		fWindow.Widget()->show();
		EXPECT_TRUE(eProcessEventsUntil([&] {
			return fWindow.Widget()->windowHandle() != nullptr && fWindow.Widget()->windowHandle()->isExposed();
		}));
		return view;
	}

	QWidget* WidgetOf(OpenGLView_qt* view) { return view->Control().GetMacControl(); }

	void RunInBackground(const std::string& command)
	{
		const std::string line = "DISPLAY=" + std::string(gServer->Name()) + " exec " + command + " >/dev/null 2>&1";
		char shell[] = "/bin/sh";
		char flag[] = "-c";
		char* argv[] = { shell, flag, const_cast<char*>(line.c_str()), nullptr };
		pid_t pid = -1;
		ASSERT_EQ(posix_spawn(&pid, shell, nullptr, nullptr, argv, environ), 0) << command;
		fCommands.push_back(pid);
	}

	// The engine's part: the view's contexts, the backing painted one
	// colour, drawn onto the window and swapped.
	void DrawColour(OpenGLView_qt* view, float red, float green, float blue)
	{
		zGLDisplay* display = nullptr;
		ASSERT_EQ(zGLDisplay::Open(&display), 0);
		ASSERT_EQ(display->Kind(), zGLDisplayKind::kX11);
		EGLConfig config = nullptr;
		ASSERT_EQ(display->ChooseConfig(&config), 0);
		zGLContext* engine = nullptr;
		OGLImplementation_egl* implementation = view->Implementation();
		ASSERT_EQ(implementation->InitializeContext(64, 48, 0, &engine, config), 0);
		EXPECT_EQ(implementation->WindowStandIn(), nullptr) << "a window surface, not a stand-in";
		zGLCurrentScope scope(engine);
		ASSERT_EQ(scope.Result(), 0);
		glClearColor(red, green, blue, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		implementation->DrawContext();
		implementation->SwapContext();
	}

	ePurse fPurse;
	eTestWindow fWindow;
	eRootView fRoot{ fPurse };
	std::vector<pid_t> fCommands;
};

// The window's pixel at x, y as 0xRRGGBB, read by XGetImage on a
// connection of the test's own.
uint32_t WindowPixel(unsigned long window, int x, int y)
{
	Display* display = XOpenDisplay(gServer->Name());
	if (display == nullptr)
		return 0xdeadbeef;
	uint32_t rgb = 0xdeadbeef;
	if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
		rgb = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
		XDestroyImage(image);
	}
	XCloseDisplay(display);
	return rgb;
}

struct InsetCase {
	const char* name;
	bool shadow;
	int x;
	int y;
	uint32_t rgb;
};
const InsetCase kInsetCases[] = {
	{ "inside", true, 100, 75, 0xff0000 },
	{ "first column", true, 0, 75, 0xff0000 },
	{ "last column", true, 199, 75, 0xff0000 },
	{ "eighth column from the right", true, 192, 75, 0xff0000 },
	{ "first row", true, 100, 0, 0xff0000 },
	{ "last row", true, 100, 149, 0xff0000 },
	{ "no shadow: the corner", false, 0, 0, 0xff0000 },
	{ "no shadow: the far corner", false, 199, 149, 0xff0000 },
};

// On the view's window the picture fills the view, shadow or not: the
// window surface covers the backdrop Qt paints, so no inset is left for
// it (it showed as black edges beside the picture).
class gvXInsetTest : public gvXTest, public ::testing::WithParamInterface<bool> {};

TEST_P(gvXInsetTest, WindowShowsTheProgramColourToItsEdges)
{
	const bool shadow = GetParam();
	CountingView* view = Show(shadow);
	DrawColour(view, 1, 0, 0);
	EXPECT_FALSE(view->Implementation()->HasInset());
	const unsigned long window = WidgetOf(view)->winId();
	for (const InsetCase& c : kInsetCases) {
		if (c.shadow != shadow)
			continue;
		SCOPED_TRACE(c.name);
		// Qt may paint the widget once more as it is exposed: the picture
		// is drawn again until the window shows it.
		EXPECT_TRUE(eProcessEventsUntil([&] {
			view->Implementation()->DrawContext();
			view->Implementation()->SwapContext();
			return WindowPixel(window, c.x, c.y) == c.rgb;
		})) << std::hex << WindowPixel(window, c.x, c.y);
	}
}

struct BackdropCase {
	const char* name;
	bool shadow;
	int x;
	int y;
	int lowest;  // red of the widget's painting over white
	int highest;
};
const BackdropCase kBackdropCases[] = {
	{ "backdrop: the corner", true, 0, 0, 1, 100 },
	{ "backdrop: the centre", true, 100, 75, 1, 100 },
	{ "shadow beyond the backdrop", true, 196, 146, 101, 254 },
	{ "no backdrop: the corner", false, 0, 0, 255, 255 },
	{ "no backdrop: the centre", false, 100, 75, 255, 255 },
	{ "no shadow beyond", false, 196, 146, 255, 255 },
};

// The widget's own painting, rendered onto white: with the shadow on, the
// backdrop (black at 70%, over its shadow) covers the view but the right
// and bottom margins, where the shadow falls lighter; with it off at
// attach time, the widget paints nothing.
TEST_P(gvXInsetTest, BackdropAndShadowOnlyWithTheShadowAtAttach)
{
	const bool shadow = GetParam();
	CountingView* view = Show(shadow);
	QWidget* widget = WidgetOf(view);
	QImage painted(widget->size(), QImage::Format_RGB32);
	painted.fill(Qt::white);
	widget->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
	for (const BackdropCase& c : kBackdropCases) {
		if (c.shadow != shadow)
			continue;
		SCOPED_TRACE(c.name);
		const int red = qRed(painted.pixel(c.x, c.y));
		EXPECT_GE(red, c.lowest);
		EXPECT_LE(red, c.highest);
	}
}

INSTANTIATE_TEST_SUITE_P(Shadow, gvXInsetTest, ::testing::Values(false, true));

// A press, a drag and a release with shift held: the press point begins
// and ends the track, the drag point is the last one, and the modifiers
// notify on each step.
TEST_F(gvXTest, PressDragAndReleaseTrackTheMouse)
{
	CountingView* view = Show(true);
	QWidget* widget = WidgetOf(view);
	const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
	const std::string press = std::to_string(origin.x() + 20) + " " + std::to_string(origin.y() + 30);
	const std::string drag = std::to_string(origin.x() + 60) + " " + std::to_string(origin.y() + 40);
	RunInBackground("sh -c 'xdotool mousemove " + press + " && xdotool keydown shift && xdotool mousedown 1 && "
		"xdotool mousemove " + drag + " && xdotool mouseup 1 && xdotool keyup shift'");
	ASSERT_TRUE(eProcessEventsUntil([&] { return view->ExistsID(kRukTrackEnd); }));
	EXPECT_EQ(view->AsPoint(kRukTrackBegin, zPoint()), zPoint(20, 30));
	EXPECT_EQ(view->AsPoint(kRukTrackPoint, zPoint()), zPoint(60, 40));
	EXPECT_EQ(view->AsPoint(kRukTrackEnd, zPoint()), zPoint(20, 30)) << "the end carries the press point";
	EXPECT_EQ(view->AsUInt32(kRukModifiers, 0), uint32_t(eKeyBoard_qt::Convert_QtToRuk(Qt::ShiftModifier)));
	EXPECT_GE(view->fModifierNotes, 2) << "the press and the drag";
	EXPECT_EQ(view->fDoubleClicks, 0);
}

TEST_F(gvXTest, DoubleClickTouchesOnce)
{
	CountingView* view = Show(true);
	QWidget* widget = WidgetOf(view);
	const QPoint at = widget->mapToGlobal(QPoint(50, 50));
	RunInBackground("sh -c 'xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y())
		+ " && xdotool click --repeat 2 --delay 40 1'");
	ASSERT_TRUE(eProcessEventsUntil([&] { return view->fDoubleClicks > 0; }));
	EXPECT_TRUE(eProcessEventsUntil([&] { return view->ExistsID(kRukTrackEnd); }));
	EXPECT_EQ(view->fDoubleClicks, 1);
}

// The engine starting headless display installs the refresh timer only
// when the description asks for "cpu_preview"; each new picture then makes
// the widget paint it.
TEST_F(gvXTest, HeadlessTimerOnlyWithCpuPreview)
{
	for (bool preview : { false, true }) {
		SCOPED_TRACE(preview ? "cpu_preview" : "no cpu_preview");
		CountingView* view = Show(true, preview);
		view->Implementation()->InitalizeHeadlessDisplay();
		QCoreApplication::processEvents();
		EXPECT_EQ(view->HasRefreshTimer(), preview);
	}
}

// A program that composes one colour into its output view, as a scene's
// background would, and counts its passes.
class ColourProgram : public roRenderProgram {
public:
	ColourProgram(roBufferGroup* group, roOGLOutputView* output, roTheater* theater, roRendererCache* renderers)
		: roRenderProgram(group, output, theater, renderers, 0, 0), fView(output)
	{
	}
	int32_t Build(int32_t, int32_t) override { return 0; }
	int32_t Execute() override
	{
		fView->WillRenderSources();
		glClearColor(0, 1, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		fView->DidComposite(0);
		fPasses++;
		return 0;
	}
	std::atomic<int32_t> fPasses{ 0 };

private:
	roOGLOutputView* fView;
};

// A real clock at 30 and 60 ticks a second drives a ticker, whose program
// composes into the engine's output view hosted by the glview: the window
// shows the program's colour to its edges.
class gvXTickerTest : public gvXTest, public ::testing::WithParamInterface<double> {};

TEST_P(gvXTickerTest, ClockDrivesTheProgramIntoTheWindow)
{
	CountingView* view = Show(true);
	roBufferGroup* made = nullptr;
	ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&made, 0), 0);
	xRef<roOGLBufferGroup> group(static_cast<roOGLBufferGroup*>(made));
	ASSERT_EQ(group->Open(), 0);
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 160);
	format.SetInt32(kMoHeight, 120);
	roMediaBuffer* buffer = nullptr;
	ASSERT_EQ(group->CreateOutputDevice(static_cast<roXIDOutputView_oglmac*>(view->Implementation()), &format, 0,
				  &buffer),
		0);
	xRef<roOGLOutputView> output(static_cast<roOGLOutputView*>(buffer));
	roTheater theater(0, 1000000);
	roRendererCache renderers;
	const unsigned long window = WidgetOf(view)->winId();
	{
		ColourProgram program(group.Get(), output.Get(), &theater, &renderers);
		xRef<moSystemClock> clock(new moSystemClock(GetParam()));
		qoTicker ticker(&program, output.Get(), clock.Get(), "video ticker");
		ASSERT_NE(ticker.Start(4, nullptr, false), nullptr);
		ASSERT_NE(clock->StartTicking(0, "display clock", 1), nullptr);
		EXPECT_TRUE(eProcessEventsUntil([&] {
			return program.fPasses.load() >= 10 && WindowPixel(window, 100, 75) == 0x00ff00
				&& WindowPixel(window, 0, 75) == 0x00ff00 && WindowPixel(window, 199, 149) == 0x00ff00;
		})) << std::hex << WindowPixel(window, 100, 75) << " after " << std::dec << program.fPasses.load();
		clock->StopTicking();
		ticker.Stop();
	}
	renderers.Clear();
}

INSTANTIATE_TEST_SUITE_P(Rates, gvXTickerTest, ::testing::Values(30.0, 60.0));

// The colour the document's shot paints, one native word: alpha, red,
// green, blue from the top byte down. Each channel differs, so a swap
// shows.
constexpr uint32_t kShotColour = 0xFF2080C0;

// A session as the application opens one: the clock controller at the
// display rate, a document composing on the OpenGL group with the
// one-quad scene, and a file shot on the normal layer whose renderer
// paints one colour over the whole frame.
class gvXDocumentTest : public gvXTest, public ::testing::WithParamInterface<int32_t> {
protected:
	void SetUp() override
	{
		gvXTest::SetUp();
		auto* files = new bFakeMold("file");
		fMolds.AddMold(files);
		roBufferGroup* made = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&made, 0), 0);
		fGroup = xRef<roOGLBufferGroup>(static_cast<roOGLBufferGroup*>(made));
		ASSERT_EQ(fGroup->Open(), 0);
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, GetParam());
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		document->SetAspectRatioType('ntsc');
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t quadID = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(quad, &quadID, nullptr, true), 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);

		bFakeStream stream;
		stream.colourSpace = 'rgb ';
		stream.width = 720;
		stream.height = 480;
		stream.paint = kShotColour;
		files->SetStreams("/media/shot.mov", { stream });
		int32_t shotID = 0;
		ASSERT_EQ(fSession->Document()->AddMediaToLayer('norm', "/media/shot.mov", &shotID), 0);
		fSession->Actions()->PreviewAsset(shotID, 'norm');
		fSession->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
		Pump();
	}
	// The session's tickers go before its clocks, the clocks before the
	// group.
	void TearDown() override
	{
		if (fClocks != nullptr)
			fClocks->StopClocks();
		fSession.reset();
		fClocks.reset();
		fGroup.Reset();
		gvXTest::TearDown();
	}

	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	zObserverHandler fHandler{ "main" };
	roMoldRegistry fMolds;
	xRef<roOGLBufferGroup> fGroup;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};

struct DocumentPoint {
	const char* name;
	int x;
	int y;
	uint32_t rgb;
};
const DocumentPoint kDocumentPoints[] = {
	{ "centre", 100, 75, kShotColour & 0xffffff },
	{ "near the top left", 4, 4, kShotColour & 0xffffff },
	{ "near the bottom right", 187, 137, kShotColour & 0xffffff },
	{ "first column", 0, 75, kShotColour & 0xffffff },
	{ "first row", 100, 0, kShotColour & 0xffffff },
	{ "last column", 199, 75, kShotColour & 0xffffff },
	{ "last row", 100, 149, kShotColour & 0xffffff },
};

// The display clock at 30 and 60 ticks a second drives the session's
// ticker set, whose video program (made by the document's live model,
// with the document's scene cache) composes the shot on air through the
// engine's output view into the glview: the window shows the shot's
// colour to its edges. The program has a cue thread, as the live
// display asks on a machine with several processors.
TEST_P(gvXDocumentTest, ClockDrivesTheTickerSetWithTheDocumentIntoTheWindow)
{
	CountingView* view = Show(true);
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 320);
	format.SetInt32(kMoHeight, 240);
	roMediaBuffer* buffer = nullptr;
	ASSERT_EQ(fGroup->CreateOutputDevice(static_cast<roXIDOutputView_oglmac*>(view->Implementation()), &format, 0,
				  &buffer),
		0);
	xRef<roOGLOutputView> output(static_cast<roOGLOutputView*>(buffer));
	qoTickerSet* tickers = fSession->TickerSet();
	qoDocument* document = fSession->Document();
	ASSERT_EQ(tickers->Create(fGroup.Get(), output.Get(), nullptr, nullptr, document->LiveModel(),
				  fClocks->CurrentClock(), nullptr, 0, 0),
		0);
	ASSERT_NE(tickers->GetVideoProgram(), nullptr);
	EXPECT_EQ(tickers->GetVideoProgram()->SceneCache(), static_cast<roSceneCache*>(document->SceneAssetSource()));
	EXPECT_EQ(fClocks->CurrentClock()->GetRate(), qoClockController::DisplayRateOf(GetParam()));
	tickers->Start(4, qoTickerSet::kVideoTickerName, qoCueThread::kOnMultiprocessor);
	fClocks->StartClocks(0);
	const unsigned long window = WidgetOf(view)->winId();
	for (const DocumentPoint& point : kDocumentPoints) {
		SCOPED_TRACE(point.name);
		EXPECT_TRUE(eProcessEventsUntil([&] {
			Pump();
			return WindowPixel(window, point.x, point.y) == point.rgb;
		})) << std::hex << WindowPixel(window, point.x, point.y);
	}
	tickers->Stop();
	const int64_t ticks = tickers->GetVideoTicker()->LastTick().tick_sequence;  // copied out of the packed record
	EXPECT_GT(ticks, 0) << "the clock ticked the set";
}

INSTANTIATE_TEST_SUITE_P(DisplayRates, gvXDocumentTest, ::testing::Values(0, -1));

}  // namespace
