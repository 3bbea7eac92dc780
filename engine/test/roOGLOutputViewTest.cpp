#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "clPicture.h"
#include "roCoreImageManager.h"
#include "roOGLOutputView.h"
#include "roOGLTestSupport.h"
#include "roOGLVideoRenderer.h"
#include "roResources.h"
#include "roTestHostView.h"
#include "roTestStreams.h"
#include "roVideoConsumer.h"
#include "roYUVProgramDrawer.h"
#include "xRef.h"
#include "zTestPaths.h"

namespace {

constexpr int32_t kOGLOutputViewWidth = 1280, kOGLOutputViewHeight = 720;

// An opaque BGRA test pattern, top row first. The second pixel of a pair
// is the first one lighter by a grey step: a different luma, the same
// chroma, so every 4:2:2 packing agrees on the pair's chroma.
std::vector<uint8_t> Pattern(int32_t width, int32_t height)
{
	std::vector<uint8_t> bgra(size_t(width) * height * 4);
	for (int32_t y = 0; y < height; y++) {
		for (int32_t x = 0; x < width; x++) {
			uint8_t* p = bgra.data() + (size_t(y) * width + x) * 4;
			const int32_t pair = x / 2;
			const int32_t grey = x % 2 == 0 ? 0 : 12;
			p[0] = uint8_t((pair * 7 + y) % 240 + grey);
			p[1] = uint8_t((y * 3 + pair / 5) % 240 + grey);
			p[2] = uint8_t((pair * 5 + y * 2) % 240 + grey);
			p[3] = 255;
		}
	}
	return bgra;
}

// The copy renderer puts a frame's first row at the bottom of the view (GL
// order); read top row first, the view shows the pattern's rows reversed.
std::vector<uint8_t> Reversed(const std::vector<uint8_t>& bgra, int32_t width, int32_t height)
{
	std::vector<uint8_t> out(bgra.size());
	const size_t row = size_t(width) * 4;
	for (int32_t y = 0; y < height; y++)
		std::memcpy(out.data() + y * row, bgra.data() + (height - 1 - y) * row, row);
	return out;
}

std::vector<uint8_t> Swscale(const std::vector<uint8_t>& bgra, int32_t width, int32_t height, AVPixelFormat to)
{
	// libswscale reads and writes whole vector steps past the last row:
	// both pictures have 64 bytes to spare.
	std::vector<uint8_t> out(size_t(width) * height * 2 + 64);
	std::vector<uint8_t> in(bgra);
	in.resize(bgra.size() + 64);
	SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, to,
		SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
	const uint8_t* source[4] = { in.data() };
	const int sourceStride[4] = { width * 4 };
	uint8_t* destination[4] = { out.data() };
	const int destinationStride[4] = { width * 2 };
	sws_scale(context, source, sourceStride, 0, height, destination, destinationStride);
	sws_freeContext(context);
	out.resize(size_t(width) * height * 2);
	return out;
}

int OutputViewMaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool skipAlpha)
{
	int worst = a.size() == b.size() ? 0 : 1000;
	for (size_t i = 0; i < a.size() && i < b.size(); i++) {
		if (!(skipAlpha && i % 4 == 3))
			worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
	}
	return worst;
}

class roOGLOutputViewTest : public OGLFixture {
protected:
	void SetUp() override
	{
		OGLFixture::SetUp();
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		fPattern = Pattern(kOGLOutputViewWidth, kOGLOutputViewHeight);
		fFrame.Reset(NewTexture(kOGLOutputViewWidth, kOGLOutputViewHeight, 'rgb '));
		auto* pixels = static_cast<uint8_t*>(fFrame->LockPixels());
		const int32_t rowBytes = fFrame->AsInt32(kMoBytesPerRow, 0);
		for (int32_t y = 0; y < kOGLOutputViewHeight; y++)
			std::memcpy(pixels + size_t(y) * rowBytes, fPattern.data() + size_t(y) * kOGLOutputViewWidth * 4, kOGLOutputViewWidth * 4);
		fFrame->UnlockPixels();
		ASSERT_EQ(zGLContext::ClearCurrent(), 0);
	}

	xRef<roOGLOutputView> MakeView(roTestHostView* host, int32_t width = kOGLOutputViewWidth, int32_t height = kOGLOutputViewHeight)
	{
		moMediaRecord format = OGLFormat(width, height, 'rgba');
		roMediaBuffer* view = nullptr;
		// The host is handed over as an xIUnknown, as the plug-in's views are.
		xIUnknown* hostObject = host != nullptr ? static_cast<roXIDOutputView_oglmac*>(host) : nullptr;
		EXPECT_EQ(fGroup->CreateOutputDevice(hostObject, &format, 0, &view), 0);
		return xRef<roOGLOutputView>(static_cast<roOGLOutputView*>(view));
	}

	// One pass as a render program makes it: sources, then the copy
	// renderer drawing the pattern frame into the view.
	void Compose(roOGLOutputView* view)
	{
		view->WillRenderSources();
		view->DidRenderSources();
		view->SetRenderParams(mo_time_rec{});
		fFrame->CommitPixels();
		view->ClearPixels();
		roFrameRef in;
		in.frame = fFrame.Get();
		roFrameRef out;
		out.frame = view;
		roRenderContext context;
		context.outputTarget = view;
		EXPECT_EQ(view->GetProgramRenderer()->Render(&in, 1, &out, 1, &context), 0);
		view->DidComposite(0);
		view->Flush();
	}

	static moMediaRecord FullYUVFormat()
	{
		moMediaRecord format = OGLFormat(kOGLOutputViewWidth, kOGLOutputViewHeight, '2vuy');
		format.SetInt32(kMoBytesPerRow, kOGLOutputViewWidth * 2);
		return format;
	}

	// Composes the view, sets its output to format and returns one picture
	// read synchronously.
	std::vector<uint8_t> ComposedYUV(roOGLOutputView* view, moMediaRecord* format)
	{
		Compose(view);
		EXPECT_EQ(view->SetOutputFormat(format), 0);
		std::vector<uint8_t> picture(size_t(kOGLOutputViewWidth) * kOGLOutputViewHeight * 2);
		int32_t bytes = 0;
		EXPECT_EQ(view->ReadOutput(picture.data(), int32_t(picture.size()), &bytes), 0);
		return picture;
	}

	std::vector<uint8_t> fPattern;
	xRef<roOGLTexture> fFrame;
};

TEST_F(roOGLOutputViewTest, HostlessViewReadsTopRowFirstOpaqueAndSnapshotsUpright)
{
	xRef<roOGLOutputView> view = MakeView(nullptr);
	ASSERT_TRUE(view);
	EXPECT_EQ(view->AsUInt32(kMoColourSpace, 0), uint32_t('RGBA'));
	Compose(view.Get());

	std::vector<uint8_t> read(size_t(kOGLOutputViewWidth) * kOGLOutputViewHeight * 4, 0);
	int32_t bytes = 0;
	// A destination a byte short is refused before anything is read.
	EXPECT_EQ(view->ReadOutput(read.data(), int32_t(read.size()) - 1, &bytes), zerr_bad_argument);
	EXPECT_EQ(read[0], 0);
	ASSERT_EQ(view->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
	EXPECT_EQ(bytes, int32_t(read.size()));
	EXPECT_EQ(OutputViewMaxDifference(read, Reversed(fPattern, kOGLOutputViewWidth, kOGLOutputViewHeight), false), 0);

	char folder[] = "/tmp/roOGLViewXXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	const std::string path = std::string(folder) + "/view.png";
	ASSERT_EQ(view->Snapshot(path.c_str()), 0);
	EXPECT_EQ(std::system(("pngcheck -q " + path).c_str()), 0);
	clPicture picture;
	ASSERT_EQ(picture.ReadFromFile(path.c_str()), 0);
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	ASSERT_EQ(picture.LockPixels(&pixels, &rowBytes), 0);
	std::vector<uint8_t> decoded(read.size());
	for (int32_t y = 0; y < kOGLOutputViewHeight; y++)
		std::memcpy(decoded.data() + size_t(y) * kOGLOutputViewWidth * 4, reinterpret_cast<uint8_t*>(pixels) + size_t(y) * rowBytes, kOGLOutputViewWidth * 4);
	picture.UnlockPixels();
	EXPECT_EQ(OutputViewMaxDifference(decoded, read, false), 0);

	EXPECT_EQ(view->Snapshot(nullptr), zerr_bad_argument);
	EXPECT_EQ(view->Snapshot((std::string(folder) + "/no/such/folder.png").c_str()), -1);
	std::remove(path.c_str());
	rmdir(folder);

	moMediaRecord format = OGLFormat(kOGLOutputViewWidth, kOGLOutputViewHeight, '2vuy');
	EXPECT_EQ(view->SetOutputFormat(&format), -1);  // hostless: no GPU readout
	moMediaRecord preferred;
	EXPECT_FALSE(view->GetOutputFormat(&preferred, 1));
	EXPECT_TRUE(view->GetOutputFormat(&preferred, 0));
	EXPECT_EQ(preferred.AsUInt32(kMoColourSpace, 0), uint32_t('2vuy'));
}

TEST_F(roOGLOutputViewTest, GPUReadoutPacksAsLibswscaleDoes)
{
	xRef<roTestHostView> host(new roTestHostView);
	xRef<roOGLOutputView> view = MakeView(host.Get());
	ASSERT_TRUE(view);
	EXPECT_TRUE(view->AsBool(roOGLOutputView::kHasFragment, false));
	Compose(view.Get());
	const std::vector<uint8_t> shown = Reversed(fPattern, kOGLOutputViewWidth, kOGLOutputViewHeight);

	struct Case {
		uint32_t colourSpace;
		AVPixelFormat reference;
	};
	for (const Case& c : { Case{ '2vuy', AV_PIX_FMT_UYVY422 }, Case{ 'yuvs', AV_PIX_FMT_YUYV422 } }) {
		SCOPED_TRACE(c.reference);
		moMediaRecord format = OGLFormat(kOGLOutputViewWidth, kOGLOutputViewHeight, c.colourSpace);
		format.SetInt32(kMoBytesPerRow, kOGLOutputViewWidth * 2);
		ASSERT_EQ(view->SetOutputFormat(&format), 0);
		std::vector<uint8_t> read(size_t(kOGLOutputViewWidth) * kOGLOutputViewHeight * 2);
		int32_t bytes = 0;
		ASSERT_EQ(view->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
		EXPECT_EQ(bytes, int32_t(read.size()));
		EXPECT_LE(OutputViewMaxDifference(read, Swscale(shown, kOGLOutputViewWidth, kOGLOutputViewHeight, c.reference), false), 2);
		if (c.colourSpace != '2vuy')
			continue;
		// ffmpeg reads the raw bytes back into the picture.
		const std::string raw = "/tmp/roOGLView_" + std::to_string(getpid()) + ".uyvy";
		const std::string back = raw + ".bgra";
		std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(read.data()), std::streamsize(read.size()));
		const std::string command = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt uyvy422 -s 1280x720 -i " + raw +
			" -f rawvideo -pix_fmt bgra " + back;
		ASSERT_EQ(std::system(command.c_str()), 0);
		std::ifstream file(back, std::ios::binary);
		std::vector<uint8_t> decoded((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		EXPECT_LE(OutputViewMaxDifference(decoded, shown, true), 4);
		std::remove(raw.c_str());
		std::remove(back.c_str());
	}

	moMediaRecord rgb = OGLFormat(kOGLOutputViewWidth, kOGLOutputViewHeight, 'rgb ');
	ASSERT_EQ(view->SetOutputFormat(&rgb), 0);
	std::vector<uint8_t> read(size_t(kOGLOutputViewWidth) * kOGLOutputViewHeight * 4);
	int32_t bytes = 0;
	ASSERT_EQ(view->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
	EXPECT_EQ(OutputViewMaxDifference(read, shown, false), 0);
	view->EndReadOutput();
}

// YUV needs the GPU path: an odd width (pixels cannot be packed in pairs)
// or "ro:use_gpu_yuv" turned off refuses '2vuy', and 'rgb ', what the
// consumer offers next, is taken.
TEST_F(roOGLOutputViewTest, YUVRefusedWithoutTheGPUPathRGBTaken)
{
	struct Case {
		const char* name;
		int32_t width;
		bool useGPU;
	};
	for (const Case& c : { Case{ "odd width", 721, true }, Case{ "GPU readout off", 720, false } }) {
		SCOPED_TRACE(c.name);
		xRef<roTestHostView> host(new roTestHostView);
		xRef<roOGLOutputView> view = MakeView(host.Get(), c.width, 480);
		ASSERT_TRUE(view);
		view->SetBool(roOGLOutputView::kUseGPUYUV, c.useGPU);
		moMediaRecord yuv = OGLFormat(c.width, 480, '2vuy');
		EXPECT_EQ(view->SetOutputFormat(&yuv), -1);
		moMediaRecord rgb = OGLFormat(c.width, 480, 'rgb ');
		EXPECT_EQ(view->SetOutputFormat(&rgb), 0);
		view->EndReadOutput();
	}
}

TEST_F(roOGLOutputViewTest, AsyncReadsMatchSyncReadsAndTheTableHoldsTen)
{
	xRef<roTestHostView> host(new roTestHostView);
	xRef<roOGLOutputView> view = MakeView(host.Get());
	ASSERT_TRUE(view);
	moMediaRecord format = FullYUVFormat();
	const std::vector<uint8_t> sync = ComposedYUV(view.Get(), &format);
	const size_t size = sync.size();
	int32_t bytes = 0;

	std::vector<std::vector<uint8_t>> buffers(roYUVProgramDrawer::kAsyncEntries + 1, std::vector<uint8_t>(size));
	std::vector<int32_t> ids(buffers.size(), 0);
	EXPECT_EQ(view->BeginReadOutput(buffers[0].data(), int32_t(size) - 1, &bytes, &ids[0]), zerr_bad_argument);
	for (int32_t i = 0; i < roYUVProgramDrawer::kAsyncEntries; i++)
		ASSERT_EQ(view->BeginReadOutput(buffers[i].data(), int32_t(size), &bytes, &ids[i]), 0);
	EXPECT_EQ(view->BeginReadOutput(buffers.back().data(), int32_t(size), &bytes, &ids.back()), -1);

	EXPECT_EQ(view->FinishReadOutput(buffers[1].data(), ids[0]), -1);  // not this entry's buffer
	EXPECT_EQ(view->FinishReadOutput(buffers[0].data(), 0), -1);
	EXPECT_EQ(view->FinishReadOutput(buffers[0].data(), roYUVProgramDrawer::kAsyncEntries + 1), -1);
	for (int32_t i = 0; i < roYUVProgramDrawer::kAsyncEntries; i++) {
		ASSERT_EQ(view->FinishReadOutput(buffers[i].data(), ids[i]), 0);
		EXPECT_EQ(buffers[i], sync);
	}
	EXPECT_EQ(view->FinishReadOutput(buffers[0].data(), ids[0]), -1);  // nothing pending any more
	// A buffer seen before takes its entry again.
	int32_t again = 0;
	ASSERT_EQ(view->BeginReadOutput(buffers[3].data(), int32_t(size), &bytes, &again), 0);
	EXPECT_EQ(again, ids[3]);
	EXPECT_EQ(view->FinishReadOutput(buffers[3].data(), again), 0);
	view->EndReadOutput();
}

// The GL builds what a pass and a packed read need at their first use:
// Init reads one picture so that a recording's first frame, read on the
// render thread, does not pay for it. The reads after it are as before.
TEST_F(roOGLOutputViewTest, InitReadsOnePictureAndLaterReadsStayTheSame)
{
	xRef<roTestHostView> host(new roTestHostView);
	xRef<roOGLOutputView> view = MakeView(host.Get());
	ASSERT_TRUE(view);
	moMediaRecord format = FullYUVFormat();
	const std::vector<uint8_t> expected = ComposedYUV(view.Get(), &format);
	const size_t size = expected.size();
	int32_t bytes = 0;
	view->EndReadOutput();

	roYUVProgramDrawer drawer;
	int32_t pictures = 0;
	drawer.SetPictureWait([&pictures] { pictures++; });
	ASSERT_EQ(drawer.Init(host.Get(), format, true), 0);
	EXPECT_EQ(pictures, 1);
	std::vector<uint8_t> read(size);
	int32_t id = 0;
	ASSERT_EQ(drawer.StartAsyncRead(read.data(), int32_t(size), &bytes, &id), 0);
	ASSERT_EQ(drawer.FinishAsyncRead(read.data(), id), 0);
	EXPECT_EQ(pictures, 2);
	EXPECT_EQ(read, expected);
	drawer.Release();
}

TEST_F(roOGLOutputViewTest, HostedViewPresentsThroughItsHost)
{
	xRef<roTestHostView> host(new roTestHostView);
	xRef<roOGLOutputView> view = MakeView(host.Get());
	ASSERT_TRUE(view);
	Compose(view.Get());
	EXPECT_EQ(host->fDrawCalls, 1);
	view->StartOutput();
	EXPECT_EQ(host->fVisibleCalls, 2);
	view->SetFlags(roXIDisplay::kFlagSyncToRefresh, 0);
	EXPECT_EQ(host->fFlags, roXIDisplay::kFlagSyncToRefresh);
	EXPECT_EQ(view->GetProgramRenderer(), view->GetProgramRenderer());
	for (const char* name : { kroXIOGLTexture, kroXIDebugDisplay, kroXIDOGLContext, kroXIDisplaySnapshot }) {
		xIUnknown* part = nullptr;
		EXPECT_EQ(view->QueryInterface(name, (void**)&part), 0) << name;
		if (part != nullptr)
			part->Release();
	}
	moMediaRecord format = OGLFormat(640, 360, 'rgba');
	EXPECT_EQ(view->Resize(format), 0);
	float width = 0, height = 0;
	host->GetPBufferSize(&width, &height);
	EXPECT_EQ(width, 640.0f);
	EXPECT_EQ(view->AsInt32(kMoHeight, 0), 360);
}

// The filter renderers borrow their work slots from the view they draw in.
TEST_F(roOGLOutputViewTest, LendsFilterWorkSlots)
{
	xRef<roOGLOutputView> view = MakeView(nullptr);
	ASSERT_TRUE(view);
	xRef<roXICoreImageManager> manager;
	ASSERT_EQ(view->QueryInterface(kroXICoreImageManager, (void**)manager.Out()), 0);
	roCoreImageContextEntry* entry = nullptr;
	ASSERT_EQ(manager->GetContext(5, "CIDissolveTransition", nullptr, &entry), 0);
	ASSERT_NE(entry->state, nullptr);
	EXPECT_NE(entry->state->transition, nullptr);  // the view's catalogue is the filter library
	EXPECT_EQ(manager->ReleaseContext(entry), 0);
}

}  // namespace

// A program read into an output of another aspect keeps its own, between
// black bars: 4:3 into 16:9 gets pillars, 16:9 into 4:3 a letterbox. The
// bars hold black in the output's packing; the picture reaches them.
TEST_F(roOGLOutputViewTest, AnotherAspectKeepsThePicturesBetweenBlackBars)
{
	const struct {
		const char* name;
		int32_t viewWidth, viewHeight;  // the program
		int32_t width, height;          // the output
		roYUVProgramDrawer::Fit fit;
	} cases[] = {
		{ "4:3 into 16:9", 640, 480, 640, 360, { 80, 0, 480, 360 } },
		{ "16:9 into 4:3", 1280, 720, 640, 480, { 0, 60, 640, 360 } },
		{ "same aspect", 1280, 720, 640, 360, { 0, 0, 640, 360 } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const roYUVProgramDrawer::Fit fit =
			roYUVProgramDrawer::FitPicture(float(c.viewWidth), float(c.viewHeight), c.width, c.height);
		EXPECT_EQ(fit.x, c.fit.x);
		EXPECT_EQ(fit.y, c.fit.y);
		EXPECT_EQ(fit.width, c.fit.width);
		EXPECT_EQ(fit.height, c.fit.height);
		xRef<roTestHostView> host(new roTestHostView);
		xRef<roOGLOutputView> view = MakeView(host.Get());
		ASSERT_TRUE(view);
		ASSERT_EQ(view->Resize(OGLFormat(c.viewWidth, c.viewHeight, 'rgba')), 0);
		Compose(view.Get());
		for (uint32_t colourSpace : { uint32_t('2vuy'), uint32_t('rgb ') }) {
			const bool yuv = colourSpace == '2vuy';
			const int32_t pixelBytes = yuv ? 2 : 4;
			moMediaRecord format = OGLFormat(c.width, c.height, colourSpace);
			format.SetInt32(kMoBytesPerRow, c.width * pixelBytes);
			ASSERT_EQ(view->SetOutputFormat(&format), 0);
			std::vector<uint8_t> read(size_t(c.width) * c.height * pixelBytes);
			int32_t bytes = 0;
			ASSERT_EQ(view->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
			// Black as two pixels of the packing: Cb Y Cr Y, or B G R A.
			const uint8_t black[8] = { 128, 16, 128, 16, 0, 0, 0, 255 };
			const auto is_black = [&](int32_t x, int32_t y) {
				const uint8_t* p = read.data() + (size_t(y) * c.width + x) * pixelBytes;
				return yuv ? std::memcmp(p, black, 4) == 0 : std::memcmp(p, black + 4, 4) == 0;
			};
			// Every pixel of the bars is black; no column or row of the
			// picture is (the pattern has a black pixel here and there).
			int32_t barsWrong = 0;
			std::vector<int32_t> blackInColumn(size_t(c.width), 0), blackInRow(size_t(c.height), 0);
			for (int32_t y = 0; y < c.height; y++) {
				for (int32_t x = 0; x < c.width; x += 2) {
					const bool inside = x >= fit.x && x < fit.x + fit.width && y >= fit.y && y < fit.y + fit.height;
					if (!inside)
						barsWrong += is_black(x, y) ? 0 : 1;
					else if (is_black(x, y)) {
						blackInColumn[size_t(x)]++;
						blackInRow[size_t(y)]++;
					}
				}
			}
			int32_t wrong = barsWrong;
			for (int32_t x = fit.x; x < fit.x + fit.width; x += 2)
				wrong += blackInColumn[size_t(x)] > fit.height / 2 ? 1 : 0;
			for (int32_t y = fit.y; y < fit.y + fit.height; y++)
				wrong += blackInRow[size_t(y)] > fit.width / 4 ? 1 : 0;
			EXPECT_EQ(wrong, 0) << (yuv ? "2vuy" : "rgb ");
		}
		view->EndReadOutput();
	}
}

namespace {

std::vector<uint8_t> ReadAll(roOGLOutputView* view, int32_t width, int32_t height)
{
	std::vector<uint8_t> read(size_t(width) * height * 2);
	int32_t bytes = 0;
	EXPECT_EQ(view->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
	EXPECT_EQ(bytes, int32_t(read.size()));
	return read;
}

// Reads at another size are drawn from the program at that size: the
// same picture as an output set to that size alone reads, synchronously
// or not; the set size reads as before. Sizes the packing cannot hold
// are refused.
TEST_F(roOGLOutputViewTest, OtherReadSizesAreDrawnFromTheProgram)
{
	xRef<roTestHostView> host(new roTestHostView);
	xRef<roOGLOutputView> view = MakeView(host.Get());
	ASSERT_TRUE(view);
	Compose(view.Get());
	moMediaRecord small = OGLFormat(640, 360, '2vuy');
	small.SetInt32(kMoBytesPerRow, 640 * 2);
	EXPECT_EQ(view->SelectReadSize(small), -29);  // nothing to read from before an output format
	ASSERT_EQ(view->SetOutputFormat(&small), 0);
	const std::vector<uint8_t> alone = ReadAll(view.Get(), 640, 360);

	moMediaRecord full = FullYUVFormat();
	ASSERT_EQ(view->SetOutputFormat(&full), 0);
	const std::vector<uint8_t> fullBefore = ReadAll(view.Get(), kOGLOutputViewWidth, kOGLOutputViewHeight);
	ASSERT_EQ(view->SelectReadSize(small), 0);
	EXPECT_EQ(ReadAll(view.Get(), 640, 360), alone);
	std::vector<uint8_t> async(alone.size());
	int32_t bytes = 0, request = 0;
	ASSERT_EQ(view->BeginReadOutput(async.data(), int32_t(async.size()), &bytes, &request), 0);
	ASSERT_EQ(view->FinishReadOutput(async.data(), request), 0);
	EXPECT_EQ(async, alone);
	ASSERT_EQ(view->SelectReadSize(full), 0);
	EXPECT_EQ(ReadAll(view.Get(), kOGLOutputViewWidth, kOGLOutputViewHeight), fullBefore);

	moMediaRecord odd = OGLFormat(641, 360, '2vuy');
	odd.SetInt32(kMoBytesPerRow, 642 * 2);
	moMediaRecord shortRows = OGLFormat(640, 360, '2vuy');
	shortRows.SetInt32(kMoBytesPerRow, 640);
	EXPECT_EQ(view->SelectReadSize(odd), zerr_bad_argument);
	EXPECT_EQ(view->SelectReadSize(shortRows), zerr_bad_argument);
	view->EndReadOutput();
}

// Two outputs of different sizes recording one program: each gets the
// picture drawn from the program at its own size, as an output of that
// size alone would, not the larger one's picture scaled down again.
TEST_F(roOGLOutputViewTest, EachOutputOfAConsumerGetsTheProgramAtItsOwnSize)
{
	xRef<roTestHostView> host(new roTestHostView);
	xRef<roOGLOutputView> view = MakeView(host.Get());
	ASSERT_TRUE(view);
	Compose(view.Get());
	xRef<roFakeVideoStream> large(new roFakeVideoStream(kOGLOutputViewWidth, kOGLOutputViewHeight));
	xRef<roFakeVideoStream> small(new roFakeVideoStream(640, 360));
	for (roFakeVideoStream* stream : { large.Get(), small.Get() })
		stream->fCanOutput = 0;
	{
		roVideoConsumer consumer;
		for (roFakeVideoStream* stream : { large.Get(), small.Get() })
			ASSERT_EQ(consumer.AddOutput(stream, 1, 1000000, 30), 0);
		ASSERT_EQ(consumer.Start(view.Get(), kOGLOutputViewWidth * kOGLOutputViewHeight * 4, 1, 3, nullptr), 0);
		for (roFakeVideoStream* stream : { large.Get(), small.Get() })
			ASSERT_EQ(consumer.RetainOutput(stream), 0);
		mo_time_rec tick{};
		ASSERT_EQ(consumer.PushSample(0, tick), 0);
		consumer.Stop(true);
		for (roFakeVideoStream* stream : { large.Get(), small.Get() })
			EXPECT_EQ(consumer.ReleaseOutput(stream), 0);
	}
	ASSERT_EQ(large->Stamps().size(), 1u);
	ASSERT_EQ(small->Stamps().size(), 1u);
	ASSERT_EQ(small->fCurrent.AsInt32(kMoBytesPerRow, 0), 640 * 2);
	moMediaRecord alone = OGLFormat(640, 360, '2vuy');
	alone.SetInt32(kMoBytesPerRow, 640 * 2);
	ASSERT_EQ(view->SetOutputFormat(&alone), 0);
	EXPECT_TRUE(small->LastSample() == ReadAll(view.Get(), 640, 360));
	moMediaRecord full = FullYUVFormat();
	ASSERT_EQ(view->SetOutputFormat(&full), 0);
	EXPECT_TRUE(large->LastSample() == ReadAll(view.Get(), kOGLOutputViewWidth, kOGLOutputViewHeight));
	view->EndReadOutput();
}

}  // namespace
