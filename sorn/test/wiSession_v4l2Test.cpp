/*
 * Tests camera sessions against fake devices held by the test. The fixture installs an opener, a
 * node list and a mixer factory, so a session opened by camera name reaches the fakes through
 * global tables that are cleared after each test. A test sets up the camera, opens a session,
 * attaches a sink, starts, queues pictures in the fake and then pumps the main loop until the sink
 * or the camera shows the expected count. The sink has no lock because the test pumps that loop on
 * its own thread. The last test leaves the fakes aside and uses a real camera if there is one.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "platform/wiVideoDeviceList.h"
#include "wiAlsaTestConfig.h"
#include "wiCaptureSourceMixer.h"
#include "wiDevices.h"
#include "wiFakeVideoDevice.h"
#include "wiIdler.h"
#include "wiSession.h"
#include "wiSettingsDialog.h"
#include "wiSorn.h"
#include "wiTestCommand.h"
#include "wiTickAction.h"
#include "xRef.h"
#include "zRecord.h"
#include "zRunLoop.h"
#include "zString.h"

namespace {

// The cameras of one test, by node; the session's devices forward to them
// so the test can feed pictures and look at what the session set.
std::map<std::string, wiFakeVideoDevice*> gCameras;
// What the session finds when it lists devices. It is separate from gCameras, so a node can still
// be listed while opening it fails.
std::vector<wiVideoNode> gNodes;

// The session gets a forwarding object of its own, while the fake stays with the fixture and keeps
// its values when the session closes the device. An unknown path fails, which is how a test
// unplugs a camera.
int32_t open_camera(const char* path, std::unique_ptr<wiVideoDevice>* out)
{
	auto found = gCameras.find(path);
	if (found == gCameras.end())
		return -1;
	*out = std::make_unique<wiForwardingVideoDevice>(found->second);
	return 0;
}

std::vector<wiVideoNode> list_nodes()
{
	return gNodes;
}

// Records which capture source a card was switched to.
std::vector<std::pair<std::string, int32_t>> gSessionv4l2Selected;

// Every source has the same name, so a selection can follow only the input's position and not a
// matching name.
class RecordingMixer : public wiCaptureSourceMixer {
public:
	explicit RecordingMixer(const char* device) : fDevice(device) {}
	// Four sources keep each of the inputs 0 to 2 used below in range.
	int32_t SourceCount() override { return 4; }
	int32_t SourceName(int32_t, zString* name) override
	{
		*name = "Line";
		return 0;
	}
	int32_t CurrentSource(int32_t* index) override
	{
		*index = 0;
		return 0;
	}
	// Logs the choice and reports success; CurrentSource goes on answering 0.
	int32_t SelectSource(int32_t index) override
	{
		gSessionv4l2Selected.emplace_back(fDevice, index);
		return 0;
	}

private:
	std::string fDevice;
};

std::unique_ptr<wiCaptureSourceMixer> make_mixer(const char* device)
{
	return std::make_unique<RecordingMixer>(device);
}

// What a stream delivered, whichever way it came.
class VideoSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow flow) override
	{
		fFlows.push_back(flow);
		return 0;
	}
	// Lends the session a zeroed buffer of the requested size. The pointer holds until the next
	// call, which may reallocate the vector.
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t,
		int32_t, const moMediaRecord& format, void** outBuffer) override
	{
		fBuffer.assign(size_t(size), 0);
		fColourSpace = format.AsUInt32(kMoColourSpace, 0);
		*outBuffer = fBuffer.data();
		++fPrepared;
		return 0;
	}
	// The borrowed buffer counts as a picture only now that the session has finished filling it.
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		fPicture = fBuffer;
		++fReceived;
		return 0;
	}
	// The direct way: the picture arrives in the session's own memory and is copied before
	// returning. Other actions are ignored, so a camera's sound is not counted as pictures.
	int32_t Tick(wi_action action, int64_t, const void* data, int32_t size, int32_t, int32_t,
		double, int32_t flags, const moMediaRecord& format) override
	{
		if (action != kActionVideo)
			return 0;
		const auto* bytes = static_cast<const uint8_t*>(data);
		fPicture.assign(bytes, bytes + size);
		fFlags = flags;
		fColourSpace = format.AsUInt32(kMoColourSpace, 0);
		++fTicks;
		return 0;
	}
	// A picture comes either through Tick or through the lent buffer, so the sum counts both ways.
	int32_t Pictures() const { return fTicks + fReceived; }

	std::vector<wi_flow> fFlows;
	std::vector<uint8_t> fBuffer;
	std::vector<uint8_t> fPicture;
	// fFlags is set by Tick alone; -1 means that no picture has come that way.
	int32_t fTicks = 0, fPrepared = 0, fReceived = 0, fFlags = -1;
	uint32_t fColourSpace = 0;
};

// Runs the main loop (this test's thread) until done, or fails after 10 s.
bool sessionv4l2_pump_until(const std::function<bool()>& done)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// The condition is tested before the time, so one that already holds returns true without
	// running the loop.
	while (!done()) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		zRunLoop::Main()->RunOnce(20'000);
	}
	return true;
}

// Builds the device ID and the input number joined by a dash; input 2 gives a text that ends in
// "-2".
std::string guid_of(const std::string& busInfo, int32_t input)
{
	// The longest text is 20 digits, a dash, 11 characters for the input and the closing zero: 33
	// bytes.
	char text[48];
	std::snprintf(text, sizeof text, "%" PRIu64 "-%d", wiVideoDeviceID(busInfo), input);
	return text;
}

class wiSession_v4l2Test : public ::testing::Test {
protected:
	// The hooks have to be in place before a test opens a session. Camera A is added first, so its
	// node is gNodes[0], which some tests change.
	void SetUp() override
	{
		wiVideoDevice::SetOpener(open_camera);
		wiSetVideoNodeLister(list_nodes);
		wiCaptureSourceMixer::SetFactory(make_mixer);
		add_camera("/dev/video0", "Cam A", "usb-1", &fCameraA);
		add_camera("/dev/video2", "Cam B", "usb-2", &fCameraB);
	}
	// Takes the hooks out before emptying the tables they read. The dialog is unregistered because
	// its context points to a string local to the test. The idler is shared between sessions and
	// would otherwise carry over into the next test.
	void TearDown() override
	{
		wiVideoDevice::SetOpener(nullptr);
		wiSetVideoNodeLister(nullptr);
		wiCaptureSourceMixer::SetFactory(nullptr);
		wiSettingsDialog::Register(nullptr, nullptr);
		wiIdler::CloseDefault();
		gCameras.clear();
		gNodes.clear();
		gSessionv4l2Selected.clear();
	}
	// Describes the camera twice, for opening and for listing. The node copies the inputs as they
	// are now, so a test that changes fInputs later must change the node as well.
	void add_camera(const char* path, const char* name, const char* bus, wiFakeVideoDevice* camera)
	{
		camera->fCard = name;
		camera->fBusInfo = bus;
		camera->fFormats = {V4L2_PIX_FMT_UYVY};
		camera->fWidth = 720;
		camera->fHeight = 576;
		gCameras[path] = camera;
		wiVideoNode node;
		node.name = name;
		node.busInfo = bus;
		node.inputs = camera->fInputs;
		node.path = path;
		gNodes.push_back(node);
	}
	// A session on the camera by its card name (and guid when given).
	xRef<wiSession> open(const char* name, const char* guid = nullptr, int32_t* result = nullptr)
	{
		// The name serves both to create the session and as the url in the record. The session
		// comes back even when initialisation fails, so a test can look at what it holds.
		wiSession* made = nullptr;
		EXPECT_EQ(wiDevices::CreateSession(&made, name), 0);
		xRef<wiSession> session(made);
		zRecord device;
		device.SetCString("format", "video");
		device.SetCString("url", name);
		if (guid != nullptr)
			device.SetCString("guid", guid);
		int32_t index = -1;
		const int32_t err = session->InitializeSession(&device, name, nullptr, &index);
		if (result != nullptr)
			*result = err;
		else
			EXPECT_EQ(err, 0);
		return session;
	}
	// bytes has to be the size of the negotiated picture, not that of the camera's full frame.
	static void queue(wiFakeVideoDevice& camera, size_t bytes, int32_t pictures)
	{
		for (int32_t i = 0; i < pictures; ++i) {
			std::vector<uint8_t> picture(bytes);
			// The pattern wraps at 256: byte 20 of picture 0 is 260, stored as 4. Adding i makes
			// successive pictures differ.
			for (size_t b = 0; b < bytes; ++b)
				picture[b] = uint8_t(b * 13 + size_t(i));
			camera.fReady.push_back(std::move(picture));
		}
	}
	// Looks at connection 0; the stream number picks picture or sound.
	static moMediaRecord format_of(wiSession* session, int32_t stream = 0)
	{
		moMediaRecord format;
		EXPECT_EQ(session->GetConnectionFormat(0, &format, stream), 0);
		return format;
	}
	wiFakeVideoDevice fCameraA;
	wiFakeVideoDevice fCameraB;
};

TEST_F(wiSession_v4l2Test, CaptureSizeAndDeinterlaceFollowQuality)
{
	struct Case {
		int32_t width, height, quality, deinterlace;
		int32_t wantWidth, wantHeight, wantFlags;
	};
	// Qualities 0 and 1 halve a 720 wide picture both ways, so 720x576 becomes 360x288, while
	// 1920x1080 comes down to 320x240. Quality 2 keeps the full size. The deinterlace flag appears
	// only when it is asked for, at quality 2 and in the 720 wide sizes; 640x480 goes without it.
	const Case cases[] = {
		{720, 576, 0, 1, 360, 288, 0},
		{720, 576, 1, 1, 360, 288, 0},
		{720, 576, 2, 1, 720, 576, wiTickAction::kFlagDeinterlace},
		{1920, 1080, 1, 1, 320, 240, 0},
		{720, 480, 2, 1, 720, 480, wiTickAction::kFlagDeinterlace},
		{720, 480, 2, 0, 720, 480, 0},
		{640, 480, 2, 1, 640, 480, 0},
		{720, 480, 1, 1, 360, 240, 0},
	};
	for (const Case& c : cases) {
		// The size is set before opening, and each round opens a new session, so nothing
		// negotiated earlier carries over.
		fCameraA.fWidth = c.width;
		fCameraA.fHeight = c.height;
		xRef<wiSession> session = open("Cam A");
		VideoSink sink;
		session->SetAction(&sink, 0, 0);
		zRecord settings;
		settings.SetInt32(kWiQuality, c.quality);
		settings.SetInt32(kWiDeinterlace, c.deinterlace);
		ASSERT_EQ(session->ReconfigureDeviceOutput(0, &settings, nullptr), 0);
		const moMediaRecord format = format_of(session.Get());
		EXPECT_EQ(format.AsInt32(kMoWidth, 0), c.wantWidth) << c.width << " q" << c.quality;
		EXPECT_EQ(format.AsInt32(kMoHeight, 0), c.wantHeight) << c.width << " q" << c.quality;
		EXPECT_EQ(format.AsInt32(kWiQuality, -1), c.quality);

		ASSERT_EQ(session->Start(), 0);
		// UYVY takes two bytes a pixel: 360x288 needs 207,360 bytes.
		queue(fCameraA, size_t(c.wantWidth) * 2 * size_t(c.wantHeight), 1);
		ASSERT_TRUE(sessionv4l2_pump_until([&] { return sink.fTicks == 1; }));
		EXPECT_EQ(sink.fFlags, c.wantFlags) << c.width << "x" << c.height << " q" << c.quality;
		session->Stop();
		// The sink lives for one round and is destroyed before the session, so it is detached
		// here.
		session->SetAction(nullptr, 0, 0);
	}
}

TEST_F(wiSession_v4l2Test, EachLayoutReachesTheSinkItsOwnWay)
{
	// One encoded test picture. Without ffmpeg the output is empty and the MJPEG row is passed
	// over.
	const std::string jpeg = wiRunCommand(
		"ffmpeg -v error -f lavfi -i testsrc=size=64x48 -frames:v 1 -c:v mjpeg -f image2pipe - 2>/dev/null");
	struct Case {
		uint32_t layout;
		bool direct;
		uint32_t colourSpace;
	};
	// UYVY goes straight to Tick. The others are written into the buffer the sink lends: YUYV and
	// MJPEG arrive in the same colour space as UYVY, and RGB24 keeps its own.
	const Case cases[] = {
		{V4L2_PIX_FMT_UYVY, true, '2vuy'},
		{V4L2_PIX_FMT_YUYV, false, '2vuy'},
		{V4L2_PIX_FMT_MJPEG, false, '2vuy'},
		{V4L2_PIX_FMT_RGB24, false, 'rgb '},
	};
	fCameraA.fWidth = 64;
	fCameraA.fHeight = 48;
	for (const Case& c : cases) {
		if (c.layout == V4L2_PIX_FMT_MJPEG && jpeg.empty()) {
			std::printf("ffmpeg is not installed: MJPEG delivery not tried\n");
			continue;
		}
		fCameraA.fFormats = {c.layout};
		xRef<wiSession> session = open("Cam A");
		VideoSink sink;
		session->SetAction(&sink, 0, 0);
		ASSERT_EQ(session->Start(), 0);
		// Raw pictures need the exact size: 64x48 is 9,216 bytes in RGB24 and 6,144 at two bytes a
		// pixel. A JPEG goes in as it is.
		if (c.layout == V4L2_PIX_FMT_MJPEG)
			fCameraA.fReady.emplace_back(jpeg.begin(), jpeg.end());
		else
			queue(fCameraA, size_t(64 * 48 * (c.layout == V4L2_PIX_FMT_RGB24 ? 3 : 2)), 1);
		// Copied before the loop runs, because delivery takes the picture out of the queue.
		const std::vector<uint8_t> sent = fCameraA.fReady.front();
		ASSERT_TRUE(sessionv4l2_pump_until([&] { return sink.Pictures() == 1; }));
		EXPECT_EQ(sink.fTicks, c.direct ? 1 : 0);
		EXPECT_EQ(sink.fReceived, c.direct ? 0 : 1);
		EXPECT_EQ(sink.fColourSpace, c.colourSpace);
		// Only the direct way promises the same bytes; for the other layouts the route and the
		// colour space are checked.
		if (c.direct) {
			EXPECT_EQ(sink.fPicture, sent);
		}
		EXPECT_EQ(sink.fFlows, std::vector<wiTickAction::wi_flow>{wiTickAction::kFlowStarted});
		session->Stop();
		session->SetAction(nullptr, 0, 0);
	}
}

TEST_F(wiSession_v4l2Test, TwoSessionsShareTheIdlerAndOneGoesOnWhenTheOtherStops)
{
	xRef<wiSession> first = open("Cam A");
	xRef<wiSession> second = open("Cam B");
	VideoSink firstSink, secondSink;
	first->SetAction(&firstSink, 0, 0);
	second->SetAction(&secondSink, 0, 0);
	ASSERT_EQ(first->Start(), 0);
	ASSERT_EQ(second->Start(), 0);
	// The default quality halves the 720x576 camera, and each pixel takes two bytes.
	const size_t bytes = 360 * 2 * 288;
	queue(fCameraA, bytes, 2);
	queue(fCameraB, bytes, 2);
	ASSERT_TRUE(sessionv4l2_pump_until([&] { return firstSink.fTicks == 2 && secondSink.fTicks == 2; }));

	first->Stop();
	EXPECT_FALSE(fCameraA.fStreaming);
	// This picture must stay where it is. Waiting for three more from the other camera gives the
	// loop ample chance to deliver it by mistake.
	queue(fCameraA, bytes, 1);
	queue(fCameraB, bytes, 3);
	ASSERT_TRUE(sessionv4l2_pump_until([&] { return secondSink.fTicks == 5; }));
	EXPECT_EQ(firstSink.fTicks, 2);
	// Each picture taken from the device has to be handed back, also when the session stops.
	EXPECT_EQ(fCameraA.fTaken, fCameraA.fReturned);
	second->Stop();
	first->SetAction(nullptr, 0, 0);
	second->SetAction(nullptr, 0, 0);
}

TEST_F(wiSession_v4l2Test, DisabledStreamsDropTheirPictures)
{
	xRef<wiSession> session = open("Cam A");
	VideoSink sink;
	session->SetAction(&sink, 0, 0);
	ASSERT_EQ(session->SetEnable(0, 0, false), 0);
	EXPECT_FALSE(session->IsEnabled(0, 0));
	ASSERT_EQ(session->Start(), 0);
	queue(fCameraA, 360 * 2 * 288, 3);
	// The sink sees nothing, so the camera's count of returned pictures is what shows that all
	// three were taken and handed back.
	ASSERT_TRUE(sessionv4l2_pump_until([&] { return fCameraA.fReturned == 3; }));
	EXPECT_EQ(sink.Pictures(), 0);
	// Enabling works on the running session, with no restart.
	session->SetEnable(0, 0, true);
	queue(fCameraA, 360 * 2 * 288, 1);
	ASSERT_TRUE(sessionv4l2_pump_until([&] { return sink.fTicks == 1; }));
	session->Stop();
	session->SetAction(nullptr, 0, 0);
}

// The dialog turns brightness up past its range and contrast down.
bool choose_values(void* context, const char* device, std::vector<wiSettingsControl>* controls)
{
	*static_cast<std::string*>(context) = device;
	for (wiSettingsControl& control : *controls)
		control.value = control.id == V4L2_CID_BRIGHTNESS ? 1000 : control.minimum;
	return true;
}

TEST_F(wiSession_v4l2Test, SettingsRoundTripThroughTheDescriptionAndRenegotiate)
{
	// Both cameras get the same controls and ranges, so that settings saved from one can apply to
	// the other.
	for (wiFakeVideoDevice* camera : {&fCameraA, &fCameraB}) {
		camera->fControls = {{V4L2_CID_BRIGHTNESS, 0, 255, 128, "Brightness"},
			{V4L2_CID_CONTRAST, 10, 50, 32, "Contrast"}};
		camera->fValues = {{V4L2_CID_BRIGHTNESS, 128}, {V4L2_CID_CONTRAST, 32}};
	}
	xRef<wiSession> source = open("Cam A");
	// With no dialog registered the session offers no settings window, and asking for one returns
	// 0.
	EXPECT_FALSE(source->HasCustomWindowInterface());
	EXPECT_EQ(source->ShowCustomWindowInterface(), 0);
	std::string shownFor;
	wiSettingsDialog::Register(choose_values, &shownFor);
	ASSERT_TRUE(source->HasCustomWindowInterface());
	ASSERT_EQ(source->Start(), 0);
	ASSERT_EQ(source->ShowCustomWindowInterface(), 1);
	EXPECT_EQ(shownFor, "Cam A");
	EXPECT_TRUE(source->IsRunning());
	EXPECT_TRUE(fCameraA.fStreaming);  // streaming again after the dialog
	// The dialog asked for 1000, which is cut to the maximum of 255; contrast went to its minimum,
	// 10.
	EXPECT_EQ(fCameraA.fValues[V4L2_CID_BRIGHTNESS], 255);
	EXPECT_EQ(fCameraA.fValues[V4L2_CID_CONTRAST], 10);
	zRecord description;
	ASSERT_EQ(source->GetDescription(&description), 0);
	const char* text = description.AsCString("device_settings", nullptr);
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(description.AsInt32(kMoVideoTracks, 0), 1);
	EXPECT_STREQ(description.AsCString("url", ""), "Cam A");
	source->Stop();

	// Another camera takes the text and is negotiated again at its new size.
	xRef<wiSession> target = open("Cam B");
	EXPECT_EQ(format_of(target.Get()).AsInt32(kMoWidth, 0), 360);
	// The fake changes size underneath the open session, so the new format below can come only
	// from negotiating again: 640x480 halves to 320x240.
	fCameraB.fWidth = 640;
	fCameraB.fHeight = 480;
	zRecord update;
	update.SetCString("device_settings", text);
	ASSERT_EQ(target->UpdateDeviceSettings(&update), 0);
	EXPECT_EQ(fCameraB.fValues[V4L2_CID_BRIGHTNESS], 255);
	EXPECT_EQ(fCameraB.fValues[V4L2_CID_CONTRAST], 10);
	EXPECT_EQ(format_of(target.Get()).AsInt32(kMoWidth, 0), 320);
	EXPECT_EQ(format_of(target.Get()).AsInt32(kMoHeight, 0), 240);

	// Texts that do not apply change nothing.
	fCameraB.fValues = {{V4L2_CID_BRIGHTNESS, 7}, {V4L2_CID_CONTRAST, 20}};
	// Keeps the first eight characters of the valid text and replaces what follows.
	const std::string foreign = std::string(text).substr(0, 8) + "ffffff0f00000000";
	// std::string(text, 7) takes the first seven characters. With the longer text this covers a
	// length wrong on either side.
	for (const std::string& bad : {std::string("zz"), std::string(text) + "0", std::string(text, 7),
			 foreign, std::string()}) {
		update.SetCString("device_settings", bad.c_str());
		// The values 7 and 20 differ from the saved 255 and 10, so a setting applied before the
		// text was rejected would show.
		EXPECT_EQ(target->UpdateDeviceSettings(&update), -1) << '"' << bad << '"';
		EXPECT_EQ(fCameraB.fValues[V4L2_CID_BRIGHTNESS], 7) << '"' << bad << '"';
		EXPECT_EQ(fCameraB.fValues[V4L2_CID_CONTRAST], 20);
	}
	zRecord none;
	// A record without the key is no error: there is nothing to apply and the call returns 0.
	EXPECT_EQ(target->UpdateDeviceSettings(&none), 0);
}

TEST_F(wiSession_v4l2Test, TheGuidPicksTheInputAndTheNameTheCamera)
{
	// Set in both places: the node supplies the list, the fake answers for the opened device.
	fCameraA.fInputs = {"Composite", "S-Video", "Tuner"};
	gNodes[0].inputs = fCameraA.fInputs;
	xRef<wiSession> byGuid = open("Cam A", guid_of("usb-1", 2).c_str());
	EXPECT_EQ(fCameraA.fInput, 2);
	// A guid from another machine falls back to the name.
	xRef<wiSession> byName = open("Cam B", guid_of("usb-9", 0).c_str());
	EXPECT_EQ(byName->StreamCount(0), 1);
	int32_t result = 0;
	// Neither guid nor name matches, so the session reports no such device and holds no stream.
	xRef<wiSession> missing = open("Cam C", nullptr, &result);
	EXPECT_EQ(result, wierr_no_such_device);
	EXPECT_EQ(missing->StreamCount(0), 0);
}

TEST_F(wiSession_v4l2Test, SwitchingTheInputSelectsTheMatchingSoundSource)
{
	fCameraA.fInputs = {"Composite", "S-Video", "Tuner"};
	gNodes[0].inputs = fCameraA.fInputs;
	gNodes[0].inputsAsDevices = false;
	// Naming a sound device in the node makes the session open it together with the camera: stream
	// 0 is the picture, stream 1 the sound.
	gNodes[0].soundDevice = kTestTonePCM;
	xRef<wiSession> session = open("Cam A");
	ASSERT_EQ(session->StreamCount(0), 2);  // the camera's own sound came along
	moMediaRecord sound = format_of(session.Get(), 1);
	EXPECT_EQ(sound.AsInt32(kMoSampleRate, 0), kTestToneRate);

	int32_t count = 0, current = -1;
	ASSERT_EQ(session->GetDeviceInputCount(0, &count, &current), 0);
	EXPECT_EQ(count, 3);
	EXPECT_EQ(current, 0);
	zString name;
	ASSERT_EQ(session->GetDeviceInputName(0, 1, &name), 0);
	EXPECT_STREQ(name.String(), "S-Video");
	// Three inputs are numbered 0 to 2, so 3 is refused.
	EXPECT_EQ(session->GetDeviceInputName(0, 3, &name), -1);
	EXPECT_EQ(session->GetDeviceInputCount(1, &count, &current), -1);  // the sound stream

	ASSERT_EQ(session->SetDeviceInput(0, 2), 0);
	EXPECT_EQ(fCameraA.fInput, 2);
	// Start was never called: switching the input leaves the session running, which is why the
	// test ends with Stop.
	EXPECT_TRUE(session->IsRunning());
	// Exactly one selection, with the same number as the input. Opening the camera on input 0
	// selected nothing.
	EXPECT_EQ(gSessionv4l2Selected, (std::vector<std::pair<std::string, int32_t>>{{kTestTonePCM, 2}}));
	zRecord description;
	ASSERT_EQ(session->GetDescription(&description), 0);
	EXPECT_STREQ(description.AsCString("input_name", ""), "Tuner");
	EXPECT_EQ(description.AsInt32(kMoAudioTracks, 0), 1);
	// A refused number leaves the camera on the input it had.
	EXPECT_EQ(session->SetDeviceInput(0, 7), -1);
	EXPECT_EQ(fCameraA.fInput, 2);
	session->Stop();
}

TEST_F(wiSession_v4l2Test, StreamsCloseAndReopenWithTheirSettings)
{
	fCameraA.fControls = {{V4L2_CID_BRIGHTNESS, 0, 255, 128, "Brightness"}};
	fCameraA.fValues = {{V4L2_CID_BRIGHTNESS, 128}};
	std::string shownFor;
	wiSettingsDialog::Register(choose_values, &shownFor);
	xRef<wiSession> session = open("Cam A");
	// The choice is made while the session is not running; the session has to remember it for the
	// reopening below.
	ASSERT_EQ(session->ShowCustomWindowInterface(), 1);
	VideoSink sink;
	session->SetAction(&sink, 0, 0);
	ASSERT_EQ(session->Start(), 0);
	ASSERT_EQ(session->CloseStreams(), 0);
	EXPECT_FALSE(session->IsRunning());
	fCameraA.fValues[V4L2_CID_BRIGHTNESS] = 3;  // as a fresh device would be
	// Reopening puts the saved 255 back over the 3 and starts capture again, as the session was
	// running when its streams were closed.
	ASSERT_EQ(session->ReopenStreams(), 0);
	EXPECT_TRUE(session->IsRunning());
	EXPECT_EQ(fCameraA.fValues[V4L2_CID_BRIGHTNESS], 255);
	queue(fCameraA, 360 * 2 * 288, 1);
	ASSERT_TRUE(sessionv4l2_pump_until([&] { return sink.fTicks == 1; }));
	session->Stop();
	session->SetAction(nullptr, 0, 0);

	// Only the opener's table loses the camera; its node is still listed. The session finds it but
	// cannot open it, so reopening returns -1 and nothing runs.
	gCameras.erase("/dev/video0");  // unplugged
	EXPECT_EQ(session->ReopenStreams(), -1);
	EXPECT_FALSE(session->IsRunning());
}

// On a machine with a camera, the session captures from it.
TEST(wiSession_v4l2Camera, CapturesFromARealCamera)
{
	// A plain TEST, so none of the fixture's hooks are installed and the listing is the machine's
	// own.
	const std::vector<wiVideoNode> nodes = wiListVideoNodes(nullptr);
	if (nodes.empty())
		GTEST_SKIP() << "no capture device on this machine: nothing to capture from";
	std::vector<wiDeviceEntry> entries;
	wiAppendVideoEntries(nodes.front(), &entries);
	ASSERT_FALSE(entries.empty());
	wiSession* made = nullptr;
	ASSERT_EQ(wiDevices::CreateSession(&made, nodes.front().name.c_str()), 0);
	xRef<wiSession> session(made);
	zRecord device;
	device.SetCString("format", "video");
	device.SetCString("url", nodes.front().name.c_str());
	// The first entry's guid picks the first input offered for that node.
	device.SetCString("guid", entries.front().guid.String());
	int32_t index = -1;
	ASSERT_EQ(session->InitializeSession(&device, nodes.front().name.c_str(), nullptr, &index), 0);
	VideoSink sink;
	session->SetAction(&sink, 0, 0);
	ASSERT_EQ(session->Start(), 0);
	// Either delivery way counts, since the camera's layout is not known beforehand.
	EXPECT_TRUE(sessionv4l2_pump_until([&] { return sink.Pictures() >= 3; }));
	session->Stop();
	session->SetAction(nullptr, 0, 0);
	// There is no fixture here to close the shared idler.
	wiIdler::CloseDefault();
}

}  // namespace
