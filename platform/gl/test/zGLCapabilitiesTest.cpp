/*
 * Checks what zGLCapabilities reports against the live context, with epoxy as a second opinion on
 * version and extensions. The fixture makes a context current before a test body runs, because
 * Query reads from whichever context the thread holds, and clears it again afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "zErrors.h"
#include "zGLCapabilities.h"
#include "zGLContext.h"

namespace {

class zGLCapabilitiesTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		fContext.reset(context);
		ASSERT_EQ(fContext->MakeCurrent(), 0);
	}
	void TearDown() override { zGLContext::ClearCurrent(); }

	std::unique_ptr<zGLContext> fContext;
};

}  // namespace

// With no display and no GPU this is Mesa's software renderer; what the
// renderers draw with must be there.
TEST_F(zGLCapabilitiesTest, AnswersForTheCurrentContext)
{
	zGLCapabilities caps;
	ASSERT_EQ(zGLCapabilities::Query(&caps), 0);
	EXPECT_FALSE(caps.Vendor().empty());
	EXPECT_FALSE(caps.Renderer().empty());
	EXPECT_FALSE(caps.ShadingLanguageVersion().empty());
	// epoxy encodes the version as ten times the major number plus the minor, so 3.2 is 32.
	EXPECT_EQ(caps.GLVersion(), epoxy_gl_version()) << caps.Version();
	EXPECT_GE(caps.MaxTextureSize(), 2048);
	EXPECT_GE(caps.MaxRectangleTextureSize(), 2048);
	EXPECT_GE(caps.MaxRenderbufferSize(), 2048);
	for (const char* name : { "GL_ARB_framebuffer_object", "GL_ARB_texture_rectangle",
			"GL_ARB_shader_objects", "GL_ARB_pixel_buffer_object", "GL_ARB_sync" })
		EXPECT_TRUE(caps.HasExtension(name)) << name;
	// The profile mask can only be queried from OpenGL 3.2 on.
	if (caps.GLVersion() >= 32) {
		GLint profile = 0;
		glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
		EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
	}
	if (caps.Renderer().starts_with("llvmpipe")) {
		EXPECT_TRUE(caps.IsSoftware());
	}
}

// Whole names only, as the driver lists them; epoxy's own search is the
// referee.
TEST_F(zGLCapabilitiesTest, FindsWholeExtensionNamesOnly)
{
	zGLCapabilities caps;
	ASSERT_EQ(zGLCapabilities::Query(&caps), 0);
	// The near misses are a cut-off name, a trailing space and a missing GL_ prefix; a plain
	// substring search would accept GL_ARB_syn inside GL_ARB_sync.
	for (const char* name : { "GL_ARB_texture_rectangle", "GL_ARB_sync", "GL_MESA_ycbcr_texture",
			"GL_ARB_texture", "GL_ARB_syn", "GL_ARB_sync ", "ARB_sync", "GL_NO_such_thing" }) {
		SCOPED_TRACE(name);
		EXPECT_EQ(caps.HasExtension(name), epoxy_has_gl_extension(name));
	}
	EXPECT_FALSE(caps.HasExtension("GL_ARB_texture"));
	EXPECT_FALSE(caps.HasExtension(""));
}

TEST_F(zGLCapabilitiesTest, NeedsACurrentContext)
{
	zGLCapabilities caps;
	// Filled once first, so the checks below show that a failed Query empties the old answers.
	ASSERT_EQ(zGLCapabilities::Query(&caps), 0);
	ASSERT_EQ(zGLContext::ClearCurrent(), 0);
	EXPECT_EQ(zGLCapabilities::Query(&caps), zerr_gl_not_current);
	EXPECT_TRUE(caps.Renderer().empty());
	EXPECT_FALSE(caps.HasExtension("GL_ARB_sync"));
	EXPECT_EQ(caps.MaxTextureSize(), 0);
	EXPECT_EQ(zGLCapabilities::Query(nullptr), zerr_bad_argument);
}
