#pragma once
#include <cstddef>
#include <cstdint>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

// An offscreen drawing target: a framebuffer object with one RGBA8 colour
// texture, in place of a pbuffer.
//
// The framebuffer object belongs to the context that was current when it
// was made (framebuffer objects are not shared); its texture is shared, so
// other contexts may draw with what was drawn here. Every call needs that
// context current on the calling thread, and answers zerr_gl_not_current
// otherwise. Delete it with its context current; otherwise its objects
// stay until the context is destroyed (the texture: until every context
// sharing it is).
class zGLFramebuffer {
public:
	// textureTarget is GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE (texel
	// coordinates, as the renderers draw). The texture's content is
	// undefined until drawn. Leaves the context's bindings as they were.
	static int32_t Create(int32_t width, int32_t height, GLenum textureTarget,
		zGLFramebuffer** outFramebuffer);
	~zGLFramebuffer();

	zGLFramebuffer(const zGLFramebuffer&) = delete;
	zGLFramebuffer& operator=(const zGLFramebuffer&) = delete;

	// Directs drawing (and reading) to this framebuffer and sets the
	// viewport to its size.
	int32_t Bind();

	// Copies the pixels, rows top to bottom, as 8-bit GL_RGBA or GL_BGRA
	// (in memory order) into destination, rowBytes apart (a multiple of 4,
	// at least width * 4); length must hold height rows. Waits for drawing
	// to finish. Leaves bindings and pixel-pack settings as they were.
	int32_t ReadPixels(GLenum format, void* destination, size_t rowBytes, size_t length);

	GLuint Texture() const { return fTexture; }
	GLenum TextureTarget() const { return fTarget; }
	GLuint Framebuffer() const { return fFramebuffer; }
	int32_t Width() const { return fWidth; }
	int32_t Height() const { return fHeight; }

private:
	zGLFramebuffer(EGLContext owner, GLenum target, int32_t width, int32_t height);
	int32_t make_texture();
	int32_t attach_texture();
	bool is_owner_current() const;

	const EGLContext fOwner;
	const GLenum fTarget;
	const int32_t fWidth;
	const int32_t fHeight;
	GLuint fTexture = 0;
	GLuint fFramebuffer = 0;
};
