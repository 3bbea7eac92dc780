/*
 * Draws a transition between two pictures with a shader program loaded from a file and compares
 * the pixels read back with the inputs. The fixture owns the renderer and an event record whose
 * first child carries the transition's parameters; Draw passes both inputs, the progress and that
 * record to the renderer inside a begin and end of a fresh target. Tests that draw run their body
 * on a thread with its own context. The others checks cover the default blur scale, reloading of
 * programs, and the filter list offered to a user interface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "roFilterAccessor.h"
#include "roFilterTestPictures.h"
#include "roOGLSLRenderer.h"
#include "roOGLTestSupport.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"
#include "zTestPaths.h"

namespace {

class roOGLSLRendererTest : public OGLFixture {
protected:
	void SetUp() override
	{
		OGLFixture::SetUp();
		fRenderer->SetProgramPath(zTestPath("Z_ENGINE_RESOURCES", "blur.glsl").c_str());
		// Becomes child 0 of the event, the one SetScale writes to and the renderer reads the blur
		// scale from.
		fEvent.AddChild(new zRecord("transition_data"));
	}

	// A and B drawn at t into a target of A's size, read back as ARGB
	// words, first row first.
	int32_t Draw(roOGLTexture* a, roOGLTexture* b, float t, std::vector<uint32_t>* out)
	{
		const int32_t width = a->AsInt32(kMoWidth, 0);
		const int32_t height = a->AsInt32(kMoHeight, 0);
		roFrameRef inputs[2];
		inputs[0].frame = a;
		// The frame is a media record too, so it serves as its own format.
		inputs[0].format = a;
		inputs[1].frame = b;
		inputs[1].format = b;
		roRenderContext context;
		context.progress = t;
		context.ownerRecord = &fEvent;
		xRef<roOGLTexture> target(NewTexture(width, height, 'RGBA', roOGLTexture::kFlagTargetOnly));
		// Mode 2 clears the target to transparent, so pixels the renderer leaves undrawn show up
		// as differences.
		EXPECT_EQ(target->BeginRendering(2), 0);
		// No output is passed: the renderer draws into the target that BeginRendering made
		// current.
		const int32_t result = fRenderer->Render(inputs, 2, nullptr, 0, &context);
		// Reached even if Render failed, which keeps begin and end paired; the result is handed
		// back only after the read.
		target->EndRendering();
		const std::vector<uint8_t> read = ReadTexture(target->FinishAndGetTexture(), width, height);
		// Four bytes B, G, R, A make one word on a little-endian machine: 0, 0, 255, 255 reads as
		// 0xFFFF0000, opaque red.
		out->assign(reinterpret_cast<const uint32_t*>(read.data()),
			reinterpret_cast<const uint32_t*>(read.data()) + size_t(width) * height);
		return result;
	}

	void SetScale(float scale)
	{
		roFilterAccessor(fEvent.Child(0)).SetFloatParameter("maxBlurScale", scale);
	}

	zRecord fEvent;
	// Constructed with the fixture, before SetUp has made a context current, so it cannot build
	// its programs until a test draws.
	xRef<roOGLSLRenderer> fRenderer{ new roOGLSLRenderer };
};

TEST_F(roOGLSLRendererTest, StartsAtAAndEndsAtB)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakePicture(NewTexture(32, 16, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakePicture(NewTexture(32, 16, 'RGBA'), 90));
		std::vector<uint32_t> drawn;
		ASSERT_EQ(Draw(a.Get(), b.Get(), 0.0f, &drawn), 0);
		// One step of difference per channel is allowed for rounding in the shader.
		EXPECT_LE(MaxDifference(drawn, Words(a.Get())), 1);
		ASSERT_EQ(Draw(a.Get(), b.Get(), 1.0f, &drawn), 0);
		EXPECT_LE(MaxDifference(drawn, Words(b.Get())), 1);
		ASSERT_EQ(Draw(a.Get(), b.Get(), 0.5f, &drawn), 0);
		// Halfway the result has to be clearly apart from both inputs, so a renderer that merely
		// passes one of them through fails.
		EXPECT_GT(MaxDifference(drawn, Words(a.Get())), 8);
		EXPECT_GT(MaxDifference(drawn, Words(b.Get())), 8);
	});
}

// The blur scale reaches the shader: none at all leaves a plain
// cross-fade, 40 blurs A on the way.
TEST_F(roOGLSLRendererTest, BlurScaleComesFromTheTransitionData)
{
	RunOnOwnGLThread([&] {
		zRecord event;
		// The default of 15 applies in three cases: no child record, a child without the
		// parameter, and a parameter of that name stored as an image instead of a float.
		EXPECT_EQ(roOGLSLRenderer::BlurScale(&event), 15.0f);
		event.AddChild(new zRecord("transition_data"));
		EXPECT_EQ(roOGLSLRenderer::BlurScale(&event), 15.0f);
		roFilterAccessor(event.Child(0)).SetImageParameter("maxBlurScale", 3);
		EXPECT_EQ(roOGLSLRenderer::BlurScale(&event), 15.0f);
		zRecord scaled;
		scaled.AddChild(new zRecord("transition_data"));
		roFilterAccessor(scaled.Child(0)).SetFloatParameter("maxBlurScale", 40.0f);
		EXPECT_EQ(roOGLSLRenderer::BlurScale(&scaled), 40.0f);

		xRef<roOGLTexture> a(MakePicture(NewTexture(32, 16, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakePicture(NewTexture(32, 16, 'RGBA'), 90));
		std::vector<uint32_t> plain;
		std::vector<uint32_t> blurred;
		// Both draws use the same inputs and progress, so a difference between them can only come
		// from the scale.
		SetScale(0.0f);
		ASSERT_EQ(Draw(a.Get(), b.Get(), 0.5f, &plain), 0);
		SetScale(40.0f);
		ASSERT_EQ(Draw(a.Get(), b.Get(), 0.5f, &blurred), 0);
		EXPECT_GT(MaxDifference(plain, blurred), 8);
	});
}

TEST_F(roOGLSLRendererTest, UsesTheSizeOfA)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakePicture(NewTexture(32, 16, 'RGBA'), 0));
		// Half of A's size in both directions. At progress 0 the picture must still be A across
		// the full 32 by 16 target.
		xRef<roOGLTexture> b(MakePicture(NewTexture(16, 8, 'RGBA'), 90));
		std::vector<uint32_t> drawn;
		ASSERT_EQ(Draw(a.Get(), b.Get(), 0.0f, &drawn), 0);
		EXPECT_LE(MaxDifference(drawn, Words(a.Get())), 1);  // the right half too
	});
}

TEST_F(roOGLSLRendererTest, ProgramsComeBackAfterTheContextWentAway)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakePicture(NewTexture(16, 16, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakePicture(NewTexture(16, 16, 'RGBA'), 90));
		std::vector<uint32_t> drawn;
		// A program file that cannot be loaded fails the draw and leaves no programs behind, so
		// the next draw tries again with the new path.
		fRenderer->SetProgramPath("/nonexistent/blur.glsl");
		EXPECT_NE(Draw(a.Get(), b.Get(), 0.0f, &drawn), 0);
		EXPECT_FALSE(fRenderer->HasPrograms());
		fRenderer->SetProgramPath(zTestPath("Z_ENGINE_RESOURCES", "blur.glsl").c_str());
		ASSERT_EQ(Draw(a.Get(), b.Get(), 0.0f, &drawn), 0);
		EXPECT_TRUE(fRenderer->HasPrograms());

		// Drops the programs as when a context goes away. The draw that follows has to build them
		// again without a new call to SetProgramPath.
		fRenderer->ReleaseTargetResources(nullptr);
		EXPECT_FALSE(fRenderer->HasPrograms());
		ASSERT_EQ(Draw(a.Get(), b.Get(), 0.0f, &drawn), 0);
		EXPECT_TRUE(fRenderer->HasPrograms());
		EXPECT_LE(MaxDifference(drawn, Words(a.Get())), 1);

		// A single input is refused, and the null context passed along must not matter.
		roFrameRef one;
		EXPECT_EQ(fRenderer->Render(&one, 1, nullptr, 0, nullptr), -1);
	});
}

TEST_F(roOGLSLRendererTest, OffersOneFilterWithTheBlurScaleSlider)
{
	// Has no program path and no context: listing filters and parameters depends on neither.
	xRef<roOGLSLRenderer> renderer(new roOGLSLRenderer);
	void* iface = nullptr;
	ASSERT_EQ(renderer->QueryInterface(kroXICoreImageAccess, &iface), 0);
	// Takes over the reference QueryInterface gave, so it is released with the test.
	xRef<roXICoreImageAccess> access(static_cast<roXICoreImageAccess*>(iface));
	EXPECT_EQ(access->FilterCount(), 1);
	zString name;
	EXPECT_EQ(access->FilterName(0, name), 0);
	EXPECT_STREQ(name.String(), "OGSL");
	// The only valid index is 0; one past the end and a negative index are both refused.
	EXPECT_EQ(access->FilterName(1, name), -1);
	EXPECT_EQ(access->FilterDisplayName(-1, name), -1);
	zRecord panel;
	EXPECT_EQ(access->FilterParameters(0, panel), 0);
	// Counts children and variables together, so the test does not depend on how the panel is
	// stored, only on its not being empty.
	EXPECT_GT(panel.ChildCount() + int32_t(panel.VariableCount()), 0);
	EXPECT_EQ(access->FilterParameters(1, panel), -1);
	EXPECT_EQ(renderer->Type(), uint32_t('RTog'));
}

}  // namespace
