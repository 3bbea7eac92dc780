/*
 * Drives wiVideoStream with a fake device at one end and a recording sink at the other, by direct
 * calls to Idle and once through the idler on the main loop. A pass takes ready buffers from the
 * device, shows each complete picture to the hook if one is set, sends it through the delivery to
 * the sink in the holder, and returns the buffer. Before the first pass the format must be
 * negotiated, the delivery configured from the result and streaming started, which SetUp does in
 * that order.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <vector>

#include "wiFakeVideoDevice.h"
#include "wiSinkHolder.h"
#include "wiTickAction.h"
#include "wiVideoDelivery.h"
#include "wiVideoStream.h"
#include "zTestPaths.h"

namespace {

// Records the time and position of each picture that arrives; the other callbacks answer 0 so that
// delivery goes on.
class TimeSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow) override { return 0; }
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
	int32_t Tick(wi_action, int64_t time, const void*, int32_t, int32_t, int32_t timescale,
		double position, int32_t, const moMediaRecord&) override
	{
		fTimes.push_back(time);
		fPositions.push_back(position);
		EXPECT_EQ(timescale, wiVideoStream::kTimescale);
		return 0;
	}
	std::vector<int64_t> fTimes;
	std::vector<double> fPositions;
};

class wiVideoStreamTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fDevice.fFormats = {V4L2_PIX_FMT_UYVY};
		fDevice.fWidth = 32;
		fDevice.fHeight = 16;
		wiVideoNegotiated negotiated;
		ASSERT_EQ(wiNegotiateVideo(&fDevice, "cam", 2, 1, &negotiated), 0);
		ASSERT_EQ(fDelivery.Configure(negotiated, wiVideoStream::kTimescale), 0);
		ASSERT_EQ(fDevice.StartStreaming(), 0);
		fHolder.Set(&fSink);
	}
	void TearDown() override
	{
		// Empties the holder while the sink it points to still exists.
		fHolder.Set(nullptr);
		wiIdler::CloseDefault();
	}
	// Each picture is 32 * 2 * 16 = 1024 bytes, exactly what the negotiated UYVY rows need, and is
	// filled with its own number.
	void queue(int32_t pictures)
	{
		for (int32_t i = 0; i < pictures; ++i)
			fDevice.fReady.emplace_back(size_t(32 * 2 * 16), uint8_t(i));
	}
	wiFakeVideoDevice fDevice;
	wiVideoDelivery fDelivery;
	wiSinkHolder fHolder;
	TimeSink fSink;
	// SetUp configures the delivery after this constructor has run, so the stream has to work on
	// these very objects. Being declared last, it is destroyed before them.
	wiVideoStream fStream{fDevice, fDelivery, fHolder};
};

TEST_F(wiVideoStreamTest, APassTakesWhatIsReadyUpToItsBoundAndReturnsEveryBuffer)
{
	queue(6);
	fStream.Idle();
	EXPECT_EQ(fSink.fTimes.size(), size_t(wiVideoStream::kMaxPicturesPerPass));
	fStream.Idle();
	fStream.Idle();  // nothing ready: returns at once
	// Picture n is stamped n * 40'000 and its position is n, so the third has time 80'000 and
	// position 2. The numbering runs on across passes.
	EXPECT_EQ(fSink.fTimes, (std::vector<int64_t>{0, 40'000, 80'000, 120'000, 160'000, 200'000}));
	EXPECT_EQ(fSink.fPositions, (std::vector<double>{0, 1, 2, 3, 4, 5}));
	EXPECT_EQ(fDevice.fReturned, 6);
}

TEST_F(wiVideoStreamTest, PicturesArriveOnTheMainLoopThroughTheIdler)
{
	ASSERT_EQ(wiIdler::Default()->AddGrabber(&fStream), 0);
	queue(3);
	// The deadline only bounds a failing run; the loop ends as soon as three pictures are in.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (fSink.fTimes.size() < 3 && std::chrono::steady_clock::now() < end)
		zRunLoop::Main()->RunOnce(100'000);
	EXPECT_EQ(fSink.fTimes.size(), 3u);
	// The stream belongs to the fixture, so the idler must let go of it before it is destroyed.
	wiIdler::Default()->RemoveGrabber(&fStream);
}

// A device that fails for good.
class BrokenDevice : public wiFakeVideoDevice {
public:
	int32_t TakeFrame(wiVideoFrame*) override
	{
		++fCalls;
		return -1;
	}
	int32_t fCalls = 0;
};

TEST_F(wiVideoStreamTest, AFailedDeviceIsLeftAlone)
{
	BrokenDevice broken;
	wiVideoStream stream(broken, fDelivery, fHolder);
	stream.Idle();
	stream.Idle();
	EXPECT_TRUE(stream.Failed());
	// The first -1 marks the stream as failed, and the second pass returns without asking the
	// device again.
	EXPECT_EQ(broken.fCalls, 1);
	EXPECT_TRUE(fSink.fTimes.empty());
}

}  // namespace

namespace {

TEST_F(wiVideoStreamTest, TheHookSeesEveryPictureBeforeTheSink)
{
	wiCaptureHook::VideoReceived hook = wiCaptureHook::Load(zTestPath("Z_WI_TEST_HOOK"));
	ASSERT_NE(hook, nullptr);
	// RTLD_NOLOAD gives a handle only if the library is already loaded, so the variables read
	// below are the ones the hook writes. The dlclose at the end gives back this handle.
	void* library = dlopen(zTestPath("Z_WI_TEST_HOOK"), RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(library, nullptr);
	const auto* calls = static_cast<const int32_t*>(dlsym(library, "gHookCalls"));
	const auto* width = static_cast<const int32_t*>(dlsym(library, "gHookWidth"));
	const auto* kind = static_cast<const int32_t*>(dlsym(library, "gHookKind"));
	const auto* name = static_cast<const char*>(dlsym(library, "gHookName"));
	ASSERT_TRUE(calls && width && kind && name);
	// The counter lives in the library and may hold calls made earlier in the process, so only the
	// difference is checked.
	const int32_t before = *calls;

	fStream.SetHook(hook, "Front camera");
	queue(2);
	fStream.Idle();
	EXPECT_EQ(*calls, before + 2);
	EXPECT_EQ(*width, 32);
	EXPECT_EQ(*kind, 2);
	EXPECT_STREQ(name, "Front camera");
	EXPECT_EQ(fSink.fTimes.size(), 2u);
	dlclose(library);
}

// A hook of our own that counts and reads every byte it is shown, so a
// picture shorter than its rows shows under the address sanitizer.
int32_t gShown = 0;
uint32_t gSum = 0;
int32_t reading_hook(const void* data, int32_t, int32_t height, int32_t bytesPerRow, int32_t, const char*)
{
	++gShown;
	const auto* bytes = static_cast<const uint8_t*>(data);
	for (int64_t i = 0; i < int64_t(height) * bytesPerRow; ++i)
		gSum += bytes[i];
	return 0;
}

TEST_F(wiVideoStreamTest, TheHookSeesOnlyPicturesThatHoldTheirRows)
{
	struct Case {
		size_t bytes;
		int32_t shown;
		size_t delivered;
	};
	// The rows need 1024 bytes. Seven bytes more do no harm, but 1023 leave the last row short,
	// and then neither the hook nor the sink gets the picture.
	const Case cases[] = {
		{32 * 2 * 16, 1, 1},
		{32 * 2 * 16 + 7, 1, 1},
		{32 * 2 * 16 - 1, 0, 0},
		{32 * 2, 0, 0},
		{1, 0, 0},
	};
	fStream.SetHook(reading_hook, "cam");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.bytes);
		gShown = 0;
		fSink.fTimes.clear();
		const int32_t returned = fDevice.fReturned;
		fDevice.fReady.emplace_back(c.bytes, uint8_t(1));
		fStream.Idle();
		EXPECT_EQ(gShown, c.shown);
		EXPECT_EQ(fSink.fTimes.size(), c.delivered);
		// A short picture still gives its buffer back, or the device would run out of them, and it
		// does not mark the stream as failed.
		EXPECT_EQ(fDevice.fReturned, returned + 1);
		EXPECT_FALSE(fStream.Failed());
	}
}

TEST(wiCaptureHookTest, LibrariesWithoutTheHookGiveNone)
{
	EXPECT_EQ(wiCaptureHook::Load(nullptr), nullptr);
	EXPECT_EQ(wiCaptureHook::Load("/nonexistent/norvessa.so"), nullptr);
	EXPECT_EQ(wiCaptureHook::Load("libm.so.6"), nullptr);  // loads, no "video_received"
	// The test program ships no Resources folder; asking twice looks once.
	EXPECT_EQ(wiCaptureHook::Default(), nullptr);
	EXPECT_EQ(wiCaptureHook::Default(), nullptr);
}

}  // namespace
