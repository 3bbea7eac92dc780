/*
 * Checks audio capture from opening a device to the samples a sink receives. A session is created
 * for a url, initialised from a record, given a sink and started; ticks then arrive on a capture
 * thread while the test thread waits for a number of frames. One group of tests uses the tone PCM
 * of the test configuration, another a scripted PCM whose behaviour is set through one shared
 * global. The sink has to be detached, or the session stopped or closed, before the sink goes out
 * of scope. The last tests run the recording program through the shell and examine its output and
 * files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <cmath>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiAlsaTestConfig.h"
#include "wiDevices.h"
#include "wiPcmInput.h"
#include "wiSession.h"
#include "wiSession_v4l2.h"
#include "wiSorn.h"
#include "wiTickAction.h"
#include "wiTestCommand.h"
#include "xRef.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zTime.h"

namespace {

using namespace std::chrono_literals;

// The arguments of one tick. The channel count is read out of the format during the call, because
// the format is only a reference there.
struct Delivered {
	int32_t action;
	int64_t time;
	int32_t size;
	int32_t count;
	int32_t timescale;
	double position;
	int32_t flags;
	int32_t channels;
};

// Keeps every tick and its bytes; waits for a number of frames.
class CaptureSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow flow) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFlows.push_back(flow);
		return 0;
	}
	// Offers no buffer, so the session has to hand the samples over through Tick, the one callback
	// that counts frames.
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
		const moMediaRecord&, void** outBuffer) override
	{
		*outBuffer = nullptr;
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		return 0;
	}
	// Runs on the capture thread. It copies size bytes out of data before returning and wakes the
	// waiting test once ticks, bytes and frame count agree.
	int32_t Tick(wi_action action, int64_t time, const void* data, int32_t size, int32_t count,
		int32_t timescale, double position, int32_t flags, const moMediaRecord& format) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fTicks.push_back({action, time, size, count, timescale, position, flags,
			format.AsInt32(kMoChannels, 0)});
		const auto* bytes = static_cast<const uint8_t*>(data);
		fBytes.insert(fBytes.end(), bytes, bytes + size);
		fFrames += count;
		fArrived.notify_all();
		return 0;
	}

	// Counts frames since the last Clear and returns false after 20 seconds. Frames that came
	// before the call count too. Ticks are added whole, so more than the requested number may be
	// present on return.
	bool WaitForFrames(int64_t frames)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fArrived.wait_for(lock, 20s, [&] { return fFrames >= frames; });
	}
	// Returns a copy made under the lock, so a test can look through it while capture goes on.
	std::vector<Delivered> Ticks()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fTicks;
	}
	std::vector<uint8_t> Bytes()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fBytes;
	}
	std::vector<int32_t> Flows()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fFlows;
	}
	// Starts a new run for check_run. The recorded flows are kept, so they cover the sink's whole
	// life.
	void Clear()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fTicks.clear();
		fBytes.clear();
		fFrames = 0;
	}

private:
	// Guards every field below, which the capture thread writes and the test thread reads.
	std::mutex fLock;
	std::condition_variable fArrived;
	std::vector<Delivered> fTicks;
	std::vector<uint8_t> fBytes;
	std::vector<int32_t> fFlows;
	int64_t fFrames = 0;
};

// The index stays -1 unless InitializeSession writes it; tests pass it on to SetAction, SetEnable
// and GetConnectionFormat.
struct OpenSession {
	xRef<wiSession> session;
	int32_t index = -1;
};

// A null guid leaves that key out of the record. With a null result the initialisation must
// succeed; otherwise the caller gets the error to judge. The session is returned after a failure
// too, so its state can be examined.
OpenSession open_session(const char* url, const char* guid, int32_t* result = nullptr)
{
	OpenSession open;
	wiSession* made = nullptr;
	EXPECT_EQ(wiDevices::CreateSession(&made, url), 0);
	open.session.Reset(made);
	zRecord device;
	device.SetCString("format", "audio");
	device.SetCString("url", url);
	if (guid != nullptr)
		device.SetCString("guid", guid);
	const int32_t err = open.session->InitializeSession(&device, url, nullptr, &open.index);
	if (result != nullptr)
		*result = err;
	else
		EXPECT_EQ(err, 0);
	return open;
}

// Ticks of one run: whole frames, timescale 100, positions from 0 without
// gaps, time stamps that advance with the audio.
void check_run(const std::vector<Delivered>& ticks)
{
	// A failed ASSERT leaves check_run alone; the calling test goes on.
	ASSERT_FALSE(ticks.empty());
	double position = 0;
	for (const Delivered& tick : ticks) {
		EXPECT_EQ(tick.action, wiTickAction::kActionAudio);
		// Two channels of two bytes make four bytes a frame: 1920 bytes have to be reported as 480
		// frames.
		EXPECT_EQ(tick.count, tick.size / (2 * 2));
		EXPECT_EQ(tick.timescale, 100);
		EXPECT_EQ(tick.flags, 0);
		EXPECT_EQ(tick.channels, 2);
		// Positions are whole frame counts, so comparing doubles exactly works. Stopping at the
		// first gap avoids a failure for each later tick.
		ASSERT_EQ(tick.position, position);
		position += tick.count;
		const double audioMicros = tick.position * 1e6 / kTestToneRate;
		// Times are compared with the first tick's, whose position is 0. A tick at position
		// kTestToneRate is due 1,000,000 microseconds later, give or take 100,000.
		EXPECT_NEAR(double(tick.time - ticks.front().time), audioMicros, 100000.0)
			<< "at position " << tick.position;
	}
}

TEST(wiSession_v4l2Audio, DeliversTheToneAsTicksInRealTime)
{
	// The url carries the name shown in the list and the guid carries the PCM name.
	OpenSession open = open_session(kTestToneName, kTestTonePCM);
	moMediaRecord format;
	ASSERT_EQ(open.session->GetConnectionFormat(open.index, &format, 0), 0);
	EXPECT_EQ(format.AsUInt32(kMoType, 0), kMoTypeAudio);
	EXPECT_EQ(format.AsInt32(kMoChannels, 0), 2);
	EXPECT_EQ(format.AsInt32(kMoBitsPerSample, 0), 16);
	EXPECT_EQ(format.AsInt32(kMoSampleRate, 0), kTestToneRate);
	EXPECT_EQ(open.session->StreamCount(open.index), 1);

	CaptureSink sink;
	open.session->SetAction(&sink, open.index, 0);
	const int64_t started = zTime::MicroNow();
	ASSERT_EQ(open.session->Start(), 0);
	EXPECT_TRUE(open.session->IsRunning());
	ASSERT_TRUE(sink.WaitForFrames(kTestToneRate));
	const int64_t elapsed = zTime::MicroNow() - started;
	// The sink is declared after the session and so destroyed before it; it has to be detached
	// first. Doing this ahead of Stop also means the flow list checked below holds just the start.
	open.session->SetAction(nullptr, open.index, 0);
	EXPECT_EQ(open.session->Stop(), 0);
	EXPECT_FALSE(open.session->IsRunning());
	// A second of audio takes about a second, though the PCM paces nothing.
	EXPECT_GT(elapsed, 900000);

	check_run(sink.Ticks());
	const std::vector<uint8_t> bytes = sink.Bytes();
	// The size is checked first because memcmp reads as many bytes from the tone as were captured.
	// Comparing from the tone's beginning also shows that no samples were lost at the start.
	ASSERT_LE(bytes.size(), wiTestTone().size() * 2);
	EXPECT_EQ(std::memcmp(bytes.data(), wiTestTone().data(), bytes.size()), 0);
	EXPECT_EQ(sink.Flows(), std::vector<int32_t>{wiTickAction::kFlowStarted});

	zRecord description;
	ASSERT_EQ(open.session->GetDescription(&description), 0);
	EXPECT_EQ(description.AsInt32(kMoAudioTracks, 0), 1);
	EXPECT_STREQ(description.AsCString("url", ""), kTestToneName);
}

TEST(wiSession_v4l2Audio, StopCloseAndReopenCaptureAgain)
{
	OpenSession open = open_session(kTestTonePCM, nullptr);
	CaptureSink sink;
	open.session->SetAction(&sink, open.index, 0);
	ASSERT_EQ(open.session->Start(), 0);
	ASSERT_TRUE(sink.WaitForFrames(4800));
	ASSERT_EQ(open.session->Stop(), 0);

	// Clearing between the runs lets check_run see the second one alone, which proves that
	// positions begin at 0 again after a restart.
	sink.Clear();
	ASSERT_EQ(open.session->Start(), 0);
	ASSERT_TRUE(sink.WaitForFrames(4800));
	// The session is still running here: CloseStreams has to end the capture by itself.
	ASSERT_EQ(open.session->CloseStreams(), 0);
	EXPECT_FALSE(open.session->IsRunning());
	check_run(sink.Ticks());

	// Closed streams do not start; reopened ones capture again.
	EXPECT_EQ(open.session->Start(), -1);
	EXPECT_FALSE(open.session->IsRunning());
	sink.Clear();
	// Reopening also resumes capture, without a Start, and delivers to the sink that was set
	// before the streams were closed.
	ASSERT_EQ(open.session->ReopenStreams(), 0);
	EXPECT_TRUE(open.session->IsRunning());
	ASSERT_TRUE(sink.WaitForFrames(4800));
	open.session->SetAction(nullptr, open.index, 0);
	open.session->Stop();
	check_run(sink.Ticks());
}

// Addresses a document could carry: only listed devices open, so none of
// these reaches ALSA, whose file plug-in would run the command.
TEST(wiSession_v4l2Audio, AnAddressNoListShowsOpensAndRunsNothing)
{
	const std::string marker = wiTestFolder() + "/ran";
	const std::string command = "file:'|touch " + marker + "'";
	struct Case {
		std::string url;
		std::string guid;
	};
	// The file definition is tried as url alone, as url and guid, as guid behind a url one space
	// away from a listed name, and wrapped in a plug definition.
	const Case cases[] = {
		{command, ""},
		{command, command},
		{kTestToneName + std::string(" "), command},
		{"plug:\"" + command + "\"", ""},
		{"wiNoSuchPCM", ""},
		{"", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.url + " / " + c.guid);
		int32_t err = 0;
		// A row with an empty guid leaves the key out of the record altogether.
		OpenSession open = open_session(c.url.c_str(), c.guid.empty() ? nullptr : c.guid.c_str(), &err);
		EXPECT_EQ(err, wierr_no_such_device);
		EXPECT_EQ(open.session->StreamCount(0), 0);
		// A session without streams starts with 0, whereas one whose streams were closed returns
		// -1.
		EXPECT_EQ(open.session->Start(), 0);  // no stream to start
		open.session->Stop();
		// Looked at after Start and Stop, so a command run at any step of the round would show.
		// The marker is shared, so once it exists the later rounds fail as well.
		EXPECT_FALSE(std::filesystem::exists(marker));
	}
}

TEST(wiSession_v4l2Audio, RefusesWhatItCannotOpen)
{
	// This session already holds one audio stream; the refused calls below must neither add to it
	// nor take it away.
	OpenSession open = open_session(kTestTonePCM, nullptr);
	int32_t index = 0;
	zRecord video;
	video.SetCString("format", "video");
	EXPECT_EQ(open.session->InitializeSession(&video, "camera", nullptr, &index), wierr_no_such_device);
	EXPECT_EQ(open.session->InitializeSession(nullptr, nullptr, nullptr, &index), -22);
	EXPECT_EQ(open.session->InitializeSession(&video, "camera", nullptr, nullptr), -22);
	EXPECT_EQ(open.session->StreamCount(0), 1);
	moMediaRecord format;
	// With one stream the valid stream number is 0, so both 1 here and 3 below are out of range.
	EXPECT_EQ(open.session->GetConnectionFormat(0, &format, 1), -1);
	EXPECT_EQ(open.session->SetEnable(0, 3, false), -1);
}

// A sink freed as soon as SetAction(null) returns while the capture
// thread delivers: the address sanitizer sees any later call.
class CountingSink : public CaptureSink {
public:
	~CountingSink() override { fGone = true; }
	std::atomic<bool> fGone{false};
};

TEST(wiSession_v4l2Audio, RemovingTheSinkDuringCaptureEndsCleanly)
{
	OpenSession open = open_session(kTestTonePCM, nullptr);
	// Capture begins before there is a sink, so the thread also has to run with none set.
	ASSERT_EQ(open.session->Start(), 0);
	for (int32_t round = 0; round < 5; round++) {
		auto sink = std::make_unique<CountingSink>();
		open.session->SetAction(sink.get(), open.index, 0);
		// Waiting for frames makes sure the thread is delivering to this sink when it is removed.
		ASSERT_TRUE(sink->WaitForFrames(480));
		// SetAction(nullptr) may return only when no Tick is still inside the sink, because the
		// sink is freed on the next line while capture continues.
		open.session->SetAction(nullptr, open.index, 0);
		sink.reset();
	}
	EXPECT_EQ(open.session->Stop(), 0);
}

// A PCM at the platform's edge that the tests script: how many of its
// starts fail, after how many reads it fails for good.
struct FakeScript {
	// Each Start takes one off, even below zero. With 1 the first start fails and leaves 0; the
	// second succeeds and leaves -1.
	std::atomic<int32_t> failingStarts{0};
	// A negative value means that reads never fail.
	std::atomic<int32_t> readsBeforeFailure{-1};
	std::atomic<int32_t> reads{0};
};
// Global because the opener creates the PCM from a name and the test never holds the object. The
// fields are atomic since the test thread and the capture thread both use them.
FakeScript gFake;

class FakePcm : public wiPcmInput {
public:
	// One channel of 16 bits, so a frame is two bytes, unlike the four of the tone.
	wiPcmFormat Format() const override { return {1, 8000, 16}; }
	int32_t Start() override { return gFake.failingStarts.fetch_sub(1) > 0 ? -1 : 0; }
	int32_t Read(void* buffer, int32_t frames, int32_t) override
	{
		// n is the number of earlier reads. With readsBeforeFailure at 5, reads 0 to 4 succeed and
		// every later one returns -1.
		const int32_t n = gFake.reads++;
		if (gFake.readsBeforeFailure >= 0 && n >= gFake.readsBeforeFailure)
			return -1;
		std::memset(buffer, 0x22, size_t(frames) * 2);
		return frames;
	}
	void Stop() override {}
	// Read returns at once with all the frames asked for, so the PCM itself gives the session no
	// timing.
	bool PacesItself() const override { return false; }
};

// Any other name fails and leaves out untouched.
int32_t audio_open_fake(const char* name, std::unique_ptr<wiPcmInput>* out)
{
	if (std::strcmp(name, "fake") != 0)
		return -1;
	*out = std::make_unique<FakePcm>();
	return 0;
}

class wiSession_v4l2AudioFake : public ::testing::Test {
protected:
	// The script is reset and the name listed before a test opens its session, because opening
	// looks at both the list and the opener.
	void SetUp() override
	{
		gFake.failingStarts = 0;
		gFake.readsBeforeFailure = -1;
		gFake.reads = 0;
		wiRewriteTestConfig({"fake"});  // listed, so the session opens it
		wiPcmInput::SetOpener(audio_open_fake);
	}
	// The opener and the configuration outlive a single test, so both are put back for the tests
	// that use the tone.
	void TearDown() override
	{
		wiPcmInput::SetOpener(nullptr);
		wiRewriteTestConfig({});
	}
};

TEST_F(wiSession_v4l2AudioFake, StartThatFailsOnceThenSucceedsCaptures)
{
	OpenSession open = open_session("fake", nullptr);
	CaptureSink sink;
	open.session->SetAction(&sink, open.index, 0);
	// One failing start: the first call returns -1 and the second captures on the same session,
	// with no reopening in between.
	gFake.failingStarts = 1;
	EXPECT_EQ(open.session->Start(), -1);
	EXPECT_FALSE(open.session->IsRunning());
	ASSERT_EQ(open.session->Start(), 0);
	EXPECT_TRUE(open.session->IsRunning());
	ASSERT_TRUE(sink.WaitForFrames(160));
	open.session->SetAction(nullptr, open.index, 0);
	open.session->Stop();
	const std::vector<Delivered> ticks = sink.Ticks();
	ASSERT_FALSE(ticks.empty());
	EXPECT_EQ(ticks.front().count, ticks.front().size / 2);
	EXPECT_EQ(ticks.front().channels, 1);
}

TEST_F(wiSession_v4l2AudioFake, PcmFailingMidReadEndsTheThreadCleanly)
{
	OpenSession open = open_session("fake", nullptr);
	CaptureSink sink;
	open.session->SetAction(&sink, open.index, 0);
	gFake.readsBeforeFailure = 5;
	ASSERT_EQ(open.session->Start(), 0);
	// Five good reads of 80 frames give 400 frames, one tick for each read.
	ASSERT_TRUE(sink.WaitForFrames(5 * 80));
	auto* session = static_cast<wiSession_v4l2*>(open.session.Get());
	const auto deadline = std::chrono::steady_clock::now() + 20s;
	// The failing read delivers nothing that could wake the sink's waiter, so the session is
	// polled until the deadline.
	while (!session->HasFailedStream() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_TRUE(session->HasFailedStream());
	EXPECT_EQ(sink.Ticks().size(), 5u);
	open.session->SetAction(nullptr, open.index, 0);
	// Stop still has to succeed after the capture thread has ended on its own.
	EXPECT_EQ(open.session->Stop(), 0);
}

TEST_F(wiSession_v4l2AudioFake, DisabledStreamDeliversNothing)
{
	OpenSession open = open_session("fake", nullptr);
	CaptureSink sink;
	open.session->SetAction(&sink, open.index, 0);
	ASSERT_EQ(open.session->SetEnable(open.index, 0, false), 0);
	EXPECT_FALSE(open.session->IsEnabled(open.index, 0));
	// A disabled stream gives no ticks to wait for, so the PCM fails after 20 reads and that
	// failure tells the loop below that reading has taken place.
	gFake.readsBeforeFailure = 20;
	ASSERT_EQ(open.session->Start(), 0);
	auto* session = static_cast<wiSession_v4l2*>(open.session.Get());
	const auto deadline = std::chrono::steady_clock::now() + 20s;
	while (!session->HasFailedStream() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	open.session->Stop();
	EXPECT_TRUE(sink.Ticks().empty());
	open.session->SetAction(nullptr, open.index, 0);
}

// The program records the tone as a new user would, and sox finds its
// frequency and level in the file.
TEST(wicapture, RecordsTheToneIntoAWaveFileThatSoxMeasures)
{
	// The shell prints the path of sox when it finds one; empty output means there is nothing to
	// measure with.
	if (wiRunCommand("command -v sox").empty())
		GTEST_SKIP() << "sox is not installed";
	const std::string wav = wiTestFolder() + "/tone.wav";
	int status = -1;
	// The quotes keep the device name one shell argument; 2 is the length in seconds. Error output
	// is captured too, to be shown if the program fails.
	const std::string said = wiRunCommand(std::string(zTestPath("Z_WICAPTURE")) + " \"" + kTestToneName +
		"\" 2 " + wav + " 2>&1", &status);
	ASSERT_EQ(status, 0) << said;
	// sox writes its statistics to the error output, hence the redirection. Only the first channel
	// is measured.
	std::istringstream stat(wiRunCommand("sox " + wav + " -n remix 1 stat 2>&1"));
	double frequency = 0, maximum = 0, rms = 0, length = 0;
	for (std::string line; std::getline(stat, line);) {
		// Each pattern is tried on every line, and a line that does not match leaves its value
		// alone. A blank in a pattern matches any run of spaces, so the column padding does not
		// matter. A missing line leaves 0, which fails its check below.
		std::sscanf(line.c_str(), "Rough frequency: %lf", &frequency);
		std::sscanf(line.c_str(), "Maximum amplitude: %lf", &maximum);
		std::sscanf(line.c_str(), "RMS amplitude: %lf", &rms);
		std::sscanf(line.c_str(), "Length (seconds): %lf", &length);
	}
	EXPECT_NEAR(frequency, 1000.0, 10.0);
	EXPECT_NEAR(maximum, 0.5, 0.01);
	// The RMS of a sine is its peak divided by the square root of two: 0.5 gives about 0.354.
	EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01);
	EXPECT_NEAR(length, 2.0, 0.1);

}

// Only a listed device records: a name the list does not show, a hostile
// PCM definition among them, opens nothing and runs nothing.
TEST(wicapture, RefusesADeviceTheListDoesNotShow)
{
	const std::string wav = wiTestFolder() + "/refused.wav";
	const std::string marker = wiTestFolder() + "/wicapture_ran";
	// The first entry carries its own double quotes, so the shell passes it on as one argument
	// instead of running the pipe itself. The last two are numbers that the list does not use.
	const std::string cases[] = {
		"\"file:'|touch " + marker + "'\"",
		"wiNoSuchPCM",
		"99",
		"0",
	};
	for (const std::string& wanted : cases) {
		SCOPED_TRACE(wanted);
		int status = -1;
		const std::string said =
			wiRunCommand(std::string(zTestPath("Z_WICAPTURE")) + " " + wanted + " 1 " + wav + " 2>&1", &status);
		// The message is checked as well as the status, so that a failure for some other reason
		// does not pass as a refusal.
		EXPECT_NE(said.find("no capture device in the list"), std::string::npos) << said;
		EXPECT_NE(status, 0);
		EXPECT_FALSE(std::filesystem::exists(marker));
		EXPECT_FALSE(std::filesystem::exists(wav));
	}
	// The list's own number opens the tone.
	int status = -1;
	// Without arguments the program prints its list and exits with 0.
	const std::string list = wiRunCommand(std::string(zTestPath("Z_WICAPTURE")), &status);
	ASSERT_EQ(status, 0);
	const size_t at = list.find(std::string(". ") + kTestToneName);
	ASSERT_NE(at, std::string::npos) << list;
	// The number runs from the start of the line to the dot. In "1. A\n2. Tone" the match is at 6
	// and the line break at 4, so start is 5 and the number is "2". On the first line there is no
	// break before it and start is 0.
	const size_t start = list.rfind('\n', at) == std::string::npos ? 0 : list.rfind('\n', at) + 1;
	const std::string number = list.substr(start, at - start);
	const std::string said =
		wiRunCommand(std::string(zTestPath("Z_WICAPTURE")) + " " + number + " 1 " + wav + " 2>&1", &status);
	EXPECT_EQ(status, 0) << said;
	EXPECT_TRUE(std::filesystem::exists(wav));
}

}  // namespace
