/*
 * Checks a transition that squeezes one picture to the left while another grows in from the right,
 * and the mold that creates its renderer. The fixture fills one frame red and one blue and draws
 * them into an offscreen framebuffer; Columns turns the middle row of the result into a string of
 * letters, so a test can state the expected split as text. Further tests look at the OpenGL state
 * left after drawing and at which sources the mold accepts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "roOGLSquashRenderer.h"
#include "roOGLTestSupport.h"
#include "xRef.h"
#include "zGLFramebuffer.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// With 64 columns a progress of 0.25 falls on a whole column, 0.25 * 64 = 16, so no blended column
// blurs the border.
constexpr int32_t kOGLSquashRendererWidth = 64, kOGLSquashRendererHeight = 48;
constexpr uint8_t kSquashRed[4] = { 0, 0, 255, 255 };  // B, G, R, A
constexpr uint8_t kSquashBlue[4] = { 255, 0, 0, 255 };

class roOGLSquashRendererTest : public OGLFixture {
protected:
	void SetUp() override
	{
		OGLFixture::SetUp();
		fA.Reset(Filled(kSquashRed));
		fB.Reset(Filled(kSquashBlue));
		zGLFramebuffer* target = nullptr;
		ASSERT_EQ(zGLFramebuffer::Create(kOGLSquashRendererWidth, kOGLSquashRendererHeight, GL_TEXTURE_RECTANGLE, &target), 0);
		fTarget.reset(target);
	}
	void TearDown() override
	{
		// The framebuffer and frames go first, while the context is still current; the base
		// TearDown then releases the group and clears the current context.
		fTarget.reset();
		fA.Reset();
		fB.Reset();
		OGLFixture::TearDown();
	}
	// Returns a frame with a reference for the caller, which the Reset calls in SetUp take over.
	roOGLTexture* Filled(const uint8_t colour[4])
	{
		roOGLTexture* frame = NewTexture(kOGLSquashRendererWidth, kOGLSquashRendererHeight, 'rgb ');
		auto* pixels = static_cast<uint8_t*>(frame->LockPixels());
		// Rows may be padded, so each is addressed by the frame's own row length and not by width
		// times 4.
		const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, kOGLSquashRendererWidth * 4);
		for (int32_t y = 0; y < kOGLSquashRendererHeight; y++) {
			for (int32_t x = 0; x < kOGLSquashRendererWidth; x++)
				std::memcpy(pixels + size_t(y) * rowBytes + size_t(x) * 4, colour, 4);
		}
		frame->UnlockPixels();
		frame->CommitPixels();
		return frame;
	}
	// The middle row after a squash at t: 'A' or 'B' per column, '?' else.
	std::string Columns(float t, int32_t drawnBelow = 0)
	{
		fTarget->Bind();
		glViewport(0, 0, kOGLSquashRendererWidth, kOGLSquashRendererHeight);
		// Black matches neither colour, so columns the renderer leaves undrawn come out as '?'.
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		roFrameRef inputs[2];
		inputs[0].frame = fA.Get();
		inputs[1].frame = fB.Get();
		roRenderContext context;
		context.progress = t;
		context.drawnBelow = drawnBelow;
		EXPECT_EQ(fRenderer->Render(inputs, 2, nullptr, 0, &context), 0);
		std::vector<uint8_t> pixels(size_t(kOGLSquashRendererWidth) * kOGLSquashRendererHeight * 4);
		EXPECT_EQ(fTarget->ReadPixels(GL_BGRA, pixels.data(), size_t(kOGLSquashRendererWidth) * 4, pixels.size()), 0);
		std::string row;
		for (int32_t x = 0; x < kOGLSquashRendererWidth; x++) {
			// Row 24 of 48 is read, starting at byte 24 * 64 * 4 = 6144. Both pictures are
			// uniform, so the vertical order of rows does not matter.
			const uint8_t* p = &pixels[(size_t(kOGLSquashRendererHeight / 2) * kOGLSquashRendererWidth + size_t(x)) * 4];
			// Compares blue, green and red only; alpha plays no part in telling the pictures
			// apart.
			row += std::memcmp(p, kSquashRed, 3) == 0 ? 'A' : std::memcmp(p, kSquashBlue, 3) == 0 ? 'B' : '?';
		}
		return row;
	}

	xRef<roOGLTexture> fA;
	xRef<roOGLTexture> fB;
	std::unique_ptr<zGLFramebuffer> fTarget;
	xRef<roOGLSquashRenderer> fRenderer{ new roOGLSquashRenderer };
};

TEST_F(roOGLSquashRendererTest, ASqueezesLeftWhileBGrowsFromTheRight)
{
	EXPECT_EQ(Columns(0), std::string(kOGLSquashRendererWidth, 'A'));
	// At a quarter of the way B has 64 * 0.25 = 16 columns on the right and A is squeezed into the
	// remaining 48.
	EXPECT_EQ(Columns(0.25f), std::string(48, 'A') + std::string(16, 'B'));
	EXPECT_EQ(Columns(1), std::string(kOGLSquashRendererWidth, 'B'));
	// The projection read back once is loaded the second time.
	EXPECT_EQ(Columns(0.25f), std::string(48, 'A') + std::string(16, 'B'));

	roFrameRef one[1];
	one[0].frame = fA.Get();
	// A transition needs both pictures, so one input is refused.
	EXPECT_EQ(fRenderer->Render(one, 1, nullptr, 0, nullptr), -1);
}

TEST_F(roOGLSquashRendererTest, BlendingIsLeftAsFoundUnlessTheContextAsksForIt)
{
	for (bool enabled : { true, false }) {
		SCOPED_TRACE(enabled);
		if (enabled)
			glEnable(GL_BLEND);
		else
			glDisable(GL_BLEND);
		// Only the state left behind matters here, so the returned row is ignored.
		Columns(0.5f);
		EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, enabled);
	}
	// Blending is switched on first so that the change can be seen: with drawnBelow at 2 the
	// renderer leaves it off.
	glEnable(GL_BLEND);
	Columns(0.5f, 2);
	EXPECT_FALSE(glIsEnabled(GL_BLEND));
	GLint matrixMode = 0;
	glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
	// The renderer has to hand back the modelview stack as the current one, since later matrix
	// calls act on whichever is selected.
	EXPECT_EQ(matrixMode, GL_MODELVIEW);
}

TEST(roOGLSquashMold, OffersSquashOnceAndMakesItsRenderer)
{
	xRef<roOGLSquashMold> mold(new roOGLSquashMold);
	mold->BeginDescribe();
	zRecord description;
	ASSERT_EQ(mold->Describe(&description), 0);
	EXPECT_STREQ(description.AsCString("name", ""), "Squash");
	EXPECT_STREQ(description.AsCString("type", ""), "transition");
	EXPECT_STREQ(description.AsCString("runi", ""), "roOGLSquashFactoryMaker");
	// The mold has a single description; a second request before EndDescribe fails.
	EXPECT_NE(mold->Describe(&description), 0);
	mold->EndDescribe();

	struct Case {
		const char* name;
		const char* type;
		bool made;
	};
	// Name and type both have to match. The null name stands for a source without that key.
	for (const Case& c : { Case{ "Squash", "transition", true }, Case{ "Squash", "filter", false },
			 Case{ "Blur Fade", "transition", false }, Case{ nullptr, "transition", false } }) {
		zRecord source;
		if (c.name != nullptr)
			source.SetCString("name", c.name);
		source.SetCString("type", c.type);
		zList<roRenderer*> renderers;
		bool handled = false;
		const int32_t result = mold->CreateRenderer(&source, &renderers, nullptr, nullptr, nullptr, &handled, nullptr);
		// A renderer counts as made only if the call succeeds and also reports the source as
		// handled; a refusal may show in either.
		EXPECT_EQ(result == 0 && handled, c.made) << (c.name ? c.name : "(none)") << " " << c.type;
		EXPECT_EQ(renderers.Count(), c.made ? 1 : 0);
		if (renderers.Count() > 0) {
			EXPECT_EQ(renderers.ItemAt(0)->Type(), roOGLSquashRenderer::kType);
			// The list holds plain pointers, so the reference is given back by hand.
			renderers.ItemAt(0)->Release();
		}
	}
}

}  // namespace
