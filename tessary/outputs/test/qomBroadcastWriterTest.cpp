// The broadcast panel on the session's real output jobs and the real
// writer: the session's tickers feed the paced test program, recordings
// are read back with ffprobe, broadcasts go to the test's nginx-rtmp on
// loopback, and a fake screen saver on the test's own session bus hears
// the machine kept awake.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bExportPresets.h"
#include "bPacedProgram.h"
#include "ffTestPeer.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoOutputsTestSupport.h"
#include "qoTickerSet.h"
#include "qomBroadcastTestKit.h"
#include "zBusTestPeers.h"
#include "zTestPaths.h"
#include "zTime.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr const char* kBroadcastWriterPreset = "Paced H.264";
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;

// "codec_name=h264" ... of what ffprobe reads of a movie.
std::string probe(const std::string& path)
{
	const std::string command = "ffprobe -v error -show_entries stream=codec_name:format=duration -of default=nw=1 '" +
		path + "' 2>/dev/null";
	std::string found;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return found;
	char line[256];
	while (std::fgets(line, sizeof(line), pipe) != nullptr)
		found += line;
	pclose(pipe);
	return found;
}

double duration_of(const std::string& probed)
{
	const size_t at = probed.find("duration=");
	return at != std::string::npos ? std::atof(probed.c_str() + at + 9) : 0.0;
}

class qomBroadcastWriterTest : public qoOutputsFixture {
protected:
	void SetUp() override
	{
		qoOutputsFixture::SetUp();
		ASSERT_FALSE(fBus.Address().empty()) << "dbus-daemon did not start";
		::setenv("DBUS_SESSION_BUS_ADDRESS", fBus.Address().c_str(), 1);
		ASSERT_TRUE(fScreenSaver.IsServing());
		eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
			return new qoAskedDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
		});
		qoAskedDialog::gAsked.clear();
		zRecord encoder = bPacedEncoder(kWidth, kHeight);
		bExportPresets::Default().DeletePreset(kBroadcastWriterPreset);
		ASSERT_EQ(bExportPresets::Default().AddPreset(kBroadcastWriterPreset, &encoder, nullptr), 0);

		// The session's tickers on the paced program's picture and sound.
		fClocks->StartClocks(0);
		ASSERT_EQ(fSession->TickerSet()->Create(fGroup.Get(), fPicture.Get(), fAudioGroup.Get(), fSound.Get(),
					  fSession->Document()->LiveModel(), fClocks->MasterClock(), fClocks->MasterClock(), 0, 0),
			0);
		fSession->TickerSet()->Start(4, "master3d ticker", qoCueThread::kNone);

		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eStaticText", [](ePurse& purse, const char*, const zRecord& description) -> eView* {
			return new eView(purse, description);
		});
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("Z_APP_RESOURCES_DIR", "broadcast_gui.xml").c_str()), "pro"), 0);
		fWindow = std::make_unique<qoPanelWindow>(fPurse, fPhoenix, &fBar);
		fPanel = new qomBroadcastGlass(fPurse, fSession.get(), *fSession->Actions(), fHost,
			zKeepAwake::Factory("vantrel", "outputs running"));
		fWindow->fSash->EmbedGlass(fPanel);
		fWindow->Pump();
	}
	void TearDown() override
	{
		fWindow.reset();
		if (fSession != nullptr)
			fSession->TickerSet()->Stop();
		fClocks->StopClocks();
		qoOutputsFixture::TearDown();
		::unsetenv("DBUS_SESSION_BUS_ADDRESS");
	}

	zRecord* PacedOutput(int32_t type, const std::string& url)
	{
		zRecord* output = Output(type, url.c_str(), kBroadcastWriterPreset);
		moOutputAccessor(*output).SetLocationOnServer("key");
		moOutputAccessor(*output).SetMilliTimeout(5000);
		return output;
	}
	// Runs the window as the main window's ticker would, until the
	// condition holds: false after the deadline.
	bool RunUntil(const std::function<bool()>& condition)
	{
		const auto end = std::chrono::steady_clock::now() + kDeadline;
		while (!condition()) {
			if (std::chrono::steady_clock::now() >= end)
				return false;
			fWindow->Pump();
			fPanel->UpdateStatistics();
			fPanel->RefreshOutputs();
			fPanel->Ticker_Tick(zTime::MicroNow() / 1000);
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return true;
	}
	// Runs the window for the time.
	void RunFor(std::chrono::milliseconds span)
	{
		const auto end = std::chrono::steady_clock::now() + span;
		RunUntil([&] { return std::chrono::steady_clock::now() >= end; });
	}
	bool Running(int32_t jobType)
	{
		qoActions* actions = fSession->Actions();
		return actions->IsOutputTypeBusy(jobType) && !actions->IsOutputTypeStarting(jobType);
	}
	bool LightOn(const char* name)
	{
		eView* light = fWindow->fSash->ViewFindByName(name);
		return light != nullptr && light->IsVisible(false);
	}
	std::string Title(const char* name)
	{
		eView* view = fWindow->fSash->ViewFindByName(name);
		return view != nullptr ? view->AsCString('titl', "") : "";
	}

	zTestBus fBus;
	zFakeInhibitor fScreenSaver{fBus, zFakeInhibitor::Kind::kScreenSaver};
	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fHooks{fDialogLog};
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoRecordingHost fHost;
	qoRecordingBar fBar;
	xRef<bPacedPicture> fPicture{new bPacedPicture(kWidth, kHeight)};
	xRef<bPacedSound> fSound{new bPacedSound};
	xRef<roBufferGroup> fAudioGroup{new roBufferGroup};
	std::unique_ptr<qoPanelWindow> fWindow;
	qomBroadcastGlass* fPanel = nullptr;  // the window's
};

}  // namespace

// The record toggle starts a recording that runs, shows its light and the
// statistics, and keeps the machine awake; toggled again it stops, and
// ffprobe reads the movie.
TEST_F(qomBroadcastWriterTest, TheRecordToggleRecordsAMovie)
{
	const std::string path = Path("recording.mov");
	SetOutputs({PacedOutput(kMoOutputDiskFile, path)});
	ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_save_to_disk_toggle"));
	ASSERT_TRUE(RunUntil([&] { return Running(qoActions::kJobRecording) && LightOn("qom_recording_led"); }));
	EXPECT_EQ(fBar.Image("cmd_save_to_disk_toggle"), "save_to_disk_on.png");
	ASSERT_TRUE(fScreenSaver.WaitForCalls(1, kDeadline));
	RunFor(std::chrono::milliseconds(2500));
	EXPECT_NE(Title("qom_timeclock"), "");

	ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_save_to_disk_toggle"));
	ASSERT_TRUE(RunUntil([&] { return !fSession->Actions()->HasRunningOutputs() && !LightOn("qom_recording_led"); }));
	ASSERT_TRUE(fScreenSaver.WaitForCalls(2, kDeadline));
	EXPECT_EQ(fScreenSaver.Calls(), (qoStrings{"Inhibit vantrel|outputs running -> 42", "UnInhibit 42"}));
	const std::string probed = probe(path);
	EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
	EXPECT_NE(probed.find("codec_name=aac"), std::string::npos) << probed;
	EXPECT_GT(duration_of(probed), 1.5) << probed;
	EXPECT_TRUE(qoAskedDialog::gAsked.empty());
}

// A broadcast to nginx-rtmp: the server goes away mid-stream and comes
// back on the same port; the panel restarts the stream silently, and it
// reaches the new server, with the light on at the end.
TEST_F(qomBroadcastWriterTest, ABroadcastComesBackAfterItsServerRestarts)
{
	const fs::path first = fs::path(Path("first"));
	const fs::path second = fs::path(Path("second"));
	fs::create_directories(first);
	fs::create_directories(second);
	auto nginx = std::make_unique<ffRTMPServer>(first.string());
	ASSERT_GT(nginx->Port(), 0);
	const int32_t port = nginx->Port();
	SetOutputs({PacedOutput(kMoOutputNetworkStream, nginx->URL())});

	ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_broadcast_toggle"));
	ASSERT_TRUE(RunUntil([&] { return Running(qoActions::kJobBroadcast) && LightOn("qom_broadcasting_led"); }));
	ASSERT_TRUE(fScreenSaver.WaitForCalls(1, kDeadline));
	RunFor(std::chrono::milliseconds(1500));

	EXPECT_EQ(nginx->Stop(10000), 0);
	nginx.reset();
	ASSERT_TRUE(RunUntil([&] { return fPanel->RestartCount() == 1; }));
	RunFor(std::chrono::milliseconds(2500));  // a few restarts fail meanwhile
	EXPECT_EQ(fPanel->RestartCount(), 1);

	nginx = std::make_unique<ffRTMPServer>(second.string(), port);
	ASSERT_EQ(nginx->Port(), port);
	ASSERT_TRUE(RunUntil([&] { return fPanel->RestartCount() == 0 && Running(qoActions::kJobBroadcast); }));
	RunFor(std::chrono::milliseconds(2000));
	EXPECT_TRUE(LightOn("qom_broadcasting_led"));
	EXPECT_EQ(fBar.Image("cmd_broadcast_toggle"), "broadcast_on.png");
	EXPECT_TRUE(qoAskedDialog::gAsked.empty());

	ASSERT_TRUE(fWindow->fSash->HandleCommand("cmd_broadcast_toggle"));
	ASSERT_TRUE(RunUntil([&] { return !fSession->Actions()->HasRunningOutputs(); }));
	EXPECT_EQ(nginx->Stop(10000), 0);
	const std::string probed = probe((second / "key.flv").string());
	EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
	EXPECT_GT(duration_of(probed), 1.0) << probed;
	// Held from the first start to the stop, through the restarts.
	ASSERT_TRUE(fScreenSaver.WaitForCalls(2, kDeadline));
	EXPECT_EQ(fScreenSaver.Calls(), (qoStrings{"Inhibit vantrel|outputs running -> 42", "UnInhibit 42"}));
}
