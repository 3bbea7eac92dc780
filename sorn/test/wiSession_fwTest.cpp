#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "platform/wiFireWire.h"
#include "wiDVUtils.h"
#include "wiDeviceManager_fw.h"
#include "wiDevices.h"
#include "wiMPEGTSHandler.h"
#include "wiSession.h"
#include "wiSession_fw.h"
#include "wiSorn.h"
#include "wiTestCommand.h"
#include "wiTickAction.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

using namespace std::chrono_literals;

// ffmpeg-made DV with a tone, split into frames, once per run.
struct Clips {
	std::vector<std::vector<uint8_t>> pal;
	std::vector<std::vector<uint8_t>> ntsc;
	Clips()
	{
		if (wiRunCommand("command -v ffmpeg").empty())
			return;
		pal = frames("testsrc=size=720x576:rate=25", "pal-dv", wiDVUtils::kFrameBytes625);
		ntsc = frames("testsrc=size=720x480:rate=30000/1001", "ntsc-dv", wiDVUtils::kFrameBytes525);
	}
	static std::vector<std::vector<uint8_t>> frames(const char* source, const char* target, size_t bytes)
	{
		const std::string out = wiRunCommand(std::string("ffmpeg -v error -f lavfi -i ") + source +
			" -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -target " + target + " -f dv -");
		std::vector<std::vector<uint8_t>> list;
		for (size_t at = 0; at + bytes <= out.size(); at += bytes)
			list.emplace_back(out.begin() + long(at), out.begin() + long(at + bytes));
		return list;
	}
};

const Clips& clips()
{
	static const Clips shared;
	return shared;
}

// An HDV-like transport stream made by ffmpeg (1440x1080 MPEG-2 with MP2
// sound), once per run; empty without ffmpeg or the MPEG decoders.
const std::vector<uint8_t>& hdv_stream()
{
	static const std::vector<uint8_t> stream = [] {
		if (wiRunCommand("command -v ffmpeg").empty() || !wiMPEGTSHandler::IsAvailable())
			return std::vector<uint8_t>();
		const std::string out = wiRunCommand("ffmpeg -v error -f lavfi -i testsrc=size=1440x1080:rate=25 "
			"-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -c:v mpeg2video -b:v 25M -g 12 -bf 2 "
			"-c:a mp2 -ac 2 -ar 48000 -f mpegts -");
		return std::vector<uint8_t>(out.begin(), out.end());
	}();
	return stream;
}

// The replayed camcorder: its frames at their rate on a thread of its own,
// frame `damaged` marked as damaged; a burst sends them all at once. An
// HDV camcorder sends its stream as runs of transport packets over one
// second. After frame `messageAfter` the receiver tells of `message`.
struct Replay {
	const std::vector<std::vector<uint8_t>>* frames = nullptr;
	std::chrono::microseconds interval{40'000};
	int32_t damaged = -1;
	bool burst = false;
	int32_t channel = 63;
	uint8_t mode = 0x80;
	bool hdv = false;
	bool loop = false;  // starts again from the first frame until stopped
	int32_t messageAfter = -1;
	int32_t message = wiFireWireReceiver::kBusReset;
	int32_t openResult = 0;   // what OpenReceiver answers
	int32_t startResult = 0;  // what the receiver's Start answers
};
Replay gReplay;
// Holds the replay's message back until the test has seen the stream flow.
std::atomic<bool> gMessageGate{true};

// The HDV stream as runs of packets, 100 a second.
std::vector<std::vector<uint8_t>> hdv_runs()
{
	const std::vector<uint8_t>& stream = hdv_stream();
	const size_t packets = stream.size() / 188;
	const size_t perRun = (packets + 99) / 100;
	std::vector<std::vector<uint8_t>> runs;
	for (size_t at = 0; at < packets; at += perRun) {
		const size_t end = std::min(packets, at + perRun);
		runs.emplace_back(stream.begin() + long(at * 188), stream.begin() + long(end * 188));
	}
	return runs;
}

class ReplayReceiver : public wiFireWireReceiver {
public:
	~ReplayReceiver() override { Stop(); }
	int32_t Channel() const override { return gReplay.channel; }
	int32_t Start(FrameHandler handler) override
	{
		if (gReplay.startResult != 0)
			return gReplay.startResult;
		fStop = false;
		fThread = std::thread([this, handler] {
			auto next = std::chrono::steady_clock::now();
			const size_t count = gReplay.frames->size();
			for (size_t n = 0; count > 0 && (gReplay.loop || n < count) && !fStop.load(); ++n) {
				const size_t i = n % count;
				const std::vector<uint8_t>& frame = (*gReplay.frames)[i];
				handler(frame.data(), int32_t(frame.size()), int32_t(i) == gReplay.damaged ? kDamaged : kWhole);
				if (int32_t(i) == gReplay.messageAfter) {
					const auto deadline = std::chrono::steady_clock::now() + 20s;
					while (!gMessageGate.load() && !fStop.load() && std::chrono::steady_clock::now() < deadline)
						std::this_thread::sleep_for(1ms);
					handler(nullptr, 0, gReplay.message);
					next = std::chrono::steady_clock::now();
				}
				if (!gReplay.burst) {
					next += gReplay.interval;
					std::this_thread::sleep_until(next);
				}
			}
			fDone = true;
		});
		return 0;
	}
	void Stop() override
	{
		fStop = true;
		if (fThread.joinable())
			fThread.join();
	}
	std::atomic<bool> fDone{false};

private:
	std::atomic<bool> fStop{false};
	std::thread fThread;
};

class ReplayBus : public wiFireWireBus {
public:
	int32_t ListDevices(std::vector<wiFireWireDevice>* out) override
	{
		wiFireWireDevice camcorder;
		camcorder.guid = 777;
		camcorder.name = "Replay Cam";
		camcorder.bus = 5;
		camcorder.dv = !gReplay.hdv;
		camcorder.mpeg2 = gReplay.hdv;
		camcorder.dvMode = gReplay.mode;
		*out = {camcorder};
		return 0;
	}
	int32_t OpenReceiver(const wiFireWireDevice&, std::unique_ptr<wiFireWireReceiver>* out) override
	{
		if (gReplay.openResult != 0)
			return gReplay.openResult;
		*out = std::make_unique<ReplayReceiver>();
		return 0;
	}
};

std::unique_ptr<wiFireWireBus> open_replay()
{
	return std::make_unique<ReplayBus>();
}

// Pictures and audio as they arrive, from the worker thread.
class Sink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow flow) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFlows.push_back(flow);
		fChanged.notify_all();
		return 0;
	}
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t position,
		int32_t, const moMediaRecord& format, void** outBuffer) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFrames.push_back(position);
		fBuffer.resize(size_t(size));
		fWidths.push_back(format.AsInt32(kMoWidth, 0));
		*outBuffer = fBuffer.data();
		while (fHold.load())
			std::this_thread::sleep_for(1ms);
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		++fPictures;
		fChanged.notify_all();
		return 0;
	}
	int32_t Tick(wi_action action, int64_t, const void*, int32_t size, int32_t count, int32_t,
		double position, int32_t, const moMediaRecord&) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (action == kActionAudio) {
			fPositions.push_back(position);
			fCounts.push_back(count);
		} else if (action == kActionCompressedDV) {
			fCompressed.push_back(size);
		}
		fChanged.notify_all();
		return 0;
	}
	bool WaitFor(const std::function<bool()>& done)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, 20s, done);
	}
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<uint8_t> fBuffer;
	std::vector<int32_t> fWidths;
	std::vector<int32_t> fFrames;  // the frame counters of the pictures
	std::vector<double> fPositions;
	std::vector<int32_t> fCounts;
	std::vector<int32_t> fCompressed;
	std::vector<int32_t> fFlows;  // the DataFlowChanged calls
	int32_t fPictures = 0;
	std::atomic<bool> fHold{false};  // the worker waits in the sink
};

class wiSession_fwTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (clips().pal.empty())
			GTEST_SKIP() << "ffmpeg is not installed: no DV to replay";
		gReplay = Replay();
		gReplay.frames = &clips().pal;
		gMessageGate = true;
		wiFireWireBus::SetOpener(open_replay);
	}
	void TearDown() override { wiFireWireBus::SetOpener(nullptr); }
	xRef<wiSession> open(int32_t* result = nullptr)
	{
		wiSession* made = nullptr;
		EXPECT_EQ(wiDevices::CreateSession(&made, wiDeviceManager_fw::kDVDigitizerName), 0);
		xRef<wiSession> session(made);
		zRecord device;
		device.SetCString("name", "Replay Cam");
		device.SetCString("guid", "777-0");
		device.SetCString("url", wiDeviceManager_fw::kDVDigitizerName);
		int32_t index = 0;
		const int32_t err = session->InitializeSession(&device, wiDeviceManager_fw::kDVDigitizerName, nullptr, &index);
		if (result != nullptr)
			*result = err;
		else
			EXPECT_EQ(err, 0);
		return session;
	}
	static void quality(wiSession* session, int32_t value)
	{
		zRecord settings;
		settings.SetInt32(kWiQuality, value);
		ASSERT_EQ(session->ReconfigureDeviceOutput(0, &settings, nullptr), 0);
	}
};

TEST_F(wiSession_fwTest, PicturesAndGaplessAudioArriveAtEachQuality)
{
	struct Case {
		bool pal;
		int32_t quality;
		int32_t width;
		int32_t height;
	};
	const Case cases[] = {{true, 2, 720, 576}, {true, 1, 360, 288}, {false, 0, 360, 240}, {false, 2, 720, 480}};
	for (const Case& c : cases) {
		gReplay.frames = c.pal ? &clips().pal : &clips().ntsc;
		gReplay.mode = c.pal ? 0x80 : 0x00;
		gReplay.interval = std::chrono::microseconds(c.pal ? 40'000 : 33'367);
		gReplay.damaged = 10;  // lost on the way: the audio time line starts again
		xRef<wiSession> session = open();
		quality(session.Get(), c.quality);
		moMediaRecord format;
		ASSERT_EQ(session->GetConnectionFormat(0, &format, 0), 0);
		EXPECT_EQ(format.AsInt32(kMoWidth, 0), c.width);
		EXPECT_EQ(format.AsInt32(kMoHeight, 0), c.height);
		Sink video, audio;
		session->SetAction(&video, 0, 0);
		session->SetAction(&audio, 0, 1);
		ASSERT_EQ(session->Start(), 0);
		// Frames that find the worker busy are lost (a slow machine, a
		// sanitizer); every other one arrives.
		auto* fw = static_cast<wiSession_fw*>(session.Get());
		const int64_t frames = int64_t(gReplay.frames->size());
		ASSERT_TRUE(video.WaitFor([&] { return video.fPictures + fw->LostFrames() == frames; }));
		ASSERT_TRUE(audio.WaitFor([&] { return int64_t(audio.fPositions.size()) == video.fPictures; }));
		session->Stop();
		session->SetAction(nullptr, 0, 0);
		session->SetAction(nullptr, 0, 1);
		EXPECT_GE(fw->LostFrames(), 1);
		// Each frame's audio follows the one before, or starts at 0 after
		// a lost frame.
		for (size_t i = 1; i < audio.fPositions.size(); ++i) {
			const bool lost = video.fFrames[i] != video.fFrames[i - 1] + 1;
			const double want = lost ? 0.0 : audio.fPositions[i - 1] + audio.fCounts[i - 1];
			EXPECT_EQ(audio.fPositions[i], want) << "frame " << video.fFrames[i];
		}
		EXPECT_EQ(audio.fPositions[0], 0.0);
		EXPECT_EQ(video.fWidths.front(), c.width);
	}
}

TEST_F(wiSession_fwTest, CompressedFramesComeWithoutAudio)
{
	xRef<wiSession> session = open();
	ASSERT_EQ(session->RequestCompressedData(), 0);
	Sink video, audio;
	session->SetAction(&video, 0, 0);
	session->SetAction(&audio, 0, 1);
	ASSERT_EQ(session->Start(), 0);
	EXPECT_EQ(session->RequestCompressedData(), -1);
	ASSERT_TRUE(video.WaitFor([&] { return video.fCompressed.size() >= 5; }));
	session->Stop();
	session->SetAction(nullptr, 0, 0);
	session->SetAction(nullptr, 0, 1);
	EXPECT_EQ(video.fCompressed.front(), wiDVUtils::kFrameBytes625);
	EXPECT_EQ(video.fPictures, 0);
	EXPECT_TRUE(audio.fPositions.empty());
	int32_t count = 0;
	uint8_t mpeg = 1;
	EXPECT_EQ(session->GetProperty('mpv ', &count, &mpeg), 0);
	EXPECT_EQ(mpeg, 0);
}

TEST_F(wiSession_fwTest, AQualityChangeWhileRunningFallsBetweenFrames)
{
	xRef<wiSession> session = open();
	quality(session.Get(), 1);
	Sink video;
	session->SetAction(&video, 0, 0);
	ASSERT_EQ(session->Start(), 0);
	ASSERT_TRUE(video.WaitFor([&] { return video.fPictures >= 5; }));
	quality(session.Get(), 2);
	ASSERT_TRUE(video.WaitFor([&] { return !video.fWidths.empty() && video.fWidths.back() == 720; }));
	ASSERT_TRUE(video.WaitFor([&] { return video.fPictures >= 12; }));
	session->Stop();
	session->SetAction(nullptr, 0, 0);
	// Every picture is whole at one size: the sizes change once.
	size_t changes = 0;
	for (size_t i = 1; i < video.fWidths.size(); ++i)
		changes += video.fWidths[i] != video.fWidths[i - 1];
	EXPECT_EQ(changes, 1u);
}

TEST_F(wiSession_fwTest, StopGivesEveryQueuedFrameBack)
{
	gReplay.burst = true;
	xRef<wiSession> session = open();
	Sink video;
	video.fHold = true;
	session->SetAction(&video, 0, 0);
	ASSERT_EQ(session->Start(), 0);
	auto* fw = static_cast<wiSession_fw*>(session.Get());
	// The worker holds one slot, the other three wait; the rest of the
	// burst finds no slot and is dropped.
	const auto deadline = std::chrono::steady_clock::now() + 20s;
	while (fw->QueuedFrames() != wiSession_fw::kFrameSlots - 1 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(1ms);
	EXPECT_EQ(fw->QueuedFrames(), wiSession_fw::kFrameSlots - 1);
	video.fHold = false;
	session->Stop();
	EXPECT_EQ(fw->QueuedFrames(), 0);
	session->SetAction(nullptr, 0, 0);
	// Started again, all four slots take frames.
	const int32_t before = video.fPictures;
	session->SetAction(&video, 0, 0);
	ASSERT_EQ(session->Start(), 0);
	ASSERT_TRUE(video.WaitFor([&] { return video.fPictures >= before + wiSession_fw::kFrameSlots; }));
	session->Stop();
	session->SetAction(nullptr, 0, 0);
}

TEST_F(wiSession_fwTest, ASecondSessionOnTheChannelIsRefusedAndTheFirstRuns)
{
	xRef<wiSession> first = open();
	Sink video;
	first->SetAction(&video, 0, 0);
	ASSERT_EQ(first->Start(), 0);
	int32_t result = 0;
	xRef<wiSession> second = open(&result);
	EXPECT_EQ(result, -2001);
	const int32_t seen = [&] {
		std::lock_guard<std::mutex> lock(video.fLock);
		return video.fPictures;
	}();
	ASSERT_TRUE(video.WaitFor([&] { return video.fPictures >= seen + 3; }));
	first->Stop();
	first->SetAction(nullptr, 0, 0);
}

}  // namespace

namespace {

TEST_F(wiSession_fwTest, HDVPicturesAndSoundReachTheSinksAndDisabledVideoIsNoDrop)
{
	if (hdv_stream().empty())
		GTEST_SKIP() << "ffmpeg or its MPEG decoders are missing";
	const std::vector<std::vector<uint8_t>> runs = hdv_runs();
	for (const bool videoEnabled : {true, false}) {
		SCOPED_TRACE(videoEnabled ? "video enabled" : "video disabled");
		gReplay.hdv = true;
		gReplay.frames = &runs;
		gReplay.interval = 10ms;
		// A slow machine may fall behind and skip to the last key picture:
		// the stream plays round so that pictures of the new size follow.
		gReplay.loop = true;
		Sink video, audio;
		xRef<wiSession> session = open();
		quality(session.Get(), 1);
		int32_t count = 0;
		uint8_t mpeg = 0;
		EXPECT_EQ(session->GetProperty('mpv ', &count, &mpeg), 0);
		EXPECT_EQ(mpeg, 1);
		moMediaRecord format;
		ASSERT_EQ(session->GetConnectionFormat(0, &format, 0), 0);
		EXPECT_EQ(format.AsInt32(kMoWidth, 0), 720);
		session->SetAction(&video, 0, 0);
		session->SetAction(&audio, 0, 1);
		ASSERT_EQ(session->SetEnable(0, 0, videoEnabled), 0);
		ASSERT_EQ(session->Start(), 0);
		if (videoEnabled) {
			// A quality change while running: the sizes change once, between pictures.
			ASSERT_TRUE(video.WaitFor([&] { return video.fPictures >= 3; }));
			quality(session.Get(), 2);
			ASSERT_TRUE(video.WaitFor([&] { return video.fWidths.back() == 1440; }));
		}
		// A second of 48 kHz sound: the stream plays round until stopped.
		ASSERT_TRUE(audio.WaitFor([&] {
			return !audio.fCounts.empty() && audio.fPositions.back() + audio.fCounts.back() >= 40000;
		}));
		session->Stop();
		session->SetAction(nullptr, 0, 0);
		session->SetAction(nullptr, 0, 1);
		const wiMPEGVideoDecoder::Counts counts = static_cast<wiSession_fw*>(session.Get())->HDVVideoCounts();
		// The decoder asked for a picture buffer either way: the flow started.
		ASSERT_FALSE(video.fFlows.empty());
		EXPECT_EQ(video.fFlows.front(), wiTickAction::kFlowStarted);
		if (videoEnabled) {
			EXPECT_EQ(video.fWidths.front(), 720);
			EXPECT_EQ(std::ranges::count(video.fWidths, 720) + std::ranges::count(video.fWidths, 1440),
				int64_t(video.fWidths.size()));
			EXPECT_TRUE(std::ranges::is_partitioned(video.fWidths, [](int32_t w) { return w == 720; }));
			EXPECT_EQ(counts.delivered, video.fPictures);
		} else {
			EXPECT_EQ(video.fPictures, 0);
			EXPECT_EQ(counts.delivered, 0);
			EXPECT_EQ(counts.dropped, 0);
		}
	}
}

// The stream stops on a bus reset, when the camcorder leaves, and when
// nothing came for a while: DataFlowChanged(1) to both sinks, once each
// time; the next data starts it again.
TEST_F(wiSession_fwTest, TheFlowStopsOnABusResetALeavingCamcorderAndATimeOut)
{
	struct Case {
		const char* name;
		bool hdv;
		int32_t messageAfter;
		int32_t message;
		std::vector<int32_t> flows;
	};
	const Case cases[] = {
		{"time-out", false, -1, 0, {0, 1}},
		{"bus reset", false, 5, wiFireWireReceiver::kBusReset, {0, 1, 0, 1}},
		{"HDV camcorder leaving", true, 40, wiFireWireReceiver::kDeviceGone, {0, 1, 0, 1}},
	};
	std::vector<std::vector<uint8_t>> runs;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		if (c.hdv && hdv_stream().empty())
			continue;
		if (c.hdv)
			runs = hdv_runs();
		gReplay.hdv = c.hdv;
		gReplay.frames = c.hdv ? &runs : &clips().pal;
		gReplay.interval = c.hdv ? 10ms : 40ms;
		gReplay.messageAfter = c.messageAfter;
		gReplay.message = c.message;
		gMessageGate = false;
		xRef<wiSession> session = open();
		Sink video, audio;
		session->SetAction(&video, 0, 0);
		session->SetAction(&audio, 0, 1);
		ASSERT_EQ(session->Start(), 0);
		ASSERT_TRUE(video.WaitFor([&] { return !video.fFlows.empty(); }));
		gMessageGate = true;
		ASSERT_TRUE(video.WaitFor([&] { return video.fFlows.size() >= c.flows.size(); }));
		ASSERT_TRUE(audio.WaitFor([&] { return audio.fFlows.size() >= c.flows.size(); }));
		session->Stop();
		session->SetAction(nullptr, 0, 0);
		session->SetAction(nullptr, 0, 1);
		EXPECT_EQ(video.fFlows, c.flows);
		EXPECT_EQ(audio.fFlows, c.flows);
	}
}

// A busy channel and missing bandwidth keep their codes from the
// connection and from the start of the stream; other failures are -1.
TEST_F(wiSession_fwTest, ConnectionFailuresGiveTheirCodes)
{
	struct Case {
		int32_t openAnswer;
		int32_t startAnswer;
		int32_t initialized;
		int32_t started;
	};
	const Case cases[] = {
		{-2001, 0, -2001, 0}, {-2002, 0, -2002, 0}, {-1, 0, -1, 0}, {-5, 0, -1, 0},
		{0, -2002, 0, -2002}, {0, -1, 0, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.openAnswer << " " << c.startAnswer);
		gReplay.openResult = c.openAnswer;
		gReplay.startResult = c.startAnswer;
		int32_t result = 0;
		xRef<wiSession> session = open(&result);
		EXPECT_EQ(result, c.initialized);
		if (result == 0) {
			EXPECT_EQ(session->Start(), c.started);
			EXPECT_FALSE(session->IsRunning());
		}
	}
	// Nothing was left in the running table.
	EXPECT_EQ(wiDeviceManager_fw::Default().AppendDeviceToRunning(63, 5), 0);
	wiDeviceManager_fw::Default().RemoveDeviceFromRunning(63, 5);
}

}  // namespace
