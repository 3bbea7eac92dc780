/*
 * Keys pictures with the OpenGL renderer and compares the alpha with that of the software
 * renderer, then checks pass selection, clip limits, the lifetime of cached targets and recovery
 * from missing programs. The fixture stores the key settings in a theater record; the event
 * carries that record's ID and the render context points to the theater, so a render needs all
 * three. One GPU renderer serves a whole test, which lets state from one render affect the next.
 * Tests that render do so inside RunOnOwnGLThread.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "roChromaKeyAccessor.h"
#include "roErrors.h"
#include "roFieldIDs.h"
#include "roOGLChromaKeyRenderer.h"
#include "roOGLTestSupport.h"
#include "roTestClock.h"
#include "xRef.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTestPaths.h"

namespace {

constexpr int32_t kOGLChromaKeyRendererWidth = 64;
constexpr int32_t kOGLChromaKeyRendererHeight = 24;

// Packs two pixels that share one Cb and Cr, lowest byte first. On a little-endian host the bytes
// lie in memory as Cb, Y0, Cr, Y1, the order of '2vuy'. For example, (98, 152, 91, 150) gives
// 0x965B9862.
uint32_t ogl_chroma_key_renderer_word(uint32_t cb, uint32_t y0, uint32_t cr, uint32_t y1)
{
	return cb | y0 << 8 | cr << 16 | y1 << 24;
}

class roOGLChromaKeyRendererTest : public OGLFixture {
protected:
	void SetUp() override
	{
		OGLFixture::SetUp();
		fConfigID = fTheater.InsertRecord(new zRecord);
		roChromaKeyParams params;
		// Fills in the defaults first; called after the assignments below, it could overwrite
		// them.
		roChromaKeyParams_Init(&params);
		params.keyingOn = 1;
		params.modificationCounter = 1;
		roChromaKeyAccessor(fTheater.GetRecord(fConfigID)).SetSettings(params);
		fEvent.SetInt32(kRoFieldChromaConfigID, fConfigID);
		fContext.theater = &fTheater;
		fGPU->SetProgramPath(zTestPath("Z_TEST_BINARY_DIR", "tamb.dat").c_str());
	}

	// Wraps one input and one output as frame references, each frame serving as its own format,
	// and returns the renderer's result unchanged so that tests can also expect failures.
	int32_t Render(roRenderer* renderer, roMediaFrame* input, roMediaFrame* output)
	{
		roFrameRef in;
		in.frame = input;
		in.format = input;
		in.eventRecord = &fEvent;
		roFrameRef out;
		out.frame = output;
		out.format = output;
		output->SetOwnerKey(renderer->GetID());
		output->Touch();
		return renderer->Render(&in, 1, &out, 1, &fContext);
	}

	// The input keyed by the GPU renderer and by the software one; both
	// as host-order ARGB words, the input's first row first.
	void KeyBoth(roOGLTexture* input, std::vector<uint32_t>* gpu, std::vector<uint32_t>* cpu)
	{
		const int32_t width = input->AsInt32(kMoWidth, 0);
		const int32_t height = input->AsInt32(kMoHeight, 0);
		xRef<roOGLTexture> target(NewTexture(width, height, 'RGBA', roOGLTexture::kFlagTargetOnly));
		ASSERT_EQ(Render(fGPU.Get(), input, target.Get()), 0);
		const std::vector<uint8_t> read = ReadTexture(target->FinishAndGetTexture(), width, height);
		gpu->assign(reinterpret_cast<const uint32_t*>(read.data()),
			reinterpret_cast<const uint32_t*>(read.data()) + size_t(width) * height);

		xRef<roSoftChromaKeyRenderer> soft(new roSoftChromaKeyRenderer);
		xRef<roOGLTexture> plain(NewTexture(width, height, 'RGBA'));
		ASSERT_EQ(Render(soft.Get(), input, plain.Get()), 0);
		// The row length in pixels, which may exceed the width. Rows are therefore copied one by
		// one without their padding, so that the result lines up with the GPU words index by
		// index.
		const int32_t row = plain->AsInt32(kMoBytesPerRow, 0) / 4;
		const auto* pixels = static_cast<const uint32_t*>(plain->LockPixelsForRead());
		cpu->clear();
		for (int32_t y = 0; y < height; y++)
			cpu->insert(cpu->end(), pixels + y * row, pixels + y * row + width);
		plain->UnlockPixelsForRead();
	}

	// Compares only the top byte of each word, the alpha, and allows a difference of 2 out of 255.
	// Colours are not compared. Keeping the largest difference gives one failure for the picture
	// instead of one for each pixel.
	static void ExpectAlphaWithin(const std::vector<uint32_t>& gpu, const std::vector<uint32_t>& cpu)
	{
		ASSERT_EQ(gpu.size(), cpu.size());
		int32_t worst = 0;
		for (size_t i = 0; i < gpu.size(); i++)
			worst = std::max(worst, std::abs(int32_t(gpu[i] >> 24) - int32_t(cpu[i] >> 24)));
		EXPECT_LE(worst, 2);
	}

	zTable fTheater{ "theater", 0 };
	int32_t fConfigID = 0;
	zRecord fEvent;
	roRenderContext fContext;
	xRef<roOGLChromaKeyRenderer> fGPU{ new roOGLChromaKeyRenderer };
};

// A green field with a grey block in pixels 18..27 of rows 4..11 (the
// block starts in the second word of a pair, so the frame reads as 4:2:2;
// a picture drawn upside down would not match).
TEST_F(roOGLChromaKeyRendererTest, GreenScreenMatchesTheSoftwareKey)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> yuv(NewTexture(kOGLChromaKeyRendererWidth, kOGLChromaKeyRendererHeight, '2vuy'));
		{
			auto* base = static_cast<uint8_t*>(yuv->LockPixels());
			const int32_t row = yuv->AsInt32(kMoBytesPerRow, 0);
			for (int32_t y = 0; y < kOGLChromaKeyRendererHeight; y++) {
				auto* words = reinterpret_cast<uint32_t*>(base + y * row);
				// A word covers two pixels, so words 9 to 13 are pixels 18 to 27. The block's
				// chroma is neutral at 128, while its luma alternates between 126 and 200.
				for (int32_t w = 0; w < kOGLChromaKeyRendererWidth / 2; w++)
					words[w] = w >= 9 && w < 14 && y >= 4 && y < 12 ? ogl_chroma_key_renderer_word(128, 126, 128, 200) : ogl_chroma_key_renderer_word(98, 152, 91, 150);
			}
			yuv->UnlockPixels();
		}
		yuv->SetTime(5);
		std::vector<uint32_t> gpu;
		std::vector<uint32_t> cpu;
		KeyBoth(yuv.Get(), &gpu, &cpu);
		// These three checks pin down the software key itself, since two equally wrong results
		// would still match. Pixels 2 and 20 of row 0 are green and must be transparent; pixel 20
		// of row 5 lies in the block and must be opaque. Flipped, the block would cover rows 12 to
		// 19 and miss row 5.
		EXPECT_EQ(cpu[2] >> 24, 0u);
		EXPECT_EQ(cpu[20] >> 24, 0u);
		EXPECT_EQ(cpu[5 * kOGLChromaKeyRendererWidth + 20] >> 24, 255u);
		ExpectAlphaWithin(gpu, cpu);

		xRef<roOGLTexture> rgb(NewTexture(kOGLChromaKeyRendererWidth, kOGLChromaKeyRendererHeight, 'RGBA'));
		{
			auto* base = static_cast<uint8_t*>(rgb->LockPixels());
			const int32_t row = rgb->AsInt32(kMoBytesPerRow, 0);
			for (int32_t y = 0; y < kOGLChromaKeyRendererHeight; y++) {
				auto* pixels = reinterpret_cast<uint32_t*>(base + y * row);
				// Here a word is one pixel, so the block's edges are used undivided. The green
				// 0xFF64C864 is alpha 255, red 100, green 200, blue 100.
				for (int32_t x = 0; x < kOGLChromaKeyRendererWidth; x++)
					pixels[x] = x >= 18 && x < 28 && y >= 4 && y < 12 ? 0xFF808080u : 0xFF64C864u;
			}
			rgb->UnlockPixels();
		}
		rgb->SetTime(6);
		KeyBoth(rgb.Get(), &gpu, &cpu);
		EXPECT_EQ(cpu[2] >> 24, 0u);
		ExpectAlphaWithin(gpu, cpu);
		EXPECT_EQ(fGPU->Type(), uint32_t('GLck'));
	});
}

TEST_F(roOGLChromaKeyRendererTest, PassOneFilterAndClampedClips)
{
	struct Case {
		bool yuv;
		uint32_t encoding;
		roOGLChromaKeyRenderer::PassOne pass;
		GLint filter;
	};
	const Case cases[] = {
		{ true, '4:22', roOGLChromaKeyRenderer::PassOne::kYUV422, GL_NEAREST },
		{ true, '4:11', roOGLChromaKeyRenderer::PassOne::kYUV411, GL_LINEAR },
		{ false, 'ARGB', roOGLChromaKeyRenderer::PassOne::kRGB, GL_LINEAR },
	};
	for (const Case& c : cases) {
		// Zero is neither GL_NEAREST nor GL_LINEAR, so a filter left unwritten fails the check.
		GLint filter = 0;
		EXPECT_EQ(roOGLChromaKeyRenderer::ChoosePassOne(c.yuv, c.encoding, &filter), c.pass);
		EXPECT_EQ(filter, c.filter);
	}
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	params.lumaClipHigh = 300;
	params.blackClip = -5;
	// Each starts at the opposite end from its expected result, so a cutoff that is not written
	// cannot pass.
	float white = 0.0f;
	float black = 1.0f;
	roOGLChromaKeyRenderer::Cutoffs(params, &white, &black);
	EXPECT_FLOAT_EQ(white, 1.0f);
	EXPECT_FLOAT_EQ(black, 0.0f);
}

// An input alternating between two sizes keeps both targets while each is
// used within two seconds; a size left longer goes when another is asked.
TEST_F(roOGLChromaKeyRendererTest, TargetsOfTwoSizesStayWhileUsed)
{
	RunOnOwnGLThread([&] {
		fGPU->SetClock(&test_now);
		const int32_t widths[] = { 64, 32 };
		int64_t now = 1000000;
		// The renders happen at 1.0, 2.5, 4.0 and 5.5 seconds. Whenever one size is asked for, the
		// other was last used 1.5 seconds earlier, so it stays and the count holds at two.
		for (int32_t i = 0; i < 4; i++) {
			gTestNowMicros = now;
			xRef<roOGLTexture> in(NewTexture(widths[i % 2], 16, 'RGBA'));
			xRef<roOGLTexture> out(NewTexture(widths[i % 2], 16, 'RGBA', roOGLTexture::kFlagTargetOnly));
			in->SetTime(i + 1);
			ASSERT_EQ(Render(fGPU.Get(), in.Get(), out.Get()), 0);
			EXPECT_EQ(fGPU->TargetCount(), i == 0 ? 1 : 2);
			now += 1500000;
		}
		// The loop leaves now at 7.0 seconds, which makes this 10.0. The 64 and 32 wide targets
		// were last used at 4.0 and 5.5, so both are too old and only the new 16 wide one remains.
		gTestNowMicros = now + 3000000;
		xRef<roOGLTexture> in(NewTexture(16, 16, 'RGBA'));
		xRef<roOGLTexture> out(NewTexture(16, 16, 'RGBA', roOGLTexture::kFlagTargetOnly));
		in->SetTime(9);
		ASSERT_EQ(Render(fGPU.Get(), in.Get(), out.Get()), 0);
		EXPECT_EQ(fGPU->TargetCount(), 1);
		// The clock value is global and outlives this test, so it is put back to the starting
		// time.
		gTestNowMicros = 1000000;
	});
}

// Programs that cannot be had fail the render (nothing drawn); the next
// render tries again.
TEST_F(roOGLChromaKeyRendererTest, MissingProgramsFailTheRenderUntilFound)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> in(NewTexture(16, 16, 'RGBA'));
		xRef<roOGLTexture> out(NewTexture(16, 16, 'RGBA', roOGLTexture::kFlagTargetOnly));
		in->SetTime(3);
		fGPU->SetProgramPath("/nonexistent/tamb.dat");
		EXPECT_NE(Render(fGPU.Get(), in.Get(), out.Get()), 0);
		fGPU->SetProgramPath(zTestPath("Z_TEST_BINARY_DIR", "tamb.dat").c_str());
		EXPECT_EQ(Render(fGPU.Get(), in.Get(), out.Get()), 0);

		// The same frames have just rendered successfully, so the missing ID alone accounts for
		// the error expected next.
		fEvent.RemoveID(kRoFieldChromaConfigID);
		EXPECT_EQ(Render(fGPU.Get(), in.Get(), out.Get()), roerr_key_no_configuration);
		// A plain frame has no texture: refused.
		fEvent.SetInt32(kRoFieldChromaConfigID, fConfigID);
		xRef<roMediaFrame> plain(new roMediaFrame);
		// Same size and pixel format as the texture that rendered, and the configuration is back,
		// so only the kind of frame can cause the refusal.
		plain->Allocate(OGLFormat(16, 16, 'RGBA'), 1);
		EXPECT_EQ(Render(fGPU.Get(), plain.Get(), out.Get()), -1);
	});
}

}  // namespace
