#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "moFiles.h"
#include "moMovie.h"
#include "roEncodedPreview.h"
#include "roOGLOutputView.h"
#include "roOGLTestSupport.h"
#include "roResources.h"
#include "roSourceTestSupport.h"
#include "roTestHostView.h"
#include "xRef.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

struct BGRA {
	int b, g, r, a;
};

// A frame whose every pixel tells its place: blue the column, green the
// row (both modulo 256), red 200.
std::vector<uint8_t> PlacePattern(int32_t width, int32_t height)
{
	std::vector<uint8_t> bytes(size_t(width) * height * 4);
	for (int32_t y = 0; y < height; y++) {
		for (int32_t x = 0; x < width; x++) {
			uint8_t* p = bytes.data() + (size_t(y) * width + x) * 4;
			p[0] = uint8_t(x);
			p[1] = uint8_t(y);
			p[2] = 200;
			p[3] = 255;
		}
	}
	return bytes;
}

class roEncodedPreviewTest : public OGLFixture {
protected:
	static constexpr int32_t kViewWidth = 640, kViewHeight = 480;

	void SetUp() override
	{
		OGLFixture::SetUp();
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		ASSERT_EQ(zGLContext::ClearCurrent(), 0);
		fHost.Reset(new roTestHostView);
		moMediaRecord format = OGLFormat(kViewWidth, kViewHeight, 'rgba');
		roMediaBuffer* view = nullptr;
		ASSERT_EQ(fGroup->CreateOutputDevice(static_cast<roXIDOutputView_oglmac*>(fHost.Get()), &format, 0, &view), 0);
		fView.Reset(static_cast<roOGLOutputView*>(view));
		moXIEncodedPreviewCallback* callback = nullptr;
		ASSERT_EQ(fView->QueryInterface(kmoXIEncodedPreviewCallback, (void**)&callback), 0);
		fCallback.Reset(callback);
	}

	// The window's pixel, x from the left and y from the top.
	BGRA WindowPixel(int32_t x, int32_t y)
	{
		std::vector<uint8_t> pixels(size_t(kViewWidth) * kViewHeight * 4);
		zGLCurrentScope scope(fHost->GetScreenContext());
		EXPECT_EQ(fHost->Window()->ReadPixels(GL_BGRA, pixels.data(), kViewWidth * 4, pixels.size()), 0);
		const uint8_t* p = pixels.data() + (size_t(y) * kViewWidth + x) * 4;
		return { p[0], p[1], p[2], p[3] };
	}

	void Announce(int32_t width, int32_t height)
	{
		moMediaRecord format = OGLFormat(width, height, 'rgb ');
		format.SetInt32(kMoBytesPerRow, width * 4);
		ASSERT_EQ(fCallback->SetState(1, &format), 0);
		ASSERT_EQ(fCallback->SetState(2, nullptr), 0);
	}

	int32_t Send(int32_t width, int32_t height)
	{
		const std::vector<uint8_t> frame = PlacePattern(width, height);
		moMediaRecord format = OGLFormat(width, height, 'rgb ');
		format.SetInt32(kMoBytesPerRow, width * 4);
		int32_t result = 0;
		// From the encoder's thread, as the encoders call it.
		RunOGLThreads(1, [&](int) { result = fCallback->Frame(frame.data(), int32_t(frame.size()), format, 1, 2); });
		return result;
	}

	xRef<roTestHostView> fHost;
	xRef<roOGLOutputView> fView;
	xRef<moXIEncodedPreviewCallback> fCallback;
};

TEST_F(roEncodedPreviewTest, AcceptsTheFormatsEncodersProduce)
{
	for (uint32_t colourSpace : { '2vuy', 'rgb ', 'yuvs', 'RGBA', 'YV12' }) {
		const bool accepted = colourSpace != 'RGBA' && colourSpace != 'YV12';
		EXPECT_EQ(fCallback->AcceptsFormat(OGLFormat(16, 16, colourSpace)), accepted ? 0 : -1);
	}
	EXPECT_EQ(fCallback->SetState(1, nullptr), -1);
	EXPECT_EQ(fCallback->SetState(9, nullptr), -1);
	EXPECT_EQ(fCallback->SetState(3, nullptr), 0);
}

// No frame yet: the backdrop fades in, one step a present, to 0.77 after
// eleven, and the spinner moves one cell a present through its 24.
TEST_F(roEncodedPreviewTest, SpinnerCyclesAndBackdropFadesIn)
{
	Announce(320, 240);
	roEncodedPreview* preview = fView->GetEncodedPreview();
	for (int i = 1; i <= 30; i++) {
		fView->Flush();
		EXPECT_EQ(preview->SpinnerStep(), i);
		if (i == 1 || i == 11) {
			const float alpha = (i == 1 ? 0.1f : 1.1f) * 0.7f;
			EXPECT_NEAR(WindowPixel(2, 2).g, 0.3f * alpha * 255, 2) << i;
		}
	}
	EXPECT_NEAR(preview->Fade(), 1.1f, 0.01f);
}

TEST_F(roEncodedPreviewTest, SmallFrameCentredOverBackdropLargeFrameFillsTheView)
{
	Announce(320, 240);
	ASSERT_EQ(Send(320, 240), 0);
	fView->Flush();
	// Frame pixel (10, 20) sits at (160 + 10, 120 + 20) of the window.
	const BGRA inside = WindowPixel(170, 140);
	EXPECT_NEAR(inside.b, 10, 1);
	EXPECT_NEAR(inside.g, 20, 1);
	EXPECT_NEAR(inside.r, 200, 1);
	EXPECT_NEAR(WindowPixel(5, 5).g, 0.3f * 0.9f * 255, 2);

	ASSERT_EQ(fCallback->SetState(3, nullptr), 0);
	Announce(1280, 720);
	EXPECT_EQ(Send(640, 360), -1);  // not the announced size
	ASSERT_EQ(Send(1280, 720), 0);
	EXPECT_EQ(fView->GetEncodedPreview()->FramesReceived(), 1);
	fView->Flush();
	// Stretched over the view: its corner shows the frame's corner.
	const BGRA corner = WindowPixel(0, 0);
	EXPECT_LE(corner.b, 2);
	EXPECT_LE(corner.g, 2);
	EXPECT_NEAR(corner.r, 200, 1);
}

// A recording of the movie-format plug-in, its preview on this view: the
// view shows what the encoder made, centred at its size, until the
// preview is taken away.
TEST_F(roEncodedPreviewTest, ARunningRecordingShowsItsPictures)
{
	constexpr int32_t kWidth = 320, kHeight = 240, kFrames = 10;
	roTestLoadMoviePlugins();
	xRef<moMovie> movie;
	ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
	zRecord tracks;
	auto* track = new moMediaRecord(kMoTypeVideo);
	track->SetBool(kMoEnabled, true);
	track->SetCString(kMoCodecName, "H.264");
	track->SetInt32(kMoWidth, kWidth);
	track->SetInt32(kMoHeight, kHeight);
	track->SetFloat(kMoFPS, 30.0f);
	tracks.AddChild(track);
	ASSERT_EQ(movie->CreateStreams(tracks), 0);
	xRef<moStream> video;
	ASSERT_EQ(movie->GetWriteStreamForType(kMoTypeVideo, video.Out()), 0);
	moMediaRecord picture(*video->CreationFormat());
	picture.SetUInt32(kMoColourSpace, '2vuy');
	picture.SetBytesPerRowBasedOnFormat();
	ASSERT_EQ(video->SetFormat(picture), 0);
	moXIEncodedPreviewSource* source = nullptr;
	ASSERT_EQ(movie->QueryInterface(kmoXIEncodedPreviewSource, (void**)&source), 0);
	xRef<moXIEncodedPreviewSource> holdSource(source);
	ASSERT_EQ(source->SetEncodedPreview(fCallback.Get()), 0);

	// Grey levels: the left half light, the right half dark.
	const int32_t rowBytes = picture.AsInt32(kMoBytesPerRow, 0);
	std::vector<uint8_t> frame(size_t(rowBytes) * kHeight);
	for (int32_t y = 0; y < kHeight; y++) {
		for (int32_t x = 0; x < kWidth; x++) {
			frame[size_t(y) * rowBytes + size_t(x) * 2] = 128;
			frame[size_t(y) * rowBytes + size_t(x) * 2 + 1] = x < kWidth / 2 ? 200 : 50;
		}
	}
	zRecord extra;
	for (int32_t i = 0; i < kFrames; i++)
		ASSERT_EQ(video->WriteSample(frame.data(), uint32_t(frame.size()), i * 20, 1, 20, extra), 0);
	roEncodedPreview* preview = fView->GetEncodedPreview();
	const auto deadline = std::chrono::steady_clock::now() + kOGLTestDeadline;
	while (preview->FramesReceived() < kFrames && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));  // decoded on the movie's own thread
	ASSERT_EQ(preview->FramesReceived(), kFrames);

	fView->Flush();
	// The frame sits at (160, 120) .. (480, 360) of the window: Y 200 and 50
	// are RGB 214 and 40.
	EXPECT_NEAR(WindowPixel(160 + 40, 240).g, 214, 4);
	EXPECT_NEAR(WindowPixel(480 - 40, 240).g, 40, 4);
	EXPECT_NEAR(WindowPixel(40, 40).g, 0.3f * 0.9f * 255, 2);

	ASSERT_EQ(source->SetEncodedPreview(nullptr), 0);
	fView->Flush();
	EXPECT_LT(WindowPixel(160 + 40, 240).g, 100);
	EXPECT_EQ(movie->FinishWriting(), 0);
}

}  // namespace
