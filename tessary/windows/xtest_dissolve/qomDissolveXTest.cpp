// The main window's take with a dissolve, on a real X display: an Xvfb of
// the program's own, Qt on xcb, the widget kinds over the application's own
// "glimova_pro_gui", the video views' OpenGL on EGL over that server and
// the session composing on the OpenGL video group. The display clock is one
// the test holds: it renders every tick on its own thread and stops at a
// chosen media time, so the screen is read at a known point of the
// transition, not after a sleep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "OpenGLView_qt.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bModule.h"
#include "bShotModel.h"
#include "bTestFakes.h"
#include "eGridDrawCell.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eRuk.h"
#include "eSash.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "ewAudioMeter.h"
#include "ewGridFlow.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "moPilt.h"
#include "moSystemClock.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qoWorkerThread.h"
#include "qomWindowGlass.h"
#include "roBufferGroup.h"
#include "roCoreImageFilterRenderer.h"
#include "roEngineModule.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "roResources.h"
#include "x11TestServer.h"
#include "xRef.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

x11TestServer* gServer = nullptr;

// The server and Qt on it, for the whole program: the GL layer binds to
// the display it opens first. A server that cannot start fails the test.
class qomDissolveXEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		X11_REQUIRE_XVFB();
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		ASSERT_TRUE(fServer.Start(1280, 960));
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
	char fName[29] = "tessary_dissolve_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = {fName, fSwitch, fPlatform, nullptr};
	int fArgc = 3;
	bool fQtStarted = false;
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new qomDissolveXEnvironment);

constexpr auto kDeadline = std::chrono::seconds(20);

// A clock whose ticks the test can stop. Every tick is handed to the
// watchers on the clock's own thread, so when ProduceTime returns the
// frame of that tick is drawn and presented. The first tick at or past the
// hold time stops the clock until a later hold time is given (or the clock
// stops): the tickers sit on that frame meanwhile.
class HeldClock : public moSystemClock {
public:
	explicit HeldClock(double rate) : moSystemClock(rate) {}
	~HeldClock() override { StopTicking(); }

	void ProduceTime(const mo_time_rec& time, moTickDelivery) override
	{
		moClock::ProduceTime(time, moTickDelivery::kCallerThread);
		std::unique_lock<std::mutex> hold(fLock);
		if (time.media_time < fHoldAt)
			return;
		fHeld = time;
		fIsHeld = true;
		fChanged.notify_all();
		fChanged.wait(hold, [&] { return fStopping || fHoldAt > time.media_time; });
		fIsHeld = false;
	}
	void StopTicking() override
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fStopping = true;
			fChanged.notify_all();
		}
		moSystemClock::StopTicking();
		std::lock_guard<std::mutex> hold(fLock);
		fStopping = false;
	}

	// The clock runs on to the first tick at or past mediaTime; a clock
	// held there already stays.
	void HoldAt(int64_t mediaTime)
	{
		std::lock_guard<std::mutex> hold(fLock);
		fHoldAt = mediaTime;
		fChanged.notify_all();
	}
	// The tick the clock stopped at for the hold time; false when it did
	// not stop in time.
	bool WaitHeld(mo_time_rec* out)
	{
		std::unique_lock<std::mutex> hold(fLock);
		if (!fChanged.wait_for(hold, kDeadline, [&] { return fIsHeld && fHeld.media_time >= fHoldAt; }))
			return false;
		*out = fHeld;
		return true;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int64_t fHoldAt = std::numeric_limits<int64_t>::max();  // guarded by fLock
	mo_time_rec fHeld;                                      // guarded by fLock
	bool fIsHeld = false;                                   // guarded by fLock
	bool fStopping = false;                                 // guarded by fLock
};

// The two one-colour media as the screen shows them (0x00RRGGBB); every
// channel differs, and the dark one is dark in every channel, so a blend
// that dips shows in each.
constexpr uint32_t kLiveColour = 0x2080C0;
constexpr uint32_t kNextColour = 0xE0F040;

uint32_t channel(uint32_t colour, int shift)
{
	return (colour >> shift) & 0xff;
}

// The colour a dissolve shows at the progress.
uint32_t blend(uint32_t from, uint32_t to, double progress)
{
	uint32_t out = 0;
	for (int shift : {16, 8, 0}) {
		const double a = channel(from, shift);
		const double b = channel(to, shift);
		out |= uint32_t(a + (b - a) * progress + 0.5) << shift;
	}
	return out;
}

::testing::AssertionResult near_colour(uint32_t shown, uint32_t wanted, int tolerance)
{
	for (int shift : {16, 8, 0}) {
		if (std::abs(int(channel(shown, shift)) - int(channel(wanted, shift))) > tolerance)
			return ::testing::AssertionFailure() << std::hex << "shown " << shown << ", wanted " << wanted << " +- "
												 << std::dec << tolerance;
	}
	return ::testing::AssertionSuccess();
}

struct Frame {
	int left = 0, top = 0, width = 0, height = 0;
};

bool frame_of(const std::string& path, const char* view, Frame* out)
{
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);) {
		std::istringstream fields(line);
		std::string kind;
		std::string name;
		if (std::getline(fields, kind, '\t') && kind == "view" && std::getline(fields, name, '\t') && name == view)
			return bool(fields >> out->left >> out->top >> out->width >> out->height);
	}
	return false;
}

class qomDissolveX : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_NE(gServer, nullptr) << "no X server";
		fFolder = std::filesystem::temp_directory_path() / ("qomdissolve-layout-" + std::to_string(getpid()));
		std::filesystem::create_directories(fFolder);
		ASSERT_EQ(setenv("RUK_LAYOUT_DIR", fFolder.c_str(), 1), 0);

		auto* files = new bFakeMold("file");
		fMolds.AddMold(files);
		fMolds.AddMold(roCoreImageFilterMold_New());
		roBufferGroup* group = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, 0), 0);
		fGroup.Reset(group);
		ASSERT_EQ(fGroup->Open(), 0);
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0,
			[](double rate) -> moSystemClock* { return new HeldClock(rate); });
		fDisplayClock = static_cast<HeldClock*>(fClocks->CurrentClock());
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
		document->AssetManager()->AddMoldAssets(nullptr);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
		fPurse.resources = &fResources;
		fPainters.RegisterFrameworkPainters();
		fPurse.drawCells = &fPainters;
		fSession->AttachApplication(&fPurse, &fApp, nullptr, nullptr);

		fLiveShot = add_one_colour(files, "/media/live.mov", kLiveColour);
		fNextShot = add_one_colour(files, "/media/next.mov", kNextColour);
		fSession->Actions()->PreviewAsset(fLiveShot, 'norm');
		fSession->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
		fSession->Actions()->PreviewAsset(fNextShot, 'norm');
		Pump();
	}
	void TearDown() override
	{
		if (fClocks != nullptr)
			fClocks->StopClocks();
		if (fManager != nullptr && fWindow != nullptr)
			fManager->CloseWindow(fWindow);
		fManager.reset();
		fSession.reset();
		fClocks.reset();
		fGroup.Reset();
		unsetenv("RUK_LAYOUT_DIR");
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}

	int32_t add_one_colour(bFakeMold* files, const char* url, uint32_t colour)
	{
		bFakeStream stream;
		stream.colourSpace = 'rgb ';
		stream.width = 720;
		stream.height = 480;
		stream.paint = 0xFF000000 | colour;
		files->SetStreams(url, {stream});
		int32_t asset = 0;
		EXPECT_EQ(fSession->Document()->AddMediaToLayer('norm', url, &asset), 0);
		return asset;
	}
	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	// The main window as the application opens it, over the real actions
	// of the session, shown with its preview; the clocks tick until the
	// first frame is held.
	void OpenMainWindow()
	{
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eStaticText", &ewStaticText::Make);
		fPhoenix.RegisterView("eButton", &ewButton::Make);
		fPhoenix.RegisterView("eCheckBox", &ewCheckBox::Make);
		fPhoenix.RegisterView("eLayerButton", &ewLayerButton::Make);
		fPhoenix.RegisterView("eTextField", &ewTextField::Make);
		fPhoenix.RegisterView("eSlider", &ewSlider::Make);
		fPhoenix.RegisterView("ePopup", &ewPopup::Make);
		fPhoenix.RegisterView("eGridFlow", &ewGridFlow::Make);
		fPhoenix.RegisterView("eAudioMeter", &ewAudioMeter::Make);
		fPhoenix.RegisterView("glview", &OpenGLView_qt::Make);
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "glimova_pro.xml").c_str()), "pro"), 0);
		fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
		zRecord element;
		fWindow = fManager->NewWindow(element, zRecord(), 0);
		ASSERT_NE(fWindow, nullptr);
		eView* tree = nullptr;
		ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='glimova_pro_gui']"), &tree), 0);
		fSash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
		fSash->CreateHierarchy(tree);
		fManager->MainEventLoop_ObserverHandler()->AddObserver(fSash);
		fWindow->InstallSash(fSash);
		fGlass = qomEmbedMainWindowGlasses(*fSash, fSession.get(), nullptr, nullptr);
		ASSERT_NE(fGlass, nullptr);
		static_cast<eWindow_qt*>(fWindow)->Widget()->resize(1200, 900);
		fWindow->Show(true);
		fSash->HandleCommand("cmd_toggle_preview");
		fClocks->StartClocks(0);
		fClocks->StartPreviewClock();

		const std::string layout = (fFolder / ("window-" + std::to_string(fWindow->WindowID()) + ".txt")).string();
		ASSERT_TRUE(eProcessEventsUntil([&] {
			Pump();
			return frame_of(layout, "qom_live_glview", &fLive) && fLive.width > 20
				&& frame_of(layout, "qom_preview_glview", &fPreview) && fPreview.width > 20;
		})) << "the window wrote no frames for its video views";
		EXPECT_TRUE(eProcessEventsUntil([&] {
			Pump();
			return ReadScreen() && near_colour(LiveProbe(), kLiveColour, 2)
				&& near_colour(PreviewProbe(), kNextColour, 2);
		})) << std::hex << "live " << LiveProbe() << ", preview " << PreviewProbe() << std::dec << " at " << fLive.left
			<< "," << fLive.top << " " << fLive.width << "x" << fLive.height << " on " << fScreen.width << "x"
			<< fScreen.height << " " << fReadError;
		fDisplayClock->HoldAt(0);
	}

	// The transition's start and length, once the take of "cmd_switch_go"
	// has run on the session's worker.
	void Go(int64_t* start, int64_t* duration)
	{
		std::promise<qoActions::TakeArgs> taken;
		fSession->Actions()->SetTakeWatcher([&](const qoActions::TakeArgs& args) { taken.set_value(args); });
		fSash->HandleCommand("cmd_switch_go");
		std::future<qoActions::TakeArgs> take = taken.get_future();
		ASSERT_EQ(take.wait_for(kDeadline), std::future_status::ready) << "no take";
		std::promise<void> done;
		fSession->WorkerThread()->Post(
			[](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); }, &done,
			nullptr, false);
		ASSERT_EQ(done.get_future().wait_for(kDeadline), std::future_status::ready);
		fSession->Actions()->SetTakeWatcher(nullptr);
		const qoActions::TakeArgs args = take.get();
		*start = args.time;
		*duration = args.duration;
	}

	// Runs the display clock to the tick nearest the media time and reads
	// the screen once the frame it holds is the one shown: two dumps in a
	// row agree at the probe.
	void ShowTick(int64_t mediaTime, mo_time_rec* held)
	{
		const int64_t halfPeriod = int64_t(5e5 / fDisplayClock->GetRate());
		fDisplayClock->HoldAt(mediaTime - halfPeriod);
		ASSERT_TRUE(fDisplayClock->WaitHeld(held)) << "the display clock did not reach " << mediaTime;
		uint32_t previous = 0xffffffff;
		ASSERT_TRUE(eProcessEventsUntil([&] {
			Pump();
			if (!ReadScreen())
				return false;
			const uint32_t shown = LiveProbe();
			const bool steady = shown == previous;
			previous = shown;
			return steady;
		})) << "the screen did not settle " << fReadError;
	}

	// Dumps the screen; a failure is kept for the test's message.
	bool ReadScreen()
	{
		const ::testing::AssertionResult read = x11DumpRoot(*gServer, &fScreen);
		if (!read)
			fReadError = read.message();
		return bool(read);
	}

	// The centre of the view on the screen as last read; 0 before a read.
	uint32_t probe(const Frame& view) const
	{
		const int32_t x = view.left + view.width / 2;
		const int32_t y = view.top + view.height / 2;
		if (x < 0 || y < 0 || x >= fScreen.width || y >= fScreen.height)
			return 0;
		return fScreen.At(x, y);
	}
	uint32_t LiveProbe() const { return probe(fLive); }
	uint32_t PreviewProbe() const { return probe(fPreview); }

	// With QOM_SHOTS_DIR set, the screen as last read goes there as a PNG.
	void SaveScreen(const char* name) const
	{
		const char* folder = std::getenv("QOM_SHOTS_DIR");
		if (folder == nullptr)
			return;
		QImage image(fScreen.width, fScreen.height, QImage::Format_RGB32);
		for (int32_t y = 0; y < fScreen.height; y++)
			std::copy_n(&fScreen.pixels[size_t(y) * fScreen.width], fScreen.width,
				reinterpret_cast<uint32_t*>(image.scanLine(y)));
		EXPECT_TRUE(image.save(QString::fromStdString(std::string(folder) + "/" + name), "PNG")) << name;
	}

	// The transition of this unique id becomes the document's current one.
	void ChooseTransition(const char* uniqueID)
	{
		ASSERT_NE(fSession->Document()->AssetManager()->FindByUniqueId(uniqueID), 0) << uniqueID;
		fSession->Document()->SetCurrentTransition(uniqueID);
	}

	// A take of the current transition over one second, read before, at
	// the middle and one tick after its end.
	void CheckDissolve(const char* shotPrefix)
	{
		mo_time_rec held;
		ShowTick(0, &held);
		EXPECT_TRUE(near_colour(LiveProbe(), kLiveColour, 2)) << "before";
		EXPECT_TRUE(near_colour(PreviewProbe(), kNextColour, 2)) << "the preview";
		SaveScreen((std::string(shotPrefix) + "_before.png").c_str());

		int64_t start = 0;
		int64_t duration = 0;
		ASSERT_NO_FATAL_FAILURE(Go(&start, &duration));
		ASSERT_EQ(duration, 1000000);

		ShowTick(start + duration / 2, &held);
		const double progress = double(held.media_time - start) / double(duration);
		EXPECT_NEAR(progress, 0.5, 0.02);
		// One step of 8 bits either way: the blend is drawn into 8-bit
		// textures.
		EXPECT_TRUE(near_colour(LiveProbe(), blend(kLiveColour, kNextColour, progress), 3))
			<< "halfway, at the progress " << progress;
		SaveScreen((std::string(shotPrefix) + "_halfway.png").c_str());

		const int64_t period = int64_t(1e6 / fDisplayClock->GetRate());
		ShowTick(start + duration + period, &held);
		EXPECT_TRUE(near_colour(LiveProbe(), kNextColour, 2)) << "after one second and one tick";
		SaveScreen((std::string(shotPrefix) + "_after.png").c_str());
	}

	std::filesystem::path fFolder;
	zObserverHandler fHandler{"main"};
	roMoldRegistry fMolds;
	xRef<roBufferGroup> fGroup;
	std::unique_ptr<qoClockController> fClocks;
	HeldClock* fDisplayClock = nullptr;  // the controller's
	std::unique_ptr<qoDocumentSession> fSession;
	eResources fResources;
	eGridDrawCellManager fPainters;
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoPrefsApp fApp;
	std::unique_ptr<eWindowManager_qt> fManager;
	eWindow* fWindow = nullptr;
	eSash* fSash = nullptr;  // the window's
	qomWindowGlass* fGlass = nullptr;  // the sash's
	Frame fLive;
	Frame fPreview;
	x11DumpImage fScreen;
	std::string fReadError;
	int32_t fLiveShot = 0;
	int32_t fNextShot = 0;
};

// The filter renderer's dissolve takes the preview's colour over the live
// one: an even blend half-way, the new colour once it has run.
TEST_F(qomDissolveX, TheFilterDissolveEndsOnTheNewShot)
{
	ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
	ASSERT_NO_FATAL_FAILURE(ChooseTransition("CIDissolveTransition"));
	CheckDissolve("dissolve");
}

// The built-in smooth transition blends the same way: no dip in
// brightness at the middle.
TEST_F(qomDissolveX, TheSmoothTransitionBlendsEvenlyWithoutADip)
{
	ASSERT_NO_FATAL_FAILURE(OpenMainWindow());
	ASSERT_NO_FATAL_FAILURE(ChooseTransition("-- SMOOTH --"));
	CheckDissolve("smooth");
}

}  // namespace
