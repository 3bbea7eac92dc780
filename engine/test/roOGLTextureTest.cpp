#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "roOGLTestSupport.h"
#include "roOGLVideoRenderer.h"
#include "roRenderer.h"
#include "xRef.h"
#include "zGLFramebuffer.h"

namespace {

using roOGLTextureTest = OGLFixture;

constexpr uint32_t kRGB = 'rgb ';
constexpr uint32_t kRGBA = 'RGBA';
constexpr uint32_t k2vuy = '2vuy';

// A '2vuy' picture whose two luma samples differ in every pair, with
// chroma that changes across the picture.
std::vector<uint8_t> MakeUYVY(int32_t width, int32_t height, int32_t rowBytes)
{
	std::vector<uint8_t> bytes(size_t(rowBytes) * height);
	for (int32_t y = 0; y < height; y++) {
		uint8_t* row = bytes.data() + size_t(y) * rowBytes;
		for (int32_t x = 0; x < width; x += 2) {
			uint8_t* pair = row + x * 2;
			pair[0] = uint8_t(16 + (x * 7 + y * 3) % 225);   // Cb
			pair[1] = uint8_t(16 + (x * 5 + y) % 220);       // Y0
			pair[2] = uint8_t(16 + (x * 3 + y * 11) % 225);  // Cr
			pair[3] = uint8_t(pair[1] + 1 + (x + y) % 17);   // Y1, never Y0
		}
	}
	return bytes;
}

// libswscale's accurate path (full chroma per pixel, exact rounding),
// taking each pair's chroma for both of its pixels; its fast path is up to
// 3 off the BT.601 formula at the edges of the chroma range.
std::vector<uint8_t> SwscaleToBGRA(const std::vector<uint8_t>& uyvy, int32_t width, int32_t height, int32_t rowBytes)
{
	// libswscale reads and writes whole vector steps past the last row:
	// both pictures have 64 bytes to spare.
	std::vector<uint8_t> bgra(size_t(width) * height * 4 + 64);
	std::vector<uint8_t> padded(uyvy);
	padded.resize(uyvy.size() + 64);
	SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_UYVY422, width, height, AV_PIX_FMT_BGRA,
		SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
	const uint8_t* source[4] = { padded.data() };
	const int sourceStride[4] = { rowBytes };
	uint8_t* destination[4] = { bgra.data() };
	const int destinationStride[4] = { width * 4 };
	sws_scale(context, source, sourceStride, 0, height, destination, destinationStride);
	sws_freeContext(context);
	bgra.resize(size_t(width) * height * 4);
	return bgra;
}

int MaxColourDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
	int worst = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++) {
		if (i % 4 != 3)
			worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
	}
	return worst;
}

// A render target frame drawn by the copy renderer from one input, then
// read back as BGRA (bottom row first, which is the input's first row).
std::vector<uint8_t> CopyThroughRenderer(roOGLTexture* input, roOGLTexture* target)
{
	xRef<roOGLCopyRenderer> renderer(new roOGLCopyRenderer);
	roFrameRef in;
	in.frame = input;
	roFrameRef out;
	out.frame = target;
	EXPECT_EQ(target->BeginRendering(2), 0);
	EXPECT_EQ(renderer->Render(&in, 1, &out, 1, nullptr), 0);
	target->EndRendering();
	const GLuint texture = target->FinishAndGetTexture();
	EXPECT_NE(texture, 0u);
	return OGLFixture::ReadTexture(texture, target->AsInt32(kMoWidth, 0), target->AsInt32(kMoHeight, 0));
}

TEST_F(roOGLTextureTest, AllocationSizesAreCheckedAndRowsRounded)
{
	struct Case {
		int32_t width, height;
		uint32_t colourSpace, flags;
		bool allocated, pixels;
		int32_t rowBytes;
	};
	const Case cases[] = {
		{ 720, 486, k2vuy, 0, true, true, 1472 },
		{ 100, 10, kRGB, roOGLTexture::kFlagFourBuffers, true, true, 448 },
		{ 640, 480, kRGBA, roOGLTexture::kFlagTargetOnly, true, false, 2560 },
		{ 0, 480, kRGB, 0, false, false, 0 },
		{ 640, -1, kRGB, 0, false, false, 2560 },
		{ 32768, 32768, kRGB, 0, false, false, 131072 },  // beyond a frame's limit
		{ 640, 480, 'none', 0, false, false, 0 },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
		auto* frame = new roOGLTexture(fGroup->GetContextPool(), fGroup->GetEGLConfig(), c.flags, true);
		EXPECT_EQ(frame->Allocate(OGLFormat(c.width, c.height, c.colourSpace), 1), c.allocated);
		EXPECT_EQ(frame->AsInt32(kMoBytesPerRow, 0), c.rowBytes);
		EXPECT_EQ(frame->LockPixels() != nullptr, c.pixels);
		frame->UnlockPixels();
		if (c.allocated) {
			EXPECT_EQ(frame->DataSize(), int64_t(c.rowBytes) * c.height);
		}
		// Only four-buffer frames have buffers 1 to 3.
		EXPECT_EQ(frame->LockPixelsAt(3) != nullptr, c.pixels && (c.flags & roOGLTexture::kFlagFourBuffers) != 0);
		EXPECT_EQ(frame->LockPixelsAt(4), nullptr);
		frame->Release();
	}
}

TEST_F(roOGLTextureTest, TargetOnlyFrameHasNoPixelsAndNoTextureBeforeDrawing)
{
	xRef<roOGLTexture> frame(NewTexture(64, 64, kRGBA, roOGLTexture::kFlagTargetOnly));
	EXPECT_EQ(frame->LockPixels(), nullptr);
	frame->CommitPixels();
	EXPECT_EQ(frame->GetTexture(), 0u);
	EXPECT_FALSE(frame->IsRenderTarget());
	ASSERT_EQ(frame->BeginRendering(0), 0);
	frame->EndRendering();
	EXPECT_TRUE(frame->IsRenderTarget());
	EXPECT_TRUE(frame->HasTexture());
	EXPECT_NE(frame->GetTexture(), 0u);
}

// Written on a worker thread, uploaded and drawn on the rendering thread:
// the same pixels libswscale makes of the bytes, through the YCbCr texture
// format and through the conversion pass alike, and a BGRA frame as it was.
TEST_F(roOGLTextureTest, WorkerWrittenFramesDrawAsLibswscaleConvertsThem)
{
	constexpr int32_t kWidth = 320, kHeight = 180;
	for (bool ycbcr : { fGroup->UploadsYCbCr(), false }) {
		SCOPED_TRACE(ycbcr ? "YCbCr texture" : "conversion pass");
		auto* video = new roOGLTexture(fGroup->GetContextPool(), fGroup->GetEGLConfig(), 0, ycbcr);
		xRef<roOGLTexture> holdVideo(video);
		ASSERT_TRUE(video->Allocate(OGLFormat(kWidth, kHeight, k2vuy), 1));
		xRef<roOGLTexture> bgra(NewTexture(kWidth, kHeight, kRGB));
		const int32_t rowBytes = video->AsInt32(kMoBytesPerRow, 0);
		const std::vector<uint8_t> uyvy = MakeUYVY(kWidth, kHeight, rowBytes);
		const std::vector<uint8_t> expected = SwscaleToBGRA(uyvy, kWidth, kHeight, rowBytes);

		RunOGLThreads(1, [&](int) {
			std::memcpy(video->LockPixels(), uyvy.data(), uyvy.size());
			video->UnlockPixels();
			auto* pixels = static_cast<uint8_t*>(bgra->LockPixels());
			const int32_t bgraRowBytes = bgra->AsInt32(kMoBytesPerRow, 0);
			for (int32_t y = 0; y < kHeight; y++)
				std::memcpy(pixels + size_t(y) * bgraRowBytes, expected.data() + size_t(y) * kWidth * 4, kWidth * 4);
			bgra->UnlockPixels();
		});
		EXPECT_FALSE(video->IsPresented());
		video->CommitPixels();
		bgra->CommitPixels();
		EXPECT_TRUE(video->IsPresented());

		xRef<roOGLTexture> target(NewTexture(kWidth, kHeight, kRGBA, roOGLTexture::kFlagTargetOnly));
		EXPECT_LE(MaxColourDifference(CopyThroughRenderer(video, target.Get()), expected), 2);
		target->ReleaseHold();
		EXPECT_EQ(MaxColourDifference(CopyThroughRenderer(bgra.Get(), target.Get()), expected), 0);
	}
}

TEST_F(roOGLTextureTest, PresentingTwiceAfterOneWriteUploadsOnce)
{
	xRef<roOGLTexture> frame(NewTexture(8, 4, kRGB));
	auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
	std::fill(pixels, pixels + 8, 0xFF0000FFu);
	frame->UnlockPixels();
	frame->CommitPixels();
	// Written again without a commit: a second present changes nothing.
	std::fill(pixels, pixels + 8, 0xFF00FF00u);
	frame->CommitPixels();
	const std::vector<uint8_t> read = ReadTexture(frame->GetTexture(), 8, 4);
	EXPECT_EQ(read[0], 0xFF);  // blue of the first write
	EXPECT_EQ(read[1], 0x00);
}

struct Pixel {
	int b, g, r, a;
};

Pixel CentreOf(const std::vector<uint8_t>& bgra, int32_t width, int32_t height)
{
	const uint8_t* p = bgra.data() + (size_t(height / 2) * width + width / 2) * 4;
	return { p[0], p[1], p[2], p[3] };
}

// Half-transparent red drawn over the middle of the frame.
void DrawRedQuad()
{
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glDisable(GL_TEXTURE_RECTANGLE);
	glDisable(GL_BLEND);
	glColor4f(1, 0, 0, 0.5f);
	glBegin(GL_QUADS);
	glVertex2f(-0.5f, -0.5f);
	glVertex2f(0.5f, -0.5f);
	glVertex2f(0.5f, 0.5f);
	glVertex2f(-0.5f, 0.5f);
	glEnd();
}

// Modes: 0 clears opaque, 2 transparent, 1 keeps; a second BeginRendering
// without a release keeps; FinishAndGetTexture keeps alpha only for 'RGBA'.
TEST_F(roOGLTextureTest, RenderTargetModesAndTheAlphaRule)
{
	struct Case {
		const char* name;
		uint32_t colourSpace;
		int32_t mode;
		bool drawFirst;  // drawn red, then released, before the checked pass
		Pixel corner;    // what the untouched corner shows
		Pixel centre;
	};
	const Case cases[] = {
		{ "mode 0", kRGBA, 0, false, { 0, 0, 0, 255 }, { 0, 0, 0, 255 } },
		{ "mode 2", kRGBA, 2, false, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
		{ "mode 1 keeps", kRGBA, 1, true, { 0, 0, 0, 0 }, { 0, 0, 255, 128 } },
		{ "mode 2 clears again", kRGBA, 2, true, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
		{ "alpha kept for RGBA", kRGBA, -1, false, { 0, 0, 0, 0 }, { 0, 0, 255, 128 } },
		{ "alpha cleared otherwise", kRGB, -1, false, { 0, 0, 0, 0 }, { 0, 0, 255, 0 } },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		xRef<roOGLTexture> frame(NewTexture(16, 16, c.colourSpace, roOGLTexture::kFlagTargetOnly));
		frame->Touch();
		if (c.drawFirst) {
			ASSERT_EQ(frame->BeginRendering(2), 0);
			DrawRedQuad();
			frame->EndRendering();
			frame->FinishAndGetTexture();
			frame->ReleaseHold();  // unheld: the next drawing clears, unless mode 1
			frame->Touch();
		}
		if (c.mode >= 0) {
			ASSERT_EQ(frame->BeginRendering(c.mode), 0);
			frame->EndRendering();
		} else {
			// Drawn on a frame cleared transparent; a second begin clears no more.
			ASSERT_EQ(frame->BeginRendering(2), 0);
			frame->EndRendering();
			ASSERT_EQ(frame->BeginRendering(0), 0);
			DrawRedQuad();
			frame->EndRendering();
		}
		EXPECT_TRUE(fContext->IsCurrent());  // the caller's context is back
		const std::vector<uint8_t> read = ReadTexture(frame->FinishAndGetTexture(), 16, 16);
		const Pixel centre = CentreOf(read, 16, 16);
		EXPECT_EQ(read[0], c.corner.b);
		EXPECT_EQ(read[3], c.corner.a);
		EXPECT_EQ(centre.r, c.centre.r);
		EXPECT_NEAR(centre.a, c.centre.a, 1);
	}
}

TEST_F(roOGLTextureTest, ReKeyingToAnotherOwnerMakesAFreshTarget)
{
	for (bool sameOwner : { true, false }) {
		SCOPED_TRACE(sameOwner ? "same owner" : "another owner");
		xRef<roOGLTexture> frame(NewTexture(16, 16, kRGBA, roOGLTexture::kFlagTargetOnly));
		frame->SetOwnerKey(7);
		ASSERT_EQ(frame->BeginRendering(0), 0);
		frame->EndRendering();
		const GLuint before = frame->FinishAndGetTexture();
		frame->MarkReusable();
		frame->SetOwnerKey(sameOwner ? 7 : 8);
		ASSERT_EQ(frame->BeginRendering(1), 0);
		frame->EndRendering();
		const GLuint after = frame->FinishAndGetTexture();
		EXPECT_NE(after, 0u);
		EXPECT_EQ(after == before, sameOwner);
	}
}

// Drawn on a pool context by one thread, sampled by the copy renderer on
// another thread's context.
TEST_F(roOGLTextureTest, TargetDrawnOnOneThreadIsSampledOnAnother)
{
	xRef<roOGLTexture> source(NewTexture(32, 32, kRGBA, roOGLTexture::kFlagTargetOnly));
	xRef<roOGLTexture> copy(NewTexture(32, 32, kRGBA, roOGLTexture::kFlagTargetOnly));
	ASSERT_EQ(zGLContext::ClearCurrent(), 0);
	RunOGLThreads(1, [&](int) {
		ASSERT_EQ(source->BeginRendering(2), 0);
		DrawRedQuad();
		source->EndRendering();
		EXPECT_FALSE(zGLContext::AnyCurrent());  // nothing was current before
	});
	std::vector<uint8_t> read;
	RunOGLThreads(1, [&](int) {
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		std::unique_ptr<zGLContext> own(context);
		ASSERT_EQ(own->MakeCurrent(), 0);
		read = CopyThroughRenderer(source.Get(), copy.Get());
		zGLContext::ClearCurrent();
	});
	ASSERT_EQ(fContext->MakeCurrent(), 0);
	ASSERT_EQ(read.size(), size_t(32 * 32 * 4));
	const Pixel centre = CentreOf(read, 32, 32);
	EXPECT_EQ(centre.r, 255);
	EXPECT_NEAR(centre.a, 128, 1);
	EXPECT_EQ(read[3], 0);
}

TEST_F(roOGLTextureTest, UploadYUVAsBGRAGivesHalfWidthTexels)
{
	xRef<roOGLTexture> rgb(NewTexture(720, 486, kRGB));
	GLuint texture = 1;
	EXPECT_EQ(rgb->UploadYUVAsBGRA(&texture), -1);
	EXPECT_EQ(texture, 0u);

	xRef<roOGLTexture> video(NewTexture(720, 486, k2vuy));
	std::memset(video->LockPixels(), 0x80, size_t(video->DataSize()));
	video->UnlockPixels();
	ASSERT_EQ(video->UploadYUVAsBGRA(&texture), 0);
	GLint width = 0;
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
	EXPECT_EQ(width, 360);
	GLuint again = 0;
	ASSERT_EQ(video->UploadYUVAsBGRA(&again), 0);
	EXPECT_EQ(again, texture);
}

// The texture table holds 22 inputs: more is refused before any drawing.
TEST_F(roOGLTextureTest, CopyRendererRefusesMoreInputsThanItsTable)
{
	xRef<roOGLCopyRenderer> renderer(new roOGLCopyRenderer);
	xRef<roOGLTexture> frame(NewTexture(8, 8, kRGB));
	std::vector<roFrameRef> inputs(roOGLVideoRenderer::kMaxInputs + 1);
	for (roFrameRef& input : inputs)
		input.frame = frame.Get();
	EXPECT_EQ(renderer->Render(inputs.data(), int32_t(inputs.size()), nullptr, 0, nullptr), -1);
	EXPECT_EQ(renderer->Type(), uint32_t('rTOG'));
	EXPECT_TRUE(renderer->IsProgramTarget());
	moMediaRecord format;
	EXPECT_EQ(renderer->GetFormat(&format, 0), 0);
	EXPECT_EQ(format.AsUInt32(kMoType, 0), kMoTypeVideo);
}

}  // namespace
