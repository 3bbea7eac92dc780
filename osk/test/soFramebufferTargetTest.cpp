/*
 * Tests soFramebufferTarget against a live OpenGL context from the fixture: creating, resizing,
 * drawing into and destroying the target, the arguments it refuses, and the detection of software
 * renderers by name. The checks also cover what the target must leave alone in the context, namely
 * the unpack state and the framebuffer binding.
 */
#include <gtest/gtest.h>

#include "soFramebufferTarget.h"
#include "soGLTestSupport.h"
#include "zErrors.h"
#include "zGLCapabilities.h"

namespace {

using soFramebufferTargetTest = soGLFixture;

TEST_F(soFramebufferTargetTest, ResizeKeepsOrRemakesAndRebindsThePreviousFramebuffer)
{
	soFramebufferTarget target;
	target.Init();
	// Known values are set first, so that a change left behind by Create shows in the queries
	// below.
	glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	ASSERT_EQ(target.Create(fContext.get(), 64, 32), 0);
	const GLuint framebuffer = target.GetFramebuffer();
	const GLuint texture = target.GetTexture();
	EXPECT_NE(framebuffer, 0u);
	EXPECT_NE(texture, 0u);
	// A later upload must not be read with the target's row length.
	GLint alignment = 0;
	GLint rowLength = -1;
	glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
	glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
	EXPECT_EQ(alignment, 4);
	EXPECT_EQ(rowLength, 0);

	// The same size must keep both names, so nothing that refers to them goes stale.
	EXPECT_EQ(target.Resize(fContext.get(), 64, 32), 0);
	EXPECT_EQ(target.GetFramebuffer(), framebuffer);
	EXPECT_EQ(target.GetTexture(), texture);

	// A framebuffer of the test's own is bound, since with 0 bound a Resize that merely unbinds
	// its own would pass too.
	GLuint other = 0;
	glGenFramebuffers(1, &other);
	glBindFramebuffer(GL_FRAMEBUFFER, other);
	ASSERT_EQ(target.Resize(fContext.get(), 40, 20), 0);
	GLint bound = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ(GLuint(bound), other);
	EXPECT_EQ(target.Width(), 40);
	EXPECT_EQ(target.Height(), 20);

	glBindFramebuffer(GL_FRAMEBUFFER, target.GetFramebuffer());
	glViewport(0, 0, 40, 20);
	glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glFinish();
	const std::vector<uint8_t> pixels = ReadTexture(target.GetTexture(), 40, 20);
	// Looks at the first, a middle and the last pixel. 40 x 20 pixels of 4 bytes make 3200, so the
	// offsets are 0, 1600 and 3196, each at the start of a pixel.
	for (size_t at : { size_t(0), pixels.size() / 2, pixels.size() - 4 }) {
		EXPECT_EQ(pixels[at], 0);          // blue
		// 0.5 x 255 is 127.5, which may be stored as 127 or 128.
		EXPECT_NEAR(pixels[at + 1], 128, 1);  // green
		EXPECT_EQ(pixels[at + 2], 255);    // red
		EXPECT_EQ(pixels[at + 3], 255);
	}

	target.Destroy(fContext.get());
	EXPECT_EQ(target.GetFramebuffer(), 0u);
	EXPECT_EQ(target.GetTexture(), 0u);
	// A second Destroy must find nothing left to release.
	target.Destroy(fContext.get());
	EXPECT_EQ(target.GetFramebuffer(), 0u);
	glDeleteFramebuffers(1, &other);
}

TEST_F(soFramebufferTargetTest, RefusesAnEmptySizeAndAnInitialisedTargetDestroysNothing)
{
	soFramebufferTarget target;
	target.Init();
	// Init alone must leave the target in a state that Destroy accepts.
	target.Destroy(fContext.get());
	EXPECT_EQ(target.Create(fContext.get(), 0, 32), zerr_bad_argument);
	EXPECT_EQ(target.Create(nullptr, 8, 8), zerr_bad_argument);
	EXPECT_EQ(target.GetFramebuffer(), 0u);
}

TEST_F(soFramebufferTargetTest, SoftwareFragmentPathFollowsTheRendererName)
{
	struct Case {
		const char* renderer;
		bool software;
	};
	const Case cases[] = {
		{ "llvmpipe (LLVM 15.0.6, 256 bits)", true },
		{ "softpipe", true },
		{ "Mesa DRI swrast", true },
		{ "AMD Radeon RX 6600 (radeonsi, navi23)", false },
		{ "", false },
		{ nullptr, false },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.renderer != nullptr ? c.renderer : "(null)");
		EXPECT_EQ(soNamesSoftwareRasteriser(c.renderer), c.software);
	}
	zGLCapabilities caps;
	ASSERT_EQ(zGLCapabilities::Query(&caps), 0);
	// The expected answer comes from the context itself, so the test holds on both hardware and
	// software renderers.
	EXPECT_EQ(soIsSoftwareFragmentPath(fContext.get()), caps.IsSoftware());
	EXPECT_FALSE(soIsSoftwareFragmentPath(nullptr));
}

}  // namespace
