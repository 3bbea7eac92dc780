#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <thread>

#include "zErrors.h"
#include "zGLCapabilities.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zGLFramebuffer.h"
#include "zGLTestThread.h"

namespace {

using Pixels = std::array<uint8_t, 16>;

// A 2 x 2 picture with a different value in every channel, rows bottom to
// top as GL stores them: A B on the bottom row, C D on the top one.
constexpr Pixels kTexels = {
	200, 10, 20, 255, /* A */ 30, 220, 40, 255, /* B */
	50, 60, 230, 255, /* C */ 250, 240, 70, 128, /* D */
};

GLuint MakeTexture(const Pixels& texels)
{
	GLuint texture = 0;
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, texture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
	return texture;
}

// Fills the bound framebuffer with the texture, texel for pixel, through
// the fixed-function calls of the compatibility profile.
void DrawTexture(GLuint texture)
{
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, texture);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
	glBegin(GL_QUADS);
	glTexCoord2f(0, 0);
	glVertex2f(-1, -1);
	glTexCoord2f(1, 0);
	glVertex2f(1, -1);
	glTexCoord2f(1, 1);
	glVertex2f(1, 1);
	glTexCoord2f(0, 1);
	glVertex2f(-1, 1);
	glEnd();
	glDisable(GL_TEXTURE_2D);
}

bool NothingCurrent()
{
	zGLCapabilities capabilities;
	return zGLCapabilities::Query(&capabilities) == zerr_gl_not_current;
}

}  // namespace

// The main context uploads a texture; a context made and drawn on another
// thread draws it into its framebuffer; the main context then reads what
// that thread drew, while the drawing context still lives.
TEST(zGLContext, SharesObjectsWithTheMainContextAcrossThreads)
{
	zGLDisplay* display = nullptr;
	ASSERT_EQ(zGLDisplay::Open(&display), 0);
	zGLContext* mainContext = display->MainContext();
	ASSERT_EQ(mainContext->MakeCurrent(), 0);
	GLuint source = MakeTexture(kTexels);
	glFinish();
	ASSERT_EQ(zGLContext::ClearCurrent(), 0);

	TestSignal drawn;
	TestSignal checked;
	GLuint drawnTexture = 0;
	std::thread drawer([&] {
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		std::unique_ptr<zGLContext> holdContext(context);
		ASSERT_EQ(context->MakeCurrent(), 0);
		zGLFramebuffer* framebuffer = nullptr;
		ASSERT_EQ(zGLFramebuffer::Create(2, 2, GL_TEXTURE_2D, &framebuffer), 0);
		std::unique_ptr<zGLFramebuffer> holdFramebuffer(framebuffer);
		ASSERT_EQ(framebuffer->Bind(), 0);
		DrawTexture(source);

		Pixels read {};
		ASSERT_EQ(framebuffer->ReadPixels(GL_RGBA, read.data(), 8, read.size()), 0);
		const Pixels topFirst = {
			50, 60, 230, 255, 250, 240, 70, 128,  // C D
			200, 10, 20, 255, 30, 220, 40, 255,   // A B
		};
		EXPECT_EQ(read, topFirst);
		glFinish();
		drawnTexture = framebuffer->Texture();
		drawn.Raise();
		EXPECT_TRUE(checked.Wait());
	});

	EXPECT_TRUE(drawn.Wait());
	if (drawnTexture != 0) {
		EXPECT_EQ(mainContext->MakeCurrent(), 0);
		Pixels got {};
		glBindTexture(GL_TEXTURE_2D, drawnTexture);
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
		EXPECT_EQ(got, kTexels);
		glDeleteTextures(1, &source);
		EXPECT_EQ(zGLContext::ClearCurrent(), 0);
	}
	checked.Raise();
	drawer.join();
}

TEST(zGLContext, IsCurrentOnOneThreadAtATime)
{
	zGLContext* context = nullptr;
	ASSERT_EQ(zGLContext::Create(&context), 0);
	std::unique_ptr<zGLContext> hold(context);

	TestSignal holding;
	TestSignal release;
	std::thread holder([&] {
		EXPECT_EQ(context->MakeCurrent(), 0);
		holding.Raise();
		EXPECT_TRUE(release.Wait());
		EXPECT_EQ(zGLContext::ClearCurrent(), 0);
	});
	EXPECT_TRUE(holding.Wait());
	EXPECT_EQ(context->MakeCurrent(), zerr_gl_context_busy);
	EXPECT_FALSE(context->IsCurrent());
	release.Raise();
	holder.join();

	EXPECT_EQ(context->MakeCurrent(), 0);
	EXPECT_TRUE(context->IsCurrent());
	EXPECT_EQ(zGLContext::ClearCurrent(), 0);
	EXPECT_FALSE(context->IsCurrent());
	EXPECT_EQ(zGLContext::ClearCurrent(), 0);
	EXPECT_TRUE(NothingCurrent());
}

TEST(zGLContext, DeletingTheCurrentContextLeavesNoneCurrent)
{
	zGLContext* context = nullptr;
	ASSERT_EQ(zGLContext::Create(&context), 0);
	ASSERT_EQ(context->MakeCurrent(), 0);
	EXPECT_FALSE(NothingCurrent());
	delete context;
	EXPECT_TRUE(NothingCurrent());

	// The thread can take another context afterwards.
	ASSERT_EQ(zGLContext::Create(&context), 0);
	std::unique_ptr<zGLContext> hold(context);
	EXPECT_EQ(context->MakeCurrent(), 0);
	EXPECT_EQ(zGLContext::ClearCurrent(), 0);
}

// Window surfaces will be bound the same way as this pbuffer: any surface
// of the display fits every context, whatever its config.
TEST(zGLContext, DrawsToASurfaceOfTheDisplay)
{
	zGLDisplay* display = nullptr;
	ASSERT_EQ(zGLDisplay::Open(&display), 0);
	const EGLint configAttributes[] = {
		EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
		EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
		EGL_NONE,
	};
	EGLConfig config = nullptr;
	EGLint count = 0;
	ASSERT_TRUE(eglChooseConfig(display->Handle(), configAttributes, &config, 1, &count));
	ASSERT_EQ(count, 1);
	const EGLint surfaceAttributes[] = { EGL_WIDTH, 3, EGL_HEIGHT, 2, EGL_NONE };
	EGLSurface surface = eglCreatePbufferSurface(display->Handle(), config, surfaceAttributes);
	ASSERT_NE(surface, EGL_NO_SURFACE);

	zGLContext* context = nullptr;
	ASSERT_EQ(zGLContext::Create(&context), 0);
	std::unique_ptr<zGLContext> hold(context);
	ASSERT_EQ(context->MakeCurrent(surface), 0);
	glClearColor(1, 0, 1, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	uint8_t corner[4] = {};
	glReadPixels(2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
	EXPECT_EQ(std::memcmp(corner, "\xff\x00\xff\xff", 4), 0);

	// Back to drawing without a surface, so the surface can go.
	EXPECT_EQ(context->MakeCurrent(), 0);
	EXPECT_TRUE(eglDestroySurface(display->Handle(), surface));
	EXPECT_EQ(zGLContext::ClearCurrent(), 0);
}
