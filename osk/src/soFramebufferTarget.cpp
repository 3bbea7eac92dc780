/*
 * Manages an off-screen OpenGL colour target, a framebuffer with one rectangle texture, and tells
 * whether a context renders in software. Resize goes through Destroy and Create, and only when the
 * size changes or no framebuffer exists. Init zeroes the names without deleting anything, so it
 * belongs before the first Create.
 */
#include "soFramebufferTarget.h"

#include <cstring>
#include <initializer_list>

#include "soUnpackState.h"
#include "zErrors.h"
#include "zGLScope.h"

void soFramebufferTarget::Init()
{
	fWidth = 0;
	fHeight = 0;
	fFramebuffer = 0;
	fTexture = 0;
}

int32_t soFramebufferTarget::Create(zGLContext* context, int32_t width, int32_t height)
{
	if (width <= 0 || height <= 0)
		return zerr_bad_argument;
	zGLCurrentScope scope(context);
	if (scope.Result() != 0)
		return scope.Result();

	// The caller's framebuffer binding is put back before returning, for an incomplete target as
	// well.
	GLint previous = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
	fWidth = width;
	fHeight = height;
	glGenFramebuffers(1, &fFramebuffer);
	glBindFramebuffer(GL_FRAMEBUFFER, fFramebuffer);
	glGenTextures(1, &fTexture);
	glBindTexture(GL_TEXTURE_RECTANGLE, fTexture);
	{
		soUnpackState unpack(1, width);
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
	}
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, fTexture, 0);
	const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
	return status == GL_FRAMEBUFFER_COMPLETE ? 0 : zerr_gl_framebuffer_incomplete;
}

void soFramebufferTarget::Destroy(zGLContext* context)
{
	// With nothing to delete the context is not touched, so a repeated call does no GL work.
	if (fTexture == 0 && fFramebuffer == 0)
		return;
	zGLCurrentScope scope(context);
	if (scope.Result() != 0)
		return;
	if (fTexture != 0) {
		glDeleteTextures(1, &fTexture);
		fTexture = 0;
	}
	if (fFramebuffer != 0) {
		glDeleteFramebuffers(1, &fFramebuffer);
		fFramebuffer = 0;
	}
}

int32_t soFramebufferTarget::Resize(zGLContext* context, int32_t width, int32_t height)
{
	if (width == fWidth && height == fHeight && fFramebuffer != 0)
		return 0;
	Destroy(context);
	return Create(context, width, height);
}

bool soNamesSoftwareRasteriser(const char* renderer)
{
	if (renderer == nullptr)
		return false;
	// A substring is enough, because the renderer string carries more than the driver's name, as
	// in "llvmpipe (LLVM ...)".
	for (const char* name : { "llvmpipe", "softpipe", "swrast" }) {
		if (std::strstr(renderer, name) != nullptr)
			return true;
	}
	return false;
}

bool soIsSoftwareFragmentPath(zGLContext* context)
{
	zGLCurrentScope scope(context);
	// False also covers a context that could not be made current.
	if (scope.Result() != 0)
		return false;
	return soNamesSoftwareRasteriser(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
